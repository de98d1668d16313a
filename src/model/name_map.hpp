#pragma once

// A record's properties by name, in one sorted block: the interface of the `std::map` it
// replaces, without a separate allocation per property. A notebook holds hundreds of thousands
// of record snapshots with dozens of properties each; as tree nodes they were made one by one on
// decoding and freed one by one when the notebook closed, which cost more than the opening's
// cryptography.
//
// Names are interned (`InternedName`): the same few dozen names recur in every record, so an
// entry holds a pointer rather than its own copy of the text.
//
// Unlike `std::map`, adding a name moves the entries after it: iterators and references are
// valid only until the next insertion or erasure.

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/identifier_text.hpp"

namespace rizi::model {

template <class Value>
class NameMap {
public:
    using key_type = InternedName;
    using mapped_type = Value;
    using value_type = std::pair<InternedName, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using const_reverse_iterator = typename std::vector<value_type>::const_reverse_iterator;

    NameMap() = default;
    // As `std::map`: of names given twice, the first stays.
    NameMap(std::initializer_list<value_type> entries) {
        entries_.reserve(entries.size());
        for (const auto& entry : entries) emplace(entry.first, entry.second);
    }

    [[nodiscard]] iterator begin() { return entries_.begin(); }
    [[nodiscard]] iterator end() { return entries_.end(); }
    [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const { return entries_.end(); }
    [[nodiscard]] const_reverse_iterator rbegin() const { return entries_.rbegin(); }
    [[nodiscard]] const_reverse_iterator rend() const { return entries_.rend(); }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(std::size_t count) { entries_.reserve(count); }

    [[nodiscard]] iterator find(std::string_view name) {
        const auto at = lowerBound(name);
        return at != entries_.end() && textOf(*at) == name ? at : entries_.end();
    }
    [[nodiscard]] const_iterator find(std::string_view name) const {
        return const_cast<NameMap*>(this)->find(name);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
    [[nodiscard]] bool contains(std::string_view name) const { return find(name) != end(); }
    [[nodiscard]] std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }

    [[nodiscard]] Value& at(std::string_view name) {
        const auto found = find(name);
        if (found == end()) throw std::out_of_range("NameMap::at");
        return found->second;
    }
    [[nodiscard]] const Value& at(std::string_view name) const { return const_cast<NameMap*>(this)->at(name); }

    Value& operator[](std::string_view name) { return emplace(name).first->second; }

    // Adds `name` unless it is there already, as `std::map::emplace`. Names arriving in sorted
    // order, as the decoders give them, go to the end without a search.
    template <class Name, class... Args>
    std::pair<iterator, bool> emplace(Name&& name, Args&&... args) {
        const std::string_view key(name);
        auto at = entries_.empty() || textOf(entries_.back()) < key ? entries_.end() : lowerBound(key);
        if (at != entries_.end() && textOf(*at) == key) return {at, false};
        at = entries_.emplace(at, std::piecewise_construct, std::forward_as_tuple(internedName(name)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        return {at, true};
    }
    template <class Name, class... Args>
    iterator emplace_hint(const_iterator /*hint*/, Name&& name, Args&&... args) {
        return emplace(std::forward<Name>(name), std::forward<Args>(args)...).first;
    }

    std::size_t erase(std::string_view name) {
        const auto found = find(name);
        if (found == end()) return 0;
        entries_.erase(found);
        return 1;
    }
    iterator erase(const_iterator position) { return entries_.erase(position); }

    bool operator==(const NameMap&) const = default;

private:
    [[nodiscard]] static std::string_view textOf(const value_type& entry) { return entry.first.str(); }
    template <class Name>
    [[nodiscard]] static InternedName internedName(const Name& name) {
        if constexpr (std::is_same_v<Name, InternedName>) {
            return name;
        } else {
            return InternedName::uncached(std::string_view(name));
        }
    }

    iterator lowerBound(std::string_view name) {
        return std::lower_bound(
            entries_.begin(), entries_.end(), name,
            [](const value_type& entry, std::string_view wanted) { return textOf(entry) < wanted; });
    }

    std::vector<value_type> entries_;
};

}  // namespace rizi::model
