/*
 * Carries out the session record's behaviour over its child rows: it rewrites the transcript,
 * derives figures and availability from it, and keeps the insight cards. Transcript text arrives
 * through a whole replacement or a live tail rewrite; both match lines to rows by identifier,
 * delete the rows left out, refresh the cached items and then raise the observed revision. That
 * revision goes into a source stamp, and prepared results are used only while their stamp equals a
 * fresh one. Insight cards live as bytes in the record, with a decoded copy that counts only while
 * its key equals those bytes. Once a shred date is set, transcript and marker writes do nothing.
 */
#include "model/transcription_session.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "model/model_context.hpp"

namespace rizi::model {
namespace {

// The order must match TranscriptProcessingState, because the position found here is cast to the
// enumeration: "postSession" at index 2 becomes postSession. Moving an entry in only one of the
// two would misread stored sessions.
constexpr std::string_view kProcessingStates[] = {"idle", "processing", "postSession", "completed", "repairRequired"};

// A list with one identifier twice would give two segments one identity; the first wins.
// Returns the list to use: `given` itself, or the de-duplicated copy kept in `storage`.
const std::vector<TranscriptItem>& withUniqueIdentifiers(const std::vector<TranscriptItem>& given,
                                                         std::vector<TranscriptItem>& storage) {
    // The first pass only looks for a repeat, so a list without one is returned uncopied. With
    // identifiers A, B, A the second pass stores A, B. The result refers to one of the two
    // arguments, so both must outlive its use.
    std::unordered_set<Uuid> seen;
    seen.reserve(given.size());
    bool duplicate = false;
    for (const auto& item : given) {
        if (!seen.insert(item.id).second) {
            duplicate = true;
            break;
        }
    }
    if (!duplicate) return given;
    seen.clear();
    storage.reserve(given.size());
    for (const auto& item : given) {
        if (seen.insert(item.id).second) storage.push_back(item);
    }
    return storage;
}

// A start at or past the end of the list gives 0.
std::int64_t wordsIn(const std::vector<TranscriptItem>& items, std::size_t from) {
    std::int64_t words = 0;
    for (std::size_t i = from; i < items.size(); ++i) words += wordCount(items[i].text);
    return words;
}

}  // namespace

// TranscriptObservation

void TranscriptObservation::setRevision(std::int64_t revision) {
    // Setting the same revision again notifies nobody. The new value is stored before the signal,
    // so a listener reads the new one.
    if (revision == revision_) return;
    revision_ = revision;
    revisionChanged.emit();
}

void TranscriptObservation::setPresentation(std::optional<model::PreparedTranscriptPresentation> presentation) {
    // Nothing is compared here, so the signal goes out even when an absent presentation is
    // replaced by an absent one.
    presentation_ = std::move(presentation);
    presentationChanged.emit();
}

// Reading

std::string TranscriptionSession::displayTitle() const {
    const auto& name = customName();
    return name && !name->empty() ? *name : std::string("New Session");
}

std::vector<std::shared_ptr<Folder>> TranscriptionSession::folders() const {
    std::vector<std::shared_ptr<Folder>> found;
    for (const auto& membership : folderMemberships()) {
        // A membership without a folder is skipped, so the result can be shorter than the list of
        // memberships.
        if (auto client = membership->folder()) found.push_back(std::move(client));
    }
    return found;
}

std::shared_ptr<Folder> TranscriptionSession::folder() const {
    auto candidates = folders();
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a->sortIndex() < b->sortIndex(); });
    return candidates.empty() ? nullptr : candidates.front();
}

std::optional<TranscriptProcessingState> TranscriptionSession::transcriptProcessingState() const {
    // A stored text that matches no entry gives no state, which isAnalysisAvailable treats like
    // any state other than repairRequired.
    const auto& stored = transcriptionProcessingStateRawValue();
    for (std::size_t i = 0; i < std::size(kProcessingStates); ++i) {
        if (stored == kProcessingStates[i]) return static_cast<TranscriptProcessingState>(i);
    }
    return std::nullopt;
}

