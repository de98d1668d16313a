/*
 * Compares facts and converts them to and from JSON, with one field table serving both directions.
 */
#include "model/client_fact.hpp"

#include "base/json_fields.hpp"
#include "model/transcript_values.hpp"

namespace rizi::model {

bool operator==(const ClientFact& a, const ClientFact& b) {
    return a.id == b.id && canonicallyEquivalent(a.emoji, b.emoji) && canonicallyEquivalent(a.text, b.text);
}

}  // namespace rizi::model

namespace rizi::json {

namespace {

using model::ClientFact;

// These keys are the stored format: since all three are required, renaming one makes documents
// already written fail to decode.
constexpr auto kFactFields = fields<ClientFact>(required("id", &ClientFact::id), required("emoji", &ClientFact::emoji),
                                                required("text", &ClientFact::text));

}  // namespace

Json Codec<ClientFact>::encode(const ClientFact& fact) {
    return kFactFields.encode(fact);
}

ClientFact Codec<ClientFact>::decode(const Json& node, DecodeContext& context) {
    return kFactFields.decode(node, context);
}

}  // namespace rizi::json
