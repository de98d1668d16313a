#pragma once

// What the fuzz targets share: the input as text, a split into parts, the fixed key that lets
// generated inputs get past authentication, and a scratch folder for inputs that must be files.
//
// A target stops the run (std::abort) only for a broken promise of the code under test, such
// as a value that does not survive its own encode and decode; an input that is refused is fine.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"
#include "sealing/vault_access.hpp"

namespace rizi::fuzz {

[[nodiscard]] inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
[[nodiscard]] inline std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The parts of `text` between occurrences of `separator` (one part when it does not occur).
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, std::string_view separator);

// `text` with every `placeholder` replaced by `value`. Seeds name the values the fuzzer cannot
// guess (a digest, a random state) by placeholders, so mutations still reach what follows.
[[nodiscard]] std::string replaced(std::string_view text, std::string_view placeholder, std::string_view value);

// The fuzz targets' own account and notebook key: 32 fixed bytes, never a real key.
inline constexpr std::string_view kAccount = "fuzz-account";
[[nodiscard]] const crypto::SymmetricKey& fixedKey();
// An access to kAccount's notebook, unlocked with fixedKey for a year.
[[nodiscard]] std::shared_ptr<sealing::VaultAccess> unlockedAccess();

// A folder of this process below the temporary directory, emptied on every call; removed when
// the process ends normally.
[[nodiscard]] const std::filesystem::path& emptyScratchFolder();

// Ends the run with a message when a promise of the code under test does not hold.
void require(bool condition, const char* promise);

}  // namespace rizi::fuzz
