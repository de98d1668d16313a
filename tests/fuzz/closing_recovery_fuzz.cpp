// The closing-recovery entry left beside the accounts' folders when a lock could not save, read
// by the next opening of its store file and applied to it.
//
// Input: parts separated by "\n--\n": the entry's JSON; then, when present, the store file's
// bytes on disk (no such part: no store file). In the entry, "@ciphertext@" becomes the base64
// of "archive" sealed with the fixed key as the account's archive, "@captured@" the hex SHA-256
// of those sealed bytes and "@hash@" that of the store file.

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/files.hpp"
#include "fuzz_support.hpp"
#include "sealing/seal_labels.hpp"
#include "sealing/sealed_data.hpp"
#include "store/closing_recovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto parts = fuzz::split(fuzz::asText(data, size), "\n--\n");
    const auto folder = fuzz::emptyScratchFolder();
    static store::VaultClosingRecovery recovery(folder / "entries", folder);
    static const auto access = fuzz::unlockedAccess();

    const auto sealed =
        sealing::sealVaultData(fuzz::asBytes("archive"), fuzz::fixedKey(), sealing::labels::archive(fuzz::kAccount));
    std::string entry = fuzz::replaced(parts[0], "@ciphertext@", encoding::base64Encode(sealed));
    entry = fuzz::replaced(entry, "@captured@", encoding::hexEncode(crypto::sha256(sealed)));
    const auto store = folder / "clinical.vault";
    if (parts.size() > 1) {
        entry = fuzz::replaced(entry, "@hash@", encoding::hexEncode(crypto::sha256(fuzz::asBytes(parts[1]))));
        fuzz::require(files::atomicReplace(store, fuzz::asBytes(parts[1]), 0600).hasValue(),
                      "the store file is written");
    }
    const auto location = recovery.entryPath(store);
    fuzz::require(location.hasValue(), "the entry folder can be made");
    fuzz::require(files::atomicReplace(*location, fuzz::asBytes(entry), 0600).hasValue(), "the entry is written");

    const auto recovered = recovery.recover(store, std::string(fuzz::kAccount), *access);
    if (recovered) {
        fuzz::require(!std::filesystem::exists(*location), "an applied entry is gone");
    }
    return 0;
}
