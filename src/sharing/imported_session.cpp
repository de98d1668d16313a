/*
 * Turns a document and an optional recording into a new saved session, or undoes what it began.
 * saveImportedSession validates, draws new identifiers, copies the recording, builds the header,
 * inserts it, fills it and saves. IdentifierMaps ties the parts together, since transcript,
 * markers, analysis and cards must translate an old identifier to the same new one. Inside fill
 * the transcript goes in first, because the hashes for analysis and cards are taken from the
 * session as it then stands.
 */
#include "sharing/imported_session.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/contracts.hpp"
#include "base/files.hpp"
#include "base/unicode.hpp"
#include "completion/session_analysis_request_builder.hpp"
#include "model/model_clock.hpp"
#include "model/save_and_flush.hpp"
#include "sealing/vault_files.hpp"
#include "sharing/document_validation.hpp"
#include "store/account_storage_paths.hpp"

namespace fs = std::filesystem;

namespace rizi::sharing {

namespace {

using Kind = DedoSessionImportError::Kind;
using Document = DedoSessionDocumentV1;

constexpr int kImportedEnvelopeVersion = 2;

Failure<DedoSessionImportError> savingRefused(Kind kind) {
    return fail(DedoSessionImportError::of(kind));
}

// Every identifier of the document gets a new one, so two imports of one file share none.
struct IdentifierMaps {
    std::unordered_map<Uuid, Uuid> segments;
    std::unordered_map<Uuid, Uuid> words;

    // All words go into one map, whatever line they belong to, so an anchor's word is found
    // without its line. emplace keeps the first entry, so a repeated identifier would go on
    // mapping to the first new one.
    explicit IdentifierMaps(const Document& document) {
        for (const auto& segment : document.transcript) {
            segments.emplace(segment.id, Uuid::random());
            for (const auto& word : segment.words) words.emplace(word.id, Uuid::random());
        }
    }

    [[nodiscard]] static Uuid mapped(const std::unordered_map<Uuid, Uuid>& map, const Uuid& old) {
        const auto found = map.find(old);
        return found == map.end() ? Uuid::random() : found->second;  // validation rules the miss out
    }

    // The old line identifier as lower-case text to the new one as upper-case text: what the
    // analysis items and the cards name their source line by.
    [[nodiscard]] std::map<std::string, std::string> segmentTexts() const {
        // Lower-case keys let a source find its line however its letters are cased; mappedSource
        // lowers its side to match.
        std::map<std::string, std::string> texts;
        for (const auto& [old, made] : segments) texts.emplace(old.toLowerString(), made.toString());
        return texts;
    }
};

// A source that names no line of the document becomes none rather than a dangling name. "AB..."
// and "ab..." both reach the key "ab...", and the answer is the new identifier in upper case.
std::optional<std::string> mappedSource(const std::map<std::string, std::string>& texts,
                                        const std::optional<std::string>& source) {
    if (!source) return std::nullopt;
    const auto found = texts.find(unicode::lowercased(*source));
    if (found == texts.end()) return std::nullopt;
    return found->second;
}

// Lines follow their ordinal, not their place in the document: ordinals 2, 0, 1 come out as 0, 1,
// 2, and the stable sort leaves equal ordinals in document order. Sorting pointers spares copying
// segments with all their words.
std::vector<model::TranscriptItem> transcriptItems(const Document& document, const IdentifierMaps& ids) {
    std::vector<const Document::Segment*> ordered;
    ordered.reserve(document.transcript.size());
    for (const auto& segment : document.transcript) ordered.push_back(&segment);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto* a, const auto* b) { return a->ordinal < b->ordinal; });
    std::vector<model::TranscriptItem> items;
    items.reserve(ordered.size());
    for (const auto* segment : ordered) {
        model::TranscriptItem item;
        item.id = IdentifierMaps::mapped(ids.segments, segment->id);
        item.text = segment->text;
        item.speaker = segment->speaker;
        item.timestamp = segment->startSeconds;
        item.isPartial = false;
        std::vector<model::WordTiming> timings;
        timings.reserve(segment->words.size());
        // Words keep their document order, as markers carry an anchor's wordIndex over unchanged.
        for (const auto& word : segment->words) {
            timings.push_back({IdentifierMaps::mapped(ids.words, word.id), word.text, word.startSeconds,
                               word.endSeconds, word.startTimecode, word.endTimecode});
        }
        item.wordTimings = std::move(timings);
        items.push_back(std::move(item));
    }
    return items;
}

// Both identifiers go through the maps that transcriptItems used, so the anchor meets the new line
// and word.
model::TranscriptWordAnchor anchorOf(const Document::Anchor& anchor, const IdentifierMaps& ids) {
    return {IdentifierMaps::mapped(ids.segments, anchor.segmentID), IdentifierMaps::mapped(ids.words, anchor.wordID),
            anchor.wordIndex, anchor.normalizedToken, anchor.timeAtCreation};
}

