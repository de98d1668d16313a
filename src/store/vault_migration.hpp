#pragma once

// Opens an account's encrypted store for every opening of its notebook, and the first time
// turns an older account folder into the current form: the records of the older plain store are
// carried into "clinical.vault", the account's other files are sealed in place, the plain store
// goes, and a sealed completion marker is written last, so an interrupted run resumes.

#include <filesystem>
#include <memory>

#include "model/model_context.hpp"
#include "sealing/vault_access.hpp"
#include "store/account_storage_paths.hpp"
#include "store/closing_recovery.hpp"
#include "store/store_failure.hpp"

namespace rizi::store {

struct VaultMigration {
    // The container on the account's encrypted store. A missing store is created only with
    // `allowsNewStore`, and never once the account was migrated.
    [[nodiscard]] static Result<std::shared_ptr<model::ModelContainer>, StoreFailure> migrateLegacyVault(
        const AccountStoragePaths& paths, const std::shared_ptr<sealing::VaultAccess>& access, bool allowsNewStore,
        VaultClosingRecovery& recovery);

    // Copies one SQLite database into a new file with SQLite's online backup, all pages at once;
    // the source is opened read-only.
    [[nodiscard]] static Result<void, StoreFailure> backupDatabase(const std::filesystem::path& source,
                                                                   const std::filesystem::path& destination);
    // The sealed empty archive as the store file.
    [[nodiscard]] static Result<void, StoreFailure> writeEmptyArchive(const crypto::SymmetricKey& key,
                                                                      const sealing::VaultAccess& access,
                                                                      const std::filesystem::path& location);
    static void removeQuietly(const std::filesystem::path& location);

    static constexpr std::string_view kMarkerName = ".vault-migrated-v1";
    static constexpr std::string_view kWorkingName = ".vault-migration-working";
};

}  // namespace rizi::store
