/*
 * Defines three kinds of record that belong to a session, each from a property table that
 * RIZI_MODEL_DECLARE turns into a persistent class. An attribute row gives the type, getter,
 * setter and default; the closing TO_ONE row links the record to its session and names the
 * session's list on the other side. Values enter through the static from functions, which leave
 * that link unset, and segments and markers can be read back as plain values. Segments alone have
 * an apply function for later changes.
 */
#pragma once

// The child records of a session: its transcript lines, its markers and its chat messages.

#include <optional>
#include <string>

#include "base/date.hpp"
#include "base/uuid.hpp"
#include "model/model_macros.hpp"
#include "model/session_chat_message.hpp"
#include "model/transcript_values.hpp"

namespace rizi::model {

// Declared by name only; session_children.cpp includes the full type.
class TranscriptionSession;

// The sessionID column and the session relationship are separate: fromItem and apply write the
// first, and neither touches the second. The columns searchText, endTime and wordTimingsData are
// derived from the item, so a call to setText alone would leave the search text behind. Changes to
// a line's content are best made through apply, which keeps these columns together and stamps
// updatedAt.
#define RIZI_TRANSCRIPT_SEGMENT_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)               \
    ATTRIBUTE(Uuid, id, setId, Uuid())                                               \
    ATTRIBUTE(Uuid, sessionID, setSessionID, Uuid())                                 \
    ATTRIBUTE(std::optional<std::string>, ownerUserID, setOwnerUserID, std::nullopt) \
    ATTRIBUTE(std::int64_t, ordinal, setOrdinal, 0)                                  \
    ATTRIBUTE(double, startTime, setStartTime, 0.0)                                  \
    ATTRIBUTE(std::optional<double>, endTime, setEndTime, std::nullopt)              \
    ATTRIBUTE(std::string, speaker, setSpeaker, std::string())                       \
    ATTRIBUTE(std::string, text, setText, std::string())                             \
    ATTRIBUTE(std::string, searchText, setSearchText, std::string())                 \
    ATTRIBUTE(bool, isPartial, setIsPartial, false)                                  \
    ATTRIBUTE(Bytes, wordTimingsData, setWordTimingsData, Bytes())                   \
    ATTRIBUTE(std::optional<std::string>, segmentId, setSegmentId, std::nullopt)     \
    ATTRIBUTE(Date, updatedAt, setUpdatedAt, modelNow())                             \
    TO_ONE(TranscriptionSession, session, setSession, segments)

// One stored transcript line.
class TranscriptSegment final : public PersistentModel {
    // The implementation relies on the names this generates from each row: for ordinal, the getter
    // ordinal(), the setter setOrdinal() and the field ordinal_.
    RIZI_MODEL_DECLARE(TranscriptSegment, RIZI_TRANSCRIPT_SEGMENT_PROPERTIES)

