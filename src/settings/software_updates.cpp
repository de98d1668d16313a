/*
 * Looks for newer builds in a feed and installs one in stages: download, signature check,
 * unpacking, a save of the owner's work, the switch and the relaunch. A repeating timer and the
 * unlock lead to refresh, which starts background checks and raises the reminder, while a user's
 * request goes through checkForUpdates. Nothing is fetched before configure has accepted the
 * dependencies. The finished unpack leaves a continuation in deferredInstall_, which waits there
 * until the workspace is safe and its save has succeeded. The interacting and installing flags
 * keep these paths apart and block new sessions.
 */
#include "settings/software_updates.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <system_error>

#include "base/background.hpp"
#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/task.hpp"
#include "store/user_defaults.hpp"

namespace rizi::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnreachableText = "The update information could not be reached. Check your connection.";
constexpr std::string_view kDownloadFailedText = "The update could not be downloaded. Check your connection.";
constexpr std::string_view kUnverifiedText = "The downloaded update could not be verified and was not installed.";

// Missing, unreadable or non-array text gives an empty set, and entries that are not strings are
// skipped, so damaged defaults cost at most a repeated reminder.
std::set<std::string> storedBuilds(const store::UserDefaults& defaults) {
    std::set<std::string> builds;
    const auto text = defaults.string(kRemindedBuildsKey);
    if (!text) return builds;
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_array()) return builds;
    for (const auto& value : *parsed) {
        if (value.is_string()) builds.insert(value.get<std::string>());
    }
    return builds;
}

// The archive is exactly as long as the feed says and signed by the pinned key.
bool archiveVerifies(const fs::path& archive, const UpdateFeedItem& item, const std::vector<std::uint8_t>& key) {
    files::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat status {};
    // The checks run on the open descriptor, so they describe the same file that is mapped below.
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) != item.length) {
        return false;
    }
    void* mapped = ::mmap(nullptr, item.length, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    // A length of zero ends here too, because mmap refuses an empty mapping.
    if (mapped == MAP_FAILED) return false;
    const bool valid = crypto::ed25519Verify(
        key, std::span(static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(item.length)),
        item.signature);
    ::munmap(mapped, item.length);
    return valid;
}

}  // namespace

SoftwareUpdates::SoftwareUpdates(SoftwareUpdatesDependencies dependencies) : dependencies_(std::move(dependencies)) {
    RIZI_EXPECTS(dependencies_.defaults && dependencies_.main && dependencies_.clock);
    // An Ed25519 public key is 32 bytes; other input leaves the key empty, which configure reports
    // as unconfigured.
    if (auto key = encoding::base64Decode(dependencies_.publicKey); key && key->size() == 32)
        publicKey_ = std::move(*key);
    // Nothing installs before the owner hands over its rule and its save.
    safety_ = [] {
        SoftwareUpdateSafety waiting;
        waiting.writingData = true;
        return waiting;
    };
    asyncSave_ = []() -> Task<Result<void, std::string>> { co_return fail(std::string(kBusyText)); };
    restore();
}

SoftwareUpdates::~SoftwareUpdates() {
    if (timer_) dependencies_.clock->cancel(*timer_);
    cycle_.cancel();
    saveTask_.cancel();
}

void SoftwareUpdates::restore() {
    const auto& defaults = *dependencies_.defaults;
    remindedBuilds_ = storedBuilds(defaults);
    const auto stored = defaults.string(kAvailableBuildKey);
    // Running 42 with 42 stored offers nothing, since that update has been made. An empty running
    // build is not compared and offers nothing either.
    if (stored && !dependencies_.runningBuild.empty() &&
        compareVersions(dependencies_.runningBuild, *stored) == std::strong_ordering::less) {
        availableBuild_ = *stored;
        availableVersion_ = defaults.string(kAvailableVersionKey);
    }
}

// Does not signal; that is left to the callers, once their other members are set.
void SoftwareUpdates::setStatus(std::string status) {
    status_ = std::move(status);
}

bool SoftwareUpdates::evaluateSafety() {
    safeToUpdate_ = safety_().isSafe();
    return safeToUpdate_;
}

// Reads the result of the last evaluateSafety, so it is only as fresh as the latest refresh or
// request.
bool SoftwareUpdates::canCheckForUpdates() const {
    return configured_ && safeToUpdate_ && !interacting_ && !installing_;
}

