#pragma once

// The per-user preferences that live outside any notebook: small values under text keys.
// The account layout reads the older single-user values and removes an account's keys here.

#include <cstdint>
#include <filesystem>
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
    // The Boolean under `key`; nothing when the key is absent or holds another kind of value.
    [[nodiscard]] virtual std::optional<bool> boolean(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string value) = 0;
    virtual void setData(std::string_view key, std::vector<std::uint8_t> value) = 0;
    virtual void setBoolean(std::string_view key, bool value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Every key as it was written, in no promised order.
    [[nodiscard]] virtual std::vector<std::string> keys() const = 0;
};

// Held only in memory; for tests and for a process that must not touch the user's preferences.
class InMemoryUserDefaults : public UserDefaults {
public:
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const override;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> data(std::string_view key) const override;
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const override;
    void setString(std::string_view key, std::string value) override;
    void setData(std::string_view key, std::vector<std::uint8_t> value) override;
    void setBoolean(std::string_view key, bool value) override;
    void remove(std::string_view key) override;
    [[nodiscard]] std::vector<std::string> keys() const override;

    using Value = std::variant<std::string, std::vector<std::uint8_t>, bool>;
    using Values = std::map<std::string, Value, std::less<>>;

protected:
    // Runs after every change, under the lock, with the values as they now are.
    virtual void didChange(const Values&) {}
    void replaceAll(Values values);

private:
    void store(std::string_view key, Value value);

    mutable std::mutex mutex_;
    Values values_;
};

// The user's plain preferences in one file ("preferences.json" in the program's data folder),
// read once at start and rewritten whole, atomically and private to the user, after each
// change. An unreadable file counts as empty and is kept aside rather than overwritten. A file
// (or folder) found open to others is made owner-only when read.
class FileUserDefaults final : public InMemoryUserDefaults {
public:
    explicit FileUserDefaults(std::filesystem::path file);
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

private:
    void didChange(const Values& values) override;

    std::filesystem::path file_;
};

}  // namespace rizi::store
