#pragma once

// The key-value store that record operations read settings from (the account's default
// retention policy). In the program it is the notebook's encrypted preferences.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace rizi::model {

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    // The text stored under `key`; nothing when absent or not text.
    [[nodiscard]] virtual std::optional<std::string> stringForKey(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string value) = 0;
};

// A store that keeps its values in memory only.
class InMemoryPreferencesStore final : public PreferencesStore {
public:
    [[nodiscard]] std::optional<std::string> stringForKey(std::string_view key) const override {
        const auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void setString(std::string_view key, std::string value) override { values_[std::string(key)] = std::move(value); }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace rizi::model
