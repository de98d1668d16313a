/*
 * Stores a page's result, reports it with the ids still open, and returns the model to its
 * starting state. The ids are worked out from `usesPrecise` and the confirmed answers as they
 * stand at that moment; changing either later sends no new report, so set them before the result.
 */
#include "study/photo_questions_view_model.hpp"

namespace rizi::study {
namespace {

// Under the precise overlay a question is open until answered; otherwise until confirmed,
// so with nothing confirmed every question is open.
std::vector<std::string> unresolvedQuestionIDs(const PhotoQuestionResult& result, std::optional<bool> usesPrecise,
                                               const std::set<std::string>& confirmed) {
    std::vector<std::string> ids;
    for (const auto& question : result.questions) {
        // An undecided `usesPrecise` goes by confirmations. With q1 answered, q2 unreadable and
        // only q2 confirmed, the overlay leaves q2 open, otherwise q1.
        const bool open =
            usesPrecise == true ? question.status != PhotoQuestion::Status::answered : !confirmed.contains(question.id);
        if (open) ids.push_back(question.id);
    }
    return ids;
}

}  // namespace

PhotoQuestionsViewModel::~PhotoQuestionsViewModel() {
    answerTask.cancel();
    explanationTask.cancel();
}

void PhotoQuestionsViewModel::setResult(std::optional<PhotoQuestionResult> value) {
    assign(Field::result, result_, std::move(value));
    // Clearing the result reports nothing, so a reset is silent to the owner.
    if (!result_ || !onResultChange) return;
    onResultChange(*result_, unresolvedQuestionIDs(*result_, usesPrecise, confirmedAnswerIDs_));
}

// Explanations already received stay; reset clears them itself.
void PhotoQuestionsViewModel::clearExplanation() {
    explanationTask.cancel();
    explanationTask = {};
    setExplanationLoadingID(std::nullopt);
    setExplanationError(std::nullopt);
    setSelectedQuestion(std::nullopt);
}

void PhotoQuestionsViewModel::reset() {
    captureID = Uuid::random();
    answerTask.cancel();
    answerTask = {};
    clearExplanation();
    reviewImage.reset();
    reviewPlacements.clear();
    setImage(std::nullopt);
    setGridImage(std::nullopt);
    payload.reset();
    preparedPhoto.reset();
    setResult(std::nullopt);
    pendingDraft.reset();
    setVerifiedDraft(std::nullopt);
    // Lets go of the model's share only; another holder keeps the session alive.
    preciseSession.reset();
    setPreciseResult(std::nullopt);
    usesPrecise.reset();
    setCanRetryPrecise(false);
    setConfirmedAnswerIDs({});
    setVerificationUnavailable(false);
    census.reset();
    analysisAttempts = 0;
    setExpectedQuestionCount(std::nullopt);
    setUnresolvedQuestions({});
    setExplanations({});
    // Observers told of this change find the page's other fields already cleared.
    setPhase(Phase::camera());
}

}  // namespace rizi::study
