#pragma once

// An enumeration's stored or sent names, written once as a table of {case, "raw"} pairs that
// serves both directions:
//
//   constexpr auto kRoles = enumTable<Role>({{Role::user, "user"}, {Role::assistant, "assistant"}});
//   kRoles.toRaw(Role::user);   // "user"
//   kRoles.fromRaw("system");   // nothing: what an unknown raw value means is the caller's choice
//
// Raw values match exactly (letter case counts, nothing trimmed). A table made in a constant
// expression that names a case or a raw value twice does not compile.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/contracts.hpp"

namespace rizi {

template <class E>
struct EnumCase {
    E value;
    std::string_view raw;
};

template <class E, std::size_t N>
class EnumTable final {
public:
    constexpr explicit EnumTable(const EnumCase<E> (&cases)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                RIZI_EXPECTS(cases[j].value != cases[i].value && cases[j].raw != cases[i].raw);
            }
            cases_[i] = cases[i];
        }
    }

    // Every case an enumeration has is in its table; any other value is a coding error.
    [[nodiscard]] constexpr std::string_view toRaw(E value) const {
        // Tables usually list the cases in declaration order: look there first.
        const auto index = static_cast<std::size_t>(value);
        if (index < N && cases_[index].value == value) return cases_[index].raw;
        for (const auto& entry : cases_) {
            if (entry.value == value) return entry.raw;
        }
        RIZI_EXPECTS(false);
        return {};
    }

    [[nodiscard]] constexpr std::optional<E> fromRaw(std::string_view raw) const {
        for (const auto& entry : cases_) {
            if (entry.raw == raw) return entry.value;
        }
        return std::nullopt;
    }

    [[nodiscard]] constexpr const std::array<EnumCase<E>, N>& cases() const { return cases_; }

private:
    std::array<EnumCase<E>, N> cases_{};
};

// The case type is named, the size is counted: enumTable<Role>({{...}, {...}}).
template <class E, std::size_t N>
[[nodiscard]] constexpr EnumTable<E, N> enumTable(const EnumCase<E> (&cases)[N]) {
    return EnumTable<E, N>(cases);
}

}  // namespace rizi
