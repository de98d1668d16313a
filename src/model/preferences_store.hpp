#pragma once

// The key-value store that record operations and views read settings from (the account's
// default retention policy, the client-name privacy switch). In the program it is the
// notebook's encrypted preferences.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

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
    [[nodiscard]] Connection observeChanges(std::function<void()> observer) override {
        return changed_.connect(std::move(observer));
    }

private:
    using Value = std::variant<std::string, bool>;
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
    Signal<> changed_;
};

}  // namespace rizi::model
