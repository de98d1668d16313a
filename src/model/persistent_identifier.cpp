/*
 * Makes record identifiers with random keys, converts them to and from JSON, and hashes them. Text
 * is written by a direct appender but read through the general JSON decoder and the codec at the
 * end, so the two must agree on member names and on leaving out an absent store identifier.
 */
#include "model/persistent_identifier.hpp"

#include "base/unicode.hpp"
#include "base/uuid.hpp"

namespace rizi::model {

// Having no store identifier is what sets this apart from a permanent identifier; the key is
// random in both.
PersistentIdentifier PersistentIdentifier::temporary(std::string entityName) {
    return PersistentIdentifier{std::nullopt, std::move(entityName), Uuid::random().toString()};
}

// Draws a new key, so the result does not carry over the key of an earlier temporary identifier.
PersistentIdentifier PersistentIdentifier::permanent(std::string storeIdentifier, std::string entityName) {
    return PersistentIdentifier{std::move(storeIdentifier), std::move(entityName), Uuid::random().toString()};
}

// Appends as it goes. If the primary key is malformed, `out` already holds the entity name member
// and no closing brace, so the caller must discard it.
Result<void, json::JsonError> appendIdentifierText(std::string& out, const PersistentIdentifier& identifier) {
    // The keys in their sorted order, which is also the order the JSON form writes them in.
    const auto member = [&](std::string_view prefix, std::string_view key,
                            std::string_view value) -> Result<void, json::JsonError> {
        if (!unicode::isWellFormedUtf8(value)) {
            return fail(json::JsonError{"$." + std::string(key), "text is not valid UTF-8"});
        }
        out += prefix;
        out += '"';
        out += key;
        out += "\":";
        json::appendString(out, value);
        return {};
    };
    // The prefix opens the object for the first member and separates the later ones.
    if (auto written = member("{", "entityName", identifier.entityName); !written) return written;
    if (auto written = member(",", "primaryKey", identifier.primaryKey); !written) return written;
    if (identifier.storeIdentifier) {
        if (auto written = member(",", "storeIdentifier", *identifier.storeIdentifier); !written) return written;
    }
    out += '}';
    return {};
}

Result<std::string, json::JsonError> encodeIdentifier(const PersistentIdentifier& identifier) {
    std::string text;
    // Names, quotes and punctuation take 54 characters with all three members, so 64 covers them;
    // escaped characters may still make the text grow.
    text.reserve(64 + identifier.entityName.size() + identifier.primaryKey.size() +
                 (identifier.storeIdentifier ? identifier.storeIdentifier->size() : 0));
    if (auto written = appendIdentifierText(text, identifier); !written) return fail(std::move(written).error());
    return text;
}

Result<PersistentIdentifier, json::JsonError> decodeIdentifier(std::string_view text) {
    return json::decodeText<PersistentIdentifier>(text);
}

}  // namespace rizi::model

std::size_t std::hash<rizi::model::PersistentIdentifier>::operator()(
    const rizi::model::PersistentIdentifier& identifier) const noexcept {
    std::size_t seed = identifier.primaryKey.hashValue();
    // The shifts make the result depend on the order of the parts.
    seed ^= identifier.entityName.hashValue() + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    if (identifier.storeIdentifier) {
        seed ^= identifier.storeIdentifier->hashValue() + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

namespace rizi::json {

using model::PersistentIdentifier;

// A member added here must also be added to `appendIdentifierText` and `decode`.
Json Codec<PersistentIdentifier>::encode(const PersistentIdentifier& identifier) {
    ObjectWriter writer;
    writer.write("entityName", identifier.entityName);
    writer.write("primaryKey", identifier.primaryKey);
    // Left out when absent.
    if (identifier.storeIdentifier) writer.write("storeIdentifier", *identifier.storeIdentifier);
    return writer.finish();
}

PersistentIdentifier Codec<PersistentIdentifier>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    PersistentIdentifier identifier;
    identifier.entityName = reader.required<model::InternedName>("entityName");
    identifier.primaryKey = reader.required<model::RecordKey>("primaryKey");
    // Missing or null reads as absent.
    if (auto store = reader.optional<model::InternedName>("storeIdentifier")) identifier.storeIdentifier = *store;
    return identifier;
}

}  // namespace rizi::json
