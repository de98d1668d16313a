// Sealed data and its header (magic, nonce, ciphertext, tag) under the fixed key.
//
// Input: a label, a line break, and bytes. The bytes are opened as sealed data under that label;
// then they are sealed as plaintext, which must open to the same bytes, and must not open once
// any one byte of the sealed form is changed (which byte follows from the input).

#include <algorithm>

#include "fuzz_support.hpp"
#include "sealing/sealed_data.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto text = fuzz::asText(data, size);
    const auto lineEnd = text.find('\n');
    const auto label = text.substr(0, lineEnd);
    const auto bytes = fuzz::asBytes(lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1));

    static_cast<void>(sealing::openVaultData(bytes, fuzz::fixedKey(), label));

    auto sealed = sealing::sealVaultData(bytes, fuzz::fixedKey(), label);
    fuzz::require(sealed.size() == bytes.size() + sealing::kSealedOverhead, "sealing adds exactly the overhead");
    auto opened = sealing::openVaultData(sealed, fuzz::fixedKey(), label);
    fuzz::require(opened && std::equal(opened->span().begin(), opened->span().end(), bytes.begin(), bytes.end()),
                  "sealed data opens to what was sealed");
    sealed[size % sealed.size()] ^= static_cast<std::uint8_t>(1U << (size % 8));
    fuzz::require(!sealing::openVaultData(sealed, fuzz::fixedKey(), label), "altered sealed data does not open");
    return 0;
}
