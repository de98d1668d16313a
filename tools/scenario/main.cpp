// rizi-scenario SCRIPT: runs a scripted scenario against the workspace on a fake clock and a
// manual executor, and prints the published state after every step. The vault, the encrypted
// store and the notebook files are the real ones, in a temporary folder; the keyring is held in
// memory so that a scenario never touches the user's own, and sign-in is scripted.
//
// Script lines (blank lines and "#" comments are skipped):
//   sign-in ID | switch ID | sign-out | create-notebook | unlock | reconcile | complete-unlock
//   advance SECONDS | sleep | screen-lock | lock | delete-local [sign-out] [account] | open-url ADDRESS

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "app/workspace.hpp"
#include "base/files.hpp"
#include "model/model_clock.hpp"
#include "model/preferences_store.hpp"
#include "settings/insight_template_store.hpp"
#include "store/closing_recovery.hpp"
#include "store/user_defaults.hpp"

namespace {

using namespace rizi;
using Phase = vault::VaultController::Phase;

class MemoryKeychain final : public vault::VaultKeychainStoring {
public:
    Result<bool, vault::KeychainError> contains(std::string_view name) override { return items_.contains(std::string(name)); }
    Result<void, vault::KeychainError> store(const std::vector<std::uint8_t>& data, std::string_view name,
                                             bool requiresUserPresence) override {
        if (requiresUserPresence && items_.contains(std::string(name))) {
            return fail(vault::KeychainError{vault::kStatusDuplicateItem});
        }
        items_[std::string(name)] = data;
        return {};
    }
    Result<std::optional<std::vector<std::uint8_t>>, vault::KeychainError> readWithUserPresence(std::string_view name,
                                                                                              bool) override {
        const auto found = items_.find(std::string(name));
        if (found == items_.end()) return std::optional<std::vector<std::uint8_t>>();
        return std::optional(found->second);
    }
    Result<void, vault::KeychainError> remove(std::string_view name) override {
        items_.erase(std::string(name));
        return {};
    }

private:
    std::map<std::string, std::vector<std::uint8_t>> items_;
};

class Account final : public app::SignedInAccount {
public:
    std::optional<std::string> currentUserID() const override { return userID; }
    bool isAuthenticated() const override { return userID.has_value(); }
    Signal<>& changed() override { return changedSignal; }
    Task<Result<void, std::string>> signOut() override {
        set(std::nullopt);
        co_return Result<void, std::string>{};
    }
    Task<Result<void, std::string>> eraseAccount() override {
        set(std::nullopt);
        co_return Result<void, std::string>{};
    }
    Task<Result<std::string, std::string>> validAccessToken() override {
        if (!userID) co_return fail(std::string(app::kNotAuthenticatedText));
        co_return "token";
    }
    void set(std::optional<std::string> id) {
        userID = std::move(id);
        changedSignal.emit();
    }
    std::optional<std::string> userID;
    Signal<> changedSignal;
};

const char* phaseName(Phase phase) {
    switch (phase) {
        case Phase::signedOut: return "signedOut";
        case Phase::setup: return "setup";
        case Phase::native: return "native";
        case Phase::restore: return "restore";
        case Phase::unlocked: return "unlocked";
        case Phase::unavailable: return "unavailable";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: rizi-scenario SCRIPT\n";
        return 2;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        std::cerr << "rizi-scenario: cannot read " << argv[1] << "\n";
        return 2;
    }
    char folderTemplate[] = "/tmp/rizi-scenario-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) return 1;
    const std::filesystem::path folder(folderTemplate);

    ManualExecutor main;
    FakeClock clock;
    clock.drive(main);
    model::setModelClock(&clock);
    class Presence final : public vault::UserPresence {
    public:
        vault::PresenceResult confirm(std::string_view) override { return vault::PresenceResult::confirmed; }
    };
    auto keychain = std::make_shared<MemoryKeychain>();
    vault::VaultController vault(
        {keychain, store::UserDirectories(folder / "support", folder / "documents"), &clock, &main});
    store::InMemoryUserDefaults defaults;
    store::VaultClosingRecovery recovery{std::nullopt, folder / "support"};
    settings::InsightTemplateStore templates;
    store::AccountWorkspaceDependencies dependencies{store::UserDirectories(folder / "support", folder / "documents")};
    dependencies.defaults = &defaults;
    dependencies.recovery = &recovery;
    dependencies.templates = &templates;
    dependencies.main = &main;
    dependencies.removeKeychainItems = [&](const std::string& id) -> Result<void, std::string> {
        (void)vault::VaultController::removeAccountItems(id, *keychain);
        return {};
    };
    store::AccountWorkspaceController storage(std::move(dependencies));
    vault::ClinicalTransport transport;
    app::NotAvailableYet standIns;
    NotificationCenter notifications;
    model::InMemoryPreferencesStore preferences;
    Account account;
    app::MacWorkspace workspace({&account, &vault, &storage, keychain.get(), &transport, &standIns, &standIns,
                                 &standIns, &standIns, &standIns, &standIns, &standIns, &standIns, &standIns,
                                 &notifications, &clock, &main, &preferences, nullptr, nullptr, nullptr});
    const auto start = clock.now();
    const auto settle = [&] {
        main.runUntilIdle();
        store::AccountWorkspaceController::openWorker().sync([] {});
        main.runUntil([] { return false; }, std::chrono::milliseconds(50));
        main.runUntilIdle();
    };
    const auto run = [&](Task<void> task) {
        auto handle = spawn(main, std::move(task));
        main.runUntil([&] { return handle.isDone(); });
    };
    const auto trace = [&](const std::string& step) {
        std::printf("t=+%.0fs %-24s phase=%s open=%s account=%s opening=%d closing=%d locking=%d section=%s",
                    clock.now().secondsSince(start), step.c_str(), phaseName(vault.phase()),
                    storage.modelContainer() ? "yes" : "no", workspace.currentAccountID().value_or("-").c_str(),
                    workspace.isOpeningNotebook(), workspace.isClosingNotebook(), workspace.isLocking(),
                    workspace.section().c_str());
        if (workspace.error()) std::printf(" error=\"%s\"", workspace.error()->c_str());
        if (workspace.persistenceNotice().message) {
            std::printf(" notice=\"%s\"", workspace.persistenceNotice().message->c_str());
        }
        std::printf("\n");
    };

    settle();
    trace("start");
    std::string line;
    int failures = 0;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command.front() == '#') continue;
        std::string argument;
        words >> argument;
        if (command == "sign-in" || command == "switch") {
            account.set(argument);
        } else if (command == "sign-out") {
            run(workspace.signOut());
        } else if (command == "create-notebook") {
            run(vault.createNotebook());
        } else if (command == "unlock") {
            run(vault.unlock());
        } else if (command == "reconcile") {
            workspace.reconcileAccount();
        } else if (command == "complete-unlock") {
            auto handle = spawn(main, workspace.completeUnlock());
            main.runUntil([&] { return handle.isDone(); });
            std::printf("  completeUnlock -> %s\n", handle.hasValue() && handle.value() ? "true" : "false");
        } else if (command == "advance") {
            clock.advance(seconds(std::stod(argument.empty() ? "0" : argument)));
        } else if (command == "sleep" || command == "screen-lock") {
            workspace.lockForSleep();
        } else if (command == "lock") {
            workspace.beginManualLock();
            workspace.lockNotebook();
        } else if (command == "delete-local") {
            std::string second;
            words >> second;
            const bool signOut = argument == "sign-out" || second == "sign-out";
            const bool deleteAccount = argument == "account" || second == "account";
            auto handle = spawn(main, workspace.deleteLocalData(signOut, deleteAccount));
            main.runUntil([&] { return handle.isDone(); });
            if (handle.hasValue() && !handle.value()) std::printf("  deleteLocalData -> %s\n", handle.value().error().c_str());
        } else if (command == "open-url") {
            workspace.openURL(argument);
        } else {
            std::fprintf(stderr, "rizi-scenario: unknown step \"%s\"\n", command.c_str());
            ++failures;
            continue;
        }
        settle();
        trace(line);
    }
    model::setModelClock(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}
