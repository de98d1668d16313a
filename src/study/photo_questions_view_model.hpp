#pragma once

// The state of one photographed question page in the study mode: its phase, the photo, the
// prepared request, the answers, the drawn drafts, the precise overlay and the explanations of
// single answers, and the report of each new result to its owner. The assistant chat keeps
// these by UUID and resets each when it abandons its photo work; nothing else makes one.
//
// Observed fields are read through getters and changed through setters, and every setter
// announces the field on `willChange` before the value changes (an equal value too), so a view
// can redraw. The other fields are plain members. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "study/photo_answer_layout.hpp"
#include "study/photo_image.hpp"
#include "study/photo_overlay.hpp"
#include "study/photo_question_inventory.hpp"
#include "study/photo_question_records.hpp"
#include "study/photo_question_service.hpp"

namespace rizi::study {

class PhotoQuestionsViewModel final {
public:
    // Camera, counting, processing, verifying, result, or an error with its message; error
    // phases are equal when their messages are.
    class Phase {
    public:
        enum class Kind { camera, counting, processing, verifying, result, error };

        static Phase camera() { return Phase(Kind::camera); }
        static Phase counting() { return Phase(Kind::counting); }
        static Phase processing() { return Phase(Kind::processing); }
        static Phase verifying() { return Phase(Kind::verifying); }
        static Phase result() { return Phase(Kind::result); }
        static Phase error(std::string message) { return Phase(Kind::error, std::move(message)); }

        [[nodiscard]] Kind kind() const { return kind_; }
        [[nodiscard]] const std::string& message() const { return message_; }  // empty unless an error

        friend bool operator==(const Phase&, const Phase&) = default;

    private:
        explicit Phase(Kind kind, std::string message = {}) : kind_(kind), message_(std::move(message)) {}
        Kind kind_;
        std::string message_;
    };

    enum class Field {
        phase,
        image,
        gridImage,
        result,
        verifiedDraft,
        preciseResult,
        canRetryPrecise,
        confirmedAnswerIDs,
        unresolvedQuestions,
        explanations,
        explanationLoadingID,
        explanationError,
        selectedQuestion,
        expectedQuestionCount,
        verificationUnavailable,
    };

    // The new result and the ids of its questions still to be resolved.
    using ResultReport = std::function<void(const PhotoQuestionResult&, const std::vector<std::string>&)>;
    // The photo's bytes made into a request; may run on any thread.
    using Prepare = std::function<Result<PreparedQuestionPhoto, std::string>(std::span<const std::uint8_t>)>;

    PhotoQuestionsViewModel() = default;
    // Cancels the answer and explanation work: a task resumed after this would write into a
    // model that is gone.
    ~PhotoQuestionsViewModel();
    PhotoQuestionsViewModel(const PhotoQuestionsViewModel&) = delete;
    PhotoQuestionsViewModel& operator=(const PhotoQuestionsViewModel&) = delete;

    Signal<Field> willChange;

