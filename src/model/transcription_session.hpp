#pragma once

// The record of one recorded session: owner, dates, title, recording state, its transcript
// (as child records), markers and chat messages, the states of transcription, speaker
// separation and analysis, its insight cards (JSON), retention and two derived figures of the
// transcript (word count and duration).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "base/work_limiter.hpp"
#include "model/analysis_caches.hpp"
#include "model/folder.hpp"
#include "model/insight_envelope.hpp"
#include "model/model_macros.hpp"
#include "model/session_analysis_records.hpp"
#include "model/session_chat_message.hpp"
#include "model/session_children.hpp"
#include "model/speaker_attribution_cache.hpp"
#include "model/transcript_values.hpp"

namespace rizi::model {

#define RIZI_TRANSCRIPTION_SESSION_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)                                          \
    ATTRIBUTE(Uuid, id, setId, Uuid())                                                                             \
    ATTRIBUTE(std::optional<std::string>, ownerUserID, setOwnerUserID, std::nullopt)                               \
    ATTRIBUTE(Date, createdDate, setCreatedDate, modelNow())                                                       \
    ATTRIBUTE(Date, updatedAt, setUpdatedAt, modelNow())                                                           \
    ATTRIBUTE(std::optional<std::string>, customName, setCustomName, std::nullopt)                                 \
    ATTRIBUTE(bool, isActive, setIsActive, false)                                                                  \
    ATTRIBUTE(std::optional<std::string>, audioFileName, setAudioFileName, std::nullopt)                           \
    ATTRIBUTE(std::optional<double>, audioDurationSeconds, setAudioDurationSeconds, std::nullopt)                  \
    ATTRIBUTE(std::optional<std::int64_t>, audioByteSize, setAudioByteSize, std::nullopt)                          \
    ATTRIBUTE(Bytes, timeRangeSelectionsData, setTimeRangeSelectionsData, Bytes())                                 \
    ATTRIBUTE(Bytes, analysisData, setAnalysisData, Bytes())                                                       \
    ATTRIBUTE(std::string, analysisStateRawValue, setAnalysisStateRawValue, std::string("notGenerated"))           \
    ATTRIBUTE(std::optional<std::string>, analysisTranscriptHash, setAnalysisTranscriptHash, std::nullopt)         \
    ATTRIBUTE(std::optional<std::string>, analysisErrorMessage, setAnalysisErrorMessage, std::nullopt)             \
    ATTRIBUTE(bool, isAwaitingAutomaticClassAssignment, setIsAwaitingAutomaticClassAssignment, false)              \
    ATTRIBUTE(std::string, transcriptionEngineRawValue, setTranscriptionEngineRawValue, std::string("local"))      \
    ATTRIBUTE(std::optional<std::string>, detectedLanguage, setDetectedLanguage, std::nullopt)                     \
    ATTRIBUTE(std::string, transcriptionProcessingStateRawValue, setTranscriptionProcessingStateRawValue,          \
              std::string("idle"))                                                                                 \
    ATTRIBUTE(std::optional<std::string>, transcriptionErrorMessage, setTranscriptionErrorMessage, std::nullopt)   \
    ATTRIBUTE(double, transcriptionCheckpointOffset, setTranscriptionCheckpointOffset, 0.0)                        \
    ATTRIBUTE(std::string, diarizationStateRawValue, setDiarizationStateRawValue, std::string("notRequested"))     \
    ATTRIBUTE(std::optional<std::string>, diarizationErrorMessage, setDiarizationErrorMessage, std::nullopt)       \
    ATTRIBUTE(std::optional<Bytes>, speakerDiarizationData, setSpeakerDiarizationData, std::nullopt)               \
    ATTRIBUTE(std::optional<Bytes>, liveFactsBudgetData, setLiveFactsBudgetData, std::nullopt)                     \
    ATTRIBUTE(std::optional<std::string>, transcriptRetentionPolicyRawValue, setTranscriptRetentionPolicyRawValue, \
              std::nullopt)                                                                                        \
    ATTRIBUTE(std::optional<Date>, transcriptRetentionStartedAt, setTranscriptRetentionStartedAt, std::nullopt)    \
    ATTRIBUTE(std::optional<Date>, transcriptShreddedAt, setTranscriptShreddedAt, std::nullopt)                    \
    TO_MANY(TranscriptSegment, segments, setSegments, session, cascade)                                            \
    TO_MANY(PersistedTranscriptMarker, persistedMarkers, setPersistedMarkers, session, cascade)                    \
    TO_MANY(PersistedSessionChatMessage, persistedChatMessages, setPersistedChatMessages, session, cascade)        \
    TO_MANY(FolderMembership, folderMemberships, setFolderMemberships, session, cascade)                           \
    ATTRIBUTE(std::int64_t, cachedWordCount, setCachedWordCount, 0)                                                \
    ATTRIBUTE(std::optional<double>, cachedDuration, setCachedDuration, std::nullopt)

enum class TranscriptProcessingState { idle, processing, postSession, completed, repairRequired };

// The observable transcript revision of one record object, and the prepared presentation.
class TranscriptObservation final {
public:
    [[nodiscard]] std::int64_t revision() const { return revision_; }
    void setRevision(std::int64_t revision);
    [[nodiscard]] const std::optional<model::PreparedTranscriptPresentation>& presentation() const {
        return presentation_;
    }
    void setPresentation(std::optional<model::PreparedTranscriptPresentation> presentation);

