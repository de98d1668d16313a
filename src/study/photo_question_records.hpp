#pragma once

// The records a photographed page of questions travels in to the language-model service and
// its answers come back in: the page sent (PhotoQuestionPayload), the text anchors read on it,
// the rectangle every photo record uses, one answered question, the answer for a whole page and
// the explanation of one answer. Keys are snake_case; an absent optional is left out.
//
// Nothing is range-checked or clamped: negative or empty rectangles, sizes that do not match
// the image, anchors a question does not name and answers of unreadable questions are kept as
// they came. A result is also stored, inside the assistant chat's history.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/photo_conversation_context.hpp"
#include "study/record_codecs.hpp"

namespace rizi::study {

// Compared exactly: numbers one bit apart are different rectangles.
struct PhotoQuestionBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const PhotoQuestionBounds&, const PhotoQuestionBounds&) = default;
};

struct PhotoTextAnchor {
    std::string id;
    std::string text;
    PhotoQuestionBounds bounds;

    friend bool operator==(const PhotoTextAnchor&, const PhotoTextAnchor&) = default;
};

// One question found on the page, identified by its id.
struct PhotoQuestion {
    enum class Status { answered, unreadable, unsupported };

    std::string id;
    std::string question;
    std::vector<std::string> sourceIds;  // the ids of the request's anchors it rests on
    PhotoQuestionBounds bounds;
    std::string answer;
    Status status = Status::answered;
    // The label printed beside the question; kept in memory only, never written or read, yet
    // part of equality.
    std::optional<std::string> printedLabel;

    friend bool operator==(const PhotoQuestion&, const PhotoQuestion&) = default;
};

struct PhotoQuestionResult {
    enum class PageStatus { complete, partial, noQuestions };

    PageStatus pageStatus = PageStatus::complete;
    std::string notice;
    std::vector<PhotoQuestion> questions;

    friend bool operator==(const PhotoQuestionResult&, const PhotoQuestionResult&) = default;
};

struct PhotoQuestionPayload {
    // An encoded image as base64 text with its size in pixels.
    struct Image {
        std::string base64;
        std::int64_t width = 0;
        std::int64_t height = 0;
    };

    Image image;
    std::vector<PhotoTextAnchor> anchors;
    std::optional<PhotoQuestion> selectedQuestion;
    std::optional<PhotoConversationContext> conversationContext;
};

struct PhotoQuestionExplanation {
    std::string explanation;
    std::optional<std::string> correctedAnswer;
};

template <>
struct RawValues<PhotoQuestion::Status> {
    static constexpr auto table = enumTable<PhotoQuestion::Status>({
        {PhotoQuestion::Status::answered, "answered"},
        {PhotoQuestion::Status::unreadable, "unreadable"},
        {PhotoQuestion::Status::unsupported, "unsupported"},
    });
    static constexpr std::string_view unknown = "not a question status";
};

template <>
struct RawValues<PhotoQuestionResult::PageStatus> {
    static constexpr auto table = enumTable<PhotoQuestionResult::PageStatus>({
        {PhotoQuestionResult::PageStatus::complete, "complete"},
        {PhotoQuestionResult::PageStatus::partial, "partial"},
        {PhotoQuestionResult::PageStatus::noQuestions, "no_questions"},
    });
    static constexpr std::string_view unknown = "not a page status";
};

template <>
struct RecordFields<PhotoQuestionBounds> {
    static constexpr auto table = json::fields<PhotoQuestionBounds>(
        json::required("x", &PhotoQuestionBounds::x), json::required("y", &PhotoQuestionBounds::y),
        json::required("width", &PhotoQuestionBounds::width), json::required("height", &PhotoQuestionBounds::height));
};

template <>
struct RecordFields<PhotoTextAnchor> {
    static constexpr auto table = json::fields<PhotoTextAnchor>(json::required("id", &PhotoTextAnchor::id),
                                                                json::required("text", &PhotoTextAnchor::text),
                                                                json::required("bounds", &PhotoTextAnchor::bounds));
};

template <>
struct RecordFields<PhotoQuestionPayload::Image> {
    using Image = PhotoQuestionPayload::Image;
    static constexpr auto table =
        json::fields<Image>(json::required("base64", &Image::base64), json::required("width", &Image::width),
                            json::required("height", &Image::height));
};

// printedLabel is not in the table: a "printed_label" key is ignored like any unknown key.
template <>
struct RecordFields<PhotoQuestion> {
    static constexpr auto table = json::fields<PhotoQuestion>(
        json::required("id", &PhotoQuestion::id), json::required("question", &PhotoQuestion::question),
        json::required("source_ids", &PhotoQuestion::sourceIds), json::required("bounds", &PhotoQuestion::bounds),
        json::required("answer", &PhotoQuestion::answer), json::required("status", &PhotoQuestion::status));
};

template <>
struct RecordFields<PhotoQuestionPayload> {
    static constexpr auto table = json::fields<PhotoQuestionPayload>(
        json::required("image", &PhotoQuestionPayload::image),
        json::required("anchors", &PhotoQuestionPayload::anchors),
        json::optional("selected_question", &PhotoQuestionPayload::selectedQuestion),
        json::optional("conversation_context", &PhotoQuestionPayload::conversationContext));
};

template <>
struct RecordFields<PhotoQuestionResult> {
    static constexpr auto table =
        json::fields<PhotoQuestionResult>(json::required("page_status", &PhotoQuestionResult::pageStatus),
                                          json::required("notice", &PhotoQuestionResult::notice),
                                          json::required("questions", &PhotoQuestionResult::questions));
};

template <>
struct RecordFields<PhotoQuestionExplanation> {
    static constexpr auto table = json::fields<PhotoQuestionExplanation>(
        json::required("explanation", &PhotoQuestionExplanation::explanation),
        json::optional("corrected_answer", &PhotoQuestionExplanation::correctedAnswer));
};

}  // namespace rizi::study