bool SoftwareUpdates::blocksSessionStart() const {
    return interacting_ || installing_ || showsReminder_;
}

void SoftwareUpdates::configure(SafetyCheck safety, AsyncSave save) {
    // Taken before the early return, so a repeated call still replaces the save.
    asyncSave_ = std::move(save);
    if (configured_) return;
    safety_ = std::move(safety);
    if (!isUsableUpdateAddress(dependencies_.feedAddress) || publicKey_.empty() || !dependencies_.http) {
        setStatus(std::string(kUnconfiguredText));
        changed();
        return;
    }
    if (!dependencies_.installTree) {
        setStatus(std::string(kNotInstalledText));
        changed();
        return;
    }
    configured_ = true;
    timer_ = dependencies_.clock->scheduleRepeating(kRefreshInterval, *dependencies_.main,
                                                    [this, alive = lifetime_.watch()] {
                                                        if (alive()) refresh();
                                                    });
    // Serves an unlock that came before configuring, whose check was left pending.
    refresh();
}

void SoftwareUpdates::refresh() {
    if (!evaluateSafety()) showsReminder_ = false;
    const bool free = safeToUpdate_ && !interacting_ && !installing_;
    // The pending flag is cleared only when the check can start: an unlock during a recording is
    // picked up by a later refresh.
    if (unlockCheckPending_ && free && !deferredInstall_ && configured_ && !isUpdateSessionInProgress()) {
        unlockCheckPending_ = false;
        startCycle(false);
    }
    const bool active = !dependencies_.isApplicationActive || dependencies_.isApplicationActive();
    // Remembering the build before showing it gives one reminder per build: after a dismissal the
    // next refresh finds it in the set.
    if (free && active && availableBuild_ && !remindedBuilds_.contains(*availableBuild_)) {
        remindedBuilds_.insert(*availableBuild_);
        // The set is already in plain text order; the greatest 20 are kept.
        std::vector<std::string> kept(remindedBuilds_.begin(), remindedBuilds_.end());
        // With 21 builds and a limit of 20, the first is cut from the stored list; the set in
        // memory keeps it until the next start.
        if (kept.size() > kRememberedReminders) kept.erase(kept.begin(), kept.end() - kRememberedReminders);
        json::Json list = json::Json::array();
        for (auto& build : kept) list.push_back(std::move(build));
        dependencies_.defaults->setString(kRemindedBuildsKey, list.dump());
        showsReminder_ = true;
    }
    changed();
}

void SoftwareUpdates::refreshAfterUnlock() {
    unlockCheckPending_ = true;
    refresh();
}

void SoftwareUpdates::dismissReminder() {
    if (!showsReminder_) return;
    showsReminder_ = false;
    changed();
}

void SoftwareUpdates::checkForUpdates() {
    showsReminder_ = false;
    if (!evaluateSafety()) {
        setStatus(std::string(kBusyText));
    } else if (!configured_) {
        // The install tree is named as the cause only when it is missing while the address and key
        // are usable.
        setStatus(std::string(dependencies_.installTree || !isUsableUpdateAddress(dependencies_.feedAddress) ||
                                      publicKey_.empty()
                                  ? kUnconfiguredText
                                  : kNotInstalledText));
    } else if (deferredInstall_) {
        // The build is already unpacked, so only the save and the switch are left; nothing is
        // downloaded again.
        saveBeforeInstall();
    } else if (!interacting_ && !installing_) {
        interacting_ = true;
        updateWasRequested_ = true;
        // A known version is installed; without one this request only checks, and a later one
        // installs what it found.
        const bool install = availableVersion_.has_value();
        setStatus(install ? "Preparing update…" : "Checking for updates…");
        startCycle(install);
    }
    changed();
}

// deferredInstall_ is kept, so the next request tries the save again without a new download.
void SoftwareUpdates::pauseForSaveFailure(const std::string& failure) {
    installing_ = false;
    interacting_ = false;
    setStatus(std::string(kSaveFailedText) + failure);
    changed();
}

void SoftwareUpdates::recordAvailableUpdate(const UpdateFeedItem& item) {
    availableVersion_ = item.version;
    availableBuild_ = item.build;
    dependencies_.defaults->setString(kAvailableVersionKey, item.version);
    dependencies_.defaults->setString(kAvailableBuildKey, item.build);
}

