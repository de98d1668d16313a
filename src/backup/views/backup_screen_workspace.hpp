#pragma once

// What the backup's screens read of the workspace above them: the local-save notice and its
// retry, the recording, where the library stands and who is signed in. The program implements
// it over its workspace; `changed` fires after any of it changed. Main thread only.

#include <optional>
#include <string>

#include "base/signal.hpp"

namespace rizi::backup {

struct LocalSaveNotice {
    std::optional<std::string> message;
    bool stoppedSessionNeedsSave = false;
};

class BackupScreenWorkspace {
public:
    virtual ~BackupScreenWorkspace() = default;

    [[nodiscard]] virtual LocalSaveNotice localSaveNotice() const = 0;
    [[nodiscard]] virtual bool isRetryingSave() const = 0;
    virtual void retrySave() = 0;
    [[nodiscard]] virtual bool isRecording() const = 0;  // a recording exists
    [[nodiscard]] virtual bool isFinishingRecording() const = 0;
    [[nodiscard]] virtual std::string section() const = 0;
    [[nodiscard]] virtual bool hasSelectedClient() const = 0;
    [[nodiscard]] virtual bool hasSelectedSession() const = 0;
    // The notebook was made in this run and its setup is still owed: the setup cannot be put off.
    [[nodiscard]] virtual bool createdThisSession() const = 0;
    // The account line of the recovery words document: the signed-in e-mail address, else the
    // account identifier, else empty.
    [[nodiscard]] virtual std::string accountLine() const = 0;

    Signal<> changed;
};

}  // namespace rizi::backup