    // A new segment for `item` at `ordinal`, not yet in any session or context.
    [[nodiscard]] static std::shared_ptr<TranscriptSegment> fromItem(const TranscriptItem& item, const Uuid& sessionID,
                                                                     const std::optional<std::string>& owner,
                                                                     std::int64_t ordinal);
    // Brings the segment in line with `item`, writing only what differs; stamps `updatedAt`
    // only when something did.
    void apply(const TranscriptItem& item, const Uuid& sessionID, const std::optional<std::string>& owner,
               std::int64_t ordinal);
    // Decodes the stored bytes on each call and returns a new list, so a caller that needs the
    // words repeatedly should keep the result.
    [[nodiscard]] std::vector<WordTiming> wordTimings() const;
    // Leaves out what belongs to the record rather than the line, such as owner, session
    // identifier and ordinal; to store the item again, a caller has to supply these to apply or
    // fromItem.
    [[nodiscard]] TranscriptItem transcriptItem() const;
};

// The ten start and end columns from startSegmentID to endTimeAtCreation are two anchors of five
// values each. A value added to the anchor needs a row in both groups, as well as a line in
// fromMarker and in marker(), or it is lost when the marker is stored and read back. The colour is
// kept as text, so reading has to cope with texts that name no colour. The default of createdAt is
// not the current time, unlike that of updatedAt, so code that builds a record without fromMarker
// has to set it.
#define RIZI_PERSISTED_TRANSCRIPT_MARKER_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)          \
    ATTRIBUTE(Uuid, id, setId, Uuid())                                                   \
    ATTRIBUTE(std::optional<std::string>, ownerUserID, setOwnerUserID, std::nullopt)     \
    ATTRIBUTE(double, startTime, setStartTime, 0.0)                                      \
    ATTRIBUTE(double, endTime, setEndTime, 0.0)                                          \
    ATTRIBUTE(Date, startTimecode, setStartTimecode, Date())                             \
    ATTRIBUTE(Date, endTimecode, setEndTimecode, Date())                                 \
    ATTRIBUTE(std::string, note, setNote, std::string())                                 \
    ATTRIBUTE(std::string, colorRawValue, setColorRawValue, std::string())               \
    ATTRIBUTE(Uuid, startSegmentID, setStartSegmentID, Uuid())                           \
    ATTRIBUTE(Uuid, startWordTimingID, setStartWordTimingID, Uuid())                     \
    ATTRIBUTE(std::int64_t, startWordIndexAtCreation, setStartWordIndexAtCreation, 0)    \
    ATTRIBUTE(std::string, startNormalizedToken, setStartNormalizedToken, std::string()) \
    ATTRIBUTE(double, startTimeAtCreation, setStartTimeAtCreation, 0.0)                  \
    ATTRIBUTE(Uuid, endSegmentID, setEndSegmentID, Uuid())                               \
    ATTRIBUTE(Uuid, endWordTimingID, setEndWordTimingID, Uuid())                         \
    ATTRIBUTE(std::int64_t, endWordIndexAtCreation, setEndWordIndexAtCreation, 0)        \
    ATTRIBUTE(std::string, endNormalizedToken, setEndNormalizedToken, std::string())     \
    ATTRIBUTE(double, endTimeAtCreation, setEndTimeAtCreation, 0.0)                      \
    ATTRIBUTE(Date, createdAt, setCreatedAt, Date())                                     \
    ATTRIBUTE(Date, updatedAt, setUpdatedAt, modelNow())                                 \
    TO_ONE(TranscriptionSession, session, setSession, persistedMarkers)

// One stored marker: a TranscriptMarker with its anchors flattened.
class PersistedTranscriptMarker final : public PersistentModel {
    // The record takes over the marker's own id, so the two can be matched by it.
    RIZI_MODEL_DECLARE(PersistedTranscriptMarker, RIZI_PERSISTED_TRANSCRIPT_MARKER_PROPERTIES)

    [[nodiscard]] static std::shared_ptr<PersistedTranscriptMarker> fromMarker(const TranscriptMarker& marker,
                                                                               const std::optional<std::string>& owner);
    // The marker read back; a colour that is none of the six reads as gold.
    [[nodiscard]] TranscriptMarker marker() const;
};

// Holds the fields of SessionChatMessage plus the owner, with the role as text. There is no
// updatedAt column, so a later change to a message leaves no time stamp. The inverse,
// persistedChatMessages, is the list that session deletion walks to collect these records, so a
// message that was never attached to its session is not found there.
#define RIZI_PERSISTED_SESSION_CHAT_MESSAGE_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)                           \
    ATTRIBUTE(Uuid, id, setId, Uuid())                                                                       \
    ATTRIBUTE(std::optional<std::string>, ownerUserID, setOwnerUserID, std::nullopt)                         \
    ATTRIBUTE(std::string, roleRawValue, setRoleRawValue, std::string())                                     \
    ATTRIBUTE(std::string, text, setText, std::string())                                                     \
    ATTRIBUTE(std::optional<std::string>, selectedExcerpt, setSelectedExcerpt, std::nullopt)                 \
    ATTRIBUTE(std::optional<std::string>, selectedExcerptColorHex, setSelectedExcerptColorHex, std::nullopt) \
    ATTRIBUTE(Date, createdAt, setCreatedAt, Date())                                                         \
    TO_ONE(TranscriptionSession, session, setSession, persistedChatMessages)

// One stored chat message of a session.
class PersistedSessionChatMessage final : public PersistentModel {
    // The class adds only the way in; code that needs a message value has to build it from the
    // getters.
    RIZI_MODEL_DECLARE(PersistedSessionChatMessage, RIZI_PERSISTED_SESSION_CHAT_MESSAGE_PROPERTIES)

    [[nodiscard]] static std::shared_ptr<PersistedSessionChatMessage> fromMessage(
        const model::SessionChatMessage& message, const std::optional<std::string>& owner);
};

}  // namespace rizi::model
