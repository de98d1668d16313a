#pragma once

// Reads the 24 recovery words back: from text the user pasted or typed, or from the recovery
// words PDF, whose word cells extract as "<number>.  <word>". Both give the phrase as the words
// in lower case, in order, separated by single spaces, or refuse with `invalidEnvelope` and no
// partial result. Sizes are checked before anything is parsed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "sealing/vault_error.hpp"

namespace rizi::vault {

inline constexpr std::size_t kRecoveryPdfSizeLimit = 2'000'000;
inline constexpr std::size_t kRecoveryTextSizeLimit = 100'000;

[[nodiscard]] Result<std::string, sealing::VaultError> recoveryPhraseFromText(std::string_view text);
[[nodiscard]] Result<std::string, sealing::VaultError> recoveryPhraseFromPDF(std::span<const std::uint8_t> data);

}  // namespace rizi::vault
