// The session-insights request and the naming of finished sessions, against the fake
// language-model service over TLS.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "completion/completion_client_fixture.hpp"
#include "completion/insight_card_service.hpp"
#include "completion/mock_completion_services.hpp"
#include "completion/session_analysis_service.hpp"
#include "completion/session_naming_coordinator.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"

namespace rizi::completion {
namespace {

using testing::CompletionClientFixture;

// The due date leaves out isCompleted and the action item sets it to true, so decoding shows both
// the default and a given value. No item carries an identifier or a source row.
constexpr const char* kAnalysisJSON = R"({"summary":{"overview":"Sleep and work.","keyPoints":["Sleep is short"]},)"
                                      R"("dueDates":[{"title":"Sleep diary","spokenDate":"next week"}],)"
                                      R"("actionItems":[{"title":"Keep the diary","isCompleted":true}]})";

TEST(UnwrapCodeFenceTest, RemovesOneSurroundingFenceOnly) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The opening fence decides: with one, its whole line goes, language tag included, and a
    // missing closing fence is tolerated. Without one, only the surrounding white space is
    // trimmed, so a closing fence stays in the text. A fence with nothing after it gives an empty
    // string.
    const Case cases[] = {
        {"```json\n{\"a\":1}\n```", "{\"a\":1}"},
        {"\n\n  ```\n{\"a\":1}\n```  \n\n", "{\"a\":1}"},
        {"{\"a\":1}\n```", "{\"a\":1}\n```"},  // a fence only at the end is not one
        {"  plain  ", "plain"},
        {"```json\nline one\nline two", "line one\nline two"},
        {"```", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(unwrapCodeFence(c.text), c.expected) << c.text;
}

TEST(SessionAnalysisOutputTest, DecodesTheAnalysisInsideAFenceAndRefusesTheRest) {
    const auto fenced =
        RemoteSessionAnalysisService::decodeOutput(std::string("\n```json\n") + kAnalysisJSON + "\n```\n");
    ASSERT_TRUE(fenced);
    EXPECT_EQ(fenced->summary.overview, "Sleep and work.");
    ASSERT_EQ(fenced->dueDates.size(), 1U);
    EXPECT_FALSE(fenced->dueDates[0].isCompleted);
    EXPECT_TRUE(fenced->actionItems.at(0).isCompleted);

    // Each text fails for another reason: a closing fence without an opening one stays behind the
    // JSON and spoils it, the second is no JSON at all, and the third is valid JSON whose summary
    // lacks keyPoints. A missing isCompleted is filled in, but a missing keyPoints is not.
    for (const std::string bad : {std::string(kAnalysisJSON) + "\n```", std::string("not json"),
                                  std::string(R"({"summary":{"overview":"x"},"dueDates":[],"actionItems":[]})")}) {
        const auto decoded = RemoteSessionAnalysisService::decodeOutput(bad);
        ASSERT_FALSE(decoded) << bad;
        EXPECT_EQ(decoded.error().description(), "The AI response could not be decoded.");
    }
}

// All values are fixed, so two calls give equal requests, and the transcript hash and the job body
// can be computed again in a test and compared with what the service produced.
SessionAnalysisRequest twoRowRequest() {
    SessionAnalysisRequest request;
    request.sessionId = "2B7F0C1E-8E0B-4E4B-9F5D-1C2D3E4F5A6B";
    request.sessionTitle = "New Session";
    request.sessionStartedAt = "2026-03-04T15:30:00Z";
    request.timeZone = "Europe/Berlin";
    request.transcript = {{"AAAAAAAA-0000-0000-0000-000000000001", 0.5, "Speaker 1", "How did you sleep?"},
                          {"AAAAAAAA-0000-0000-0000-000000000002", 3.25, "Speaker 2", "Badly, work again."}};
    return request;
}

TEST(MockSessionAnalysisTest, GivesTheSampleWithTheRequestsHashAndFirstRow) {
    const auto request = twoRowRequest();
    const auto first = MockSessionAnalysisService::sample(request);
    const auto second = MockSessionAnalysisService::sample(request);
    EXPECT_EQ(first.model, "mock-session-insights-v1");
    EXPECT_EQ(first.generatedAt, "2026-01-01T12:00:00Z");
    EXPECT_EQ(first.transcriptHash, SessionAnalysisRequest::transcriptHash(request.transcript));
    EXPECT_EQ(first.analysis.summary.keyPoints.size(), 3U);
    ASSERT_EQ(first.analysis.dueDates.size(), 2U);
    EXPECT_EQ(first.analysis.dueDates[1].spokenDate, "Next Tuesday");
    EXPECT_EQ(first.analysis.actionItems.at(0).sourceSegmentId, request.transcript[0].segmentId);
    // The sample draws new random identifiers at each call, so two whole responses never compare
    // equal. Tests have to compare the parts without identifiers, as the next check does with the
    // summary.
    EXPECT_NE(first.analysis.dueDates[0].id, second.analysis.dueDates[0].id) << "only identifiers vary";
    EXPECT_EQ(first.analysis.summary, second.analysis.summary);

    // With no rows there is no first segment to point at, so the items carry no source instead of
    // an empty identifier.
    auto empty = request;
    empty.transcript.clear();
    EXPECT_FALSE(MockSessionAnalysisService::sample(empty).analysis.actionItems[0].sourceSegmentId);
}

class SessionAnalysisServiceTest : public CompletionClientFixture {};

TEST_F(SessionAnalysisServiceTest, RunsTheRequestAsAJobAndStampsTheAnswerWithItsOwnHash) {
    // The answer comes inside a code fence to take the unwrapping path as well. One running poll
    // puts a wait between the post and the answer, which the check of generatedAt below depends
    // on.
    fake.setState({{"completion", {{"output", std::string("```json\n") + kAnalysisJSON + "\n```"}, {"model", "m-7"}}},
                   {"insight_jobs", {{"running_polls", 1}}}});
    const auto request = twoRowRequest();
    RemoteSessionAnalysisService service(client(), clock);
    const auto response = finish(service.analyze(request));
    ASSERT_TRUE(response) << response.error().description();
    EXPECT_EQ(response->schemaVersion, 1);
    EXPECT_EQ(response->model, "m-7");
    EXPECT_EQ(response->transcriptHash, SessionAnalysisRequest::transcriptHash(request.transcript));
    EXPECT_EQ(response->generatedAt, iso8601(clock.now())) << "the time of the answer, after the poll's wait";
    EXPECT_EQ(response->analysis.summary.overview, "Sleep and work.");

    const auto posts = requestsTo("/v1/insight-jobs/");
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts[0]["headers"]["x-rerurud-session-id"], request.sessionId);
    const std::string body = posts[0]["body"];
    EXPECT_EQ(body, RemoteSessionAnalysisService::jobBody(request).value()) << "byte-stable, so a relaunch resumes";
    const auto sent = json::parse(body).value();
    EXPECT_EQ(sent["completion_type"], "session_insights");
    EXPECT_EQ(sent["json_mode"], true);
    ASSERT_EQ(sent["messages"].size(), 1U);
    EXPECT_EQ(sent["messages"][0]["role"], "user");
    // The analysis request travels as JSON text inside the single user message. Its key order is
    // therefore checked by position in that text, and it matters because the body has to come out
    // the same each time it is built.
    const std::string content = sent["messages"][0]["content"];
    // The request's keys are sorted too, at every level.
    EXPECT_LT(content.find(R"("sessionStartedAt":)"), content.find(R"("sessionTitle":)"));
    EXPECT_LT(content.find(R"("timeZone":)"), content.find(R"("transcript":)"));
    EXPECT_LT(content.find(R"("speaker":)"), content.find(R"("startSeconds":)"));
}

TEST_F(SessionAnalysisServiceTest, AnUnreadableAnswerIsADecodingFailure) {
    // The job itself succeeds here and only its output is prose, so the failure has to come from
    // decoding the output and not from the transfer or the job.
    fake.setState(
        {{"completion", {{"output", "I could not analyse this."}}}, {"insight_jobs", {{"running_polls", 0}}}});
    RemoteSessionAnalysisService service(client(), clock);
    const auto response = finish(service.analyze(twoRowRequest()));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, CompletionErrorKind::decodingFailed);
}

TEST(SessionTitleTest, CleansTheAnswerIntoAtMostFourWords) {
    struct Case {
        std::optional<std::string> answer;
        std::optional<std::string> title;
    };
    // Markup, surrounding quotes and closing punctuation are stripped, then the first four words
    // are kept: the seven words about grief end at "new", with the inner comma left in place. An
    // answer without any letters gives no title. Length is refused, not cut: 40 + 1 + 39 = 80
    // characters pass, 40 + 1 + 40 = 81 do not, though both are only two words.
    const Case cases[] = {
        {"**Sleep and work stress.**", "Sleep and work stress"},
        {"Grief, anniversary and new routines at home", "Grief, anniversary and new"},
        {"```\n\"Panic on trains\"\n```", "Panic on trains"},
        {"“Exam nerves”!", "Exam nerves"},
        {"The \"good enough\" parent", "The \"good enough\" parent"},  // quotes between words stay
        {"## ?!", std::nullopt},
        {"🌧️ 🌧️", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        {std::string(40, 'a') + " " + std::string(40, 'b'), std::nullopt},  // 81 characters
        {std::string(40, 'a') + " " + std::string(39, 'b'), std::string(40, 'a') + " " + std::string(39, 'b')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionNamingCoordinator::cleanTitle(c.answer), c.title) << c.answer.value_or("(none)");
    }
}

// Names sessions through the real insight card service and the fake server, on an in-memory store.
// SetUp leaves one finished session and a configured coordinator; a case asks for a name and
// passes the returned task to runNaming, which has to move the clock because the job waits between
// polls.
class SessionNamingTest : public CompletionClientFixture {
public:  // the cases' lambdas reach the session and the coordinator
    void SetUp() override {
        CompletionClientFixture::SetUp();
        // The output is itself a JSON text with a "text" field, the content of a text card, so the
        // title is decoded twice: once as the job's output and once as the card's. The asterisks
        // and full stop are there for cleanTitle to remove.
        fake.setState({{"completion", {{"output", "{\"text\":\"**Sleep and work stress.**\"}"}}},
                       {"insight_jobs", {{"running_polls", 1}}}});
        session = finishedSession("account-1");
        // The account is configured in capitals while the session's owner is in small letters, so
        // every case that names this session also relies on the comparison ignoring letter case.
        coordinator.configure(std::make_shared<RemoteInsightCardService>(client()), "ACCOUNT-1", context);
    }
    void TearDown() override {
        // Cancelling only asks the tasks to stop; running the executor afterwards lets them unwind
        // while the session, context and coordinator they use still exist.
        coordinator.cancelAll();
        main.runUntilIdle();
    }

    // Builds a session that meets every condition for naming: completed transcription, an owner,
    // some text and no name. Cases then break one condition at a time. It is saved here so that a
    // later hasChanges tells only of changes made after this point.
    std::shared_ptr<model::TranscriptionSession> finishedSession(const std::string& owner) {
        auto made = std::make_shared<model::TranscriptionSession>();
        made->setId(Uuid::random());
        made->setOwnerUserID(owner);
        made->setTranscriptionProcessingStateRawValue("completed");
        context.insert(made);
        model::TranscriptItem line;
        line.id = Uuid::random();
        line.text = "I slept four hours again because of the deadline at work.";
        line.speaker = "Speaker 2";
        line.timestamp = 2.0;
        made->applyTranscriptItems({line});
        EXPECT_TRUE(context.save());
        return made;
    }

    // Runs the naming to its end, moving the clock through the job's waits; `duringWait` runs
    // once, at the first wait, while the request is out.
    void runNaming(const TaskHandle<void>& task, const std::function<void()>& duringWait = {}) {
        // The count starts at the waits already recorded, because a case may run several namings
        // in one fixture. If two waits are left from an earlier run, this starts at 2 and the
        // clock moves only for the third and later ones; starting at 0 would move it for waits
        // long over.
        std::size_t advanced = waits.size();
        bool ranHook = false;
        while (true) {
            ASSERT_TRUE(main.runUntil([&] { return task.isDone() || waits.size() > advanced; }));
            if (task.isDone()) return;
            // The hook has to run before the clock moves: the job is still waiting for its next
            // poll, so the change surely lands before the answer is read.
            if (duringWait && !ranHook) {
                ranHook = true;
                duringWait();
            }
            clock.advance(seconds(waits[advanced++]));
        }
    }

    std::shared_ptr<model::InMemoryDataStore> store =
        std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), "Notebook-1");
    model::ModelContext context{std::make_shared<model::ModelContainer>(model::appSchemaV1(), store), &main};
    model::InMemoryPreferencesStore preferences;
    // Declared after the preferences and the context, so it is destroyed before them; it holds a
    // plain pointer to the preferences.
    SessionNamingCoordinator coordinator{main, clock, &preferences};
    std::shared_ptr<model::TranscriptionSession> session;
};

