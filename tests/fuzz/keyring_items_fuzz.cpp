// The keyring's items as read back: the signed-in session (JSON with the user) and the
// notebook's root item ({"key":"<base64>"}). Each input is read as both.

#include "account/auth_session.hpp"
#include "fuzz_support.hpp"
#include "vault/vault_controller.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto text = fuzz::asText(data, size);
    if (const auto session = account::decodeSession(text)) {
        fuzz::require(account::decodeSession(account::encodeSession(*session)).has_value(),
                      "a session read from the keyring can be stored again and read back");
    }
    if (const auto key = vault::VaultRoot::decode(fuzz::asBytes(text))) {
        fuzz::require(vault::VaultRoot::decode(vault::VaultRoot::encode(*key)) == key,
                      "a root item's key survives being stored again");
    }
    return 0;
}
