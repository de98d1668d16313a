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

    if (const auto envelope = model::decodeInsightEnvelope(bytes)) {
        auto encoded = model::encodeInsightEnvelope(*envelope);
        fuzz::require(encoded.hasValue(), "a read envelope can be written");
        fuzz::require(model::decodeStoredEnvelopeOnly(*encoded) == envelope, "a written envelope reads back the same");
        fuzz::require(model::storedEnvelopeMatches(*encoded, envelope->version, envelope->cards),
                      "a written envelope matches itself");
    }
    static_cast<void>(model::decodeStoredEnvelopeOnly(bytes));
    static_cast<void>(json::decodeText<model::SessionAnalysisResponse>(fuzz::asText(data, size)));

    const auto review = model::ClientFactReview::decode(bytes);
    auto encoded = review.encode();
    fuzz::require(encoded.hasValue(), "a read review can be written");
    fuzz::require(model::ClientFactReview::decode(*encoded) == review, "a written review reads back the same");
    return 0;
}
