#include "store/user_defaults.hpp"

#include <utility>

namespace rizi::store {

std::optional<std::string> InMemoryUserDefaults::string(std::string_view key) const {
    std::scoped_lock lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> InMemoryUserDefaults::data(std::string_view key) const {
    std::scoped_lock lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&found->second)) return *bytes;
    return std::nullopt;
}

void InMemoryUserDefaults::setString(std::string_view key, std::string value) {
    std::scoped_lock lock(mutex_);
    values_.insert_or_assign(std::string(key), Value(std::move(value)));
}

void InMemoryUserDefaults::setData(std::string_view key, std::vector<std::uint8_t> value) {
    std::scoped_lock lock(mutex_);
    values_.insert_or_assign(std::string(key), Value(std::move(value)));
}

void InMemoryUserDefaults::remove(std::string_view key) {
    std::scoped_lock lock(mutex_);
    if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
}

std::vector<std::string> InMemoryUserDefaults::keys() const {
    std::scoped_lock lock(mutex_);
    std::vector<std::string> result;
    result.reserve(values_.size());
    for (const auto& [key, value] : values_) result.push_back(key);
    return result;
}

}  // namespace rizi::store