    // --- Observed ------------------------------------------------------------------------------
    [[nodiscard]] const Phase& phase() const { return phase_; }
    void setPhase(Phase value) { assign(Field::phase, phase_, std::move(value)); }
    [[nodiscard]] const std::optional<RaraRodoz>& image() const { return image_; }
    void setImage(std::optional<RaraRodoz> value) { assign(Field::image, image_, std::move(value)); }
    [[nodiscard]] const std::optional<RaraRodoz>& gridImage() const { return gridImage_; }
    void setGridImage(std::optional<RaraRodoz> value) { assign(Field::gridImage, gridImage_, std::move(value)); }
    [[nodiscard]] const std::optional<PhotoQuestionResult>& result() const { return result_; }
    // Then reports a present result to onResultChange, on this thread.
    void setResult(std::optional<PhotoQuestionResult> value);
    [[nodiscard]] const std::optional<PhotoRenderedDraft>& verifiedDraft() const { return verifiedDraft_; }
    void setVerifiedDraft(std::optional<PhotoRenderedDraft> value) {
        assign(Field::verifiedDraft, verifiedDraft_, std::move(value));
    }
    [[nodiscard]] const std::optional<PhotoOverlayRendered>& preciseResult() const { return preciseResult_; }
    void setPreciseResult(std::optional<PhotoOverlayRendered> value) {
        assign(Field::preciseResult, preciseResult_, std::move(value));
    }
    [[nodiscard]] bool canRetryPrecise() const { return canRetryPrecise_; }
    void setCanRetryPrecise(bool value) { assign(Field::canRetryPrecise, canRetryPrecise_, value); }
    [[nodiscard]] const std::set<std::string>& confirmedAnswerIDs() const { return confirmedAnswerIDs_; }
    void setConfirmedAnswerIDs(std::set<std::string> value) {
        assign(Field::confirmedAnswerIDs, confirmedAnswerIDs_, std::move(value));
    }
    [[nodiscard]] const std::vector<std::string>& unresolvedQuestions() const { return unresolvedQuestions_; }
    void setUnresolvedQuestions(std::vector<std::string> value) {
        assign(Field::unresolvedQuestions, unresolvedQuestions_, std::move(value));
    }
    [[nodiscard]] const std::map<std::string, PhotoQuestionExplanation>& explanations() const { return explanations_; }
    void setExplanations(std::map<std::string, PhotoQuestionExplanation> value) {
        assign(Field::explanations, explanations_, std::move(value));
    }
    [[nodiscard]] const std::optional<std::string>& explanationLoadingID() const { return explanationLoadingID_; }
    void setExplanationLoadingID(std::optional<std::string> value) {
        assign(Field::explanationLoadingID, explanationLoadingID_, std::move(value));
    }
    [[nodiscard]] const std::optional<std::string>& explanationError() const { return explanationError_; }
    void setExplanationError(std::optional<std::string> value) {
        assign(Field::explanationError, explanationError_, std::move(value));
    }
    [[nodiscard]] const std::optional<PhotoQuestion>& selectedQuestion() const { return selectedQuestion_; }
    void setSelectedQuestion(std::optional<PhotoQuestion> value) {
        assign(Field::selectedQuestion, selectedQuestion_, std::move(value));
    }
    [[nodiscard]] const std::optional<std::int64_t>& expectedQuestionCount() const { return expectedQuestionCount_; }
    void setExpectedQuestionCount(std::optional<std::int64_t> value) {
        assign(Field::expectedQuestionCount, expectedQuestionCount_, value);
    }
    [[nodiscard]] bool verificationUnavailable() const { return verificationUnavailable_; }
    void setVerificationUnavailable(bool value) {
        assign(Field::verificationUnavailable, verificationUnavailable_, value);
    }

    // --- Plain ---------------------------------------------------------------------------------
    ResultReport onResultChange;                          // kept by reset
    std::shared_ptr<PhotoOverlaySession> preciseSession;  // the model's hold on the overlay run
    std::optional<bool> usesPrecise;                      // none: undecided
    std::optional<RaraRodoz> reviewImage;
    std::vector<PhotoDraftPlacement> reviewPlacements;
    std::optional<PhotoQuestionPayload> payload;
    std::optional<PreparedQuestionPhoto> preparedPhoto;
    std::optional<PhotoRenderedDraft> pendingDraft;
    std::optional<PhotoQuestionCensus> census;
    std::int64_t analysisAttempts = 0;
    PhotoSize viewport;               // kept by reset
    Uuid captureID = Uuid::random();  // a fresh one per capture, so late results can be told apart
    TaskHandle<> answerTask;          // none while not valid
    TaskHandle<> explanationTask;
    std::shared_ptr<PhotoQuestionServicing> service;  // kept by reset
    Prepare prepare;                                  // kept by reset

    // Back to the camera: a new capture, its work cancelled, everything of the page cleared,
    // the phase last. onResultChange, viewport, service and prepare stay.
    void reset();

private:
    template <class T>
    void assign(Field field, T& slot, T value) {
        willChange.emit(field);
        slot = std::move(value);
    }
    void clearExplanation();

    Phase phase_ = Phase::camera();
    std::optional<RaraRodoz> image_;
    std::optional<RaraRodoz> gridImage_;
    std::optional<PhotoQuestionResult> result_;
    std::optional<PhotoRenderedDraft> verifiedDraft_;
    std::optional<PhotoOverlayRendered> preciseResult_;
    bool canRetryPrecise_ = false;
    std::set<std::string> confirmedAnswerIDs_;
    std::vector<std::string> unresolvedQuestions_;
    std::map<std::string, PhotoQuestionExplanation> explanations_;
    std::optional<std::string> explanationLoadingID_;
    std::optional<std::string> explanationError_;
    std::optional<PhotoQuestion> selectedQuestion_;
    std::optional<std::int64_t> expectedQuestionCount_;
    bool verificationUnavailable_ = false;
};

}  // namespace rizi::study
