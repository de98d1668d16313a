#pragma once

// What the workspace knows of the software-update controller: the safety flags it reports, the
// sentences the updates show, and the narrow interface it calls (`SoftwareUpdates` implements it).

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/task.hpp"

namespace rizi::settings {

// Whether the workspace is in the middle of something an update must not interrupt.
struct SoftwareUpdateSafety {
    bool startingSession = false;
    bool recording = false;
    bool finishingSession = false;
    bool writingData = false;
    bool operator==(const SoftwareUpdateSafety&) const = default;

    [[nodiscard]] bool isSafe() const { return !startingSession && !recording && !finishingSession && !writingData; }
};

// The refusal while any of the above is under way (a save, an update, a deletion must wait).
inline constexpr std::string_view kBusyText = "Updates wait until your session and saved work have finished.";
inline constexpr std::string_view kUnconfiguredText = "Updates are not configured for this build.";
inline constexpr std::string_view kSaveFailedText = "The update was paused because your changes could not be saved: ";

class SoftwareUpdateServicing {
public:
    virtual ~SoftwareUpdateServicing() = default;

    using SafetyCheck = std::function<SoftwareUpdateSafety()>;
    // Saves everything pending before an update installs; the refusal's sentence otherwise.
    using AsyncSave = std::function<Task<Result<void, std::string>>()>;

    // The notebook was unlocked: look for updates again.
    virtual void refreshAfterUnlock() = 0;
    [[nodiscard]] virtual bool isInteracting() const = 0;
    [[nodiscard]] virtual bool isInstalling() const = 0;
    [[nodiscard]] virtual bool showsReminder() const = 0;
    // The safety check is taken only by the first call that configures; the save is replaced
    // on every call.
    virtual void configure(SafetyCheck safety, AsyncSave save) = 0;
    // A save before quitting failed: installing and interacting end, with the reason shown.
    virtual void pauseForSaveFailure(const std::string& failure) = 0;
};

}  // namespace rizi::settings
