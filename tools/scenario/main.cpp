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
#include <sstream>
#include <string>

#include "common/headless_workspace.hpp"
#include "common/tool_main.hpp"

namespace {

using namespace rizi;

// Reads the script one line at a time and goes on past an unknown step, so one run reports them
// all. The status is 2 when the script cannot be opened, 1 when at least one step was unknown and
// 0 otherwise. A false completeUnlock or a deleteLocalData error is only printed and leaves the
// status alone.
int runScript(const char* path) {
    std::ifstream script(path);
    if (!script) {
        std::cerr << "rizi-scenario: cannot read " << path << "\n";
        return 2;
    }
    tools::HeadlessWorkspace headless;
    auto& main = headless.main;
    auto& clock = headless.clock;
    auto& vault = *headless.vault;
    auto& storage = *headless.storage;
    auto& workspace = *headless.workspace;
    auto& account = headless.account;
    // Taken before the first step, so trace prints times relative to it: after "advance 90" the
    // clock's part of the line reads t=+90s.
    const auto start = clock.now();
    const auto settle = [&] { headless.settle(); };
    const auto run = [&](Task<void> task) { headless.run(std::move(task)); };
    const auto notebookPhaseName = [](app::NotebookPhase phase) {
        switch (phase) {
            case app::NotebookPhase::closed:
                return "closed";
            case app::NotebookPhase::opening:
                return "opening";
            case app::NotebookPhase::open:
                return "open";
            case app::NotebookPhase::locking:
                return "locking";
        }
        // Reached only by a value outside the enumerators; the switch has no default, so compilers
        // can warn when a new phase is not handled.
        return "closed";
    };
    const auto trace = [&](const std::string& step) {
        auto& notebook = workspace.notebook();
        // The temporary strings behind these c_str() calls live until printf returns, so they must
        // stay inside this one expression. %.0f rounds to whole seconds, and a step longer than 24
        // characters shifts the columns after it.
        std::printf("t=+%.0fs %-24s phase=%s open=%s account=%s notebook=%s closing=%d section=%s",
                    clock.now().secondsSince(start), step.c_str(), vault::phaseName(vault.phase()),
                    storage.modelContainer() ? "yes" : "no", workspace.currentAccountID().value_or("-").c_str(),
                    notebookPhaseName(notebook.phase()), notebook.isClosingNotebook(),
                    workspace.navigation().section().c_str());
        if (workspace.error()) std::printf(" error=\"%s\"", workspace.error()->c_str());
        if (notebook.persistenceNotice().message) {
            std::printf(" notice=\"%s\"", notebook.persistenceNotice().message->c_str());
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
        // The extraction fails on a blank line, which keeps front() from being called on an empty
        // string. Leading spaces are skipped, so an indented "#" line is a comment too.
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
            workspace.notebook().reconcileAccount();
        } else if (command == "complete-unlock") {
            // Spawned here instead of through run because the result is needed. The executor is
            // manual, so runUntil has to drive it until the handle is done, and hasValue is
            // checked before value is read.
            auto handle = spawn(main, workspace.completeUnlock());
            main.runUntil([&] { return handle.isDone(); });
            std::printf("  completeUnlock -> %s\n", handle.hasValue() && handle.value() ? "true" : "false");
        } else if (command == "advance") {
            // A missing argument counts as 0 seconds. Text with no leading number makes std::stod
            // throw, which ends the script at this step.
            clock.advance(seconds(std::stod(argument.empty() ? "0" : argument)));
        } else if (command == "sleep" || command == "screen-lock") {
            workspace.notebook().lockForSleep();
        } else if (command == "lock") {
            workspace.notebook().beginManualLock();
            workspace.notebook().lockNotebook();
        } else if (command == "delete-local") {
            std::string second;
            words >> second;
            // The two words may come in either order or alone: "delete-local account sign-out"
            // sets both flags, a bare "delete-local" neither.
            const bool signOut = argument == "sign-out" || second == "sign-out";
            const bool deleteAccount = argument == "account" || second == "account";
            auto handle = spawn(main, workspace.account().deleteLocalData(signOut, deleteAccount));
            main.runUntil([&] { return handle.isDone(); });
            if (handle.hasValue() && !handle.value())
                std::printf("  deleteLocalData -> %s\n", handle.value().error().c_str());
        } else if (command == "open-url") {
            workspace.openURL(argument);
        } else {
            std::fprintf(stderr, "rizi-scenario: unknown step \"%s\"\n", command.c_str());
            ++failures;
            // Skips the settle and trace below, so an unknown step prints no state line.
            continue;
        }
        settle();
        trace(line);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: rizi-scenario SCRIPT\n";
        return 2;
    }
    return tools::runTool("rizi-scenario", [&] { return runScript(argv[1]); });
}
