// The preparation of a session's analysis request: read the stored lines (from a context of
// its own on a worker when everything is saved, otherwise on the main thread with pauses), order
// them, give them their speakers, make rows and hash them off the main thread, and apply the
// result only while the session is still the one it was made from.

#include <algorithm>
#include <chrono>

#include "completion/session_analysis_request_builder.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"
#include "store/encrypted_data_store.hpp"
#include "transcription/speaker_revision.hpp"

namespace rizi::completion {
namespace {

using model::TranscriptItem;
using Outcome = CompletionOutcome<std::optional<PreparedSessionAnalysis>>;

// Lines read on the main thread between two pauses that let the interface run.
constexpr std::size_t kRowsBetweenPauses = 16;
constexpr auto kReadingPause = std::chrono::milliseconds(1);

// One stored line, copied out of its record so the rest can run anywhere.
struct PreparationRow {
    std::int64_t ordinal = 0;
    Uuid id;
    std::string text;
    std::string speaker;
    double timestamp = 0;
    bool partial = false;
    model::Bytes words;
    std::optional<std::string> segmentID;
};

PreparationRow preparationRowOf(const model::TranscriptSegment& segment) {
    return PreparationRow{segment.ordinal(),         segment.id(),        segment.text(),
                          segment.speaker(),         segment.startTime(), segment.isPartial(),
                          segment.wordTimingsData(), segment.segmentId()};
}

// What the background step hands back: the analysis, the lines as stored and with speakers.
struct PreparationOutput {
    std::optional<PreparedSessionAnalysis> analysis;
    std::vector<TranscriptItem> raw;
    std::vector<TranscriptItem> attributed;
};

// Stored word timings that do not read as a list of words leave the line without any.
std::optional<std::vector<model::WordTiming>> preparationWordTimings(const model::Bytes& words) {
    auto decoded = json::decodeText<std::vector<model::WordTiming>>(
        std::string_view(reinterpret_cast<const char*>(words.data()), words.size()));
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

// The stored speaker revision laid over the lines, labels then replaced by their given names;
// unreadable speaker data counts as a revision without turns.
std::vector<TranscriptItem> preparationWithSpeakers(const std::vector<TranscriptItem>& items,
                                                    const std::optional<model::Bytes>& speakerData) {
    const auto revision = transcription::SpeakerRevision::decode(speakerData);
    auto attributed = transcription::SpeakerRevision::apply(items, revision.turns);
    for (auto& item : attributed) {
        if (const auto name = revision.names.find(item.speaker); name != revision.names.end()) {
            item.speaker = name->second;
        }
    }
    return attributed;
}

SessionAnalysisRequest preparationRequest(const model::AnalysisSourceStamp& stamp, const std::string& timeZone,
                                          std::vector<SessionAnalysisRequest::TranscriptSegment> rows) {
    return SessionAnalysisRequest{
        stamp.sessionID.toString(), stamp.title, iso8601(stamp.created), timeZone, std::move(rows), std::nullopt};
}

// Whether the session still stands where the preparation found it: in the same live context,
// not deleted.
struct PreparationPlace {
    model::ModelContext* context = nullptr;
    std::weak_ptr<const void> contextAlive;

    static PreparationPlace of(const model::TranscriptionSession& session) {
        auto* context = session.modelContext();
        return {context, context != nullptr ? context->identityToken() : std::weak_ptr<const void>()};
    }
    [[nodiscard]] bool holds(const model::TranscriptionSession& session) const {
        if (session.isDeleted() || session.modelContext() != context) return false;
        return context == nullptr || !contextAlive.expired();
    }
};

Outcome preparationCancelled() {
    return fail(CompletionServiceError::of(CompletionErrorKind::cancelled));
}

std::string preparationTimeZone(const AnalysisPreparationEnvironment& environment) {
    return environment.timeZoneIdentifier ? environment.timeZoneIdentifier() : currentTimeZoneIdentifier();
}

}  // namespace

Task<Outcome> SessionAnalysisRequestBuilder::prepare(std::shared_ptr<model::TranscriptionSession> session,
                                                     AnalysisPreparationEnvironment environment) {
    RIZI_EXPECTS(session != nullptr && environment.worker != nullptr && environment.clock != nullptr &&
                 environment.limiter != nullptr);
    RIZI_EXPECTS(environment.main == nullptr || environment.main->runsOnCurrentThread());
    const model::AnalysisSourceStamp taken = session->analysisSourceStamp();
    const auto place = PreparationPlace::of(*session);
    // A wait that ends by cancellation throws and holds no slot; a slot taken is given back when
    // the permit goes, however this task ends.
    const auto permit = co_await environment.limiter->acquire();
    co_await checkCancellation();
    const auto stillTaken = [&] { return place.holds(*session) && session->analysisSourceStamp() == taken; };
    if (place.context == nullptr || !stillTaken()) co_return preparationCancelled();

    const bool repair = taken.processingState == "repairRequired";
    if (!session->isTranscriptAvailable(environment.clock->now()) || taken.active ||
        taken.processingState == "postSession") {
        co_return std::optional<PreparedSessionAnalysis>();
    }
    if (!repair && (taken.speakerState == "pending" || taken.speakerState == "processing")) {
        co_return std::optional<PreparedSessionAnalysis>();
    }
    const std::string timeZone = preparationTimeZone(environment);
    const CancellationToken token = (co_await currentTaskContext()).token;

    std::vector<PreparationRow> rows;
    auto configuration = store::registeredConfiguration(*place.context->container());
    const bool saved = !place.context->hasChanges() && configuration != nullptr && !configuration->store.expired();
    if (saved) {
        // Everything is on the store: a context of its own reads it on the worker. It holds the
        // container only while it reads, and a notebook locked meanwhile gives no rows.
        std::weak_ptr<model::ModelContainer> weakContainer = place.context->container();
        auto read = [weakContainer, configuration, identifier = session->persistentModelID(),
                     token]() -> std::optional<std::vector<PreparationRow>> {
            const auto container = weakContainer.lock();
            if (!container) return std::nullopt;
            model::ModelContext reading(container);
            model::FetchDescriptor<model::TranscriptionSession> byIdentifier;
            byIdentifier.predicate = model::Predicate<model::TranscriptionSession>::identifierIs(identifier);
            auto found = reading.fetch(byIdentifier);
            if (!found || found->size() != 1) return std::nullopt;
            const auto segments = found->front()->segments();
            std::vector<PreparationRow> copied;
            copied.reserve(segments.size());
            for (const auto& segment : segments) {
                if (token.isCancelled()) return std::nullopt;
                copied.push_back(preparationRowOf(*segment));
            }
            // Lines the store could not give (its access ended meanwhile) would pass for none.
            if (!configuration->access->isUnlocked()) return std::nullopt;
            return copied;
        };
        auto copied = co_await runOn(*environment.worker, std::move(read));
        if (!copied || !stillTaken()) co_return preparationCancelled();
        rows = std::move(*copied);
    } else {
        const auto segments = session->segments();
        rows.reserve(segments.size());
        for (const auto& segment : segments) {
            co_await checkCancellation();
            rows.push_back(preparationRowOf(*segment));
            if (rows.size() % kRowsBetweenPauses == 0) {
                co_await environment.clock->sleep(kReadingPause);
                if (!stillTaken()) co_return preparationCancelled();
            }
        }
    }

    auto build = [rows = std::move(rows), taken, repair, timeZone,
                  token]() mutable -> std::optional<PreparationOutput> {
        if (token.isCancelled()) return std::nullopt;
        std::stable_sort(rows.begin(), rows.end(),
                         [](const PreparationRow& a, const PreparationRow& b) { return a.ordinal < b.ordinal; });
        PreparationOutput output;
        output.raw.reserve(rows.size());
        for (auto& row : rows) {
            output.raw.push_back(TranscriptItem{row.id, std::move(row.text), std::move(row.speaker), row.timestamp,
                                                row.partial, preparationWordTimings(row.words),
                                                std::move(row.segmentID)});
        }
        output.attributed = taken.speakerState == "notRequested" && !taken.speakerData
                                ? output.raw
                                : preparationWithSpeakers(output.raw, taken.speakerData);
        if (token.isCancelled()) return std::nullopt;
        auto requestRows = SessionAnalysisRequestBuilder::transcriptRows(output.attributed, repair);
        if (!requestRows.empty()) {
            auto request = preparationRequest(taken, timeZone, std::move(requestRows));
            auto hash = SessionAnalysisRequest::transcriptHash(request.transcript);
            output.analysis = PreparedSessionAnalysis{std::move(request), std::move(hash)};
        }
        return output;
    };
    auto output = co_await runOn(*environment.worker, std::move(build));
    if (!output) throw CancelledError();  // only a cancelled task stops the build

    if (!stillTaken() || !session->isTranscriptAvailable(environment.clock->now())) {
        co_return preparationCancelled();
    }
    session->analysisEligibilityCache = model::AnalysisEligibilityCache{taken, output->analysis.has_value()};
    session->storePreparedPresentation(std::move(output->raw), std::move(output->attributed), taken);
    co_return std::move(output->analysis);
}

Task<std::optional<SessionAnalysisRequest>> SessionAnalysisRequestBuilder::prepareWindow(
    std::shared_ptr<model::TranscriptionSession> session, double seconds, AnalysisPreparationEnvironment environment) {
    RIZI_EXPECTS(session != nullptr && environment.worker != nullptr && environment.limiter != nullptr);
    RIZI_EXPECTS(environment.main == nullptr || environment.main->runsOnCurrentThread());
    const auto& cached = session->cachedTranscriptItems();
    if (!cached || cached->empty()) co_return std::nullopt;
    std::vector<TranscriptItem> items = *cached;
    const model::AnalysisSourceStamp taken = session->analysisSourceStamp();
    const auto place = PreparationPlace::of(*session);
    const std::string timeZone = preparationTimeZone(environment);

    const auto permit = co_await environment.limiter->acquire();
    co_await checkCancellation();
    const CancellationToken token = (co_await currentTaskContext()).token;
    auto build = [items = std::move(items), taken, seconds, timeZone,
                  token]() mutable -> std::optional<SessionAnalysisRequest> {
        if (taken.speakerData) items = preparationWithSpeakers(items, taken.speakerData);
        std::vector<TranscriptItem> inside;
        inside.reserve(items.size());
        for (auto& item : items) {
            if (!(item.timestamp < seconds)) continue;
            if (item.wordTimings && !item.wordTimings->empty() && !(item.wordTimings->back().endTime <= seconds)) {
                continue;
            }
            inside.push_back(std::move(item));
        }
        auto rows = SessionAnalysisRequestBuilder::transcriptRows(inside, false);
        if (!taken.speakerData) {
            for (auto& row : rows) row.speaker = std::string(transcription::kUnknownSpeaker);
        }
        if (rows.empty() || token.isCancelled()) return std::nullopt;
        return preparationRequest(taken, timeZone, std::move(rows));
    };
    auto request = co_await runOn(*environment.worker, std::move(build));
    if (!place.holds(*session)) co_return std::nullopt;
    co_return request;
}

}  // namespace rizi::completion
