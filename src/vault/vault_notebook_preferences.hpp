/*
 * Adapts VaultPreferences to the store layer's NotebookPreferences interface and keeps no state of
 * its own.
 */
#pragma once

// The notebook's encrypted preferences as the opening uses them.

#include "store/account_workspace_controller.hpp"
#include "vault/vault_preferences.hpp"

namespace rizi::vault {

class VaultNotebookPreferences final : public store::NotebookPreferences {
public:
    explicit VaultNotebookPreferences(VaultPreferences& preferences) : preferences_(preferences) {}

    [[nodiscard]] Result<void, std::string> open(const std::filesystem::path& root, const std::string& accountID,
                                                 store::UserDefaults& defaults) override;
    void close() override { preferences_.close(); }
    [[nodiscard]] Task<Result<void, std::string>> flushAsync() override;
    [[nodiscard]] bool hasUnsavedChanges() const override { return preferences_.hasUnsavedChanges(); }
    [[nodiscard]] Task<Result<void, std::string>> preservePendingForLockAsync() override;
    // True while a sealed copy for any file waits to be written back, not just for the open one.
    [[nodiscard]] bool hasLockTimeCopies() const override { return !preferences_.state().lockTimeCopies.empty(); }

private:
    // Borrowed, not owned: the preferences must outlive this adapter and the tasks it has started.
    VaultPreferences& preferences_;
};

}  // namespace rizi::vault