TranscriptRetentionPolicy TranscriptionSession::transcriptRetentionPolicy() const {
    const auto& stored = transcriptRetentionPolicyRawValue();
    return orThirtyDays(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

void TranscriptionSession::setTranscriptRetentionPolicy(TranscriptRetentionPolicy policy) {
    setTranscriptRetentionPolicyRawValue(std::string(rawValue(policy)));
}

std::optional<Date> TranscriptionSession::transcriptRetentionDeadline() const {
    // A running session has no deadline, and a shredded one has nothing left to expire.
    if (isActive()) return std::nullopt;
    if (transcriptShreddedAt()) return std::nullopt;
    Date start;
    if (const auto& started = transcriptRetentionStartedAt()) {
        start = *started;
    } else {
        // Without a recorded retention start, the end of the recording is estimated from its
        // creation date. The audio length is preferred to the transcript's time span, and a
        // negative length counts as zero: created at 10:00 with 1800 seconds of audio, the period
        // starts at 10:30.
        const double duration = audioDurationSeconds().value_or(cachedDuration().value_or(0.0));
        start = createdDate().addingSeconds(std::max(duration, 0.0));
    }
    return start.addingSeconds(durationSeconds(transcriptRetentionPolicy()));
}

bool TranscriptionSession::isTranscriptAvailable(Date at) const {
    if (transcriptShreddedAt()) return false;
    // A finished session with neither a retention start nor a known length counts as unavailable.
    // Without this line its deadline would be reckoned from the creation date as if the recording
    // had lasted no time.
    if (!isActive() && !transcriptRetentionStartedAt() && !audioDurationSeconds() && !cachedDuration()) return false;
    const auto deadline = transcriptRetentionDeadline();
    // By now a missing deadline can only mean a running session. The comparison is strict, so at
    // the very instant of the deadline the transcript is already unavailable.
    return !deadline || *deadline > at;
}

void TranscriptionSession::setAnalysisState(model::SessionAnalysisState state) {
    setAnalysisStateRawValue(std::string(model::rawValue(state)));
}

std::vector<TranscriptItem> TranscriptionSession::transcriptItems() {
    (void)transcriptObservation_->revision();
    const auto rows = segments();
    const auto count = static_cast<std::int64_t>(rows.size());
    // cachedSegmentsRevision_ holds a number of rows, not the observed revision. A change that
    // leaves the row count alone passes this test, so code that edits rows outside the two apply
    // methods has to drop the cache, for instance through markTranscriptChanged.
    if (cachedTranscriptItems_ && cachedSegmentsRevision_ == count) return *cachedTranscriptItems_;
    auto ordered = rows;
    // The ordinal decides the order of the lines; the order in which the relation lists its rows
    // is not relied on.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->ordinal() < b->ordinal(); });
    std::vector<TranscriptItem> items;
    items.reserve(ordered.size());
    for (const auto& row : ordered) items.push_back(row->transcriptItem());
    cachedTranscriptItems_ = items;
    cachedSegmentsRevision_ = count;
    return items;
}

// Writing the transcript

void TranscriptionSession::updateTranscriptStatistics(const std::vector<TranscriptItem>& items) {
    setCachedWordCount(wordsIn(items, 0));
    // The duration runs between line starts, so the length of the last line is not in it: lines at
    // 2.0 and 10.0 give 8.0, a single line gives 0.0 and an empty transcript gives none.
    setCachedDuration(items.empty() ? std::nullopt
                                    : std::optional<double>(items.back().timestamp - items.front().timestamp));
}

template <class Child>
void TranscriptionSession::deleteDetached(const std::vector<std::shared_ptr<Child>>& detached) {
    ModelContext* context = modelContext();
    // Outside a context there is no store to delete from, and the detached children are merely let
    // go.
    if (context == nullptr) return;
    for (const auto& child : detached) {
        if (!child->isDeleted()) context->remove(child);
    }
}

void TranscriptionSession::applyTranscriptItems(const std::vector<TranscriptItem>& given) {
    if (transcriptShreddedAt()) return;
    std::vector<TranscriptItem> unique;
    const auto& items = withUniqueIdentifiers(given, unique);
    // The row list kept for live revisions would no longer match the relation after this
    // replacement; the next live revision reads the rows again.
    liveTranscriptRows_.reset();
    updateTranscriptStatistics(items);

    const auto current = segments();
    std::unordered_map<Uuid, std::shared_ptr<TranscriptSegment>> byId;
    byId.reserve(current.size());
    for (const auto& segment : current) byId.emplace(segment->id(), segment);

    std::vector<std::shared_ptr<TranscriptSegment>> next;
    next.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto ordinal = static_cast<std::int64_t>(i);
        // A known identifier keeps its row and only gets new content and a new ordinal. Claimed
        // rows leave the map, so what remains has no line any more: rows A, B, C and items B, D
        // reuse B at 0, create D at 1, and leave A and C for deletion.
        if (const auto found = byId.find(items[i].id); found != byId.end()) {
            found->second->apply(items[i], id(), ownerUserID(), ordinal);
            next.push_back(found->second);
            byId.erase(found);
        } else {
            next.push_back(TranscriptSegment::fromItem(items[i], id(), ownerUserID(), ordinal));
        }
    }
    // The new list is set before the leftovers are deleted, so the relation no longer holds them
    // when they go.
    setSegments(next);
    // Lines that left the transcript go with it: no transcript text outlives its place.
    std::vector<std::shared_ptr<TranscriptSegment>> detached;
    for (const auto& segment : current) {
        if (byId.count(segment->id()) != 0) detached.push_back(segment);
    }
    deleteDetached(detached);

    speakerAttributedTranscriptCache.reset();
    // The cache and its row count are in place before the revision is raised, because that emits a
    // signal and a listener may read the items at once.
    cachedTranscriptItems_ = items;
    cachedSegmentsRevision_ = static_cast<std::int64_t>(next.size());
    transcriptObservation_->setRevision(transcriptObservation_->revision() + 1);
    setUpdatedAt(modelNow());
}

std::int64_t TranscriptionSession::applyLiveTranscriptItems(const std::vector<TranscriptItem>& given,
                                                            std::int64_t changedFrom) {
    if (transcriptShreddedAt()) return 0;
    std::vector<TranscriptItem> unique;
    const auto& items = withUniqueIdentifiers(given, unique);

    std::vector<std::shared_ptr<TranscriptSegment>> rows;
    // The ordered rows are kept between live revisions, which saves reading and sorting the
    // relation each time. They are moved out here and put back near the end; in between the member
    // must not be read.
    if (liveTranscriptRows_) {
        rows = std::move(*liveTranscriptRows_);
    } else {
        rows = segments();
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a->ordinal() < b->ordinal(); });
    }
    // Lines before n are neither compared nor rewritten, so the caller must be sure they are
    // unchanged. The limits keep n within both lists: 12 items, 10 rows and changedFrom 11 give
    // 10, and a negative changedFrom gives 0.
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(
        0, std::min({static_cast<std::int64_t>(items.size()), static_cast<std::int64_t>(rows.size()), changedFrom})));

    // The old tail's words have to be counted now, because the loop below writes new text into the
    // same rows.
    std::int64_t oldTailWords = 0;
    std::unordered_map<Uuid, std::shared_ptr<TranscriptSegment>> lookup;
    for (std::size_t i = n; i < rows.size(); ++i) {
        oldTailWords += wordCount(rows[i]->text());
        lookup.emplace(rows[i]->id(), rows[i]);
    }

    std::vector<std::shared_ptr<TranscriptSegment>> tail;
    tail.reserve(items.size() - n);
    for (std::size_t i = n; i < items.size(); ++i) {
        const auto ordinal = static_cast<std::int64_t>(i);
        if (const auto found = lookup.find(items[i].id); found != lookup.end()) {
            found->second->apply(items[i], id(), ownerUserID(), ordinal);
            tail.push_back(found->second);
            lookup.erase(found);
        } else {
            tail.push_back(TranscriptSegment::fromItem(items[i], id(), ownerUserID(), ordinal));
        }
    }

    // This compares the row objects and their order, not their content. If only the text of the
    // last line changed, its row is reused and the relation need not be set again.
    bool sameIdentifiers = rows.size() - n == tail.size();
    for (std::size_t i = 0; sameIdentifiers && i < tail.size(); ++i) {
        sameIdentifiers = rows[n + i] == tail[i];
    }
    // Rows still in the lookup were claimed by no item. They are collected before the resize below
    // cuts the old tail off.
    std::vector<std::shared_ptr<TranscriptSegment>> unclaimed;
    for (std::size_t i = n; i < rows.size(); ++i) {
        if (lookup.count(rows[i]->id()) != 0) unclaimed.push_back(rows[i]);
    }
    rows.resize(n);
    rows.insert(rows.end(), tail.begin(), tail.end());
    if (!sameIdentifiers) setSegments(rows);
    deleteDetached(unclaimed);

    // Only the tail is recounted: a count of 100 with 7 old and 9 new tail words becomes 102. This
    // relies on the stored count having been right for the rows before the update.
    setCachedWordCount(cachedWordCount() + wordsIn(items, n) - oldTailWords);
    setCachedDuration(items.empty() ? std::nullopt
                                    : std::optional<double>(items.back().timestamp - items.front().timestamp));
    const auto rowCount = static_cast<std::int64_t>(rows.size());
    liveTranscriptRows_ = std::move(rows);
    speakerAttributedTranscriptCache.reset();
    cachedTranscriptItems_ = items;
    cachedSegmentsRevision_ = rowCount;
    transcriptObservation_->setRevision(transcriptObservation_->revision() + 1);
    setUpdatedAt(modelNow());
    return static_cast<std::int64_t>(tail.size());
}

