#include <gtest/gtest.h>

#include <type_traits>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/uuid.hpp"
#include "completion/completion_api_client.hpp"
#include "completion/insight_job_handles.hpp"
#include "completion_client_fixture.hpp"

namespace rizi::completion {
namespace {

using testing::CompletionClientFixture;
using Json = nlohmann::ordered_json;

const std::string kJobBody = R"({"completion_type":"session_insights","json_mode":true,"messages":[]})";
const std::string kTimedOut = "This insight is taking longer than expected. Retry to check its progress.";

// ---- The handles alone -----------------------------------------------------------------------

class InsightJobHandlesTest : public ::testing::Test {
protected:
    template <class T>
    T run(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        if constexpr (!std::is_void_v<T>) return handle.value();
    }
    void store(const Json& entry) { defaults->setString(InsightJobHandles::defaultsKey(kKey), entry.dump()); }
    std::optional<Json> stored() const {
        const auto text = defaults->string(InsightJobHandles::defaultsKey(kKey));
        if (!text) return std::nullopt;
        return Json::parse(*text);
    }
    double now() const { return clock.now().unixSeconds(); }

    static constexpr const char* kKey = "5e3b3c0a1f4e7d2b9c8a6f5e4d3c2b1a0f9e8d7c6b5a49382716f5e4d3c2b1a0";
    static constexpr const char* kStoredID = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
    ManualExecutor main;
    FakeClock clock;
    std::shared_ptr<store::InMemoryUserDefaults> defaults = std::make_shared<store::InMemoryUserDefaults>();
    InsightJobHandles handles{*defaults, clock};
};

TEST_F(InsightJobHandlesTest, AStoredIdentifierIsReusedOnlyWhileYoungAndForItsGeneration) {
    const std::optional<std::string> none;
    const std::optional<std::string> runA = "run-a";
    struct Case {
        const char* what;
        Json entry;
        std::optional<std::string> generation;
        bool reused;
    };
    const std::vector<Case> cases = {
        {"pending, no generation", {{"id", kStoredID}, {"created", now() - 10}}, none, true},
        {"pending, any generation", {{"id", kStoredID}, {"created", now() - 10}}, runA, true},
        {"pending, completed not a Boolean", {{"id", kStoredID}, {"created", now()}, {"completed", "yes"}}, runA, true},
        {"just under a day", {{"id", kStoredID}, {"created", now() - 86'399.5}}, none, true},
        {"exactly a day", {{"id", kStoredID}, {"created", now() - 86'400}}, none, false},
        {"created as text", {{"id", kStoredID}, {"created", "yesterday"}}, none, false},
        {"no created", {{"id", kStoredID}}, none, false},
        {"completed for this generation",
         {{"id", kStoredID}, {"created", now()}, {"completed", true}, {"generation", "run-a"}},
         runA,
         true},
        {"completed for another generation",
         {{"id", kStoredID}, {"created", now()}, {"completed", true}, {"generation", "run-b"}},
         runA,
         false},
        {"completed for a generation, none bound",
         {{"id", kStoredID}, {"created", now()}, {"completed", true}, {"generation", "run-a"}},
         none,
         false},
        {"completed without generation, none bound",
         {{"id", kStoredID}, {"created", now()}, {"completed", true}},
         none,
         true},
        {"completed without generation, one bound",
         {{"id", kStoredID}, {"created", now()}, {"completed", true}},
         runA,
         false},
        {"an id that is not a UUID", {{"id", "../../v1/completion"}, {"created", now()}}, none, false},
        {"an id that is not text", {{"id", 7}, {"created", now()}}, none, false},
        {"an upper-case UUID", {{"id", "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0"}, {"created", now()}}, none, true},
    };
    for (const auto& c : cases) {
        store(c.entry);
        const auto id = run(handles.jobID(kKey, c.generation));
        if (c.reused) {
            EXPECT_EQ(id, c.entry["id"].get<std::string>()) << c.what;
            EXPECT_EQ(*stored(), c.entry) << c.what << ": left as it was";
        } else {
            EXPECT_NE(id, kStoredID) << c.what;
            ASSERT_TRUE(Uuid::parse(id)) << c.what;
            EXPECT_EQ(id, Uuid::parse(id)->toLowerString()) << c.what;
            EXPECT_EQ(*stored(), (Json{{"id", id}, {"created", now()}})) << c.what << ": replaced whole";
        }
    }

    defaults->setString(InsightJobHandles::defaultsKey(kKey), "not json");
    EXPECT_NE(run(handles.jobID(kKey, none)), kStoredID);
    defaults->remove(InsightJobHandles::defaultsKey(kKey));
    const auto first = run(handles.jobID(kKey, none));
    EXPECT_EQ(run(handles.jobID(kKey, none)), first) << "a new handle is kept";
}

TEST_F(InsightJobHandlesTest, CompletionAndRemovalTouchOnlyTheEntryThatStillHoldsTheJob) {
    const Json pending = {{"id", kStoredID}, {"created", now()}};
    store(pending);
    run(handles.markCompleted(kKey, "11111111-2222-4333-8444-555555555555", std::string("run-a")));
    run(handles.remove(kKey, "11111111-2222-4333-8444-555555555555"));
    EXPECT_EQ(*stored(), pending) << "another job's handle is never touched";

    run(handles.markCompleted(kKey, kStoredID, std::string("run-a")));
    EXPECT_EQ(*stored(), (Json{{"id", kStoredID}, {"created", now()}, {"completed", true}, {"generation", "run-a"}}));

    run(handles.markCompleted(kKey, kStoredID, std::nullopt));
    EXPECT_FALSE(stored()) << "delivered with no generation: nothing to reuse";

    store(pending);
    run(handles.remove(kKey, kStoredID));
    EXPECT_FALSE(stored());
}

TEST(InsightJobTokenIdentity, TheSubjectOfAThreePieceTokenElseTheDigestOfTheToken) {
    const auto piece = [](const std::string& json) { return encoding::base64UrlEncode(json); };
    const auto digest = [](const std::string& token) { return encoding::hexEncode(crypto::sha256(token)); };
    // These payloads hold a "-" and a "_" of the URL alphabet, to be read as "+" and "/".
    const std::string withMinus = piece(R"({"sub":">>>"})");
    const std::string withUnderscore = piece(R"({"sub":"?>"})");
    ASSERT_NE(withMinus.find('-'), std::string::npos);
    ASSERT_NE(withUnderscore.find('_'), std::string::npos);
    struct Case {
        std::string token;
        std::string identity;
    };
    const std::vector<Case> cases = {
        {"h." + piece(R"({"sub":"user-1","exp":1})") + ".sig", "user-1"},
        {".h.." + piece(R"({"sub":"user-1"})") + "..sig.", "user-1"},
        {"h." + withMinus + ".sig", ">>>"},
        {"h." + withUnderscore + ".sig", "?>"},
        {"opaque-token", digest("opaque-token")},
        {"a.b", digest("a.b")},
        {"h." + piece(R"({"sub":"u"})") + ".sig.extra", digest("h." + piece(R"({"sub":"u"})") + ".sig.extra")},
        {"h." + piece(R"({"sub":42})") + ".sig", digest("h." + piece(R"({"sub":42})") + ".sig")},
        {"h." + piece(R"({"email":"a@b"})") + ".sig", digest("h." + piece(R"({"email":"a@b"})") + ".sig")},
        {"h.!!!.sig", digest("h.!!!.sig")},
        {"h." + piece("[1]") + ".sig", digest("h." + piece("[1]") + ".sig")},
        {"", digest("")},
    };
    for (const auto& c : cases) EXPECT_EQ(tokenAccountIdentity(c.token), c.identity) << c.token;
}

// ---- The job path against the service ---------------------------------------------------------

class InsightJobTest : public CompletionClientFixture {
protected:
    std::string onlyJobID() {
        const auto requests = requestsTo("/v1/insight-jobs/");
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? std::string() : requests[0]["path"].get<std::string>().substr(17);
    }
    std::vector<std::string> methods() {
        std::vector<std::string> list;
        for (const auto& request : requestsTo("/v1/insight-jobs/")) list.push_back(request["method"]);
        return list;
    }
    void scriptJob(const std::string& method, int status, std::map<std::string, std::string> headers = {},
                   std::string body = R"({"error":{"code":"JOB_FAILED","message":"The insight could not be made."}})") {
        fake.script({.method = method,
                     .path = "/v1/insight-jobs/",
                     .status = status,
                     .body = std::move(body),
                     .headers = std::move(headers),
                     .pathPrefix = true});
    }
};

TEST_F(InsightJobTest, AJobIsSubmittedOnceAndPolledWithGrowingWaits) {
    fake.setState({{"completion", {{"output", "insights"}}}, {"insight_jobs", {{"running_polls", 2}}}});
    const auto result = finish(client().runInsightJob(kJobBody, "2B7F0C1E-8E0B-4E4B-9F5D-1C2D3E4F5A6B"));
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_EQ(result->output, "insights");
    EXPECT_EQ(result->completionType, "session_insights");

    EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "GET", "GET", "GET"}));
    EXPECT_EQ(waits, (std::vector<double>{1, 2, 4}));
    const auto requests = requestsTo("/v1/insight-jobs/");
    const auto id = onlyJobID();
    EXPECT_EQ(id, Uuid::parse(id).value().toLowerString());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i]["path"], "/v1/insight-jobs/" + id);
        EXPECT_EQ(requests[i]["headers"]["authorization"], "Bearer token-of-account-one");
        EXPECT_EQ(requests[i]["headers"].contains("x-rerurud-session-id"), i == 0) << "the session goes with the POST";
        EXPECT_EQ(requests[i]["body"], i == 0 ? kJobBody : "") << "so does the body";
    }
    EXPECT_TRUE(jobEntries().empty()) << "delivered with no generation bound";
}

TEST_F(InsightJobTest, ADeliveredJobIsAnsweredAgainOnlyForItsOwnGeneration) {
    fake.setState({{"insight_jobs", {{"running_polls", 0}}}});
    const InsightJobBinding runA{"card-1", "run-a"};
    ASSERT_TRUE(finish(client().runInsightJob(kJobBody, std::nullopt, runA)));
    const auto firstID = onlyJobID();
    ASSERT_EQ(jobEntries().size(), 1U);

    fake.resetLog();
    ASSERT_TRUE(finish(client().runInsightJob(kJobBody, std::nullopt, runA)));
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST"})) << "the finished job answers at once";
    EXPECT_EQ(onlyJobID(), firstID);

    fake.resetLog();
    ASSERT_TRUE(finish(client().runInsightJob(kJobBody, std::nullopt, {"card-1", "run-b"})));
    EXPECT_NE(onlyJobID(), firstID) << "a new run starts a new job";

    fake.resetLog();
    ASSERT_TRUE(finish(client().runInsightJob(kJobBody, std::nullopt, {"card-2", "run-b"})));
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "GET"})) << "another scope is another job";
}