    Signal<> revisionChanged;
    Signal<> presentationChanged;

private:
    std::int64_t revision_ = 0;
    std::optional<model::PreparedTranscriptPresentation> presentation_;
};

// The decoded insight envelope with the bytes it came from.
struct SessionInsightCache {
    std::optional<Bytes> data;
    std::optional<model::SessionInsightEnvelope> value;
};

class TranscriptionSession final : public PersistentModel {
    RIZI_MODEL_DECLARE(TranscriptionSession, RIZI_TRANSCRIPTION_SESSION_PROPERTIES)

    // "New Session" unless a non-empty name was given (a name of spaces is a name).
    [[nodiscard]] std::string displayTitle() const;
    [[nodiscard]] std::vector<std::shared_ptr<Folder>> folders() const;
    // The client: the folder with the lowest sort index, the first listed among equals.
    [[nodiscard]] std::shared_ptr<Folder> folder() const;
    [[nodiscard]] std::optional<TranscriptProcessingState> transcriptProcessingState() const;
    [[nodiscard]] TranscriptRetentionPolicy transcriptRetentionPolicy() const;
    void setTranscriptRetentionPolicy(TranscriptRetentionPolicy policy);
    [[nodiscard]] std::optional<Date> transcriptRetentionDeadline() const;
    [[nodiscard]] bool isTranscriptAvailable(Date at) const;
    void setAnalysisState(model::SessionAnalysisState state);

    [[nodiscard]] std::vector<TranscriptItem> transcriptItems();
    // The whole transcript replaced by `items`. Lines that are no longer in it are deleted.
    void applyTranscriptItems(const std::vector<TranscriptItem>& items);
    // One live revision: only the tail from `changedFrom` is rewritten. Returns the number of
    // segments written in the tail.
    std::int64_t applyLiveTranscriptItems(const std::vector<TranscriptItem>& items, std::int64_t changedFrom);

    [[nodiscard]] model::AnalysisSourceStamp analysisSourceStamp() const;
    // Whether analysis may be offered or started at `now`: the transcript is retained, speaker
    // identification is not pending or running (unless the session needs repair), and no
    // preparation of the current transcript state found it empty.
    [[nodiscard]] bool isAnalysisAvailable(Date now) const;
    [[nodiscard]] std::optional<std::vector<TranscriptItem>> preparedPresentation() const;
    void storePreparedPresentation(std::vector<TranscriptItem> source, std::vector<TranscriptItem> attributed,
                                   const model::AnalysisSourceStamp& stamp);
    void invalidateTranscriptCaches();
    void markTranscriptChanged();

    // The old marker and chat records are deleted with the replacement.
    void replaceMarkers(const std::vector<TranscriptMarker>& markers);
    void replaceChatMessages(const std::vector<model::SessionChatMessage>& messages);
    void setTimeRangeSelections(const std::vector<TimeRangeSelection>& selections);

    [[nodiscard]] std::optional<model::SessionInsightEnvelope> insightEnvelope() const;
    // Stores the cards; true when they are stored (or already were). Stored bytes that do not
    // decode are never replaced: they may be a newer program's cards, and a fresh envelope over
    // them would lose every card. False then, and when the cards cannot be encoded.
    bool updateInsightEnvelope(int version, const std::vector<model::SessionInsightCard>& cards);
    // True when the decoded envelope kept with the record came from the bytes stored now, so a
    // read costs one comparison.
    [[nodiscard]] bool insightCacheIsCurrent() const;
    // Decodes the stored envelope on `worker`, holding a slot of `limiter` (the program's shared
    // analysis limiter), and fills the cache back on the calling (main) executor, unless the
    // record was deleted, left its context or had its cards rewritten meanwhile: then the result
    // is dropped and the next read decodes as usual. Never changes `analysisData`; the slot
    // goes back on every path, cancellation included.
    [[nodiscard]] Task<void> warmInsightCache(Executor& worker, WorkLimiter& limiter);
    // Fills the built-in cards from an imported analysis; false, with the stored bytes kept,
    // when they could not be updated (see updateInsightEnvelope).
    [[nodiscard]] bool applyImportedAnalysis(const std::optional<model::SessionAnalysisResponse>& response);

    [[nodiscard]] TranscriptObservation& transcriptObservation() const { return *transcriptObservation_; }
    // The items last built from the segments or applied (during recording the live transcript);
    // nothing until then and after the transient caches were dropped.
    [[nodiscard]] const std::optional<std::vector<TranscriptItem>>& cachedTranscriptItems() const {
        return cachedTranscriptItems_;
    }

    // Transient state, never stored; it restarts whenever a record object is made.
    std::optional<model::AnalysisEligibilityCache> analysisEligibilityCache;
    std::optional<model::SpeakerAttributedTranscriptCache> speakerAttributedTranscriptCache;

private:
    void updateTranscriptStatistics(const std::vector<TranscriptItem>& items);
    // Deletes detached child records when the session is in a context.
    template <class Child>
    void deleteDetached(const std::vector<std::shared_ptr<Child>>& detached);

    mutable SessionInsightCache insightCache_;
    std::unique_ptr<TranscriptObservation> transcriptObservation_ = std::make_unique<TranscriptObservation>();
    std::optional<std::vector<std::shared_ptr<TranscriptSegment>>> liveTranscriptRows_;
    std::optional<std::vector<TranscriptItem>> cachedTranscriptItems_;
    std::int64_t cachedSegmentsRevision_ = 0;
};

// The schema of the notebook: version 1.0.0, the six records in this order.
[[nodiscard]] const Schema& appSchemaV1();

}  // namespace rizi::model
