#pragma once

// The key-value store that record operations and views read settings from (the account's
// default retention policy, the client-name privacy switch). In the program it is the
// notebook's encrypted preferences.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/signal.hpp"

namespace rizi::model {

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    // The text stored under `key`; nothing when absent or not text.
    [[nodiscard]] virtual std::optional<std::string> stringForKey(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string value) = 0;
    // The truth value stored under `key`; nothing when absent or not a truth value.
    [[nodiscard]] virtual std::optional<bool> boolForKey(std::string_view key) const = 0;
    virtual void setBool(std::string_view key, bool value) = 0;
    // Nothing is stored under `key` afterwards.
    virtual void removeObject(std::string_view key) = 0;
    // The bytes stored under `key` as one data value; nothing when absent or not data.
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> dataForKey(std::string_view key) const = 0;
    virtual void setData(std::string_view key, std::vector<std::uint8_t> value) = 0;
    // The description of the last write of the stored values that failed, read under the
    // store's lock; while there is one, what was just set may not outlast the process.
    [[nodiscard]] virtual std::optional<std::string> storedFailure() const = 0;
    // Calls `observer` on the main thread after the stored values changed (a write, or another
    // notebook's values coming in); ends with the connection.
    [[nodiscard]] virtual Connection observeChanges(std::function<void()> observer) = 0;
};

// A store that keeps its values in memory only and tells its observers at once.
class InMemoryPreferencesStore final : public PreferencesStore {
public:
    [[nodiscard]] std::optional<std::string> stringForKey(std::string_view key) const override {
        return valueOf<std::string>(key);
    }
    void setString(std::string_view key, std::string value) override { store(key, std::move(value)); }
    [[nodiscard]] std::optional<bool> boolForKey(std::string_view key) const override { return valueOf<bool>(key); }
    void setBool(std::string_view key, bool value) override { store(key, value); }
    void removeObject(std::string_view key) override {
        if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
        changed_.emit();
    }
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> dataForKey(std::string_view key) const override {
        return valueOf<std::vector<std::uint8_t>>(key);
    }
    void setData(std::string_view key, std::vector<std::uint8_t> value) override { store(key, std::move(value)); }
    [[nodiscard]] std::optional<std::string> storedFailure() const override { return failure_; }
    // As a store whose file write failed (nothing) or works again (nothing).
    void setStoredFailure(std::optional<std::string> failure) { failure_ = std::move(failure); }
    [[nodiscard]] Connection observeChanges(std::function<void()> observer) override {
        return changed_.connect(std::move(observer));
    }

private:
    using Value = std::variant<std::string, bool, std::vector<std::uint8_t>>;
    template <class T>
    [[nodiscard]] std::optional<T> valueOf(std::string_view key) const {
        const auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        if (const auto* value = std::get_if<T>(&found->second)) return *value;
        return std::nullopt;
    }
    void store(std::string_view key, Value value) {
        values_[std::string(key)] = std::move(value);
        changed_.emit();
    }

    std::map<std::string, Value, std::less<>> values_;
    std::optional<std::string> failure_;
    Signal<> changed_;
};

}  // namespace rizi::model