TEST_F(InsightJobTest, AJobThatTimedOutIsResumedAfterARelaunch) {
    fake.setState({{"insight_jobs", {{"running_polls", 100}}}});
    auto impatient = client();
    impatient.polling.maximumAttempts = 2;
    const auto timedOut = finish(impatient.runInsightJob(kJobBody, "2B7F0C1E-8E0B-4E4B-9F5D-1C2D3E4F5A6B"));
    EXPECT_EQ(timedOut.error(), CompletionServiceError::serverError(kTimedOut));
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "GET"}));
    EXPECT_EQ(waits, (std::vector<double>{1, 2})) << "the last attempt still waits before giving up";
    const auto id = onlyJobID();

    // The program starts again: new preferences read from the same file, new handles, new client.
    fake.resetLog();
    fake.setState({{"insight_jobs", {{"running_polls", 0}}}});
    auto reread = std::make_shared<store::FileUserDefaults>(folder.path() / "preferences.json");
    auto relaunched = client(std::make_shared<InsightJobHandles>(*reread, clock));
    const auto resumed = finish(relaunched.runInsightJob(kJobBody, "2B7F0C1E-8E0B-4E4B-9F5D-1C2D3E4F5A6B"));
    ASSERT_TRUE(resumed) << resumed.error().description();
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "GET"}));
    EXPECT_EQ(onlyJobID(), id);
    EXPECT_EQ(requestsTo("/v1/insight-jobs/")[0]["body"], kJobBody) << "the body is submitted again";
}

