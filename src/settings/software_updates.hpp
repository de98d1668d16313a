#pragma once

// The software-update controller: checks the build's update feed when the clinician asks and
// once after each notebook opening, reminds once per new build (also across restarts), and
// installs only when the owner's safety rule says no session is starting, recording or finishing
// and nothing is being written, after the owner's save. Installing downloads the archive with
// its progress, verifies its exact length and its Ed25519 signature against the key pinned in
// the build, unpacks it beside the running build and switches the install tree's "current" link
// in one rename, then asks the owner to relaunch. Any failure leaves the installed tree as it
// was. Main thread only.
//
// A build without a usable feed address or public key is "unconfigured" and says so (such a
// build is updated by whoever installed it, e.g. a package manager); so is a program not started
// from a user-owned install tree, with its own sentence.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "settings/install_tree.hpp"
#include "settings/software_update_servicing.hpp"
#include "settings/update_feed.hpp"

namespace rizi {
class Executor;
}

namespace rizi::http {
class Client;
}

namespace rizi::store {
class UserDefaults;
}

namespace rizi::settings {

inline constexpr std::string_view kAvailableVersionKey = "RerurudUpdates.availableVersion";
inline constexpr std::string_view kAvailableBuildKey = "RerurudUpdates.availableBuild";
inline constexpr std::string_view kRemindedBuildsKey = "RerurudUpdates.remindedBuilds";
inline constexpr std::size_t kRememberedReminders = 20;
inline constexpr Duration kRefreshInterval = seconds(2.0);

inline constexpr std::string_view kNotInstalledText =
    "This copy of Rizi Divirur can’t update itself because it isn’t installed in a folder of your own.";

struct SoftwareUpdatesDependencies {
    store::UserDefaults* defaults = nullptr;
    Executor* main = nullptr;
    Clock* clock = nullptr;
    std::shared_ptr<http::Client> http;
    std::string feedAddress;  // the build's; not https, hostless or unexpanded: unconfigured
    std::string publicKey;    // base64 of the 32-byte Ed25519 key; anything else: unconfigured
    std::string runningBuild;
    std::optional<InstallTree> installTree;
    std::function<bool()> isApplicationActive;  // none: always
    // Starts the installed program after the switch and ends this one (the owner's quit).
    std::function<void(const std::filesystem::path& program)> relaunch;
};

class SoftwareUpdates final : public SoftwareUpdateServicing {
public:
    explicit SoftwareUpdates(SoftwareUpdatesDependencies dependencies);
    ~SoftwareUpdates() override;
    SoftwareUpdates(const SoftwareUpdates&) = delete;
    SoftwareUpdates& operator=(const SoftwareUpdates&) = delete;

    // Fires after any of the published values below changed.
    Signal<> changed;

    [[nodiscard]] const std::optional<std::string>& availableVersion() const { return availableVersion_; }
    [[nodiscard]] const std::string& status() const { return status_; }
    [[nodiscard]] bool isInteracting() const override { return interacting_; }
    [[nodiscard]] bool isInstalling() const override { return installing_; }
    [[nodiscard]] bool safeToUpdate() const { return safeToUpdate_; }
    [[nodiscard]] bool showsReminder() const override { return showsReminder_; }
    // The share of the archive fetched (0 to 1) while a download runs.
    [[nodiscard]] std::optional<double> downloadProgress() const { return downloadProgress_; }
    [[nodiscard]] bool isConfigured() const { return configured_; }
    [[nodiscard]] bool hasDeferredInstall() const { return static_cast<bool>(deferredInstall_); }
    // A check or a download runs (one the clinician started or the silent one after an opening).
    [[nodiscard]] bool isUpdateSessionInProgress() const { return cycle_.isValid() && !cycle_.isDone(); }

    // The settings button and the menu command are enabled exactly while this holds.
    [[nodiscard]] bool canCheckForUpdates() const;
    [[nodiscard]] bool blocksSessionStart() const;

    // The settings button, the reminder's "Update Now" and the menu command.
    void checkForUpdates();
    // The reminder's "Later", or the reminder dismissed.
    void dismissReminder();
    // Safety, the pending probe and the reminder; every 2 s once configured.
    void refresh();

    void refreshAfterUnlock() override;
    void configure(SafetyCheck safety, AsyncSave save) override;
    void pauseForSaveFailure(const std::string& failure) override;

private:
    void restore();
    void setStatus(std::string status);
    [[nodiscard]] bool evaluateSafety();
    void recordAvailableUpdate(const UpdateFeedItem& item);
    void updateWillShow(const UpdateFeedItem& item);
    void noUpdateFound();
    void cycleFinished(const std::optional<std::string>& error);
    // True when the relaunch waits (unsafe, or a save runs first).
    bool postponeRelaunch(std::function<void()> continuation);
    void saveBeforeInstall();
    void finishInstall(const std::string& build);
    void startCycle(bool install);

    Task<void> runCycle(bool install);
    Task<Result<UpdateFeedItem, std::string>> fetchFeed();
    Task<Result<void, std::string>> downloadAndUnpack(UpdateFeedItem item);
    Task<void> runSaveBeforeInstall();

    SoftwareUpdatesDependencies dependencies_;
    std::vector<std::uint8_t> publicKey_;

    std::optional<std::string> availableVersion_;
    std::optional<std::string> availableBuild_;
    std::string status_;
    bool interacting_ = false;
    bool installing_ = false;
    bool safeToUpdate_ = false;
    bool showsReminder_ = false;
    std::optional<double> downloadProgress_;

    bool configured_ = false;
    bool unlockCheckPending_ = false;
    bool updateWasRequested_ = false;
    std::set<std::string> remindedBuilds_;
    SafetyCheck safety_;
    AsyncSave asyncSave_;
    std::function<void()> deferredInstall_;
    std::optional<TimerId> timer_;
    TaskHandle<void> cycle_;
    TaskHandle<void> saveTask_;
    Lifetime lifetime_;
};

}  // namespace rizi::settings
