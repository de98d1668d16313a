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

void removeQuietly(const fs::path& file) {
    static_cast<void>(files::removeFile(file));
}

std::optional<fs::path> openRecordingsDirectory() {
    const auto paths = store::AccountStoragePaths::current();
    if (!paths) return std::nullopt;
    return paths->recordingsDirectory;
}

}  // namespace

DedoSessionImportCoordinator::DedoSessionImportCoordinator(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    RIZI_EXPECTS(dependencies_.preferences != nullptr);
    if (!dependencies_.recordingsDirectory) dependencies_.recordingsDirectory = openRecordingsDirectory;
}

DedoSessionImportCoordinator::~DedoSessionImportCoordinator() {
    *alive_ = false;
}

std::optional<std::string> DedoSessionImportCoordinator::handleIncomingURL(const std::string& address) {
    handleIncomingURL(address, true);
    return std::nullopt;
}

void DedoSessionImportCoordinator::handleIncomingURL(const std::string& address, bool isAuthenticated) {
    const auto path = url::localFilePath(address);
    if (!path) {
        // Share links are not taken yet; one opened with the program is refused in the open.
        report(std::nullopt, kImportFailedText, "link_validation");
        return;
    }
    const fs::path file(*path);
    if (unicode::lowercased(file.extension().string()) != ".dedo") return;
    if (stagedAwaitingAuthentication_) removeQuietly(*stagedAwaitingAuthentication_);

    auto staged = sharing::stageFile(file);
    if (!staged) {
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

void DedoSessionImportCoordinator::resumeAfterSignIn() {
    if (!stagedAwaitingAuthentication_) {
        retryShare();
        return;
    }
    const auto staged = *stagedAwaitingAuthentication_;
    auto prepared = preparePreview(staged);
    stagedAwaitingAuthentication_.reset();
    if (!prepared) {
        removeQuietly(staged);
        report(prepared.error(), prepared.error().description(), "preview");
        return;
    }
    changed();
}

Result<void, sharing::DedoSessionImportError> DedoSessionImportCoordinator::preparePreview(const fs::path& staged) {
    auto contents = sharing::readSessionFile(staged, staged.parent_path() / "Audio", dependencies_.availableCapacity);
    if (!contents) return fail(std::move(contents).error());
    sharing::DedoSessionImportPreview preview(contents->document, contents->audio);
    // A replaced import can never be confirmed: its copies go with it.
    if (pendingImport_ && pendingImport_->stagedPath != staged) removeStagedFiles(*pendingImport_);
    const bool hasInsights = contents->document.analysis.has_value();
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

Task<void> DedoSessionImportCoordinator::confirmImport(std::string owner, model::ModelContext& context) {
    if (!pendingImport_ || saving_) co_return;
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
        report(saved.error(), saved.error().description(), "save");
        co_return;
    }
    // Only now that the session is on disk do the staged copies go.
    removeStagedFiles(confirmed);
    if (pendingImport_ && pendingImport_->id == confirmed.id) pendingImport_.reset();
    importedSession_ = *saved;
    const auto& session = **saved;
    trackImport(AnalyticsEvent::sessionImportSucceeded,
                {{"session_id", session.id().toString()},
                 {"segment_count", static_cast<std::int64_t>(session.segments().size())},
                 {"marker_count", static_cast<std::int64_t>(session.persistedMarkers().size())}});
    changed();
}

void DedoSessionImportCoordinator::cancelPendingImport() {
    importedSession_.reset();
    if (stagedAwaitingAuthentication_) removeQuietly(*stagedAwaitingAuthentication_);
    stagedAwaitingAuthentication_.reset();
    if (pendingImport_) removeStagedFiles(*pendingImport_);
    pendingImport_.reset();
    trackImport(AnalyticsEvent::sessionImportCancelled);
    changed();
}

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

std::shared_ptr<model::TranscriptionSession> DedoSessionImportCoordinator::takeImportedSession() {
    return std::exchange(importedSession_, nullptr);
}

void DedoSessionImportCoordinator::report(const std::optional<sharing::DedoSessionImportError>& error,
                                          std::string_view description, std::string_view phase) {
    errorMessage_ = description.empty() ? std::string(kImportFailedText) : std::string(description);
    trackImport(AnalyticsEvent::sessionImportFailed,
                {{"phase", std::string(phase)},
                 {"error_category", std::string(error ? errorCategory(*error) : std::string_view("unknown"))}});
    changed();
}

void DedoSessionImportCoordinator::removeStagedFiles(const PendingImport& import) {
    if (import.audio) removeQuietly(import.audio->stagedPath);
    removeQuietly(import.stagedPath);
}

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

std::string_view DedoSessionImportCoordinator::audioSizeBucket(std::optional<std::int64_t> byteSize) {
    if (!byteSize) return "none";
    if (*byteSize < 10'485'760) return "under_10_mib";
    if (*byteSize < 52'428'800) return "10_to_49_mib";
    if (*byteSize < 209'715'200) return "50_to_199_mib";
    return "200_mib_or_more";
}

}  // namespace rizi::app