TEST_F(InsightJobTest, FinalFailuresForgetTheJobExceptRefusedAuthorisation) {
    struct Case {
        int status;
        std::map<std::string, std::string> headers;
        bool kept;
    };
    const std::vector<Case> cases = {
        {500, {{"X-Rerurud-Job-Terminal", "true"}}, false},
        {429, {{"X-Rerurud-Job-Terminal", "true"}}, false},
        {404, {}, false},
        {201, {}, false},
        {400, {}, false},
        {401, {}, true},
        {403, {}, true},
    };
    for (const auto& c : cases) {
        for (const auto& entry : jobEntries()) defaults->remove(entry);
        fake.resetLog();
        scriptJob("POST", c.status, c.headers);
        const auto outcome = finish(client().runInsightJob(kJobBody));
        ASSERT_FALSE(outcome) << c.status;
        EXPECT_EQ(outcome.error(), CompletionServiceError::serverError("The insight could not be made.")) << c.status;
        EXPECT_EQ(requestsTo("/v1/insight-jobs/").size(), 1U) << c.status << ": not retried";
        EXPECT_EQ(jobEntries().size(), c.kept ? 1U : 0U) << c.status;
    }
}

TEST_F(InsightJobTest, BusyAnswersAreRetriedWithTheMethodTheyAnswered) {
    fake.setState({{"insight_jobs", {{"running_polls", 0}}}});
    scriptJob("POST", 503);
    scriptJob("POST", 500, {{"X-Rerurud-Job-Terminal", "TRUE"}});
    scriptJob("GET", 429, {}, R"({"error":{"code":"RATE_LIMIT_EXCEEDED"}})");
    scriptJob("GET", 502, {{"X-Rerurud-Job-Terminal", "yes"}});
    const auto result = finish(client().runInsightJob(kJobBody));
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "POST", "POST", "GET", "GET", "GET"}));
    EXPECT_EQ(waits, (std::vector<double>{1, 2, 4, 8, 16}));
}

