#pragma once

// One account's notebook opened by a developer tool the way the program opens it: the real
// encrypted store, its lock, the encrypted preferences and the sealed files below the account's
// root, on a manual main executor that the tool drives. Everything is written out when it closes.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/clock.hpp"
#include "base/crypto.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "model/model_clock.hpp"
#include "sealing/vault_files.hpp"
#include "settings/insight_template_store.hpp"
#include "store/account_storage_paths.hpp"
#include "store/account_workspace_controller.hpp"
#include "store/closing_recovery.hpp"
#include "store/user_defaults.hpp"
#include "vault/vault_notebook_preferences.hpp"
#include "vault/vault_preferences.hpp"

namespace rizi::tools {

class ToolNotebook final {
public:
    // `account` must already be validated (AccountStoragePaths::validatedAccountID). DIR is the
    // application-support folder.
    ToolNotebook(const std::filesystem::path& root, const std::string& account, crypto::SymmetricKey key)
        : account_(account),
          // A tool's access lives for one command.
          access(
              std::make_shared<sealing::VaultAccess>(account, std::move(key), Date::fromReferenceSeconds(4e9), clock)),
          directories(root, root / "Documents"),
          accountRoot(root / sealing::kVaultDirectoryName / account),
          file(accountRoot / "clinical.vault"),
          recovery_(std::nullopt, root) {
        model::setModelClock(&clock);
        preferences_.setMainExecutor(&main);
    }
    ~ToolNotebook() { model::setModelClock(nullptr); }
    ToolNotebook(const ToolNotebook&) = delete;
    ToolNotebook& operator=(const ToolNotebook&) = delete;

    // Runs `task` on the tool's main executor until it ends.
    template <class T>
    T finish(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        main.runUntil([&] { return handle.isDone(); });
        if constexpr (!std::is_void_v<T>) return handle.value();
    }

    // Opens (or with `create` makes) the notebook; the failure's sentence otherwise.
    [[nodiscard]] std::optional<std::string> open(bool create) {
        store::AccountWorkspaceDependencies dependencies{directories};
        dependencies.defaults = &defaults_;
        dependencies.recovery = &recovery_;
        dependencies.preferences = &notebookPreferences_;
        dependencies.templates = &templates_;
        dependencies.main = &main;
        controller_ = std::make_unique<store::AccountWorkspaceController>(std::move(dependencies));
        auto opened = finish(controller_->open(account_, access, create));
        if (!opened) return opened.error().description;
        return std::nullopt;
    }

    [[nodiscard]] model::ModelContext& context() { return *controller_->mainContext(); }
    [[nodiscard]] model::PreferencesStore& preferences() { return preferences_; }
    [[nodiscard]] const std::optional<store::AccountStoragePaths>& paths() const { return controller_->paths(); }

    // Everything to disk, as at a lock, then closed; the failure's sentence otherwise.
    [[nodiscard]] std::optional<std::string> close() {
        if (!controller_) return std::nullopt;
        auto saved = finish(controller_->checkpoint());
        controller_->close(true);
        controller_.reset();
        (void)preferences_.flushBeforeExit();
        if (!saved) return saved.error().description;
        return std::nullopt;
    }

private:
    std::string account_;

public:
    SystemClock clock;
    ManualExecutor main;
    std::shared_ptr<sealing::VaultAccess> access;
    const store::UserDirectories directories;
    const std::filesystem::path accountRoot;
    const std::filesystem::path file;

private:
    store::InMemoryUserDefaults defaults_;
    store::VaultClosingRecovery recovery_;
    vault::VaultPreferences& preferences_ = vault::VaultPreferences::shared();
    vault::VaultNotebookPreferences notebookPreferences_{preferences_};
    settings::InsightTemplateStore templates_;
    std::unique_ptr<store::AccountWorkspaceController> controller_;
};

}  // namespace rizi::tools
