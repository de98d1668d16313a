// The photo records the language-model service answers with or is sent (the page request and
// its answer and explanation, the conversation context, the overlay's coarse reply and
// answers, the census, inventory, placements and grid reference). The input is given to every
// reader; a record that reads writes back, reads the same, and writes the same bytes again.

#include <concepts>

#include "fuzz_support.hpp"
#include "study/photo_conversation_context.hpp"
#include "study/photo_overlay.hpp"
#include "study/photo_question_inventory.hpp"
#include "study/photo_question_records.hpp"

namespace {

using namespace rizi;

template <class Record>
void checkRecord(const json::Json& tree) {
    const auto record = json::decode<Record>(tree);
    if (!record) return;
    const auto written = json::encodeText(*record);
    fuzz::require(written.hasValue(), "a read photo record can be written");
    const auto again = json::decodeText<Record>(*written);
    fuzz::require(again.hasValue(), "a written photo record reads back");
    if constexpr (std::equality_comparable<Record>) {
        fuzz::require(*again == *record, "a written photo record reads back the same");
    }
    const auto rewritten = json::encodeText(*again);
    fuzz::require(rewritten.hasValue() && *rewritten == *written, "a photo record is written the same way twice");
}

template <class... Records>
void checkEach(const json::Json& tree) {
    (checkRecord<Records>(tree), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto tree = json::parse(fuzz::asText(data, size));
    if (!tree) return 0;
    checkEach<study::PhotoConversationContext, study::PhotoQuestionPayload, study::PhotoQuestionResult,
              study::PhotoQuestionExplanation, study::PhotoOverlayQuestion, study::PhotoOverlayCoarse,
              study::PhotoOverlayAnswer, study::PhotoQuestionCensus, study::PhotoQuestionInventory,
              study::PhotoDraftPlacement, study::PhotoGridReference>(*tree);
    return 0;
}