TEST_F(InsightJobTest, WaitsDoubleUpToAMinuteAndNeverPassTheDeadline) {
    fake.setState({{"insight_jobs", {{"running_polls", 100}}}});
    auto patient = client();
    patient.polling.jitter = [] { return 1.25; };
    patient.polling.maximumDuration = 150.0;
    const auto outcome = finish(patient.runInsightJob(kJobBody));
    EXPECT_EQ(outcome.error(), CompletionServiceError::serverError(kTimedOut));
    // 1.25 times 1, 2, 4, ..., capped at 60; the last wait ends at the deadline (150 - 138.75).
    EXPECT_EQ(waits, (std::vector<double>{1.25, 2.5, 5, 10, 20, 40, 60, 11.25}));
    EXPECT_EQ(requestsTo("/v1/insight-jobs/").size(), 8U) << "no attempt once the deadline has passed";
    EXPECT_EQ(jobEntries().size(), 1U) << "kept for a retry";
}

TEST_F(InsightJobTest, ADeadlineThatPassedDuringAWaitSendsNoFurtherAttempt) {
    auto jumping = client();
    double jump = 0;
    jumping.polling.now = [this, &jump] { return clock.now().addingSeconds(jump); };
    auto sleep = jumping.polling.sleep;
    jumping.polling.sleep = [&jump, sleep](double secondsToWait) {
        jump = 3600.0;
        return sleep(secondsToWait);
    };
    fake.setState({{"insight_jobs", {{"running_polls", 5}}}});
    EXPECT_EQ(finish(jumping.runInsightJob(kJobBody)).error(), CompletionServiceError::serverError(kTimedOut));
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST"}));

    auto never = client();
    never.polling.maximumAttempts = 0;
    fake.resetLog();
    EXPECT_EQ(finish(never.runInsightJob(kJobBody)).error(), CompletionServiceError::serverError(kTimedOut));
    EXPECT_TRUE(methods().empty());
}

