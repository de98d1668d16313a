#pragma once

// What the workspace needs of the services that other parts of the program provide, each
// through a narrow interface. Services that are not built yet have a stand-in here that holds
// no work, does nothing and says so (`isAvailable()` false); each is replaced by the real
// service when that arrives.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"

namespace rizi::model {
class ModelContext;
}

namespace rizi::app {

// Who is signed in, as the workspace follows it.
class SignedInAccount {
public:
    virtual ~SignedInAccount() = default;
    [[nodiscard]] virtual std::optional<std::string> currentUserID() const = 0;
    [[nodiscard]] virtual bool isAuthenticated() const = 0;
    [[nodiscard]] virtual Signal<>& changed() = 0;
    // Signs the account out (the stored sign-in ends); the failure's sentence otherwise.
    [[nodiscard]] virtual Task<Result<void, std::string>> signOut() = 0;
    // Deletes the account at the service, then signs out; nothing changes when it fails.
    [[nodiscard]] virtual Task<Result<void, std::string>> eraseAccount() = 0;
    // The bearer token for the maker's services, refreshed first when it expires soon.
    [[nodiscard]] virtual Task<Result<std::string, std::string>> validAccessToken() = 0;
};

class WorkspaceService {
public:
    virtual ~WorkspaceService() = default;
    [[nodiscard]] virtual bool isAvailable() const { return true; }
};

class TranscriptionServicing : public WorkspaceService {
public:
    virtual void reset() = 0;
    // Publishes the transcript gathered so far at once.
    virtual void flushPublication() = 0;
    [[nodiscard]] virtual bool isFinalizingSpeakers() const = 0;
};

class AudioCapturing : public WorkspaceService {
public:
    [[nodiscard]] virtual bool isRecording() const = 0;
    virtual void stopRecording() = 0;
};

class SessionNamingServicing : public WorkspaceService {
public:
    virtual void cancelAll() = 0;
    [[nodiscard]] virtual bool hasRunningTasks() const = 0;
};

class FactAnalysisServicing : public WorkspaceService {
public:
    virtual void reset() = 0;
    [[nodiscard]] virtual bool hasWork() const = 0;
};

class InsightGenerationServicing : public WorkspaceService {
public:
    virtual void cancelAll() = 0;
    [[nodiscard]] virtual bool hasPendingWork() const = 0;
};

class SessionImportServicing : public WorkspaceService {
public:
    // A share link or a session file for the import; a sentence when it cannot be taken now.
    [[nodiscard]] virtual std::optional<std::string> handleIncomingURL(const std::string& address) = 0;
    virtual void cancelPendingImport() = 0;
    virtual void resumeAfterSignIn() = 0;
    [[nodiscard]] virtual bool isResolvingShare() const = 0;
    [[nodiscard]] virtual bool hasPendingImport() const = 0;
};

class NotebookBackupServicing : public WorkspaceService {
public:
    virtual void reset() = 0;
    virtual void refreshLocalState() = 0;
    [[nodiscard]] virtual bool isBusy() const = 0;
    // Resets the backup state and waits until its running work has ended.
    [[nodiscard]] virtual Task<void> stopAndWait() = 0;
};

class SoftwareUpdateServicing : public WorkspaceService {
public:
    // The notebook was unlocked: look for updates again.
    virtual void refreshAfterUnlock() = 0;
    [[nodiscard]] virtual bool isInteracting() const = 0;
    [[nodiscard]] virtual bool isInstalling() const = 0;
};

class FolderLibraryServicing : public WorkspaceService {
public:
    virtual void attach(model::ModelContext& context, const std::string& ownerUserID) = 0;
    virtual void detach() = 0;
};

// What the desktop shows as the reason while a session keeps the computer awake.
inline constexpr std::string_view kSessionInProgressReason = "Rizi Divirur session in progress";

// Keeps the computer awake while a session is started, recorded or finished.
class SessionSleepPreventing {
public:
    virtual ~SessionSleepPreventing() = default;
    virtual void begin(const std::string& reason) = 0;
    virtual void end() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
};

// A sign-in that may be waiting for the browser's redirect.
class RedirectHandling {
public:
    virtual ~RedirectHandling() = default;
    // True when the address completed the waiting sign-in.
    [[nodiscard]] virtual bool handleRedirect(const std::string& address) = 0;
};

inline constexpr std::string_view kImportNotAvailableText = "Importing shared sessions is not available yet.";

// One object that stands in for every service not built yet.
class NotAvailableYet final : public TranscriptionServicing,
                              public AudioCapturing,
                              public SessionNamingServicing,
                              public FactAnalysisServicing,
                              public InsightGenerationServicing,
                              public SessionImportServicing,
                              public NotebookBackupServicing,
                              public SoftwareUpdateServicing,
                              public FolderLibraryServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void reset() override {}
    void flushPublication() override {}
    [[nodiscard]] bool isFinalizingSpeakers() const override { return false; }
    [[nodiscard]] bool isRecording() const override { return false; }
    void stopRecording() override {}
    void cancelAll() override {}
    [[nodiscard]] bool hasRunningTasks() const override { return false; }
    [[nodiscard]] bool hasWork() const override { return false; }
    [[nodiscard]] bool hasPendingWork() const override { return false; }
    [[nodiscard]] std::optional<std::string> handleIncomingURL(const std::string&) override {
        return std::string(kImportNotAvailableText);
    }
    void cancelPendingImport() override {}
    void resumeAfterSignIn() override {}
    [[nodiscard]] bool isResolvingShare() const override { return false; }
    [[nodiscard]] bool hasPendingImport() const override { return false; }
    void refreshLocalState() override {}
    [[nodiscard]] bool isBusy() const override { return false; }
    [[nodiscard]] Task<void> stopAndWait() override { co_return; }
    void refreshAfterUnlock() override {}
    [[nodiscard]] bool isInteracting() const override { return false; }
    [[nodiscard]] bool isInstalling() const override { return false; }
    void attach(model::ModelContext&, const std::string&) override {}
    void detach() override {}
};

}  // namespace rizi::app
