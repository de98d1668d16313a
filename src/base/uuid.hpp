#pragma once

// Identifiers of records and runs: random (version 4) UUIDs, written as 36-character
// upper-case text and read in either case.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rizi {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;  // the nil UUID
    constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A new random version-4 UUID from the system's secure random source.
    [[nodiscard]] static Uuid random();
    // Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper or lower case; nothing else.
    [[nodiscard]] static std::optional<Uuid> parse(std::string_view text);

    [[nodiscard]] std::string toString() const;       // upper case, 36 characters
    [[nodiscard]] std::string toLowerString() const;  // lower case, 36 characters
    [[nodiscard]] const Bytes& bytes() const { return bytes_; }
    [[nodiscard]] bool isNil() const;

    constexpr auto operator<=>(const Uuid&) const = default;

private:
    Bytes bytes_{};
};

}  // namespace rizi

template <>
struct std::hash<rizi::Uuid> {
    std::size_t operator()(const rizi::Uuid& uuid) const noexcept;
};
