#pragma once

// The records of the finer photographed-question exchange: a census that counts the questions
// on a page, the page's question inventory (second version, each question with its question
// region and an optional answer region), where a drawn answer goes, and the gridded image sent
// with a page. Keys are snake_case; unlike the other photo records, every key is written, an
// absent optional as null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/photo_question_records.hpp"
#include "study/record_codecs.hpp"

namespace rizi::study {

// The count and the number of items are independent; no equality.
struct PhotoQuestionCensus {
    struct Item {
        std::string id;
        std::optional<std::string> label;
        std::string nature;  // free text
    };

    std::int64_t count = 0;
    bool confident = false;
    std::string notice;
    std::vector<Item> items;
};

// One question of an inventory, identified by its id.
struct PhotoV2Question {
    std::string id;
    std::optional<std::string> printedLabel;
    std::string question;
    std::vector<std::string> sourceIds;
    PhotoQuestionBounds questionBounds;
    std::optional<PhotoQuestionBounds> answerRegion;
    std::string answer;
    PhotoQuestion::Status status = PhotoQuestion::Status::answered;

    friend bool operator==(const PhotoV2Question&, const PhotoV2Question&) = default;
};

struct PhotoQuestionInventory {
    PhotoQuestionResult::PageStatus pageStatus = PhotoQuestionResult::PageStatus::complete;
    std::string notice;
    std::vector<PhotoV2Question> questions;  // in order; another order is another inventory

    friend bool operator==(const PhotoQuestionInventory&, const PhotoQuestionInventory&) = default;
};

// Where one drawn answer goes. Kind hashes as the enumeration it is.
struct PhotoDraftPlacement {
    enum class Kind { answer, marker, list };

    std::string questionId;
    Kind kind = Kind::answer;
    std::optional<PhotoQuestionBounds> bounds;

    friend bool operator==(const PhotoDraftPlacement&, const PhotoDraftPlacement&) = default;
};

// The gridded image of a page and the frame of the whole photo it stands for; no equality.
struct PhotoGridReference {
    PhotoQuestionPayload::Image image;
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    PhotoQuestionBounds originalFrame;
};

template <>
struct RawValues<PhotoDraftPlacement::Kind> {
    static constexpr auto table = enumTable<PhotoDraftPlacement::Kind>({
        {PhotoDraftPlacement::Kind::answer, "answer"},
        {PhotoDraftPlacement::Kind::marker, "marker"},
        {PhotoDraftPlacement::Kind::list, "list"},
    });
    static constexpr std::string_view unknown = "not a placement kind";
};

template <>
struct RecordFields<PhotoQuestionCensus::Item> {
    using Item = PhotoQuestionCensus::Item;
    static constexpr auto table = json::fields<Item>(json::required("id", &Item::id), nullable("label", &Item::label),
                                                     json::required("nature", &Item::nature));
};

template <>
struct RecordFields<PhotoQuestionCensus> {
    static constexpr auto table = json::fields<PhotoQuestionCensus>(
        json::required("count", &PhotoQuestionCensus::count),
        json::required("confident", &PhotoQuestionCensus::confident),
        json::required("notice", &PhotoQuestionCensus::notice), json::required("items", &PhotoQuestionCensus::items));
};

template <>
struct RecordFields<PhotoV2Question> {
    static constexpr auto table = json::fields<PhotoV2Question>(
        json::required("id", &PhotoV2Question::id), nullable("printed_label", &PhotoV2Question::printedLabel),
        json::required("question", &PhotoV2Question::question),
        json::required("source_ids", &PhotoV2Question::sourceIds),
        json::required("question_bounds", &PhotoV2Question::questionBounds),
        nullable("answer_region", &PhotoV2Question::answerRegion), json::required("answer", &PhotoV2Question::answer),
        json::required("status", &PhotoV2Question::status));
};

template <>
struct RecordFields<PhotoQuestionInventory> {
    static constexpr auto table =
        json::fields<PhotoQuestionInventory>(json::required("page_status", &PhotoQuestionInventory::pageStatus),
                                             json::required("notice", &PhotoQuestionInventory::notice),
                                             json::required("questions", &PhotoQuestionInventory::questions));
};

template <>
struct RecordFields<PhotoDraftPlacement> {
    static constexpr auto table = json::fields<PhotoDraftPlacement>(
        json::required("question_id", &PhotoDraftPlacement::questionId),
        json::required("kind", &PhotoDraftPlacement::kind), nullable("bounds", &PhotoDraftPlacement::bounds));
};

template <>
struct RecordFields<PhotoGridReference> {
    static constexpr auto table = json::fields<PhotoGridReference>(
        json::required("image", &PhotoGridReference::image), json::required("rows", &PhotoGridReference::rows),
        json::required("columns", &PhotoGridReference::columns),
        json::required("original_frame", &PhotoGridReference::originalFrame));
};

}  // namespace rizi::study