// Derived state of the analysis

model::AnalysisSourceStamp TranscriptionSession::analysisSourceStamp() const {
    // Title and creation date are part of the stamp beside the transcript state, so a changed
    // title also gives a different stamp.
    return model::AnalysisSourceStamp{
        id(),
        transcriptObservation_->revision(),
        speakerDiarizationData(),
        diarizationStateRawValue(),
        model::AnalysisSourceStamp::normalizedProcessingState(transcriptionProcessingStateRawValue()),
        isActive(),
        transcriptShreddedAt(),
        displayTitle(),
        createdDate()};
}

bool TranscriptionSession::isAnalysisAvailable(Date now) const {
    if (!isTranscriptAvailable(now)) return false;
    if (transcriptProcessingState() != TranscriptProcessingState::repairRequired) {
        const auto& speakerState = diarizationStateRawValue();
        if (speakerState == "pending" || speakerState == "processing") return false;
    }
    // With no finding cached the answer is yes; only a finding about the present state can say no.
    if (!analysisEligibilityCache) return true;
    // A cache made from an older transcript state says nothing about this one.
    if (!(analysisEligibilityCache->source == analysisSourceStamp())) return true;
    return analysisEligibilityCache->available;
}

std::optional<std::vector<TranscriptItem>> TranscriptionSession::preparedPresentation() const {
    const auto& presentation = transcriptObservation_->presentation();
    if (!presentation) return std::nullopt;
    if (!(presentation->source == analysisSourceStamp())) return std::nullopt;
    // Retention can run out through the passing of time alone, which changes nothing in the stamp,
    // so it is checked separately.
    if (!isTranscriptAvailable(modelNow())) return std::nullopt;
    return presentation->items;
}