TEST_F(InsightJobTest, AcceptanceMustNameTheJobAndAKnownState) {
    scriptJob("POST", 202, {}, R"({"job_id":"someone-else","state":"queued"})");
    EXPECT_EQ(finish(client().runInsightJob(kJobBody)).error().kind, CompletionErrorKind::invalidResponse);
    EXPECT_EQ(jobEntries().size(), 1U) << "kept";
    const auto id = onlyJobID();  // the same request keeps using it

    const std::vector<std::string> refused = {R"({"job_id":")" + id + R"(","state":"failed"})",
                                              R"({"job_id":")" + id + R"("})",
                                              R"({"job_id":")" + id + R"(","state":"QUEUED"})", "accepted"};
    for (const auto& body : refused) {
        scriptJob("POST", 202, {}, body);
        const auto outcome = finish(client().runInsightJob(kJobBody));
        EXPECT_EQ(outcome.error().kind, CompletionErrorKind::invalidResponse) << body;
        EXPECT_EQ(jobEntries().size(), 1U) << body << ": kept";
    }
    fake.resetLog();
    scriptJob("POST", 202, {}, R"({"job_id":")" + id + R"(","state":"completed"})");
    scriptJob("GET", 200, {}, R"({"request_id":"r","model":"m","completion_type":"t","output":"o"})");
    ASSERT_TRUE(finish(client().runInsightJob(kJobBody))) << "a known state with its own identifier is accepted";
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "GET"}));

    scriptJob("POST", 200, {}, R"({"request_id":"r","model":"m","completion_type":"t","output":"o","usage":{}})");
    EXPECT_EQ(finish(client().runInsightJob(kJobBody)).error().kind, CompletionErrorKind::invalidResponse);
    EXPECT_EQ(jobEntries().size(), 1U);
}

TEST_F(InsightJobTest, CancellationEndsTheJobAndKeepsItsHandle) {
    // The task itself is cancelled while its request is in flight.
    fake.script({.method = "POST", .path = "/v1/insight-jobs/", .body = "{}", .delayMs = 10'000, .pathPrefix = true});
    auto cancelled = spawn(main, client().runInsightJob(kJobBody));
    ASSERT_TRUE(main.runUntil([&] { return sent == 1; }));
    cancelled.cancel();
    ASSERT_TRUE(main.runUntil([&] { return cancelled.isDone(); }));
    EXPECT_TRUE(cancelled.wasCancelled());
    EXPECT_EQ(jobEntries().size(), 1U);

    // The transport stops the transfer.
    fake.script({.method = "POST", .path = "/v1/insight-jobs/", .body = "{}", .delayMs = 10'000, .pathPrefix = true});
    auto stopped = spawn(main, client().runInsightJob(kJobBody));
    ASSERT_TRUE(main.runUntil([&] { return sent == 2; }));
    transport.invalidate();
    const auto outcome = finish(stopped);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CompletionErrorKind::cancelled);
    EXPECT_EQ(jobEntries().size(), 1U);

    // A cancelled wait ends the job too.
    fake.resetLog();  // also drops a delayed answer that a stopped request never took
    transport.attach(access);
    fake.setState({{"insight_jobs", {{"running_polls", 100}}}});
    auto waiting = spawn(main, client().runInsightJob(kJobBody));
    ASSERT_TRUE(main.runUntil([&] { return !waits.empty(); }));
    waiting.cancel();
    ASSERT_TRUE(main.runUntil([&] { return waiting.isDone(); }));
    EXPECT_TRUE(waiting.wasCancelled());
}

TEST_F(InsightJobTest, ALockedNotebookIsRetriedLikeAnyTransportFailure) {
    fake.setState({{"insight_jobs", {{"running_polls", 0}}}});
    access->invalidate();
    auto job = spawn(main, client().runInsightJob(kJobBody));
    ASSERT_TRUE(main.runUntil([&] { return waits.size() == 1; }));
    EXPECT_TRUE(fake.log().empty());
    access = std::make_shared<sealing::VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                                    clock.now().addingSeconds(3600), clock);
    transport.attach(access);
    clock.advance(seconds(waits[0]));
    const auto result = finish(job);
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "GET"}));
}

