// The analysis and insight values kept with a session or a client (model output, stored as
// JSON): the insight envelope in both readings, the older session analysis, and the client-fact
// review. What was read must write back out and read again the same.

#include "fuzz_support.hpp"
#include "model/client_fact_review.hpp"
#include "model/insight_envelope.hpp"
#include "model/session_analysis_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const std::vector<std::uint8_t> bytes(data, data + size);

    if (const auto envelope = insights::decodeInsightEnvelope(bytes)) {
        auto encoded = insights::encodeInsightEnvelope(*envelope);
        fuzz::require(encoded.hasValue(), "a read envelope can be written");
        fuzz::require(insights::decodeStoredEnvelopeOnly(*encoded) == envelope,
                      "a written envelope reads back the same");
        fuzz::require(insights::storedEnvelopeMatches(*encoded, envelope->version, envelope->cards),
                      "a written envelope matches itself");
    }
    static_cast<void>(insights::decodeStoredEnvelopeOnly(bytes));
    static_cast<void>(json::decodeText<completion::SessionAnalysisResponse>(fuzz::asText(data, size)));

    const auto review = fact_analysis::ClientFactReview::decode(bytes);
    auto encoded = review.encode();
    fuzz::require(encoded.hasValue(), "a read review can be written");
    fuzz::require(fact_analysis::ClientFactReview::decode(*encoded) == review, "a written review reads back the same");
    return 0;
}
