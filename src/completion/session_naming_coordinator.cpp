/*
 * Asks an insight service for a short title for a finished, unnamed session and stores it on the
 * record if the session still qualifies when the answer arrives. `configure` supplies the service,
 * account and context, and until then `nameIfNeeded` starts nothing. A started run keeps a
 * snapshot in `Run`, waits for the answer, compares the session with that snapshot and passes the
 * text through `cleanTitle`. `cancelAll` replaces the generation, so a run from before it neither
 * writes a title nor touches the task map of the next configuration.
 */
#include "completion/session_naming_coordinator.hpp"

#include <vector>

#include "base/unicode.hpp"
#include "completion/session_analysis_request_builder.hpp"
#include "completion/session_analysis_service.hpp"
#include "model/session_insight_kind.hpp"

namespace rizi::completion {

namespace {

// Applied to both ends of a text by `trimNaming`, so a closing mark is also taken off the front,
// while the same mark between two words stays.
bool isNamingTrimmed(char32_t c) {
    switch (c) {
        case U'"':
        case U'\u201C':
        case U'\u201D':
        case U'\u2018':
        case U'\u2019':
        case U'`':
        case U'*':
        case U'#':
        case U'.':
        case U'!':
        case U'?':
            return true;
        default:
            return unicode::isWhitespaceOrNewline(c);
    }
}

// Works on scalars, so a curly quote is one step and is not split into its UTF-8 bytes. `**Sleep
// plan.**` becomes `Sleep plan`; a text made of nothing but such marks ends with `begin` equal to
// `end` and gives an empty string.
std::u32string trimNaming(std::u32string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isNamingTrimmed(text[begin])) ++begin;
    while (end > begin && isNamingTrimmed(text[end - 1])) --end;
    return std::u32string(text.substr(begin, end - begin));
}

std::string utf8(std::u32string_view text) {
    return unicode::fromScalars(std::span<const char32_t>(text.data(), text.size()));
}

}  // namespace

// What a run started with, kept alive by shared pointers while it waits. `customName` and `hash`
// are there to be compared with the session after the answer; `context` is a raw pointer, used to
// save after the session has passed `shouldName` again.
struct SessionNamingCoordinator::Run {
    Uuid generation;
    std::shared_ptr<model::TranscriptionSession> session;
    std::shared_ptr<InsightCardServicing> service;
    model::InsightTemplate nameTemplate;
    SessionAnalysisRequest request;
    std::optional<std::string> customName;
    std::string hash;
    model::ModelContext* context = nullptr;
    LifetimeWatch coordinator;
};

SessionNamingCoordinator::SessionNamingCoordinator(Executor& main, Clock& clock, model::PreferencesStore* defaults)
    : main_(&main), clock_(&clock), defaults_(defaults) {}

SessionNamingCoordinator::~SessionNamingCoordinator() {
    // Ended before the cancels: a run that resumes afterwards sees this in its `coordinator` watch
    // and leaves without reading a member.
    lifetime_.end();
    for (auto& [id, task] : tasks_) task.cancel();
}

void SessionNamingCoordinator::configure(std::shared_ptr<InsightCardServicing> service, std::string accountID,
                                         model::ModelContext& context) {
    // Comes first because it also clears the fields set below, and its new generation shuts out
    // answers asked for under the previous account.
    cancelAll();
    service_ = std::move(service);
    accountID_ = unicode::lowercased(accountID);
    context_ = &context;
    contextToken_ = context.identityToken();
}

void SessionNamingCoordinator::cancelAll() {
    generation_ = Uuid::random();
    // Moved to a local map so that the loop does not walk `tasks_`, from which `finish` erases.
    auto tasks = std::move(tasks_);
    tasks_.clear();
    for (auto& [id, task] : tasks) task.cancel();
    service_.reset();
    context_ = nullptr;
    contextToken_.reset();
    accountID_.reset();
}

bool SessionNamingCoordinator::isCurrentContext(const model::TranscriptionSession& session) const {
    return context_ != nullptr && !contextToken_.expired() && session.modelContext() == context_;
}

// Asked twice, before the request and again once the answer is in, so a session deleted, made
// active or named in between fails the second time. A name of blanks alone counts as no name.
bool SessionNamingCoordinator::shouldName(const model::TranscriptionSession& session) const {
    if (context_ == nullptr || !accountID_) return false;
    if (session.isDeleted() || !isCurrentContext(session)) return false;
    const auto owner = session.ownerUserID();
    if (!owner || unicode::lowercased(*owner) != *accountID_) return false;
    if (session.isActive()) return false;
    if (session.transcriptProcessingState() != model::TranscriptProcessingState::completed) return false;
    const auto name = session.customName();
    return !name || unicode::trimmingWhitespaceAndNewlines(*name).empty();
}

