#pragma once

// The per-user preferences that live outside any notebook: small values under text keys.
// The account layout reads the older single-user values and removes an account's keys here.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rizi::store {

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The text under `key`; nothing when the key is absent or holds bytes.
    [[nodiscard]] virtual std::optional<std::string> string(std::string_view key) const = 0;
    // The bytes under `key`; nothing when the key is absent or holds text.
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> data(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string value) = 0;
    virtual void setData(std::string_view key, std::vector<std::uint8_t> value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Every key as it was written, in no promised order.
    [[nodiscard]] virtual std::vector<std::string> keys() const = 0;
};

// Held only in memory; for tests and for a process that must not touch the user's preferences.
class InMemoryUserDefaults final : public UserDefaults {
public:
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const override;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> data(std::string_view key) const override;
    void setString(std::string_view key, std::string value) override;
    void setData(std::string_view key, std::vector<std::uint8_t> value) override;
    void remove(std::string_view key) override;
    [[nodiscard]] std::vector<std::string> keys() const override;

private:
    using Value = std::variant<std::string, std::vector<std::uint8_t>>;

    mutable std::mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace rizi::store
