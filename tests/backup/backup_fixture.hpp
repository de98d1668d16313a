#pragma once

// An account folder with a real notebook in a temporary folder: the record database written by
// the store with a real key, sealed notebook files, and the helpers the backup tests share.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backup/local_state.hpp"
#include "backup/notebook_manifest.hpp"
#include "base/clock.hpp"
#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/files.hpp"
#include "sealing/seal_labels.hpp"
#include "sealing/sealed_data.hpp"
#include "sealing/vault_access.hpp"
#include "store/record_database.hpp"
#include "support/temp_dir.hpp"

namespace rizi::backup::testing {

// The notebook identifier the tests capture under.
inline const std::string kNotebook = "3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b";

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    auto bytes = files::readFileNoFollow(path);
    EXPECT_TRUE(bytes) << path;
    return bytes ? std::move(bytes).value() : std::vector<std::uint8_t>();
}

// The state file of the account folder `root`, which must be there.
inline NotebookLocalState stateIn(const std::filesystem::path& root) {
    auto state = readLocalStateFile(root);
    EXPECT_TRUE(state && state->has_value());
    return state && state->has_value() ? **state : NotebookLocalState();
}

class BackupTest : public ::testing::Test {
protected:
    BackupTest() { std::filesystem::create_directories(root); }

    std::shared_ptr<sealing::VaultAccess> newAccess() { return newAccess(accountID); }
    std::shared_ptr<sealing::VaultAccess> newAccess(const std::string& account) {
        return std::make_shared<sealing::VaultAccess>(account, key(), clock.now().addingSeconds(604'800), clock);
    }
    [[nodiscard]] crypto::SymmetricKey key() const { return *crypto::SymmetricKey::fromBytes(keyBytes); }

    // The record database, written through the store and kept open as a running program keeps
    // it: `count` records of `size` bytes each.
    void makeDatabase(int count, std::size_t size = 200) {
        auto opened = store::EncryptedRecordDatabase::open(root / "clinical.vault", newAccess(), true);
        ASSERT_TRUE(opened) << opened.error().description();
        database = std::move(opened).value();
        save(0, count, size);
    }
    // Saves records `first` to `first + count - 1` (each save seals a new inventory header).
    void save(int first, int count, std::size_t size = 200) {
        std::vector<store::EncryptedRecordDatabase::Row> rows;
        for (int i = first; i < first + count; ++i) {
            rows.push_back({sha256Hex(encoding::asBytes(std::to_string(i))), std::string(size, 'a' + i % 26)});
        }
        ASSERT_TRUE(database->save(rows, {}));
    }

    // A notebook file sealed under its own label, as the vault writes it.
    void writeSealed(const std::string& relative, std::string_view plaintext) {
        writeSealed(relative, plaintext, accountID);
    }
    void writeSealed(const std::string& relative, std::string_view plaintext, const std::string& account) {
        const auto sealed =
            sealing::sealVaultData(encoding::asBytes(plaintext), key(), sealing::labels::file(account, relative));
        std::filesystem::create_directories((root / relative).parent_path());
        ASSERT_TRUE(files::atomicReplace(root / relative, sealed));
    }

    // The account the notebook belongs to.
    std::string accountID = "account-1";
    rizi::testing::TempDir folder;
    // As the program lays it out below the application-support folder (`folder`).
    std::filesystem::path root = folder / "ViviRudadavEzuzivir" / "account-1";
    SystemClock clock;
    std::vector<std::uint8_t> keyBytes = crypto::randomBytes(32);
    std::unique_ptr<store::EncryptedRecordDatabase> database;
};

}  // namespace rizi::backup::testing