std::optional<TaskHandle<void>> SessionNamingCoordinator::nameIfNeeded(
    const std::shared_ptr<model::TranscriptionSession>& session) {
    if (!session) return std::nullopt;
    // Looked up before the other checks, so a second request for a session joins its running task
    // and the model is not asked twice.
    if (auto running = tasks_.find(session->id()); running != tasks_.end()) return running->second;
    if (!service_ || context_ == nullptr) return std::nullopt;
    if (!shouldName(*session)) return std::nullopt;
    auto request = SessionAnalysisRequestBuilder::request(*session);
    if (!request) return std::nullopt;
    auto state = std::make_shared<Run>();
    state->generation = generation_;
    state->session = session;
    state->service = service_;
    state->nameTemplate = defaults_ != nullptr ? model::sessionNameTemplate(session->ownerUserID(), *defaults_)
                                               : model::defaultSessionNameTemplate();
    // Must stay above the next line, which moves the request and its transcript away.
    state->hash = SessionAnalysisRequest::transcriptHash(request->transcript);
    state->request = std::move(*request);
    state->customName = session->customName();
    state->context = context_;
    state->coordinator = lifetime_.watch();
    auto task = spawn(*main_, run(std::move(state)));
    tasks_[session->id()] = task;
    return task;
}

Task<void> SessionNamingCoordinator::run(std::shared_ptr<Run> state) {
    const Uuid sessionID = state->session->id();
    auto answer = co_await state->service->generateInsight(state->nameTemplate, state->request, InsightJobBinding{});
    // Back on the main thread: every check is against the session as it is now.
    if (!state->coordinator()) co_return;
    const auto task = co_await currentTaskContext();
    auto& session = *state->session;
    // The name is compared with the snapshot as well, because `shouldName` accepts a blank one: a
    // change from no name to spaces still discards the answer.
    const bool current = state->generation == generation_ && !task.token.isCancelled() && answer.hasValue() &&
                         shouldName(session) && session.customName() == state->customName;
    std::optional<std::string> title;
    if (current) {
        // The hash covers the transcript as the builder puts it in a request, so the request is
        // built afresh to compare like with like.
        const auto rebuilt = SessionAnalysisRequestBuilder::request(session);
        if (rebuilt && SessionAnalysisRequest::transcriptHash(rebuilt->transcript) == state->hash) {
            title = cleanTitle(answer->first.text);
        }
    }
    if (title) {
        session.setCustomName(std::move(*title));
        session.setUpdatedAt(clock_->now());
        (void)state->context->save();  // a title that did not save is only a missed nicety
    }
    // Reached without a title too, so that the session can be asked for again later.
    finish(state->generation, sessionID);
}

void SessionNamingCoordinator::finish(const Uuid& generation, const Uuid& sessionID) {
    // After `cancelAll` the map may hold a newer run for the same session, which a run of an older
    // generation must not remove.
    if (generation == generation_) tasks_.erase(sessionID);
}

std::optional<std::string> SessionNamingCoordinator::cleanTitle(const std::optional<std::string>& answer) {
    if (!answer) return std::nullopt;
    // The fence goes first, so its backticks and info line are not taken for title text. `##
    // Sleep, work and family stress today.` is then trimmed, cut to four words and ends as `Sleep,
    // work and family`.
    const auto unwrapped = unicode::scalars(unwrapCodeFence(*answer));
    const std::u32string trimmed = trimNaming(std::u32string_view(unwrapped.data(), unwrapped.size()));
    std::vector<std::u32string> words;
    std::u32string word;
    for (char32_t c : trimmed) {
        if (unicode::isWhitespace(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    std::u32string joined;
    for (std::size_t i = 0; i < words.size() && i < 4; ++i) {
        if (i > 0) joined += U' ';
        joined += words[i];
    }
    // Trimmed a second time because the cut can leave a mark at the end: `Anxiety at work today.
    // Next steps` is cut to `Anxiety at work today.` and loses its full stop here.
    const std::u32string cleaned = trimNaming(joined);
    if (cleaned.empty()) return std::nullopt;
    bool hasAlphanumeric = false;
    for (char32_t c : cleaned) {
        if (unicode::isLetter(c) || unicode::isNumber(c))
            hasAlphanumeric = true;  // a mark alone (an emoji's variation selector) is no letter
    }
    std::string title = utf8(cleaned);
    // Four words can still be very long. A title of 80 graphemes passes; one of 81 is refused, not
    // shortened.
    if (!hasAlphanumeric || unicode::graphemeCount(title) > 80) return std::nullopt;
    return title;
}

}  // namespace rizi::completion
