// A client's facts, chosen by the first byte: the language model's answer to a fact analysis,
// checked against a fixed request; the facts document stored in a client record, with the
// operations the board and the runs apply to it; the emoji catalogue file. Whatever is accepted
// keeps the promises its callers rely on.

#include <set>

#include "base/unicode.hpp"
#include "fact_analysis/fact_analysis_request.hpp"
#include "fuzz_support.hpp"
#include "model/client_fact_review.hpp"

namespace {

using namespace rizi;
using namespace rizi::fact_analysis;

// Builds the request that checkAnswer validates answers against: two segments, one fact and two
// catalogue entries. The checks there repeat "S-1", "S-2" and the single fact, so a change here
// must be carried over.
ClientFactAnalysisRequest fixedRequest() {
    ClientFactAnalysisRequest request;
    request.prompt = "Find facts";
    // checkAnswer compares this as text with sessionID.toString(), so it must be spelled exactly
    // as toString() spells it, letter case included.
    request.session.sessionId = "B0000000-0000-4000-8000-000000000002";
    request.session.transcript = {{"S-1", 1.0, "Speaker 1", "I got a puppy."}, {"S-2", 5.0, "Speaker 2", "Nice."}};
    request.currentDate = "2026-03-04";
    request.facts = {{*Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), "🐕", "Has a dog"}};
    request.emojiCatalog = {{"dog", "🐕", "dog"}, {"star", "⭐", "star"}};
    return request;
}

// An answer passes two gates, decode and then validated, and is dropped without complaint at
// either; the promises hold only for what passes both.
void checkAnswer(std::string_view text) {
    static const auto request = fixedRequest();
    const auto output = ClientFactAnalysisOutput::decode(text);
    if (!output) return;
    const auto suggestions = output->validated(request);
    if (!suggestions) return;
    fuzz::require(suggestions->size() <= kFactAdditionsAndUpdatesLimit + kFactRemovalsLimit, "bounded answer");
    std::set<Uuid> ids;
    for (const auto& suggestion : *suggestions) {
        // insert gives false in second for an id already in the set, so two suggestions sharing an
        // id within one answer fail here.
        fuzz::require(ids.insert(suggestion.id).second, "fresh suggestion ids");
        fuzz::require(suggestion.sessionID.toString() == request.session.sessionId, "the request's session");
        fuzz::require(unicode::scalarCount(suggestion.fact.text) <= kFactTextScalarLimit, "fact text within limit");
        fuzz::require(
            !suggestion.sourceSegmentID || *suggestion.sourceSegmentID == "S-1" || *suggestion.sourceSegmentID == "S-2",
            "only sent segments are cited");
        // An addition may carry any fact id; any other kind must point at the one fact that was
        // sent, which is why front() is enough.
        fuzz::require(
            suggestion.kind == model::ClientFactSuggestion::Kind::add || suggestion.fact.id == request.facts.front().id,
            "removals and updates name sent facts");
    }
}

void checkDocument(std::string_view text) {
    const std::vector<std::uint8_t> data(text.begin(), text.end());
    auto review = model::ClientFactReview::read(data);
    if (!review) {
        // read reports a failure, while decode must turn the same bytes into an empty review.
        fuzz::require(model::ClientFactReview::decode(data) == model::ClientFactReview{}, "unreadable reads as empty");
        return;
    }
    const auto encoded = review->encode();
    if (!encoded) return;
    fuzz::require(model::ClientFactReview::read(*encoded) == review, "a document writes back to itself");
    const auto decided = review->decisions.size();
    auto merged = *review;
    // Merges the document's own suggestions into a copy, so each one offered is already present;
    // review stays unchanged as the source.
    merged.mergeSuggestions(review->suggestions, Uuid(), true);
    merged.resolveAll(true);
    fuzz::require(merged.suggestions.empty(), "resolving all leaves nothing pending");
    fuzz::require(merged.decisions.size() >= decided, "decisions are never removed");
}

void checkCatalog(std::string_view text) {
    for (const auto& entry : parseFactEmojiCatalog(text)) {
        // Pointers let one loop check the three strings without copying them.
        for (const auto* field : {&entry.id, &entry.emoji, &entry.name}) {
            fuzz::require(field->find('\t') == std::string::npos, "fields hold no tab");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto text = fuzz::asText(data + 1, size - 1);
    // The digits '0', '1' and '2' pick cases 0, 1 and 2: '1' is byte 49, and 49 % 3 = 1.
    switch (data[0] % 3) {
        case 0:
            checkAnswer(text);
            break;
        case 1:
            checkDocument(text);
            break;
        case 2:
            checkCatalog(text);
            break;
    }
    return 0;
}