std::vector<model::TranscriptMarker> markersOf(const Document& document, const IdentifierMaps& ids) {
    std::vector<model::TranscriptMarker> markers;
    markers.reserve(document.markers.size());
    for (const auto& marker : document.markers) {
        // The marker's own identifier needs no map entry, as nothing else here refers to a marker.
        markers.push_back({Uuid::random(), anchorOf(marker.startAnchor, ids), anchorOf(marker.endAnchor, ids),
                           marker.startSeconds, marker.endSeconds, marker.startTimecode, marker.endTimecode,
                           marker.note, model::colorOrGold(marker.color), marker.createdAt, marker.updatedAt});
    }
    return markers;
}

std::vector<model::TimeRangeSelection> timeRangesOf(const Document& document) {
    std::vector<model::TimeRangeSelection> ranges;
    ranges.reserve(document.timeRanges.size());
    for (const auto& range : document.timeRanges) {
        ranges.push_back(
            {Uuid::random(), range.startSeconds, range.endSeconds, range.startTimecode, range.endTimecode});
    }
    return ranges;
}

// The hash of the new session's analysis request; nothing when it yields none.
std::optional<std::string> requestHash(model::TranscriptionSession& session) {
    const auto request = completion::SessionAnalysisRequestBuilder::request(session);
    if (!request) return std::nullopt;
    return completion::SessionAnalysisRequest::transcriptHash(request->transcript);
}

// Titles, dates and completion marks are copied, but the hash is the new session's and source
// lines are renamed through `texts`, so the analysis belongs to the copy and not to the sender's
// session.
model::SessionAnalysisResponse responseOf(const Document::Analysis& analysis, const std::string& hash,
                                          const std::map<std::string, std::string>& texts) {
    model::SessionAnalysisResponse response;
    response.schemaVersion = analysis.schemaVersion;
    response.generatedAt = analysis.generatedAt;
    response.model = analysis.model;
    response.transcriptHash = hash;
    response.analysis.summary = {analysis.overview, analysis.keyPoints};
    for (const auto& due : analysis.dueDates) {
        response.analysis.dueDates.push_back({Uuid::random(), due.title, due.spokenDate, due.dueAt, due.details,
                                              mappedSource(texts, due.sourceSegmentID), due.isCompleted});
    }
    for (const auto& action : analysis.actionItems) {
        response.analysis.actionItems.push_back(
            {Uuid::random(), action.title, mappedSource(texts, action.sourceSegmentID), action.isCompleted});
    }
    return response;
}

// Fills the session inserted into its context; false when its cards could not be stored.
bool fill(model::TranscriptionSession& session, const Document& document, const IdentifierMaps& ids) {
    session.applyTranscriptItems(transcriptItems(document, ids));
    // headerOf set the same duration; setting it again makes the document's value the last one
    // written once the items are in.
    if (document.session.durationSeconds) session.setCachedDuration(document.session.durationSeconds);
    session.replaceMarkers(markersOf(document, ids));
    session.setTimeRangeSelections(timeRangesOf(document));

    // Built once for both users, and not at all when neither analysis nor cards would look up a
    // line.
    std::optional<std::map<std::string, std::string>> texts;
    if (document.analysis || document.insightCards) texts = ids.segmentTexts();
    if (document.analysis) {
        // A session that yields no request still needs a hash here, so that of an empty transcript
        // stands in; the response and the session get the same value.
        const auto hash = requestHash(session).value_or(completion::SessionAnalysisRequest::transcriptHash({}));
        if (!session.applyImportedAnalysis(responseOf(*document.analysis, hash, *texts))) return false;
        session.setAnalysisTranscriptHash(hash);
    }
    if (document.insightCards) {
        const auto hash = requestHash(session).value_or(std::string());
        std::vector<model::SessionInsightCard> cards;
        cards.reserve(document.insightCards->size());
        for (const auto& card : *document.insightCards) cards.push_back(card.sessionInsightCard(*texts, hash));
        return session.updateInsightEnvelope(kImportedEnvelopeVersion, cards);
    }
    // Without cards the session still gets an envelope, an empty one, unless it already has one.
    if (!session.insightEnvelope()) return session.updateInsightEnvelope(kImportedEnvelopeVersion, {});
    return true;
}

