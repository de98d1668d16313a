#include "model/persistent_identifier.hpp"

#include "base/json_fields.hpp"
#include "base/uuid.hpp"

namespace rizi::model {

PersistentIdentifier PersistentIdentifier::temporary(std::string entityName) {
    return PersistentIdentifier{std::nullopt, std::move(entityName), Uuid::random().toString()};
}

PersistentIdentifier PersistentIdentifier::permanent(std::string storeIdentifier, std::string entityName) {
    return PersistentIdentifier{std::move(storeIdentifier), std::move(entityName), Uuid::random().toString()};
}

Result<std::string, json::JsonError> encodeIdentifier(const PersistentIdentifier& identifier) {
    return json::dumpSortedKeys(json::Codec<PersistentIdentifier>::encode(identifier));
}

Result<PersistentIdentifier, json::JsonError> decodeIdentifier(std::string_view text) {
    return json::decodeText<PersistentIdentifier>(text);
}

}  // namespace rizi::model

std::size_t std::hash<rizi::model::PersistentIdentifier>::operator()(
    const rizi::model::PersistentIdentifier& identifier) const noexcept {
    std::size_t seed = identifier.primaryKey.hashValue();
    seed ^= identifier.entityName.hashValue() + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    if (identifier.storeIdentifier) {
        seed ^= identifier.storeIdentifier->hashValue() + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

namespace rizi::json {

namespace {

using model::PersistentIdentifier;

constexpr auto kIdentifierFields =
    fields<PersistentIdentifier>(required("entityName", &PersistentIdentifier::entityName),
                                 required("primaryKey", &PersistentIdentifier::primaryKey),
                                 optional("storeIdentifier", &PersistentIdentifier::storeIdentifier));

}  // namespace

Json Codec<PersistentIdentifier>::encode(const PersistentIdentifier& identifier) {
    return kIdentifierFields.encode(identifier);
}

PersistentIdentifier Codec<PersistentIdentifier>::decode(const Json& node, DecodeContext& context) {
    return kIdentifierFields.decode(node, context);
}

}  // namespace rizi::json
