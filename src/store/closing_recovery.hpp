#pragma once

// When a lock cannot bring every change to disk, the store seals its whole state as one archive
// and keeps it as a closing-recovery entry beside the accounts' folders. The next opening of
// that store file verifies the entry and, when the file on disk is still the one the entry was
// taken from, puts the sealed archive in its place; then the entry goes. Nothing is ever written
// in the clear, and an entry is applied only to the store, account and file state it came from.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/executor.hpp"
#include "base/files.hpp"
#include "sealing/vault_access.hpp"
#include "store/store_failure.hpp"

namespace rizi::store {

class VaultClosingRecovery final {
public:
    struct Entry {
        std::string accountID;
        std::optional<std::string> originalHash;  // the store file's identity when captured
        std::vector<std::uint8_t> ciphertext;     // the sealed whole-store archive
    };

    // Entries live in `directory`, or when none is given in "DedoRerurudClosingRecovery" under
    // `applicationSupport`.
    VaultClosingRecovery(std::optional<std::filesystem::path> directory, std::filesystem::path applicationSupport);
    VaultClosingRecovery(const VaultClosingRecovery&) = delete;
    VaultClosingRecovery& operator=(const VaultClosingRecovery&) = delete;

    // The process-wide instance, under the application-support folder given the first time.
    [[nodiscard]] static VaultClosingRecovery& shared(const std::filesystem::path& applicationSupport);

    [[nodiscard]] SerialQueue& io() { return io_; }
    // Where the entry of a store file lives; creates the entry folder (0700).
    [[nodiscard]] Result<std::filesystem::path, files::FileError> entryPath(const std::filesystem::path& store);

    void beginCapturing(const std::filesystem::path& store);
    void endCapturing(const std::filesystem::path& store);
    [[nodiscard]] bool isCapturing(const std::filesystem::path& store);
    // On `io`. Keeps the entry only while the store is being captured; never fails: an entry
    // that cannot be written stays in memory.
    void capture(const std::filesystem::path& store, std::string accountID, std::optional<std::string> originalHash,
                 std::vector<std::uint8_t> ciphertext);
    // On `io`. Applies and deletes a pending entry; nothing when there is none.
    [[nodiscard]] Result<void, StoreFailure> recover(const std::filesystem::path& store, const std::string& accountID,
                                                     const sealing::VaultAccess& access);
    // On `io`. Forgets the store's entry.
    [[nodiscard]] Result<void, files::FileError> discard(const std::filesystem::path& store);
    [[nodiscard]] bool hasPendingEntries();

    [[nodiscard]] static std::filesystem::path standardized(const std::filesystem::path& path);

private:
    std::optional<std::filesystem::path> directory_;
    std::filesystem::path applicationSupport_;
    std::recursive_mutex lock_;
    std::set<std::filesystem::path> capturing_;
    std::map<std::filesystem::path, Entry> volatile_;
    SerialQueue io_{"com.varnel.zudovadudod.closing-recovery"};
};

}  // namespace rizi::store
