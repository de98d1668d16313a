#pragma once

// A rendered draft: a photographed page with the answers of a question inventory drawn on it,
// and where each answer was drawn. In memory only: neither written nor compared. How answers
// are laid out and drawn belongs to whoever makes a draft; these records only carry the result.

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.hpp"
#include "study/photo_image.hpp"
#include "study/photo_question_inventory.hpp"
#include "study/photo_question_records.hpp"

namespace rizi::study {

// The answer layout has no state of its own; it names the place of one answer on the page.
struct PhotoAnswerLayout final {
    struct Placement {
        PhotoQuestion question;
        Rect frame;           // where the answer's text is drawn
        Point anchor;         // the point of the page the placement belongs to
        bool marker = false;  // drawn as a numbered marker
        std::int64_t number = 0;
        std::string label;  // the text drawn
        double fontSize = 0;
        bool includesLabel = false;
        bool usesAnswerRegion = false;  // `frame` is the question's answer region
    };

    PhotoAnswerLayout() = delete;
};

struct PhotoRenderedDraft {
    PhotoQuestionInventory inventory;
    RaraRodoz image;
    PhotoQuestionPayload::Image encodedImage;  // `image`, encoded
    PhotoSize referenceSize;                   // the page size the placements refer to
    std::vector<PhotoAnswerLayout::Placement> placements;
};

}  // namespace rizi::study
