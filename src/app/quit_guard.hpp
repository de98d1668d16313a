#pragma once

// What stands between the program and its end: the answer to a request to quit, the save
// before quitting (with "Finish and Quit" stopping the recording first), the flush of everything
// pending on disk, and the software update's safety check and save before it installs.

#include <functional>
#include <string>

#include "app/notebook_session.hpp"
#include "app/recording_road.hpp"
#include "app/workspace_services.hpp"
#include "base/lifetime.hpp"
#include "store/account_workspace_controller.hpp"
#include "vault/vault_controller.hpp"

namespace rizi::app {

inline constexpr std::string_view kWaitBeforeQuitText =
    "Wait for the session to finish starting or saving before quitting.";

// What a request to quit gets: at once (nothing of a notebook is in memory), refused, a question
// to finish the recording, the pending writes saved first, or, while a session starts, the
// decision again once the start has ended (so a recording that comes of it is asked about).
enum class QuitDecision { now, cancel, askToFinishRecording, saveFirst, onceStarted };

class QuitGuard final {
public:
    struct Hooks {
        std::function<void(std::string)> report;  // a failure's sentence for the user
        std::function<bool()> isDeletingNotebook;
        std::function<RecordingState()> recording;
        std::function<Task<bool>()> stopRecording;
    };

    // The services are the workspace's one set; they outlive this part.
    QuitGuard(const WorkspaceServices& services, OpenNotebook& notebook, Hooks hooks);

    [[nodiscard]] SoftwareUpdateSafety softwareUpdateSafety(bool ignoringDeletion) const;
    // Whether anything in the safety check is under way.
    [[nodiscard]] bool isBusy(bool ignoringDeletion) const;
    [[nodiscard]] QuitDecision quitDecision();
    // The save before quitting: true when everything pending is on disk; the failure reported.
    [[nodiscard]] Task<bool> saveBeforeQuit();
    // "Finish and Quit": the recording stopped and saved, then everything pending saved.
    [[nodiscard]] Task<bool> finishRecordingBeforeQuit();
    // Everything pending on disk: the notebook saved and the writer and preferences settled.
    // Refused (the busy sentence) while work is under way or when the account changed meanwhile.
    [[nodiscard]] Task<Result<void, std::string>> flushPendingSaves(bool ignoringDeletion);
    // Work that resumes by itself later (titles, cards, fact analysis) stops, so that it cannot
    // refuse a quit or a sign-out for ever.
    void stopResumableWork();
    // Hands the update controller the safety check and the save before installing.
    void configureSoftwareUpdates();

private:
    void report(std::string message);
    // No notebook is open, opening or locking, and nothing waits to be written.
    [[nodiscard]] bool holdsNothingToSave() const;

    const WorkspaceServices& services_;
    OpenNotebook& notebook_;
    Hooks hooks_;
    Lifetime lifetime_;
};

}  // namespace rizi::app