// Recorded first, because refresh looks for the build in the members. After a user's request
// interacting_ is still set, so refresh raises no reminder at this point.
void SoftwareUpdates::updateWillShow(const UpdateFeedItem& item) {
    recordAvailableUpdate(item);
    setStatus("Version " + item.version + " is available.");
    refresh();  // the program shows its own reminder
}

void SoftwareUpdates::noUpdateFound() {
    availableVersion_.reset();
    availableBuild_.reset();
    dependencies_.defaults->remove(kAvailableVersionKey);
    dependencies_.defaults->remove(kAvailableBuildKey);
    setStatus("You’re up to date.");
}

void SoftwareUpdates::cycleFinished(const std::optional<std::string>& error) {
    downloadProgress_.reset();
    if (error) {
        installing_ = false;
        if (updateWasRequested_) setStatus(*error);  // checks in the background fail silently
    }
    // A waiting install keeps the flag as postponeRelaunch and the save left it.
    if (!deferredInstall_) interacting_ = false;
    updateWasRequested_ = false;
    changed();
}

// Keeps the continuation in both cases: a safe workspace starts the save at once, a busy one waits
// for the next checkForUpdates.
bool SoftwareUpdates::postponeRelaunch(std::function<void()> continuation) {
    deferredInstall_ = std::move(continuation);
    if (!evaluateSafety()) {
        interacting_ = false;
        setStatus(std::string(kBusyText));
        return true;
    }
    saveBeforeInstall();
    return true;
}

void SoftwareUpdates::saveBeforeInstall() {
    if (!deferredInstall_ || installing_) return;
    if (!evaluateSafety()) {
        setStatus(std::string(kBusyText));
        return;
    }
    if (saveTask_.isValid() && !saveTask_.isDone()) return;
    setStatus("Saving before update…");
    saveTask_ = spawn(*dependencies_.main, runSaveBeforeInstall());
}

Task<void> SoftwareUpdates::runSaveBeforeInstall() {
    const auto alive = lifetime_.watch();
    // A coroutine lambda reads its captures from the function object, so the copy also keeps them
    // alive across the wait.
    auto save = asyncSave_;  // the owner may hand over another while this one runs
    auto saved = co_await save();
    if (!alive()) co_return;
    // The save takes time, and a recording may have begun meanwhile.
    if (saved && !evaluateSafety()) saved = fail(std::string(kBusyText));
    saveTask_ = {};
    if (!saved) {
        interacting_ = false;
        setStatus(std::string(kSaveFailedText) + saved.error());
        changed();
        co_return;
    }
    interacting_ = true;
    installing_ = true;
    // Emptied before the call, so the continuation runs once and a later request finds nothing
    // waiting.
    auto install = std::exchange(deferredInstall_, nullptr);
    changed();
    if (install) install();
}

void SoftwareUpdates::finishInstall(const std::string& build) {
    auto switched = dependencies_.installTree->switchTo(build);
    if (!switched) {
        installing_ = false;
        interacting_ = false;
        setStatus(std::move(switched).error());
        changed();
        return;
    }
    log::info("Updates", "Switched to a new build", {log::field("build", build)});
    setStatus("Restarting…");
    changed();
    // The path goes through "current", so it starts the build just switched to. installing_ stays
    // set, which blocks new sessions in the meantime.
    if (dependencies_.relaunch) dependencies_.relaunch(dependencies_.installTree->program());
}

void SoftwareUpdates::startCycle(bool install) {
    cycle_ = spawn(*dependencies_.main, runCycle(install));
}