void TranscriptionSession::storePreparedPresentation(std::vector<TranscriptItem> source,
                                                     std::vector<TranscriptItem> attributed,
                                                     const model::AnalysisSourceStamp& stamp) {
    // A preparation that finished after the session changed is dropped whole, leaving the caches
    // as they are.
    if (!(stamp == analysisSourceStamp())) return;
    // Copied here because the list itself is moved into the attribution cache below. The row count
    // is stored with it, or transcriptItems would rebuild the list.
    cachedTranscriptItems_ = source;
    cachedSegmentsRevision_ = static_cast<std::int64_t>(segments().size());
    speakerAttributedTranscriptCache =
        model::SpeakerAttributedTranscriptCache{std::move(source), speakerDiarizationData(), attributed};
    transcriptObservation_->setPresentation(model::PreparedTranscriptPresentation{stamp, std::move(attributed)});
}

void TranscriptionSession::invalidateTranscriptCaches() {
    // Only derived state is dropped; the stored rows stay and the next transcriptItems call
    // rebuilds from them. The revision is untouched, so its listeners hear nothing unless
    // markTranscriptChanged is used.
    speakerAttributedTranscriptCache.reset();
    liveTranscriptRows_.reset();
    transcriptObservation_->setPresentation(std::nullopt);
    analysisEligibilityCache.reset();
    cachedTranscriptItems_.reset();
    cachedSegmentsRevision_ = 0;
}

void TranscriptionSession::markTranscriptChanged() {
    // The caches go first, so a listener woken by the new revision cannot be served the old items.
    invalidateTranscriptCaches();
    transcriptObservation_->setRevision(transcriptObservation_->revision() + 1);
}

// Markers, chat messages, time ranges

void TranscriptionSession::replaceMarkers(const std::vector<TranscriptMarker>& given) {
    if (transcriptShreddedAt()) return;
    // The old records are held here before the relation is emptied, since they are deleted only
    // after the new ones are in place.
    const auto previous = persistedMarkers();
    setPersistedMarkers({});
    auto markers = given;
    // Equal starts are ordered by end, then by identifier text, so the result does not depend on
    // the order given: a marker from 5 to 7 comes before one from 5 to 9.
    std::stable_sort(markers.begin(), markers.end(), [](const TranscriptMarker& a, const TranscriptMarker& b) {
        if (a.startTime != b.startTime) return a.startTime < b.startTime;
        if (a.endTime != b.endTime) return a.endTime < b.endTime;
        return a.id.toString() < b.id.toString();
    });
    for (const auto& marker : markers) {
        auto list = persistedMarkers();
        list.push_back(PersistedTranscriptMarker::fromMarker(marker, ownerUserID()));
        setPersistedMarkers(std::move(list));
    }
    deleteDetached(previous);
}

