#pragma once

// Text and bytes, copied one into the other, for tests that build stored forms by hand.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rizi::testing {

[[nodiscard]] inline std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

[[nodiscard]] inline std::string text(const std::vector<std::uint8_t>& data) {
    return {data.begin(), data.end()};
}

}  // namespace rizi::testing
