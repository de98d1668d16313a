#include "model/client_fact.hpp"

#include "model/transcript_values.hpp"

namespace rizi::model {

bool operator==(const ClientFact& a, const ClientFact& b) {
    return a.id == b.id && canonicallyEquivalent(a.emoji, b.emoji) && canonicallyEquivalent(a.text, b.text);
}

}  // namespace rizi::model

namespace rizi::json {

Json Codec<model::ClientFact>::encode(const model::ClientFact& fact) {
    return ObjectWriter().write("id", fact.id).write("emoji", fact.emoji).write("text", fact.text).finish();
}

model::ClientFact Codec<model::ClientFact>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    model::ClientFact fact;
    fact.id = reader.required<Uuid>("id");
    fact.emoji = reader.required<std::string>("emoji");
    fact.text = reader.required<std::string>("text");
    return fact;
}

}  // namespace rizi::json
