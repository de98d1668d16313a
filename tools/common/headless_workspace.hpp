#pragma once

// The workspace with the real vault, encrypted store and notebook files in a temporary folder,
// on a fake clock and a manual executor, with the keyring held in memory and a scripted
// sign-in, so developer tools can drive it without touching the user's own data.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/folder_library_link.hpp"
#include "app/workspace.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "model/preferences_store.hpp"
#include "settings/insight_template_store.hpp"
#include "settings/settings_manager.hpp"
#include "store/closing_recovery.hpp"
#include "store/user_defaults.hpp"
#include "vault/memory_keychain.hpp"

namespace rizi::tools {

class ScriptedAccount final : public app::SignedInAccount {
public:
    std::optional<std::string> currentUserID() const override { return userID; }
    bool isAuthenticated() const override { return userID.has_value(); }
    Signal<>& changed() override { return changedSignal; }
    Task<Result<void, std::string>> signOut() override;
    Task<Result<void, std::string>> eraseAccount() override;
    Task<Result<std::string, std::string>> validAccessToken() override;
    void set(std::optional<std::string> id);

    std::optional<std::string> userID;
    Signal<> changedSignal;
};

class HeadlessWorkspace final {
public:
    HeadlessWorkspace();
    ~HeadlessWorkspace();
    HeadlessWorkspace(const HeadlessWorkspace&) = delete;
    HeadlessWorkspace& operator=(const HeadlessWorkspace&) = delete;

    // Runs posted work and the store's file work until nothing is left.
    void settle();
    void run(Task<void> task);
    // Signs in, makes the notebook and opens it.
    [[nodiscard]] bool signInAndOpen(const std::string& accountID);

    std::filesystem::path folder;
    ManualExecutor main;
    FakeClock clock;
    std::shared_ptr<vault::MemoryKeychain> keychain = std::make_shared<vault::MemoryKeychain>();
    std::unique_ptr<vault::VaultController> vault;
    store::InMemoryUserDefaults defaults;
    std::unique_ptr<store::VaultClosingRecovery> recovery;
    settings::InsightTemplateStore templates;
    settings::SettingsManager settings{defaults};
    std::unique_ptr<store::AccountWorkspaceController> storage;
    vault::ClinicalTransport transport;
    app::NotAvailableYet standIns;
    model::PersistenceNotices persistence;
    model::InMemoryPreferencesStore preferences;
    ScriptedAccount account;
    std::unique_ptr<app::FolderLibraryLink> library;
    std::unique_ptr<app::Workspace> workspace;
};

}  // namespace rizi::tools