TEST_F(SessionNamingTest, AFinishedSessionGetsItsTitleOnceAndSaved) {
    const auto task = coordinator.nameIfNeeded(session);
    ASSERT_TRUE(task);
    const auto again = coordinator.nameIfNeeded(session);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->sameWork(*task)) << "a second ask while the first runs is the same run";
    runNaming(*task);
    EXPECT_EQ(session->customName(), "Sleep and work stress");
    EXPECT_EQ(session->updatedAt(), clock.now());
    // The test never saves after asking for the name, so a context without changes shows that the
    // coordinator saved the title itself.
    EXPECT_FALSE(context.hasChanges()) << "the title is saved";
    EXPECT_FALSE(coordinator.hasRunningTasks());
    EXPECT_EQ(requestsTo("/v1/insight-jobs/").front()["method"], "POST");

    EXPECT_FALSE(coordinator.nameIfNeeded(session)) << "a named session is not named again";
}

// An answer is used only if the session is still as it was when the request went out. A name given
// meanwhile wins, a changed transcript makes the title out of date, and an account change cancels
// the run.
TEST_F(SessionNamingTest, ChangesWhileTheRequestIsOutDropTheAnswer) {
    struct Case {
        const char* what;
        std::function<void(SessionNamingTest&)> change;
        std::optional<std::string> nameAfter;
    };
    // The account change has to stay last: the check after the loop relies on cancelAll having
    // left the coordinator without a configuration.
    const Case cases[] = {
        {"the clinician names it", [](SessionNamingTest& t) { t.session->setCustomName("Monday intake"); },
         "Monday intake"},
        {"the transcript changes",
         [](SessionNamingTest& t) {
             auto items = t.session->transcriptItems();
             items[0].text += " And the baby.";
             t.session->applyTranscriptItems(items);
         },
         std::nullopt},
        {"the account changes", [](SessionNamingTest& t) { t.coordinator.cancelAll(); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a session of its own, since the change made by the one before would stay
        // on it. The hooks reach it through this member.
        session = finishedSession("account-1");
        if (!coordinator.isConfigured()) {
            coordinator.configure(std::make_shared<RemoteInsightCardService>(client()), "account-1", context);
        }
        const auto task = coordinator.nameIfNeeded(session);
        ASSERT_TRUE(task);
        runNaming(*task, [&] { c.change(*this); });
        EXPECT_EQ(session->customName(), c.nameAfter);
    }
    EXPECT_FALSE(coordinator.nameIfNeeded(finishedSession("account-1"))) << "unconfigured after the account change";
}

TEST_F(SessionNamingTest, OnlyAFinishedUnnamedSessionOfTheAccountIsNamed) {
    struct Case {
        const char* what;
        std::function<void(model::TranscriptionSession&)> change;
        bool named;
    };
    // Each change is applied to a session that would otherwise be named, so a refusal can only
    // come from that change. The last two show the limits of the rules: a name of spaces counts as
    // no name, and the owner's letter case does not matter.
    const Case cases[] = {
        {"still recording", [](auto& s) { s.setIsActive(true); }, false},
        {"transcription not completed", [](auto& s) { s.setTranscriptionProcessingStateRawValue("postSession"); },
         false},
        {"another account's", [](auto& s) { s.setOwnerUserID("account-2"); }, false},
        {"named", [](auto& s) { s.setCustomName("Intake"); }, false},
        {"speakers still being identified", [](auto& s) { s.setDiarizationStateRawValue("processing"); }, false},
        {"a name of spaces is no name", [](auto& s) { s.setCustomName("   "); }, true},
        {"the owner in other letter case", [](auto& s) { s.setOwnerUserID("Account-1"); }, true},
    };
    for (const auto& c : cases) {
        auto candidate = finishedSession("account-1");
        c.change(*candidate);
        const auto task = coordinator.nameIfNeeded(candidate);
        EXPECT_EQ(task.has_value(), c.named) << c.what;
        // A started naming is run to its end before the next case, so no task of one candidate is
        // still waiting on the clock when the next is tried.
        if (task) runNaming(*task);
    }
}

}  // namespace
}  // namespace rizi::completion
