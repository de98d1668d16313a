// A shared session document as it arrives in a plain ".dedo" file or inside a bundle: decoded,
// validated and previewed. A document that reads holds no rich-text run outside its text; its
// preview counts what it holds; a document that passes validation has every highlight anchored
// on a word that stands where the anchor says.

#include "fuzz_support.hpp"
#include "model/insight_rich_text.hpp"
#include "sharing/document_validation.hpp"
#include "sharing/session_import_preview.hpp"
#include "sharing/shared_session_document.hpp"

namespace {

using namespace rizi;
using sharing::DedoSessionDocumentV1;

bool anchorStandsOnItsWord(const DedoSessionDocumentV1& document, const DedoSessionDocumentV1::Anchor& anchor) {
    for (const auto& line : document.transcript) {
        if (line.id != anchor.segmentID) continue;
        const auto index = static_cast<std::size_t>(anchor.wordIndex);
        return anchor.wordIndex >= 0 && index < line.words.size() && line.words[index].id == anchor.wordID;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = DedoSessionDocumentV1::decode({data, size});
    if (!document) return 0;
    for (const auto& card : document->insightCards.value_or(std::vector<model::SharedInsightCard>{})) {
        if (!card.content.richText) continue;
        const auto length = model::utf16Length(card.content.richText->text);
        for (const auto& run : card.content.richText->runs) {
            fuzz::require(run.location >= 0 && run.length >= 0 && run.location + run.length <= length,
                          "a run that reads lies inside its text");
        }
    }
    const sharing::DedoSessionImportPreview preview(*document, std::nullopt);
    fuzz::require(preview.segmentCount == static_cast<std::int64_t>(document->transcript.size()) &&
                      preview.markerCount == static_cast<std::int64_t>(document->markers.size()) && !preview.hasAudio,
                  "the preview counts what the document holds");
    if (!sharing::validateDocument(*document)) return 0;
    for (const auto& marker : document->markers) {
        fuzz::require(
            anchorStandsOnItsWord(*document, marker.startAnchor) && anchorStandsOnItsWord(*document, marker.endAnchor),
            "a valid highlight stands on its words");
    }
    return 0;
}
