#pragma once

// One fact about a client, as the facts board shows it: an emoji and a short text.

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/uuid.hpp"

namespace rizi::model {

struct ClientFact {
    Uuid id;
    std::string emoji;
    std::string text;

    // Same id, and emoji and text canonically equivalent: texts a reader cannot tell apart
    // (composed and decomposed accents, for instance) are the same text.
    friend bool operator==(const ClientFact& a, const ClientFact& b);
};

}  // namespace rizi::model

namespace rizi::json {

// {"id","emoji","text"}: all three required; other keys are ignored.
template <>
struct Codec<model::ClientFact> {
    static Json encode(const model::ClientFact& fact);
    static model::ClientFact decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
