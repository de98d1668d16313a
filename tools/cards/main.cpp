// rizi-cards: insight card generation, headless, against a language-model service. A throw-away
// notebook (a real encrypted store in a temporary folder) gets a client with facts and finished
// sessions; the program's own coordinator, client and card service then run these scenarios:
//
//   rizi-cards --port PORT --ca FILE
//
//   stop       a session stops: the cards of a board holding the three session kinds and a
//              library card are asked for, as the stop does; each ends ready
//   lock       the notebook locks while a card's request is in flight; the stored cards do not
//              change when the answer arrives
//   edit       the transcript is edited after the cards were made; asking again makes the ready
//              cards stale
//   user-edit  the clinician edits the summary; a new generation lands behind the separator,
//              after the clinician's text
//
// Every request goes to https://services.rizi.test through 127.0.0.1:PORT, trusting the CA in
// FILE (the test fake's). Each line printed is `SCENARIO CARD STATE` or `SCENARIO ok|FAIL: why`;
// the status is 1 when a scenario failed.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/background.hpp"
#include "base/clock.hpp"
#include "base/crypto.hpp"
#include "base/executor.hpp"
#include "common/tool_main.hpp"
#include "completion/analysis_work_limiter.hpp"
#include "completion/completion_api_client.hpp"
#include "completion/insight_card_service.hpp"
#include "completion/session_analysis_service.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/client_fact_review.hpp"
#include "model/folder.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/schema.hpp"
#include "model/transcription_session.hpp"
#include "platform/analytics.hpp"
#include "sealing/vault_access.hpp"
#include "settings/insight_template_store.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/user_defaults.hpp"
#include "vault/clinical_transport.hpp"

namespace {

using namespace rizi;
using model::InsightJobState;
using model::SessionInsightKind;

constexpr const char* kUsage = "usage: rizi-cards --port PORT --ca FILE\n";
constexpr const char* kAccount = "account-1";

struct Options {
    std::string port;
    std::filesystem::path ca;
};

// Walks the arguments as name and value pairs, and a later repeat of a name replaces the earlier
// value. An unknown name, a missing option or an empty value gives nullopt.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string name = argv[index];
        if (name == "--port") {
            options.port = argv[index + 1];
        } else if (name == "--ca") {
            options.ca = argv[index + 1];
        } else {
            return std::nullopt;
        }
    }
    // argc counts the program name, so complete pairs make it odd: both options give 5. A lone
    // `--port` gives 2, which the loop never looks at, so the parity test is what refuses it. The
    // port stays text because it is pasted into the connection entry in clientOptions, hence the
    // digits-only test.
    if (argc % 2 == 0 || options.port.empty() || options.port.find_first_not_of("0123456789") != std::string::npos ||
        options.ca.empty()) {
        return std::nullopt;
    }
    return options;
}

// Each line gets a fresh random id, so two lines with the same text are still different items.
model::TranscriptItem cardsLine(const std::string& text, double at, const std::string& speaker) {
    model::TranscriptItem item;
    item.id = Uuid::random();
    item.text = text;
    item.speaker = speaker;
    item.timestamp = at;
    return item;
}

std::filesystem::path cardsTemporaryFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and after the call it holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "rizi-cards-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder could be made");
    return pattern;
}

std::string cardsState(InsightJobState state) {
    return std::string(model::jsonString(state));
}

