#include "app/quit_guard.hpp"

namespace rizi::app {
namespace {

bool anyFlag(const SoftwareUpdateSafety& safety) {
    return safety.startingSession || safety.recording || safety.finishingSession || safety.writingData;
}

Task<Result<void, std::string>> flushIfAlive(QuitGuard* guard, LifetimeWatch alive) {
    if (!alive()) co_return fail(std::string(kBusyText));
    co_return co_await guard->flushPendingSaves(false);
}

}  // namespace

QuitGuard::QuitGuard(const WorkspaceServices& services, OpenNotebook& notebook, Hooks hooks)
    : services_(services), notebook_(notebook), hooks_(std::move(hooks)) {
    RIZI_EXPECTS(services_.vault && services_.storage && services_.imports && services_.sessionNaming &&
                 services_.factAnalysis && services_.insights && services_.updates && hooks_.recording &&
                 hooks_.stopRecording);
}

void QuitGuard::report(std::string message) {
    if (hooks_.report) hooks_.report(std::move(message));
}

SoftwareUpdateSafety QuitGuard::softwareUpdateSafety(bool ignoringDeletion) const {
    const auto recording = hooks_.recording();
    const bool deleting = hooks_.isDeletingNotebook && hooks_.isDeletingNotebook();
    SoftwareUpdateSafety safety;
    safety.startingSession = recording.phase == RecordingPhase::starting;
    safety.recording = recording.session != nullptr;
    safety.finishingSession = recording.phase == RecordingPhase::finishing;
    safety.writingData = (deleting && !ignoringDeletion) || notebook_.isClosingNotebook() || services_.vault->busy() ||
                         services_.imports->isResolvingShare() || services_.imports->hasPendingImport() ||
                         services_.insights->hasPendingWork() || services_.factAnalysis->hasWork() ||
                         services_.sessionNaming->hasRunningTasks();
    return safety;
}

bool QuitGuard::isBusy(bool ignoringDeletion) const {
    return anyFlag(softwareUpdateSafety(ignoringDeletion));
}

Task<Result<void, std::string>> QuitGuard::flushPendingSaves(bool ignoringDeletion) {
    if (isBusy(ignoringDeletion)) co_return fail(std::string(kBusyText));
    // What a lock kept for the next opening but could not write yet would go with the process.
    if (services_.storage->holdsUnwrittenRecovery()) co_return fail(std::string(kBusyText));
    const auto generation = notebook_.accountGeneration();
    auto settled = co_await services_.storage->saveUntilSettled();
    if (!settled) co_return fail(std::move(settled.error()));
    if (generation != notebook_.accountGeneration() || isBusy(ignoringDeletion)) {
        co_return fail(std::string(kBusyText));
    }
    co_return Result<void, std::string>{};
}

void QuitGuard::stopResumableWork() {
    // Card jobs are kept for resumption at the next opening; naming and fact analysis start
    // again from what was saved.
    services_.sessionNaming->cancelAll();
    services_.insights->cancelAll();
    services_.factAnalysis->reset();
}

QuitDecision QuitGuard::quitDecision() {
    if (hooks_.isDeletingNotebook && hooks_.isDeletingNotebook()) return QuitDecision::cancel;
    const auto recording = hooks_.recording();
    if (recording.phase == RecordingPhase::starting) return QuitDecision::onceStarted;
    if (recording.phase == RecordingPhase::finishing) {
        report(std::string(kWaitBeforeQuitText));
        return QuitDecision::cancel;
    }
    if (recording.session) return QuitDecision::askToFinishRecording;
    if (holdsNothingToSave()) return QuitDecision::now;
    return QuitDecision::saveFirst;
}

bool QuitGuard::holdsNothingToSave() const {
    // A closed notebook left nothing in memory for a flush to write, so nothing it could refuse
    // for (a preference refused while locked, an unlock waiting at its password sheet) may keep
    // the program from ending. A key being made or restored is still written, and what a lock
    // kept for the next opening but could not write yet would go with the process: both wait.
    const auto& vault = *services_.vault;
    const bool keyBeingWritten = vault.busy() && vault.phase() != vault::VaultController::Phase::native;
    return notebook_.phase() == NotebookPhase::closed && !keyBeingWritten &&
           !services_.storage->holdsUnwrittenRecovery();
}

Task<bool> QuitGuard::saveBeforeQuit() {
    stopResumableWork();
    auto flushed = co_await flushPendingSaves(false);
    if (!flushed) {
        services_.updates->pauseForSaveFailure(flushed.error());
        report(std::move(flushed.error()));
        co_return false;
    }
    co_return true;
}

Task<bool> QuitGuard::finishRecordingBeforeQuit() {
    const auto living = lifetime_.watch();
    if (!co_await hooks_.stopRecording() || !living()) co_return false;
    stopResumableWork();
    auto flushed = co_await flushPendingSaves(false);
    if (!flushed) {
        report(std::move(flushed.error()));
        co_return false;
    }
    co_return true;
}

void QuitGuard::configureSoftwareUpdates() {
    auto safety = [this, alive = lifetime_.watch()] {
        if (!alive()) {
            SoftwareUpdateSafety waiting;
            waiting.writingData = true;  // the workspace is gone: an update waits
            return waiting;
        }
        return softwareUpdateSafety(false);
    };
    // Not a coroutine itself: the controller may replace the closure while a save runs, so
    // the save's frame must not point into it.
    auto save = [this, alive = lifetime_.watch()] { return flushIfAlive(this, alive); };
    services_.updates->configure(std::move(safety), std::move(save));
}

}  // namespace rizi::app
