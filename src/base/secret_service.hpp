#pragma once

// Items in the user's keyring through the Secret Service (libsecret). One `SecretItems` is one
// schema: items are told apart by the schema's name and its text attributes. Secrets are UTF-8
// text on the wire; they come back in a buffer that wipes itself. Every failure of the keyring
// (no service, a refused unlock, a locked collection that cannot be opened) is "unavailable".

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/secure_bytes.hpp"

namespace rizi::secrets {

using Attributes = std::vector<std::pair<std::string, std::string>>;

struct Unavailable {
    bool operator==(const Unavailable&) const = default;
};

class SecretItems final {
public:
    SecretItems(std::string schemaName, std::vector<std::string> attributeNames);

    // The attributes of the first item that matches, without unlocking anything or reading
    // its secret, so it never prompts.
    [[nodiscard]] Result<std::optional<std::map<std::string, std::string>>, Unavailable> find(
        const Attributes& match) const;
    // The secret of the first item that matches.
    [[nodiscard]] Result<std::optional<SecureBytes>, Unavailable> lookup(const Attributes& match) const;
    // Adds the item, or replaces the secret of the item with the same attributes.
    [[nodiscard]] Result<void, Unavailable> store(std::string_view label, std::span<const std::uint8_t> secret,
                                                  const Attributes& attributes) const;
    // Removes every item that matches; none matching is no failure.
    [[nodiscard]] Result<void, Unavailable> clear(const Attributes& match) const;

    [[nodiscard]] const std::string& schemaName() const { return schemaName_; }

private:
    std::string schemaName_;
    std::vector<std::string> attributeNames_;
};

}  // namespace rizi::secrets
