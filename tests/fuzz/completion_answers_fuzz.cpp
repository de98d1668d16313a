// What the language-model service answers, chosen by the first byte: the response envelope of a
// successful answer, an error envelope, a card's output in each format, a speaker decision's
// answer, a session analysis inside its fence, a shared card of an imported session and an emoji
// choice for a fact. Whatever
// is accepted keeps the promises the callers rely on.

#include <cmath>
#include <set>

#include "base/json.hpp"
#include "completion/completion_api_client.hpp"
#include "completion/insight_output_decoder.hpp"
#include "completion/session_analysis_service.hpp"
#include "completion/speaker_decision_contract.hpp"
#include "fuzz_support.hpp"
#include "model/shared_insight_card.hpp"

// Uses the first byte to pick one of seven decoders and hands it the remaining bytes, which may be
// empty. Refused input ends the run quietly, except for error envelopes, where any text must give
// a sentence. Accepted input is checked against limits or fixed values set up in the case itself,
// so no state passes from one case to another.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    using namespace rizi::completion;
    if (size == 0) return 0;
    const auto text = fuzz::asText(data + 1, size - 1);
    // With seven cases the digits '1' to '7' pick cases 0 to 6: '1' is byte 49, and 49 % 7 = 0.
    switch (data[0] % 7) {
        case 0: {
            // Usage is optional, so an answer that decodes without it is accepted with nothing
            // further to check.
            if (const auto result = decodeCompletionAPIResponse(text); result && result->usage) {
                const auto& usage = *result->usage;
                fuzz::require(usage.input >= 0 && usage.input <= 2'000'000, "input tokens in range");
                fuzz::require(usage.output >= 0 && usage.output <= 128'000, "output tokens in range");
                fuzz::require(usage.emojiCostMicros >= 0 && usage.emojiCostMicros <= 1'000'000, "cost in range");
            }
            break;
        }
        case 1:
            fuzz::require(!CompletionServiceError::fromErrorBody(text).description().empty(),
                          "an error always has a sentence");
            break;
        case 2: {
            const std::set<std::string> segments{"AAAAAAAA-0000-0000-0000-000000000001"};
            for (const auto format : model::kInsightFormats) {
                const auto content = InsightOutputDecoder::decode(text, format, segments);
                // A text refused in one format may still be valid in another, so the loop goes on
                // instead of leaving the case.
                if (!content) continue;
                // Comparing the two booleans with != also fails content that has neither text nor
                // items.
                fuzz::require(content->text.has_value() != content->items.has_value(), "text or items, never both");
                if (content->items) fuzz::require(content->items->size() <= kMaxInsightOutputItems, "at most 30 items");
            }
            break;
        }
        case 3: {
            transcription::SpeakerDecisionRequest request;
            request.therapistName = "Dana";
            request.clientName = "Sam";
            request.speakers = {"Speaker 1", "Speaker 2"};
            if (const auto names = SpeakerDecisionContract::speakerNames(text, request)) {
                // Checks only the labels that were named; an answer that leaves one out, or gives
                // both the same name, passes this loop.
                for (const auto& [label, name] : *names) {
                    fuzz::require(label == "Speaker 1" || label == "Speaker 2", "only the request's labels are named");
                    fuzz::require(name == "Dana" || name == "Sam", "only the request's names are given");
                }
            }
            break;
        }
        // No promise is checked on the result, so this case only exercises the decoder itself.
        case 4:
            (void)RemoteSessionAnalysisService::decodeOutput(text);
            break;
        case 5: {
            auto parsed = json::parse(text);
            if (!parsed) break;
            auto card = json::decode<model::SharedInsightCard>(*parsed);
            if (!card) break;
            // The round trip goes through the encoded JSON value directly, without writing it out
            // as text.
            auto again = json::decode<model::SharedInsightCard>(json::Codec<model::SharedInsightCard>::encode(*card));
            fuzz::require(again && *again == *card, "a shared card writes back to itself");
            break;
        }
        case 6: {
            // Both entries share the id "dog" but differ in glyph, so the check below can tell the
            // first match from the last.
            const std::vector<FactEmojiCatalogEntry> catalog{{"dog", "🐕", "dog"}, {"dog", "🐶", "dog face"}};
            if (const auto glyph = decodeChosenFactEmoji(std::string(text), catalog)) {
                // The limit applies to the whole answer in bytes, not to the chosen glyph.
                fuzz::require(text.size() <= kFactEmojiOutputLimit, "a chosen emoji answer is short");
                fuzz::require(*glyph == "🐕", "the first entry with the id gives the glyph");
            }
            break;
        }
    }
    return 0;
}