Task<void> SoftwareUpdates::runCycle(bool install) {
    const auto alive = lifetime_.watch();
    auto feed = co_await fetchFeed();
    if (!alive()) co_return;
    if (!feed) {
        cycle_ = {};
        cycleFinished(feed.error());
        co_return;
    }
    // Only a strictly newer build is ever taken, whatever the feed says.
    if (compareVersions(feed->build, dependencies_.runningBuild) != std::strong_ordering::greater) {
        cycle_ = {};
        noUpdateFound();
        cycleFinished(std::nullopt);
        co_return;
    }
    if (!install) {
        cycle_ = {};
        updateWillShow(*feed);
        cycleFinished(std::nullopt);
        co_return;
    }
    recordAvailableUpdate(*feed);
    setStatus("Downloading version " + feed->version + "…");
    downloadProgress_ = 0.0;
    changed();
    auto prepared = co_await downloadAndUnpack(*feed);
    if (!alive()) co_return;
    cycle_ = {};
    if (!prepared) {
        log::warning("Updates", "An update was not installed", {log::field("build", feed->build)});
        cycleFinished(prepared.error());
        co_return;
    }
    downloadProgress_.reset();
    // The build is copied because the continuation can outlive this coroutine and its feed.
    postponeRelaunch([this, build = feed->build] { finishInstall(build); });
    cycleFinished(std::nullopt);
}

Task<Result<UpdateFeedItem, std::string>> SoftwareUpdates::fetchFeed() {
    http::Request request;
    request.url = dependencies_.feedAddress;
    request.replyLimit = kLargestUpdateFeed;
    request.timeout = std::chrono::seconds(30);
    request.headers = {{"Accept", "application/json"}};
    auto answer = co_await dependencies_.http->send(std::move(request));
    if (!answer || answer->status != 200) co_return fail(std::string(kUnreachableText));
    co_return decodeUpdateFeed(answer->body);
}

// Takes the item by value, so it lives in the coroutine frame across both waits.
Task<Result<void, std::string>> SoftwareUpdates::downloadAndUnpack(UpdateFeedItem item) {
    const auto& tree = *dependencies_.installTree;
    if (!files::ensureDirectory(tree.downloadsDirectory(), 0700)) {
        co_return fail(std::string("The update could not be written to disk."));
    }
    const auto archive = tree.downloadsDirectory() / (item.build + ".tar");
    std::error_code ignored;
    fs::remove(archive, ignored);  // what an interrupted download left

    http::Request request;
    request.url = item.archiveURL;
    request.replyLimit = static_cast<std::size_t>(item.length);  // a longer answer stops as too large
    request.timeout = std::chrono::minutes(30);
    request.bodyFile = archive;
    // Shared between calls of the progress callback; starting at -1 lets 0 percent through.
    auto lastPercent = std::make_shared<std::atomic<int>>(-1);
    request.progress = [main = dependencies_.main, alive = lifetime_.watch(), this, lastPercent,
                        length = item.length](std::uint64_t received) {
        // 5,000,000 of 20,000,000 bytes give 25, shown as 0.25.
        const int percent = static_cast<int>(std::min<std::uint64_t>(received * 100 / length, 100));
        // Many chunks fall within one percent; only a changed value is posted, which spares the
        // main executor.
        if (lastPercent->exchange(percent) == percent) return;
        main->post([this, alive, percent] {
            // A post that arrives after the download ended finds no progress and must not bring it
            // back.
            if (!alive() || !downloadProgress_) return;
            downloadProgress_ = percent / 100.0;
            changed();
        });
    };
    auto answer = co_await dependencies_.http->send(std::move(request));
    if (!answer) {
        fs::remove(archive, ignored);
        // An answer beyond the announced length cannot be the signed archive, so the verification
        // text is shown, not the connection one.
        co_return fail(
            std::string(answer.error().kind == http::ErrorKind::tooLarge ? kUnverifiedText : kDownloadFailedText));
    }
    if (answer->status != 200) {
        fs::remove(archive, ignored);
        co_return fail(std::string(kDownloadFailedText));
    }
    setStatus("Verifying version " + item.version + "…");
    changed();
    // Works on copies and touches no member, since it runs on the background executor. The
    // signature is checked before unpacking, so an archive that fails it is never unpacked, and
    // the archive is removed on either outcome.
    auto unpack = [archive, item, key = publicKey_, tree]() -> Result<void, std::string> {
        std::error_code removing;
        Result<void, std::string> outcome;
        if (!archiveVerifies(archive, item, key)) {
            outcome = fail(std::string(kUnverifiedText));
        } else {
            outcome = tree.unpack(archive, item.build);
        }
        fs::remove(archive, removing);
        return outcome;
    };
    co_return co_await runOn(backgroundExecutor(), std::move(unpack));
}

}  // namespace rizi::settings