TEST_F(InsightJobTest, AnotherAccountsTokenEndsTheJobAsCancelled) {
    const auto jwt = [](const std::string& subject) {
        return "h." + encoding::base64UrlEncode(R"({"sub":")" + subject + R"("})") + ".sig";
    };
    token = jwt("account-one");
    // A renewed token of the same account: the job goes on.
    laterToken = "h." + encoding::base64UrlEncode(R"({"sub":"account-one","iat":2})") + ".sig";
    fake.setState({{"insight_jobs", {{"running_polls", 0}}}});
    ASSERT_TRUE(finish(client().runInsightJob(kJobBody)));

    fake.resetLog();
    tokensGiven = 0;
    laterToken = jwt("account-two");
    const auto outcome = finish(client().runInsightJob(R"({"completion_type":"other"})"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CompletionErrorKind::cancelled);
    EXPECT_TRUE(fake.log().empty()) << "nothing sent for the other account";
    EXPECT_EQ(jobEntries().size(), 1U);

    tokenRefusal = "You are not authenticated. Please log in.";
    EXPECT_EQ(finish(client().runInsightJob(kJobBody)).error().kind, CompletionErrorKind::notAuthenticated);
}

TEST_F(InsightJobTest, ACustomCardIsAJobWithSortedKeysUpToItsSizeLimit) {
    CustomInsightRequest request;
    request.prompt = "List the goals.";
    request.format = model::InsightFormat::checklist;
    request.session.sessionId = "2B7F0C1E-8E0B-4E4B-9F5D-1C2D3E4F5A6B";
    request.session.sessionTitle = "Intake";
    request.session.sessionStartedAt = "2026-03-04T15:30:00Z";
    request.session.timeZone = "Europe/Berlin";
    request.session.transcript = {{"A1B2C3D4-0000-4000-8000-000000000001", 1.5, "Speaker 1", "Hello"}};
    const auto body = encodeCustomInsightBody(request).value();
    EXPECT_EQ(body, encodeCustomInsightBody(request).value());
    EXPECT_TRUE(body.starts_with(
        R"({"completion_type":"custom_insight_card","insight":{"format":"checklist","prompt":"List the goals.","session":{"sessionId")"));

    fake.setState({{"insight_jobs", {{"running_polls", 0}}}});
    ASSERT_TRUE(finish(client().requestCustomInsight(request, {"card-1", "run-a"})));
    const auto requests = requestsTo("/v1/insight-jobs/");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]["body"], body);
    EXPECT_FALSE(requests[0]["headers"].contains("x-rerurud-session-id"));

    fake.resetLog();
    const auto existing = jobEntries();
    request.prompt = std::string(kCompletionBodyLimit, 'p');
    EXPECT_EQ(finish(client().requestCustomInsight(request)).error(),
              CompletionServiceError::serverError("This session exceeds the insight request size limit."));
    EXPECT_TRUE(fake.log().empty());
    EXPECT_EQ(jobEntries(), existing) << "no handle for a request that was never sent";
}

}  // namespace
}  // namespace rizi::completion
