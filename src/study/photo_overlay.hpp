#pragma once

// The answer overlay, the precise answer path for a photographed page: the wire records of the
// exchange (a coarse reply listing the page's questions, one answer per question, the payload
// that asks for either), the prepared and the rendered page, and the state of one run.
//
// The wire records follow the other photo records (snake_case keys, absent optionals left out,
// nothing clamped), but a question of the coarse reply always carries "printed_label", null
// when it has none. The payload is only ever written.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "study/photo_conversation_context.hpp"
#include "study/photo_image.hpp"
#include "study/photo_question_inventory.hpp"
#include "study/photo_question_records.hpp"
#include "study/record_codecs.hpp"

namespace rizi::study {

// How an answer is shown on the page.
enum class PhotoOverlayKind { choiceOutline, blankText, listOnly };

struct PhotoOverlayQuestion {
    std::string id;
    std::optional<std::string> printedLabel;
    std::string question;
    PhotoQuestionBounds questionBounds;
    PhotoOverlayKind kind = PhotoOverlayKind::listOnly;
};

struct PhotoOverlayCoarse {
    bool coverageComplete = false;
    std::string notice;
    std::string sharedContext;  // what every question of the page shares
    std::vector<PhotoOverlayQuestion> questions;
};

// The answer to one question, repeating the question's first five fields.
struct PhotoOverlayAnswer {
    std::string id;
    std::optional<std::string> printedLabel;
    std::string question;
    PhotoQuestionBounds questionBounds;
    PhotoOverlayKind kind = PhotoOverlayKind::listOnly;
    std::string computedAnswer;
    std::string answer;
    std::optional<PhotoQuestionBounds> targetBounds;  // where the answer goes on the page
    PhotoQuestion::Status status = PhotoQuestion::Status::answered;
    std::string reason;
};

// Without a question it asks for the page's coarse reply; with one of the reply's questions
// (and its shared context) for that question's answer.
struct PhotoOverlayPayload {
    PhotoQuestionPayload::Image image;
    PhotoQuestionPayload::Image grid;
    std::optional<PhotoQuestionPayload::Image> context;
    std::optional<PhotoOverlayQuestion> question;
    std::optional<std::string> sharedContext;
    std::optional<PhotoQuestionBounds> cropToPage;
    std::optional<PhotoConversationContext> conversationContext;
};

// In memory only: a grey raster of the prepared page, one level a pixel.
struct PhotoOverlayPixels {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> gray;
};

// Between the photographed image and the working image.
struct PhotoOverlayFrame {
    PhotoSize originalSize;
    PhotoSize workingSize;
    PhotoAffineTransform originalToWorking;
    double angle = 0;
};

struct PhotoOverlayPrepared {
    RaraRodoz original;
    RaraRodoz working;
    PhotoOverlayFrame frame;
    PhotoOverlayPixels pixels;
    PhotoOverlayPayload coarse;           // asks for the coarse reply
    PhotoQuestionPayload::Image context;  // sent with each question's payload
};

// The outcome of a run.
struct PhotoOverlayRendered {
    RaraRodoz image;  // the page with the answers drawn
    std::vector<PhotoDraftPlacement> placements;
    std::vector<PhotoQuestion> questions;
};

// The state of one overlay run, held by one caller at a time. `withState` is the only way in:
// it runs a plain function on the state under the session's lock, so no hold can last across
// a wait, and work that waits reads the state afresh when it comes back. Any thread.
class PhotoOverlaySession final {
public:
    struct State {
        std::optional<PhotoOverlayPrepared> page;
        std::optional<PhotoOverlayCoarse> coarse;
        std::map<std::string, PhotoOverlayAnswer> answers;  // by question id
        std::map<std::string, std::string> failures;        // by question id
        std::set<std::string> retired;                      // question ids
        std::string runNotice;
    };

    explicit PhotoOverlaySession(std::uint64_t deadlineNanoseconds) : deadlineNanoseconds_(deadlineNanoseconds) {}
    PhotoOverlaySession(const PhotoOverlaySession&) = delete;
    PhotoOverlaySession& operator=(const PhotoOverlaySession&) = delete;

    // Fixed when the session is made.
    [[nodiscard]] std::uint64_t deadlineNanoseconds() const { return deadlineNanoseconds_; }

    template <class Access>
    requires std::is_invocable_v<Access, State&>
    decltype(auto) withState(Access&& access) {
        std::lock_guard guard(lock_);
        return std::forward<Access>(access)(state_);
    }

private:
    const std::uint64_t deadlineNanoseconds_;
    std::mutex lock_;
    State state_;
};

template <>
struct RawValues<PhotoOverlayKind> {
    static constexpr auto table = enumTable<PhotoOverlayKind>({
        {PhotoOverlayKind::choiceOutline, "choice_outline"},
        {PhotoOverlayKind::blankText, "blank_text"},
        {PhotoOverlayKind::listOnly, "list_only"},
    });
    static constexpr std::string_view unknown = "not an overlay kind";
};

template <>
struct RecordFields<PhotoOverlayQuestion> {
    static constexpr auto table = json::fields<PhotoOverlayQuestion>(
        json::required("id", &PhotoOverlayQuestion::id), nullable("printed_label", &PhotoOverlayQuestion::printedLabel),
        json::required("question", &PhotoOverlayQuestion::question),
        json::required("question_bounds", &PhotoOverlayQuestion::questionBounds),
        json::required("kind", &PhotoOverlayQuestion::kind));
};

template <>
struct RecordFields<PhotoOverlayCoarse> {
    static constexpr auto table =
        json::fields<PhotoOverlayCoarse>(json::required("coverage_complete", &PhotoOverlayCoarse::coverageComplete),
                                         json::required("notice", &PhotoOverlayCoarse::notice),
                                         json::required("shared_context", &PhotoOverlayCoarse::sharedContext),
                                         json::required("questions", &PhotoOverlayCoarse::questions));
};

template <>
struct RecordFields<PhotoOverlayAnswer> {
    static constexpr auto table = json::fields<PhotoOverlayAnswer>(
        json::required("id", &PhotoOverlayAnswer::id),
        json::optional("printed_label", &PhotoOverlayAnswer::printedLabel),
        json::required("question", &PhotoOverlayAnswer::question),
        json::required("question_bounds", &PhotoOverlayAnswer::questionBounds),
        json::required("kind", &PhotoOverlayAnswer::kind),
        json::required("computed_answer", &PhotoOverlayAnswer::computedAnswer),
        json::required("answer", &PhotoOverlayAnswer::answer),
        json::optional("target_bounds", &PhotoOverlayAnswer::targetBounds),
        json::required("status", &PhotoOverlayAnswer::status), json::required("reason", &PhotoOverlayAnswer::reason));
};

template <>
struct RecordFields<PhotoOverlayPayload> {
    static constexpr bool writtenOnly = true;
    static constexpr auto table = json::fields<PhotoOverlayPayload>(
        json::required("image", &PhotoOverlayPayload::image), json::required("grid", &PhotoOverlayPayload::grid),
        json::optional("context", &PhotoOverlayPayload::context),
        json::optional("question", &PhotoOverlayPayload::question),
        json::optional("shared_context", &PhotoOverlayPayload::sharedContext),
        json::optional("crop_to_page", &PhotoOverlayPayload::cropToPage),
        json::optional("conversation_context", &PhotoOverlayPayload::conversationContext));
};

}  // namespace rizi::study