// Builds the session before its content, with its transcription marked completed. The recording's
// date and the import's are kept apart: for a session recorded 90 days ago the creation date is 90
// days old, while retention starts now, so none of its period is used up on arrival.
std::shared_ptr<model::TranscriptionSession> headerOf(const Document& document, const Uuid& id,
                                                      const std::string& owner,
                                                      const model::PreferencesStore& preferences) {
    const auto now = model::modelNow();
    auto session = std::make_shared<model::TranscriptionSession>();
    session->setId(id);
    session->setOwnerUserID(owner);
    session->setCreatedDate(document.session.recordedAt);
    session->setUpdatedAt(now);
    session->setCustomName(document.session.title);
    session->setIsActive(false);
    session->setAnalysisStateRawValue(document.analysis ? "ready" : "notGenerated");
    session->setAnalysisErrorMessage(std::nullopt);
    session->setTranscriptionEngineRawValue("local");
    session->setTranscriptionProcessingStateRawValue("completed");
    session->setTranscriptionErrorMessage(std::nullopt);
    session->setTranscriptionCheckpointOffset(0);
    session->setDiarizationStateRawValue("notRequested");
    session->setDiarizationErrorMessage(std::nullopt);
    session->setCachedWordCount(0);
    session->setDetectedLanguage(document.session.detectedLanguage);
    session->setCachedDuration(document.session.durationSeconds);
    session->setTranscriptRetentionPolicy(model::accountDefault(owner, preferences));
    session->setTranscriptRetentionStartedAt(now);
    return session;
}

// Copies the staged recording to `destination`, sealed like every file below the notebook's root.
// Whatever was written is removed again on failure.
Result<void, DedoSessionImportError> copyRecording(const DedoSessionAudioAttachment& audio,
                                                   const ImportDestination& into, const fs::path& destination) {
    // Folder first, space second, copy last: a shortage is reported before any byte of the
    // recording is written.
    if (!files::ensureDirectory(into.recordingsDirectory) ||
        !store::AccountStoragePaths::applyProtection(into.recordingsDirectory)) {
        return savingRefused(Kind::couldNotSave);
    }
    // A negative size counts as 0; cast directly, -1 would become 18446744073709551615 and no
    // volume could hold it.
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(audio.byteSize, 0));
    if (!DedoSessionBundleV2::ensureFreeSpace(size, into.recordingsDirectory, into.availableCapacity)) {
        return savingRefused(Kind::insufficientStorage);
    }
    // In pieces: a recording is up to the bundle limit and is never held whole.
    if (!sealing::copyVaultFile(audio.stagedPath, destination) ||
        !store::AccountStoragePaths::applyProtection(destination)) {
        static_cast<void>(files::removeFile(destination));
        return savingRefused(Kind::couldNotSave);
    }
    return {};
}

}  // namespace

// Parameters taken by value stay in the coroutine across its co_awaits; the context and
// preferences are held only as pointers.
Task<Result<std::shared_ptr<model::TranscriptionSession>, DedoSessionImportError>> saveImportedSession(
    DedoSessionDocumentV1 document, std::optional<DedoSessionAudioAttachment> audio, std::string owner,
    ImportDestination destination) {
    RIZI_EXPECTS(destination.context != nullptr && destination.preferences != nullptr);
    // Comes before anything is copied or inserted, so a refused document needs no undoing.
    if (auto valid = validateDocument(document); !valid) co_return fail(std::move(valid).error());

    const auto id = Uuid::random();
    const IdentifierMaps ids(document);
    std::optional<fs::path> recording;
    if (audio) {
        // The recording is named after the new session, which later stores just that name, not the
        // folder.
        const auto fileName = id.toString() + ".m4a";
        recording = destination.recordingsDirectory / fileName;
        if (auto copied = copyRecording(*audio, destination, *recording); !copied) {
            co_return fail(std::move(copied).error());
        }
    }
    // Matters only once the copy is in place; copyRecording cleans up after itself when it fails.
    auto removeRecording = [&] {
        if (recording) static_cast<void>(files::removeFile(*recording));
    };

    auto& context = *destination.context;
    auto session = headerOf(document, id, owner, *destination.preferences);
    if (audio) {
        session->setAudioFileName(recording->filename().string());
        session->setAudioDurationSeconds(audio->durationSeconds);
        session->setAudioByteSize(audio->byteSize);
    }
    context.insert(session);
    // A false here skips the save and goes to the same undoing as a failed save.
    const bool filled = fill(*session, document, ids);
    if (filled) {
        auto saved = co_await model::saveAndFlush(context);
        if (saved) co_return session;
    }
    // Nothing of the session stays: out of the context, written out again, the copy removed.
    context.remove(session);
    // The result is dropped, as the caller is told couldNotSave either way. The session has to
    // leave the context first, or this write could store it.
    static_cast<void>(co_await model::saveAndFlush(context));
    removeRecording();
    co_return savingRefused(Kind::couldNotSave);
}

}  // namespace rizi::sharing
