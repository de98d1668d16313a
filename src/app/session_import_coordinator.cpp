/*
 * Brings a session into the notebook from a local .dedo file or from a share link. A file is
 * staged at once; a link is first saved in the pending store and then fetched, one resolution at a
 * time, into a staged file. Both ways meet in preparePreview, which fills pendingImport_, and
 * confirmImport saves that import before its staged copies are removed. The coroutines hold a copy
 * of the shared alive_ flag and test it after waiting, before they touch members. Errors end in
 * reportCategory, which sets the message to show and signals the change.
 */
#include "app/session_import_coordinator.hpp"

#include <utility>

#include "base/contracts.hpp"
#include "base/files.hpp"
#include "base/unicode.hpp"
#include "base/url.hpp"
#include "platform/analytics.hpp"
#include "sharing/imported_session.hpp"
#include "sharing/session_file_reader.hpp"
#include "store/account_storage_paths.hpp"

namespace fs = std::filesystem;

namespace rizi::app {

namespace {

using platform::AnalyticsEvent;
using ImportKind = sharing::DedoSessionImportError::Kind;

constexpr std::string_view kImportScreen = "session_import";

void trackImport(AnalyticsEvent event, const platform::AnalyticsProperties& properties = {}) {
    platform::Analytics::shared().track(event, kImportScreen, properties);
}

// Cleanup is best effort: the result is dropped, so a file that cannot be removed does not stop
// the import.
void removeQuietly(const fs::path& file) {
    static_cast<void>(files::removeFile(file));
}

// Looks the paths up at each call, so an import goes to the account that is current when it is
// confirmed. Without current paths it returns nullopt, which confirmImport reports as a failed
// save.
std::optional<fs::path> openRecordingsDirectory() {
    const auto paths = store::AccountStoragePaths::current();
    if (!paths) return std::nullopt;
    return paths->recordingsDirectory;
}

}  // namespace

DedoSessionImportCoordinator::DedoSessionImportCoordinator(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    RIZI_EXPECTS(dependencies_.preferences != nullptr);
    // Filling in the default here lets confirmImport call the function without testing it.
    if (!dependencies_.recordingsDirectory) dependencies_.recordingsDirectory = openRecordingsDirectory;
}

// The flag falls before the cancel, so a resolution resumed by it, a running save or a posted
// progress update sees that the members are gone.
DedoSessionImportCoordinator::~DedoSessionImportCoordinator() {
    *alive_ = false;
    if (resolving_.isValid()) resolving_.cancel();
}

// The result is nullopt in every case; a failure is shown through errorMessage_ instead.
std::optional<std::string> DedoSessionImportCoordinator::handleIncomingURL(const std::string& address) {
    handleIncomingURL(address, true);
    return std::nullopt;
}

std::optional<std::string> DedoSessionImportCoordinator::keepLinkUntilOpen(const std::string& address) {
    // Nothing shows the import's alert while the notebook is closed: a refusal goes to the caller.
    errorMessage_.reset();
    handleIncomingURL(address, false);
    // Taking the message out hands it to the caller and keeps it from showing up later in the
    // import's own alert.
    return std::exchange(errorMessage_, std::nullopt);
}

// An address with a local path is treated as a file, anything else as a share link. Without
// isAuthenticated the work stops halfway: a link is just stored and a file just staged, until
// resumeAfterSignIn goes on with them.
void DedoSessionImportCoordinator::handleIncomingURL(const std::string& address, bool isAuthenticated) {
    const auto path = url::localFilePath(address);
    if (!path) {
        auto route = sharing::DedoShareRoute::parse(address);
        if (!route) {
            reportCategory(sharing::errorCategory(route.error()), sharing::describe(route.error()), "link_validation");
            return;
        }
        // Saving comes before retryShare because that method takes its route from the store, not
        // from an argument.
        if (auto saved = dependencies_.pendingShareStore.save(*route); !saved) {
            reportCategory(sharing::errorCategory(saved.error()), sharing::describe(saved.error()), "link_validation");
            return;
        }
        trackImport(AnalyticsEvent::sessionShareLinkOpened);
        // A link opened during a resolution waits in the store; the running one picks it up next.
        if (isAuthenticated) retryShare();
        return;
    }
    const fs::path file(*path);
    // The extension is compared without regard to case, so "Talk.DEDO" passes. Other files are
    // ignored without a message.
    if (unicode::lowercased(file.extension().string()) != ".dedo") return;
    if (stagedAwaitingAuthentication_) removeQuietly(*stagedAwaitingAuthentication_);

    auto staged = sharing::stageFile(file);
    if (!staged) {
        // The cause can hold other kinds of error; those are reported without an import error and
        // get the category "unknown".
        const auto* importError = std::get_if<sharing::DedoSessionImportError>(&staged.error().cause);
        report(importError ? std::optional(*importError) : std::nullopt, staged.error().description(), "staging");
        return;
    }
    if (!isAuthenticated) {
        stagedAwaitingAuthentication_ = *staged;
        changed();
        return;
    }
    if (auto prepared = preparePreview(*staged); !prepared) {
        // Nothing refers to the copy any more, so it goes now rather than at the next opening.
        removeQuietly(*staged);
        report(prepared.error(), prepared.error().description(), "staging");
    }
}

// A waiting file goes first, and a stored link is then left where it is. With no file waiting, the
// stored link is tried.
void DedoSessionImportCoordinator::resumeAfterSignIn() {
    if (!stagedAwaitingAuthentication_) {
        retryShare();
        return;
    }
    const auto staged = *stagedAwaitingAuthentication_;
    // The waiting path is reset after the preview is made, so stagedFiles() lists the file
    // throughout. The local copy of the path is still needed to remove the file on failure.
    auto prepared = preparePreview(staged);
    stagedAwaitingAuthentication_.reset();
    if (!prepared) {
        removeQuietly(staged);
        report(prepared.error(), prepared.error().description(), "preview");
        return;
    }
    changed();
}

// A fetch already running keeps its own shared pointer to the old service, so the exchange takes
// effect with the next one.
void DedoSessionImportCoordinator::setShareService(std::shared_ptr<const sharing::DedoShareLinkService> service) {
    dependencies_.shareService = std::move(service);
}

void DedoSessionImportCoordinator::retryShare() {
    // This guard keeps resolutions from overlapping. A link stored meanwhile is picked up by
    // endResolution.
    if (resolvingShare_) return;
    auto route = dependencies_.pendingShareStore.load();
    if (!route) return;
    // The link stays in the store here, so a later call can resolve it once the service is set.
    if (!dependencies_.shareService || dependencies_.main == nullptr) {
        const auto error = sharing::DedoShareLinkError::server;
        reportCategory(sharing::errorCategory(error), sharing::describe(error), "configuration");
        return;
    }
    // Set before changed() and spawn, so a listener that calls retryShare again is turned away by
    // the guard above.
    resolvingShare_ = true;
    canRetryShare_ = false;
    errorMessage_.reset();
    changed();
    resolving_ = spawn(*dependencies_.main, resolveShare(std::move(*route)));
}

// Gives back the path of a staged file for either version. Version 1 yields the plaintext in
// memory and is staged here, while the other calls return a path themselves. The route is held by
// reference across the awaits, so the caller must keep it alive; resolveShare does so with its own
// copy.
Task<Result<fs::path, sharing::ShareRoadError>> DedoSessionImportCoordinator::fetchShare(
    const sharing::DedoShareRoute& route) {
    const auto service = dependencies_.shareService;
    if (route.version != 1) co_return co_await service->downloadAndDecrypt(route);
    auto plaintext = co_await service->downloadAndDecryptV1(route);
    if (!plaintext) co_return fail(std::move(plaintext).error());
    auto staged = sharing::stageData(plaintext->span());
    if (!staged) {
        // The lock is tested first, because std::get below throws unless the cause is an import
        // error. It also stays a cause of its own, so resolveShare can treat it as something that
        // may pass.
        if (staged.error().isLocked()) co_return fail(sharing::ShareRoadError{sealing::VaultError::locked});
        co_return fail(sharing::ShareRoadError{std::get<sharing::DedoSessionImportError>(staged.error().cause)});
    }
    co_return std::move(*staged);
}

Task<void> DedoSessionImportCoordinator::resolveShare(sharing::DedoShareRoute route) {
    const auto alive = alive_;
    trackImport(AnalyticsEvent::sessionShareLinkResolutionStarted);
    // Declared outside the try block so the handler can see whether a file had already arrived.
    // The cancellation check after the fetch can throw with a finished file in hand, which then
    // has to be removed.
    std::optional<Result<fs::path, sharing::ShareRoadError>> fetched;
    try {
        auto fetching = fetchShare(route);
        fetched = co_await std::move(fetching);
        co_await checkCancellation();
    } catch (const CancelledError&) {
        // Cancelled with the pending import: the cancel already forgot the link and its files.
        if (fetched && *fetched) removeQuietly(**fetched);
        if (*alive) {
            resolvingShare_ = false;
            shareProgress_.reset();
            changed();
        }
        throw;
    }
    if (!*alive) co_return;
    shareProgress_.reset();
    if (!*fetched) {
        const auto& error = fetched->error();
        // A locked notebook, no sign-in or no connection may pass: the link stays for "Retry" or
        // the next opening. Anything else forgets it, unless a newer link took its place.
        canRetryShare_ = error.isRetryable();
        if (!canRetryShare_) forgetLink(route);
        // Reported before endResolution, because a newer link started there clears errorMessage_.
        // The other way round, this error would cover the state of the newer link.
        reportCategory(errorCategory(error), error.description(), "link_resolution");
        endResolution(route);
        co_return;
    }
    trackImport(AnalyticsEvent::sessionShareLinkDecrypted);
    if (auto prepared = preparePreview(**fetched); !prepared) {
        removeQuietly(**fetched);
        canRetryShare_ = false;
        forgetLink(route);
        report(prepared.error(), prepared.error().description(), "link_resolution");
        endResolution(route);
        co_return;
    }
    // Set after preparePreview, which resets it. confirmImport uses it to forget the link this
    // import came from.
    pendingRoute_ = route;
    trackImport(AnalyticsEvent::sessionShareLinkResolved);
    endResolution(route);
}

void DedoSessionImportCoordinator::endResolution(const sharing::DedoShareRoute& route) {
    // Cleared before retryShare below, which would otherwise return at its guard. If link A ends
    // and the store still holds A, nothing starts, so a retryable failure does not loop; if it
    // holds B, B is resolved next.
    resolvingShare_ = false;
    changed();
    // A link opened while this one resolved is next; its preview replaces this one's.
    const auto stored = dependencies_.pendingShareStore.load();
    if (stored && *stored != route) retryShare();
}

// Clears the store unless it holds a different link: asked to forget A while B is stored, it
// leaves B. Without a route, whatever is stored is cleared.
void DedoSessionImportCoordinator::forgetLink(const std::optional<sharing::DedoShareRoute>& route) {
    const auto stored = dependencies_.pendingShareStore.load();
    if (stored && route && *stored != *route) return;
    static_cast<void>(dependencies_.pendingShareStore.clear());
}

// Turns byte counts into whole percents and posts them to the main executor. For example, 512 of
// 2048 bytes gives 25 and a shareProgress_ of 0.25. A total of zero is skipped, which also avoids
// the division by zero, and counts beyond the total are capped at 100.
void DedoSessionImportCoordinator::reportShareProgress(std::uint64_t received, std::uint64_t total) {
    if (total == 0 || dependencies_.main == nullptr) return;
    const std::uint64_t percent = std::min<std::uint64_t>(100, received * 100 / total);
    // Despite its name, progressBytes_ holds the last percent. A repeated value posts nothing, so
    // many small reads do not flood the executor.
    if (progressBytes_->exchange(percent) == percent) return;
    dependencies_.main->post([alive = alive_, this, percent] {
        // A posted update can arrive late. It must not touch a destroyed coordinator, nor bring
        // the progress back after the resolution has ended.
        if (!*alive || !resolvingShare_) return;
        shareProgress_ = static_cast<double>(percent) / 100.0;
        changed();
    });
}

// Reads the staged file, with its audio going to an "Audio" folder beside it, and makes it the
// pending import. On failure it returns before changing any member, so an earlier pending import
// survives, and removing the staged file is left to the caller.
Result<void, sharing::DedoSessionImportError> DedoSessionImportCoordinator::preparePreview(const fs::path& staged) {
    auto contents = sharing::readSessionFile(staged, staged.parent_path() / "Audio", dependencies_.availableCapacity);
    if (!contents) return fail(std::move(contents).error());
    // The preview and hasInsights are taken from the contents before the document and audio are
    // moved into pendingImport_.
    sharing::DedoSessionImportPreview preview(contents->document, contents->audio);
    // A replaced import can never be confirmed: its copies go with it.
    if (pendingImport_ && pendingImport_->stagedPath != staged) removeStagedFiles(*pendingImport_);
    pendingRoute_.reset();
    const bool hasInsights = contents->document.analysis.has_value();
    // The random id lets confirmImport notice that another import took this one's place while it
    // was saving.
    pendingImport_ =
        PendingImport{Uuid::random(), staged, std::move(contents->document), std::move(contents->audio), preview};
    trackImport(AnalyticsEvent::sessionImportPreviewed,
                {{"segment_count", preview.segmentCount},
                 {"marker_count", preview.markerCount},
                 {"has_insights", hasInsights},
                 {"has_audio", preview.hasAudio},
                 {"audio_size_bucket", std::string(audioSizeBucket(preview.audioByteSize))}});
    changed();
    return {};
}

// Saves the pending import and keeps the result for takeImportedSession. A second call during a
// save does nothing. The context is passed by reference and used across the await, so it must
// outlive the task.
Task<void> DedoSessionImportCoordinator::confirmImport(std::string owner, model::ModelContext& context) {
    if (!pendingImport_ || saving_) co_return;
    // A copy, because pendingImport_ can be replaced or reset while the save is awaited.
    const PendingImport confirmed = *pendingImport_;
    const auto recordings = dependencies_.recordingsDirectory();
    if (!recordings) {
        const auto error = sharing::DedoSessionImportError::of(ImportKind::couldNotSave);
        report(error, error.description(), "save");
        co_return;
    }
    saving_ = true;
    changed();
    const auto alive = alive_;
    std::optional<Result<std::shared_ptr<model::TranscriptionSession>, sharing::DedoSessionImportError>> outcome;
    // Made before the await: the compiler mishandles temporaries inside an awaited expression.
    sharing::ImportDestination destination{.context = &context,
                                           .preferences = dependencies_.preferences,
                                           .recordingsDirectory = *recordings,
                                           .availableCapacity = dependencies_.availableCapacity};
    auto saving =
        sharing::saveImportedSession(confirmed.document, confirmed.audio, std::move(owner), std::move(destination));
    try {
        outcome = co_await std::move(saving);
    } catch (...) {
        // A cancelled save is no failure to show; the import stays pending.
        if (*alive) {
            saving_ = false;
            changed();
        }
        throw;
    }
    if (!*alive) co_return;
    saving_ = false;
    auto& saved = *outcome;
    if (!saved) {
        // The import and its staged files stay, so the user can confirm again.
        report(saved.error(), saved.error().description(), "save");
        co_return;
    }
    // Only now that the session is on disk do the staged copies go.
    removeStagedFiles(confirmed);
    // If another import arrived during the save, it and its route are kept; otherwise the import
    // and its link are done with.
    if (pendingImport_ && pendingImport_->id == confirmed.id) {
        pendingImport_.reset();
        forgetLink(pendingRoute_);
        pendingRoute_.reset();
    }
    canRetryShare_ = false;
    importedSession_ = *saved;
    const auto& session = **saved;
    trackImport(AnalyticsEvent::sessionImportSucceeded,
                {{"session_id", session.id().toString()},
                 {"segment_count", static_cast<std::int64_t>(session.segments().size())},
                 {"marker_count", static_cast<std::int64_t>(session.persistedMarkers().size())}});
    changed();
}

// Drops the running fetch, the previews and the staged files, but leaves the stored link, so
// resumeAfterSignIn can resolve it again. Files are removed before their paths are reset.
void DedoSessionImportCoordinator::suspendUntilOpen() {
    if (resolving_.isValid()) resolving_.cancel();
    resolving_ = {};
    importedSession_.reset();
    if (stagedAwaitingAuthentication_) removeQuietly(*stagedAwaitingAuthentication_);
    stagedAwaitingAuthentication_.reset();
    if (pendingImport_) removeStagedFiles(*pendingImport_);
    pendingImport_.reset();
    pendingRoute_.reset();
    changed();
}

// Goes further than suspendUntilOpen: the stored link is forgotten too, so nothing is left to
// retry.
void DedoSessionImportCoordinator::cancelPendingImport() {
    suspendUntilOpen();
    static_cast<void>(dependencies_.pendingShareStore.clear());
    canRetryShare_ = false;
    trackImport(AnalyticsEvent::sessionImportCancelled);
    changed();
}

// Lists the staged files still referred to: the one waiting for sign-in, and the session file and
// audio of the pending import.
std::set<fs::path> DedoSessionImportCoordinator::stagedFiles() const {
    std::set<fs::path> files;
    if (stagedAwaitingAuthentication_) files.insert(*stagedAwaitingAuthentication_);
    if (pendingImport_) {
        files.insert(pendingImport_->stagedPath);
        if (pendingImport_->audio) files.insert(pendingImport_->audio->stagedPath);
    }
    return files;
}

void DedoSessionImportCoordinator::setErrorMessage(std::optional<std::string> message) {
    if (errorMessage_ == message) return;
    errorMessage_ = std::move(message);
    changed();
}

// Hands the session over once; a further call returns null until another import succeeds.
std::shared_ptr<model::TranscriptionSession> DedoSessionImportCoordinator::takeImportedSession() {
    return std::exchange(importedSession_, nullptr);
}

void DedoSessionImportCoordinator::report(const std::optional<sharing::DedoSessionImportError>& error,
                                          std::string_view description, std::string_view phase) {
    reportCategory(error ? errorCategory(*error) : std::string_view("unknown"), description, phase);
}

// An empty description is replaced by a general text, so an error has a message to show. Analytics
// receives the phase and category, not the description.
void DedoSessionImportCoordinator::reportCategory(std::string_view category, std::string_view description,
                                                  std::string_view phase) {
    errorMessage_ = description.empty() ? std::string(kImportFailedText) : std::string(description);
    trackImport(AnalyticsEvent::sessionImportFailed,
                {{"phase", std::string(phase)}, {"error_category", std::string(category)}});
    changed();
}

// An import error wrapped in the share error is classed by its own kind, so a file that is too
// large counts as "oversized" whether it came by link or from disk.
std::string_view DedoSessionImportCoordinator::errorCategory(const sharing::ShareRoadError& error) {
    if (const auto* import = std::get_if<sharing::DedoSessionImportError>(&error.cause)) return errorCategory(*import);
    return error.category();
}

void DedoSessionImportCoordinator::removeStagedFiles(const PendingImport& import) {
    if (import.audio) removeQuietly(import.audio->stagedPath);
    removeQuietly(import.stagedPath);
}

// Groups the kinds into fewer labels, so an unsupported file and a malformed document both count
// as "malformed". The switch has no default, which lets a compiler warn about a kind that was not
// handled.
std::string_view DedoSessionImportCoordinator::errorCategory(const sharing::DedoSessionImportError& error) {
    switch (error.kind) {
        case ImportKind::unsupportedVersion:
            return "version";
        case ImportKind::unsupportedFile:
        case ImportKind::malformedDocument:
            return "malformed";
        case ImportKind::fileTooLarge:
            return "oversized";
        case ImportKind::invalidTimestamp:
        case ImportKind::brokenMarkerAnchor:
            return "validation";
        case ImportKind::couldNotStageFile:
            return "staging";
        case ImportKind::couldNotSave:
        case ImportKind::insufficientStorage:
            return "storage";
    }
    return "unknown";
}

// The limits are 10, 50 and 200 MiB in bytes, and each one belongs to the bucket above it:
// 10,485,759 bytes is "under_10_mib", 10,485,760 is "10_to_49_mib". A missing size gives "none",
// while zero bytes counts as under 10.
std::string_view DedoSessionImportCoordinator::audioSizeBucket(std::optional<std::int64_t> byteSize) {
    if (!byteSize) return "none";
    if (*byteSize < 10'485'760) return "under_10_mib";
    if (*byteSize < 52'428'800) return "10_to_49_mib";
    if (*byteSize < 209'715'200) return "50_to_199_mib";
    return "200_mib_or_more";
}

}  // namespace rizi::app
