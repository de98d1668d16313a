/*
 * Copies transcript items, markers and chat messages into their persistent records, and turns
 * segments and markers back into values. The from functions build a detached record, with no
 * session relationship set, so the caller has to attach it. An existing segment is brought up to
 * date through TranscriptSegment::apply, which derives the search text and word timing data in the
 * same way as fromItem, so both paths store the same form.
 */
#include "model/session_children.hpp"

#include "model/transcription_session.hpp"

namespace rizi::model {

std::shared_ptr<TranscriptSegment> TranscriptSegment::fromItem(const TranscriptItem& item, const Uuid& sessionID,
                                                               const std::optional<std::string>& owner,
                                                               std::int64_t ordinal) {
    const Date now = modelNow();
    // Gives the end time and the encoded word timings together, so both columns come from the same
    // item.
    auto candidates = wordTimingCandidates(item);
    auto segment = std::make_shared<TranscriptSegment>();
    segment->setId(item.id);
    segment->setSessionID(sessionID);
    segment->setOwnerUserID(owner);
    segment->setOrdinal(ordinal);
    segment->setStartTime(item.timestamp);
    segment->setEndTime(candidates.endTime);
    segment->setSpeaker(item.speaker);
    segment->setText(item.text);
    // The search text is derived from the text and has to be written along with it.
    segment->setSearchText(normalizedSearchText(item.text));
    segment->setIsPartial(item.isPartial);
    segment->setWordTimingsData(std::move(candidates.bytes));
    segment->setSegmentId(item.segmentId);
    segment->setUpdatedAt(now);
    return segment;
}

// The id and the session relationship are neither compared nor written, so the caller has to pair
// the segment with its own item.
void TranscriptSegment::apply(const TranscriptItem& item, const Uuid& sessionID,
                              const std::optional<std::string>& owner, std::int64_t ordinal) {
    auto candidates = wordTimingCandidates(item);
    // Computed even when the text is the same, so a stored search text that differs from the
    // current normalization is renewed.
    const std::string search = normalizedSearchText(item.text);
    // Equivalence instead of equal bytes: an "é" stored as one code point and one made of "e" plus
    // a combining accent count as the same, and the stored spelling stays.
    const auto sameText = [](const std::string& a, const std::string& b) { return canonicallyEquivalent(a, b); };
    // Absent and empty are different: nothing against "" counts as a change, nothing against
    // nothing does not.
    const auto sameOptionalText = [&](const std::optional<std::string>& a, const std::optional<std::string>& b) {
        return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
    };

    bool changed = false;
    // Each property is compared with its candidate and written only when it differs.
    const auto update = [&changed](bool same, auto&& write) {
        if (same) return;
        changed = true;
        write();
    };
    update(sessionID_ == sessionID, [&] { setSessionID(sessionID); });
    update(sameOptionalText(ownerUserID_, owner), [&] { setOwnerUserID(owner); });
    update(ordinal_ == ordinal, [&] { setOrdinal(ordinal); });
    update(startTime_ == item.timestamp, [&] { setStartTime(item.timestamp); });
    // With no stored end and a candidate of 4.2 the values differ and 4.2 is written; with 4.2 on
    // both sides nothing happens. Times are compared exactly, without a tolerance.
    update(endTime_.has_value() == candidates.endTime.has_value() && (!endTime_ || *endTime_ == *candidates.endTime),
           [&] { setEndTime(candidates.endTime); });
    update(sameText(speaker_, item.speaker), [&] { setSpeaker(item.speaker); });
    update(sameText(text_, item.text), [&] { setText(item.text); });
    update(sameText(searchText_, search), [&] { setSearchText(search); });
    update(isPartial_ == item.isPartial, [&] { setIsPartial(item.isPartial); });
    // The comparison is evaluated before the lambda can run, so the bytes are moved only after
    // their last use.
    update(wordTimingsData_ == candidates.bytes, [&] { setWordTimingsData(std::move(candidates.bytes)); });
    update(sameOptionalText(segmentId_, item.segmentId), [&] { setSegmentId(item.segmentId); });
    // Comes after all the updates, because only then is it known whether any of them wrote.
    if (changed) setUpdatedAt(modelNow());
}

std::vector<WordTiming> TranscriptSegment::wordTimings() const {
    return decodeWordTimings(wordTimingsData());
}

// The end time is not handed over; apply and fromItem derive it again from the item.
TranscriptItem TranscriptSegment::transcriptItem() const {
    TranscriptItem item;
    item.id = id();
    item.text = text();
    item.speaker = speaker();
    item.timestamp = startTime();
    item.isPartial = isPartial();
    auto words = wordTimings();
    // Without decoded words the item keeps the word timings it was constructed with.
    if (!words.empty()) item.wordTimings = std::move(words);
    item.segmentId = segmentId();
    return item;
}

// Both dates are taken from the marker instead of the clock, so storing a marker does not make it
// look newly edited.
std::shared_ptr<PersistedTranscriptMarker> PersistedTranscriptMarker::fromMarker(
    const TranscriptMarker& marker, const std::optional<std::string>& owner) {
    auto record = std::make_shared<PersistedTranscriptMarker>();
    record->setId(marker.id);
    record->setOwnerUserID(owner);
    record->setStartTime(marker.startTime);
    record->setEndTime(marker.endTime);
    record->setStartTimecode(marker.startTimecode);
    record->setEndTimecode(marker.endTimecode);
    record->setNote(marker.note);
    record->setColorRawValue(std::string(rawValue(marker.color)));
    record->setStartSegmentID(marker.startAnchor.transcriptItemID);
    record->setStartWordTimingID(marker.startAnchor.wordTimingID);
    record->setStartWordIndexAtCreation(marker.startAnchor.wordIndexAtCreation);
    record->setStartNormalizedToken(marker.startAnchor.normalizedToken);
    record->setStartTimeAtCreation(marker.startAnchor.timeAtCreation);
    record->setEndSegmentID(marker.endAnchor.transcriptItemID);
    record->setEndWordTimingID(marker.endAnchor.wordTimingID);
    record->setEndWordIndexAtCreation(marker.endAnchor.wordIndexAtCreation);
    record->setEndNormalizedToken(marker.endAnchor.normalizedToken);
    record->setEndTimeAtCreation(marker.endAnchor.timeAtCreation);
    record->setCreatedAt(marker.createdAt);
    record->setUpdatedAt(marker.updatedAt);
    return record;
}

TranscriptMarker PersistedTranscriptMarker::marker() const {
    TranscriptMarker marker;
    marker.id = id();
    // The arguments go by position, in the order item, word timing, index, token, time. The first
    // two are both identifiers, so swapping them would still compile but point the anchor at the
    // wrong things.
    marker.startAnchor = TranscriptWordAnchor{startSegmentID(), startWordTimingID(), startWordIndexAtCreation(),
                                              startNormalizedToken(), startTimeAtCreation()};
    marker.endAnchor = TranscriptWordAnchor{endSegmentID(), endWordTimingID(), endWordIndexAtCreation(),
                                            endNormalizedToken(), endTimeAtCreation()};
    marker.startTime = startTime();
    marker.endTime = endTime();
    marker.startTimecode = startTimecode();
    marker.endTimecode = endTimecode();
    marker.note = note();
    marker.color = colorOrGold(colorRawValue());
    marker.createdAt = createdAt();
    marker.updatedAt = updatedAt();
    return marker;
}

std::shared_ptr<PersistedSessionChatMessage> PersistedSessionChatMessage::fromMessage(
    const model::SessionChatMessage& message, const std::optional<std::string>& owner) {
    auto record = std::make_shared<PersistedSessionChatMessage>();
    record->setId(message.id);
    record->setOwnerUserID(owner);
    // These texts repeat the raw values in session_chat_message.cpp and have to stay in step with
    // them.
    record->setRoleRawValue(message.role == model::SessionChatRole::assistant ? "assistant" : "user");
    record->setText(message.text);
    record->setSelectedExcerpt(message.selectedExcerpt);
    record->setSelectedExcerptColorHex(message.selectedExcerptColorHex);
    record->setCreatedAt(message.createdAt);
    return record;
}

}  // namespace rizi::model