// Holds the whole setup for one run of the program. The scenarios share one client, one store and
// one coordinator, and run() fixes their order, because the later ones build on the state the
// earlier ones leave.
class CardsRun {
public:
    // Members are built in the order they are declared at the end of the class, not in the order
    // written here. access_ reads clock_ and defaults_ needs folder_, so those declarations must
    // stay ahead of them. The access is given an end time of 86'400 seconds, 24 hours, from now.
    explicit CardsRun(const Options& options)
        : folder_(cardsTemporaryFolder()),
          access_(std::make_shared<sealing::VaultAccess>(kAccount, crypto::SymmetricKey::generate(),
                                                         clock_.now().addingSeconds(86'400), clock_)),
          transport_(clientOptions(options)),
          defaults_(folder_ / "preferences.json") {
        // The model clock is a global pointer into this object, so it is set before any model
        // object is made and the destructor clears it again.
        model::setModelClock(&clock_);
        auto configuration =
            store::EncryptedStoreConfiguration::make(model::appSchemaV1(), folder_ / "clinical.vault", access_, true);
        auto made = store::makeContainer(configuration);
        if (!made) throw std::runtime_error(made.error().description());
        container_ = made.value();
        context_ = std::make_unique<model::ModelContext>(container_, &main_);
        // The transport gets the same access object as the encrypted store, so both work with one
        // key and one account.
        transport_.attach(access_);
        templates_.reset();

        // The coordinator only gets its surroundings here, with pointers to members that must
        // outlive it. The account, context and services follow in reopen(), which run() calls
        // before the first scenario.
        coordinator_ = std::make_unique<insights::InsightGenerationCoordinator>(
            insights::InsightGenerationCoordinator::Dependencies{
                .preparation = completion::AnalysisPreparationEnvironment::standard(main_, clock_),
                .defaults = &preferences_,
                .templates = &templates_,
                .analytics = &platform::Analytics::shared(),
            });

        // The client is put into the context but not saved by this constructor. The save in
        // stoppedSession works on the same context.
        client_ = std::make_shared<model::Folder>();
        client_->setId(Uuid::random());
        client_->setOwnerUserID(kAccount);
        client_->setName("Robin");
        context_->insert(client_);
        model::ClientFactReview review;
        review.facts = {{Uuid::random(), "🐕", "Has a dog named Rex"}, {Uuid::random(), "🏃", "Runs on weekends"}};
        (void)client_->setClientFactReview(review);  // a new client: nothing stored to refuse
    }

    // The order matters. The coordinator goes first so that it starts nothing new, then the
    // executor runs what is already queued, for at most five seconds, while the context still
    // exists. The context goes before its container, and the folder is deleted last, with an error
    // code because a destructor must not throw.
    ~CardsRun() {
        coordinator_.reset();
        main_.runUntil([&] { return main_.pendingCount() == 0; }, std::chrono::seconds(5));
        context_.reset();
        container_.reset();
        model::setModelClock(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A recording of the client that has just stopped: its transcript saved, no longer active.
    std::shared_ptr<model::TranscriptionSession> stoppedSession(const std::string& title) {
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID(kAccount);
        session->setCustomName(title);
        // The session is active while it is built and becomes inactive only after its transcript
        // is in place, which is the order of a real recording that stops.
        session->setIsActive(true);
        context_->insert(session);
        auto membership = std::make_shared<model::FolderMembership>();
        membership->setId(Uuid::random());
        membership->setFolder(client_);
        membership->setSession(session);
        // The last of these lines is the one scenarioEdit rewrites, so the transcript must not be
        // empty.
        session->applyTranscriptItems({cardsLine("I slept badly again this week.", 1.0, "Speaker 1"),
                                       cardsLine("What kept you awake?", 5.0, "Speaker 2"),
                                       cardsLine("Work, mostly. I will write down my worries.", 9.0, "Speaker 1")});
        session->setIsActive(false);
        session->setTranscriptionProcessingStateRawValue("completed");
        // A failed save throws instead of failing a scenario, since without a stored session no
        // scenario result would mean anything.
        if (auto saved = context_->save(); !saved) throw std::runtime_error(saved.error().description);
        return session;
    }

    // Main-thread work until `done` holds (the service answers on its own time).
    bool runUntil(const std::function<bool()>& done) { return main_.runUntil(done, std::chrono::seconds(120)); }
    // Lets the main executor run for `duration` of real time.
    void pause(Duration duration) {
        // The clock and the length are parameters, not captures: a coroutine keeps its parameters
        // in its own frame, while captures live in the lambda object and would be lost if that
        // ended first.
        const auto waiting = [](Clock& clock, Duration length) -> Task<void> { co_await clock.sleep(length); };
        auto handle = spawn(main_, waiting(clock_, duration));
        runUntil([&] { return handle.isDone(); });
    }
    // Returns at once when nothing is pending, so call it after the requests have been made. False
    // means the 120 seconds of runUntil passed with work still open.
    bool settle() {
        return runUntil([&] { return !coordinator_->hasPendingWork(); });
    }

    // Finds a card by the template it was made from, not by its own id, and returns a copy that
    // stays valid after the envelope is gone. A session without an envelope and a missing card
    // both give nullopt.
    std::optional<model::SessionInsightCard> card(const model::TranscriptionSession& session, const Uuid& templateID) {
        const auto envelope = session.insightEnvelope();
        if (!envelope) return std::nullopt;
        for (const auto& each : envelope->cards) {
            if (each.templateID == templateID) return each;
        }
        return std::nullopt;
    }

    // The scenarios call this before their checks, so the card states are on the output even when
    // the check then fails.
    void print(const std::string& scenario, const model::TranscriptionSession& session) {
        const auto envelope = session.insightEnvelope();
        if (!envelope) return;
        for (const auto& each : envelope->cards) {
            std::cout << scenario << " " << insights::insightTileID(each.snapshot) << " " << cardsState(each.state)
                      << "\n";
        }
    }

    // Hands `passed` back so that a scenario can end with `return report(...)`. The reason is
    // printed only on failure, so callers can word it as the failure even on the line that also
    // reports success.
    bool report(const std::string& scenario, bool passed, const std::string& why) {
        std::cout << scenario << " " << (passed ? "ok" : "FAIL: " + why) << "\n" << std::flush;
        return passed;
    }

    bool scenarioStop() {
        auto session = stoppedSession("Intake");
        auto library = model::InsightTemplate::makeNew();
        library.title = "Worries";
        library.prompt = "List the worries the client named.";
        library.format = model::InsightFormat::checklist;
        // Built-in cards are named by fixed words and the library card by its id. The library card
        // is still requested separately below, because ensureBuiltinCards is not given its
        // template.
        const std::vector<std::string> board = {"clinicalNote", "summary", "actionItems", "transcript",
                                                library.id.toString()};
        coordinator_->ensureBuiltinCards(session, *context_, board);
        coordinator_->generateCard(library, session, *context_, false);
        if (!settle()) return report("stop", false, "the cards did not finish");
        print("stop", *session);
        // A built-in card has to be ready and also hold content, while the library card below is
        // judged by its state alone.
        for (auto kind : model::kSessionInsightKinds) {
            const auto found = card(*session, model::defaultTemplate(kind).id);
            if (!found || found->state != InsightJobState::ready || !found->content) {
                return report("stop", false, std::string(model::rawValue(kind)) + " is not ready");
            }
        }
        const auto custom = card(*session, library.id);
        return report("stop", custom && custom->state == InsightJobState::ready, "the library card is not ready");
    }

    bool scenarioLock() {
        auto session = stoppedSession("Second meeting");
        coordinator_->generateBuiltinCard(SessionInsightKind::summary, session, *context_);
        const auto summaryID = model::defaultTemplate(SessionInsightKind::summary).id;
        // Waiting for the generating state makes sure the cancel hits a request under way. Without
        // it cancelAll could come before any work had started, and the comparison would prove
        // nothing.
        if (!runUntil([&] {
                const auto found = card(*session, summaryID);
                return found && found->state == InsightJobState::generating;
            })) {
            return report("lock", false, "the request never started");
        }
        pause(std::chrono::milliseconds(500));  // the request goes out
        // Taken before cancelAll, so the comparison also covers what cancelling itself writes: if
        // it moved the card out of generating, the scenario would fail.
        const auto before = session->analysisData();
        coordinator_->cancelAll();       // what locking the notebook does first
        // A fixed wait is used here because settle() ends as soon as the coordinator has no
        // pending work, which after a cancel can be before a late answer arrives.
        pause(std::chrono::seconds(4));  // long enough for the service to have answered
        print("lock", *session);
        return report("lock", session->analysisData() == before, "the cards changed after the lock");
    }

    // Expects a session whose built-in cards are already ready. Only the summary is asked for
    // again, yet each session kind must end stale, so one request has to mark the other cards too.
    bool scenarioEdit(const std::shared_ptr<model::TranscriptionSession>& session) {
        auto items = session->transcriptItems();
        // `items` is a copy, so the change counts only once it is applied. The line keeps its id,
        // speaker and timestamp, and only the text differs from what the cards were made from.
        items.back().text = "Work, mostly. I will keep a sleep diary.";
        session->applyTranscriptItems(items);
        if (auto saved = context_->save(); !saved) throw std::runtime_error(saved.error().description);
        coordinator_->generateBuiltinCard(SessionInsightKind::summary, session, *context_);
        if (!settle()) return report("edit", false, "the request did not finish");
        print("edit", *session);
        for (auto kind : model::kSessionInsightKinds) {
            const auto found = card(*session, model::defaultTemplate(kind).id);
            if (!found || found->state != InsightJobState::stale) {
                return report("edit", false, std::string(model::rawValue(kind)) + " is not stale");
            }
        }
        return report("edit", true, "");
    }

    // The session must already have an envelope, since it is dereferenced without a test. run()
    // sees to that by making the cards of the third meeting first.
    bool scenarioUserEdit(const std::shared_ptr<model::TranscriptionSession>& session) {
        auto envelope = *session->insightEnvelope();
        const auto summaryID = model::defaultTemplate(SessionInsightKind::summary).id;
        model::InsightRichText edited;
        edited.text = "My own summary: sleep, work.";
        // The run starts at 0 and its 14 characters cover "My own summary", leaving the colon
        // outside.
        edited.runs = {{0, 14, true, false}};
        Uuid cardID;
        for (auto& each : envelope.cards) {
            // The search goes by template, but retryCard below wants the id of the card itself, so
            // it is noted on the way.
            if (each.templateID != summaryID) continue;
            each.applyUserEdit(edited);
            cardID = each.id;
        }
        // The edit was made on a local copy of the envelope, and the session does not have it
        // until this call succeeds. It must be stored before the retry, or there would be no
        // clinician text for the new generation to follow.
        if (!session->updateInsightEnvelope(static_cast<int>(envelope.version), envelope.cards)) {
            return report("user-edit", false, "the edit could not be stored");
        }
        if (auto saved = context_->save(); !saved) throw std::runtime_error(saved.error().description);
        coordinator_->retryCard(cardID, session, *context_, std::nullopt);
        if (!settle()) return report("user-edit", false, "the request did not finish");
        print("user-edit", *session);
        const auto found = card(*session, summaryID);
        if (!found || !found->content || !found->content->text) return report("user-edit", false, "no content");
        const auto& text = *found->content->text;
        const auto expectedStart = edited.text + std::string(model::kNewGenerationSeparator);
        // rfind with position 0 is a prefix test. The stored text must begin with the 28
        // characters of the edit and then the separator, and the size test demands something after
        // them, so a text that stops at the separator fails.
        const bool kept = text.rfind(expectedStart, 0) == 0 && text.size() > expectedStart.size() &&
                          found->hasUserEdits && found->state == InsightJobState::ready;
        return report("user-edit", kept, "the clinician's text is not ahead of the new generation");
    }

    // Needs bundle_ and cards_, which run() sets first. It is called again after scenarioLock,
    // whose cancelAll ended the coordinator's work, so that the next session's cards can be
    // generated.
    void reopen() { coordinator_->configure(kAccount, *context_, bundle_, cards_); }

    int run() {
        bundle_ = std::make_shared<completion::RemoteSessionAnalysisService>(clientCopy(), clock_);
        cards_ = std::make_shared<completion::RemoteInsightCardService>(clientCopy());
        reopen();
        bool passed = scenarioStop();
        // The scenario stands left of `&&` so that it runs even when an earlier one failed. With
        // the operands swapped, one failure would skip the rest.
        passed = scenarioLock() && passed;
        reopen();
        // The two edit scenarios share this session and must keep their order: the second takes
        // over the edited transcript and the stale cards the first leaves.
        auto session = stoppedSession("Third meeting");
        coordinator_->ensureBuiltinCards(session, *context_, {"clinicalNote", "summary", "actionItems"});
        if (!settle()) throw std::runtime_error("the cards of the third meeting did not finish");
        passed = scenarioEdit(session) && passed;
        passed = scenarioUserEdit(session) && passed;
        return passed ? 0 : 1;
    }

private:
    // Static because it runs while transport_ is being built, when later members do not exist yet.
    // The empty fields at the front of the entry match whatever host and port the URL names, as in
    // curl's connect-to form, so only the connection is redirected and the URL keeps its host
    // name.
    static http::ClientOptions clientOptions(const Options& options) {
        http::ClientOptions made;
        made.trustedCAFile = options.ca.string();
        made.connectTo = {"::127.0.0.1:" + options.port};
        return made;
    }

    // Each call makes a client with its own job handles, but both clients share defaults_,
    // transport_ and clock_ with this object and must not outlive it.
    completion::CompletionAPIClient clientCopy() {
        return completion::CompletionAPIClient{
            .tokenProvider = []() -> Task<Result<std::string, std::string>> { co_return std::string("rizi-cards"); },
            .transport = completion::CompletionAPIClient::clinicalTransport(transport_),
            .baseURL = "https://services.rizi.test",
            .insightJobs = std::make_shared<completion::InsightJobHandles>(defaults_, clock_),
            .polling = completion::InsightPollingPolicy::standard(clock_),
        };
    }

    // The executor and the clock come first because later members keep references to them, and
    // members are destroyed in reverse order.
    ManualExecutor main_;
    SystemClock clock_;
    std::filesystem::path folder_;
    std::shared_ptr<sealing::VaultAccess> access_;
    vault::ClinicalTransport transport_;
    store::FileUserDefaults defaults_;
    model::InMemoryPreferencesStore preferences_;
    settings::InsightTemplateStore templates_;
    std::shared_ptr<model::ModelContainer> container_;
    std::unique_ptr<model::ModelContext> context_;
    std::shared_ptr<model::Folder> client_;
    std::shared_ptr<completion::SessionAnalysisServicing> bundle_;
    std::shared_ptr<completion::InsightCardServicing> cards_;
    std::unique_ptr<insights::InsightGenerationCoordinator> coordinator_;
};

}  // namespace

int main(int argc, char** argv) {
    return rizi::tools::runToolWithOptions(argc, argv, "rizi-cards", kUsage, parseOptions, [](const Options& options) {
        // The run lives inside this lambda, so its destructor has removed the temporary folder by
        // the time the status is handed back.
        CardsRun run(options);
        return run.run();
    });
}