void TranscriptionSession::replaceChatMessages(const std::vector<model::SessionChatMessage>& messages) {
    // Messages keep the order given, and unlike markers they are replaced even when a shred date
    // is set.
    const auto previous = persistedChatMessages();
    setPersistedChatMessages({});
    for (const auto& message : messages) {
        auto list = persistedChatMessages();
        list.push_back(PersistedSessionChatMessage::fromMessage(message, ownerUserID()));
        setPersistedChatMessages(std::move(list));
    }
    // Every message is a new record, so every old record has been replaced.
    deleteDetached(previous);
}

void TranscriptionSession::setTimeRangeSelections(const std::vector<TimeRangeSelection>& selections) {
    setTimeRangeSelectionsData(encodeTimeRangeSelections(selections));
}

// Insight cards

std::optional<model::SessionInsightEnvelope> TranscriptionSession::insightEnvelope() const {
    const auto& data = analysisData();
    // A failed decode is cached too, as a key without a value, so unreadable bytes are not decoded
    // again until they change.
    if (insightCache_.data && *insightCache_.data == data) return insightCache_.value;
    insightCache_.data = data;
    insightCache_.value = model::decodeInsightEnvelope(data);
    return insightCache_.value;
}

bool TranscriptionSession::updateInsightEnvelope(int version, const std::vector<model::SessionInsightCard>& cards) {
    // Cards that are already stored count as success and leave the update date alone.
    if (model::storedEnvelopeMatches(analysisData(), version, cards)) return true;
    if (!analysisData().empty() && !insightEnvelope()) return false;
    model::SessionInsightEnvelope envelope{version, cards};
    auto encoded = model::encodeInsightEnvelope(envelope);
    if (!encoded) return false;  // the stored cards stay as they were
    setAnalysisData(encoded.value());
    // The bytes just written become the cache key, so the next read finds the envelope without
    // decoding.
    insightCache_.data = std::move(encoded).value();
    insightCache_.value = std::move(envelope);
    setUpdatedAt(modelNow());
    return true;
}

bool TranscriptionSession::insightCacheIsCurrent() const {
    return insightCache_.data.has_value() && *insightCache_.data == analysisData();
}

Task<void> TranscriptionSession::warmInsightCache(Executor& worker, WorkLimiter& limiter) {
    if (insightCacheIsCurrent()) co_return;
    // The caller may let go of the record while this frame is suspended; the shared pointer keeps
    // the members used afterwards alive.
    const auto self =
        std::static_pointer_cast<TranscriptionSession>(shared_from_this());  // lives as long as the warm-up
    // The worker decodes its own copy (the one copy made: it becomes the cache's key); the
    // record's bytes are only touched here.
    auto data = std::make_shared<Bytes>(analysisData_);
    const ModelContext* context = modelContext();

    // Cancelled while waiting: no slot. Once held, the permit is given back when this frame
    // unwinds, which happens on this executor (the decode resumes us here, cancelled or not).
    auto permit = co_await limiter.acquire();
    co_await checkCancellation();
    // A named callable: GCC 12 destroys a capturing temporary in a co_await operand twice.
    auto decode = [data] { return model::decodeInsightEnvelope(*data); };
    auto envelope = co_await runOn(worker, std::move(decode));

    // The result stands for the record only as it was when the decode began.
    if (self->isDeleted() || self->modelContext() != context || self->analysisData_ != *data) co_return;
    // The decode has finished and the comparison is done, so the shared copy can be moved into the
    // cache.
    self->insightCache_.data = std::move(*data);
    self->insightCache_.value = std::move(envelope);
}

bool TranscriptionSession::applyImportedAnalysis(const std::optional<model::SessionAnalysisResponse>& response) {
    // An import without an analysis has nothing to fill in and counts as success.
    if (!response) return true;
    auto envelope = insightEnvelope();
    if (!envelope) {
        if (!analysisData().empty()) return false;  // unreadable cards are kept, never replaced
        // Only a session with no stored bytes gets here; it starts with three placeholder cards,
        // which the response then fills.
        envelope = model::SessionInsightEnvelope{};
        envelope->version = 2;
        for (auto kind :
             {model::InsightBuiltin::summary, model::InsightBuiltin::dueDates, model::InsightBuiltin::actionItems}) {
            envelope->cards.push_back(model::SessionInsightCard::placeholder(model::InsightTemplate::builtin(kind)));
        }
    }
    // The response is applied to a local copy, so if encoding fails both the stored bytes and the
    // cached envelope stay as they were.
    model::SessionInsightEnvelope::applyAnalysis(*response, *envelope);
    return updateInsightEnvelope(static_cast<int>(envelope->version), envelope->cards);
}

}  // namespace rizi::model
