/*
 * Converts the envelope between JSON text and its fields, and checks its form as a separate step.
 * Decoding needs every field present and the byte fields in base64, but judges no sizes or
 * account; validation does that, so it has to follow decoding before the fields are relied on.
 */
#include "vault/passkey_envelope.hpp"

#include "base/encoding.hpp"

namespace rizi::vault {

Result<VaultRecoveryEnvelope, json::JsonError> VaultRecoveryEnvelope::decode(std::string_view text) {
    return json::decodeText<VaultRecoveryEnvelope>(text);
}

Result<void, VaultError> VaultRecoveryEnvelope::validate(std::string_view account) const {
    // Sizes count decoded bytes: a 32-byte salt is 44 characters of base64 in the JSON. Every
    // mismatch gives the same error, so a caller cannot tell another account's envelope from a
    // malformed one.
    const bool valid = version == 1 && accountID == account && salt.size() == 32 && !domain.empty() &&
                       !credentialID.empty() && credentialID.size() <= 1024 && userID.size() == 32 &&
                       wrappedKey.size() <= 255;
    if (!valid) return fail(VaultError::invalidEnvelope);
    return {};
}

}  // namespace rizi::vault

namespace rizi::json {
namespace {

std::vector<std::uint8_t> bytesAt(ObjectReader& reader, DecodeContext& context, const char* key) {
    auto bytes = encoding::base64Decode(reader.required<std::string>(key));
    if (!bytes) {
        auto scope = context.key(key);
        // This call must not return, since the line after the block dereferences the result
        // unchecked.
        context.fail("expected base64 text");
    }
    return std::move(*bytes);
}

}  // namespace

// The key names must stay the same as those decode asks for.
Json Codec<vault::VaultRecoveryEnvelope>::encode(const vault::VaultRecoveryEnvelope& envelope) {
    return ObjectWriter()
        .write("version", envelope.version)
        .write("accountID", envelope.accountID)
        .write("domain", envelope.domain)
        .write("credentialID", encoding::base64Encode(envelope.credentialID))
        .write("userID", encoding::base64Encode(envelope.userID))
        .write("salt", encoding::base64Encode(envelope.salt))
        .write("wrappedKey", encoding::base64Encode(envelope.wrappedKey))
        .finish();
}

// The version is taken as found: a 2 with all fields present decodes, and validate refuses it.
vault::VaultRecoveryEnvelope Codec<vault::VaultRecoveryEnvelope>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    vault::VaultRecoveryEnvelope envelope;
    envelope.version = reader.required<std::int64_t>("version");
    envelope.accountID = reader.required<std::string>("accountID");
    envelope.domain = reader.required<std::string>("domain");
    envelope.credentialID = bytesAt(reader, context, "credentialID");
    envelope.userID = bytesAt(reader, context, "userID");
    envelope.salt = bytesAt(reader, context, "salt");
    envelope.wrappedKey = bytesAt(reader, context, "wrappedKey");
    return envelope;
}

}  // namespace rizi::json
