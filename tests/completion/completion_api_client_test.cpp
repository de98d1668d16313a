#include "completion/completion_api_client.hpp"

#include <gtest/gtest.h>

#include "completion/remote_speaker_decision_service.hpp"
#include "completion_client_fixture.hpp"

namespace rizi::completion {
namespace {

using testing::CompletionClientFixture;
using Json = nlohmann::ordered_json;

const std::string kSimpleBody = R"({"completion_type":"default","json_mode":true,"messages":[]})";

class CompletionDirectPathTest : public CompletionClientFixture {};

TEST_F(CompletionDirectPathTest, PostsTheBodyWithTheTokenAndTheSessionHeaderOnlyWhenGiven) {
    fake.setState({{"completion", {{"output", "{\"title\":\"Intake\"}"}, {"model", "model-7"}}}});
    const auto withSession = finish(client().postCompletion(kSimpleBody, "2B7F0C1E-8E0B-4E4B-9F5D-1C2D3E4F5A6B"));
    ASSERT_TRUE(withSession) << withSession.error().description();
    EXPECT_EQ(withSession->output, "{\"title\":\"Intake\"}");
    EXPECT_EQ(withSession->model, "model-7");
    EXPECT_EQ(withSession->completionType, "default");
    EXPECT_EQ(withSession->usage, (CompletionTokenUsage{120, 40, true, 0}));
    EXPECT_FALSE(withSession->requestID.empty());

    const auto without = finish(client().postCompletion(kSimpleBody));
    ASSERT_TRUE(without);

    const auto requests = requestsTo("/v1/completion");
    ASSERT_EQ(requests.size(), 2U);
    for (const auto& request : requests) {
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["body"], kSimpleBody);
        EXPECT_EQ(request["headers"]["authorization"], "Bearer token-of-account-one");
        EXPECT_EQ(request["headers"]["content-type"], "application/json");
    }
    EXPECT_EQ(requests[0]["headers"]["x-rerurud-session-id"], "2B7F0C1E-8E0B-4E4B-9F5D-1C2D3E4F5A6B");
    EXPECT_FALSE(requests[1]["headers"].contains("x-rerurud-session-id"));
}

TEST_F(CompletionDirectPathTest, AnswersOutsideTwoHundredAreMappedThroughTheErrorEnvelopeWithoutRetrying) {
    struct Case {
        int status;
        std::string body;
        CompletionServiceError expected;
    };
    const std::vector<Case> cases = {
        {429, R"({"error":{"code":"RATE_LIMIT_EXCEEDED","message":"slow down"}})",
         CompletionServiceError::of(CompletionErrorKind::rateLimitExceeded)},
        {429, R"({"error":{"code":"TOO_MANY"}})",
         CompletionServiceError::serverError("The completion API returned an error.")},
        {503, R"({"error":{"code":"OVERLOADED","message":"The service is busy."}})",
         CompletionServiceError::serverError("The service is busy.")},
        {402, R"({"error":{"code":"LIVE_FACTS_BUDGET_EXHAUSTED"}})",
         CompletionServiceError::of(CompletionErrorKind::liveFactsBudgetExhausted)},
    };
    for (const auto& c : cases) {
        fake.script({.method = "POST", .path = "/v1/completion", .status = c.status, .body = c.body});
        const auto outcome = finish(client().postCompletion(kSimpleBody));
        ASSERT_FALSE(outcome) << c.body;
        EXPECT_EQ(outcome.error(), c.expected) << c.body;
        EXPECT_EQ(outcome.error().description(), c.expected.description()) << c.body;
    }
    EXPECT_EQ(requestsTo("/v1/completion").size(), cases.size()) << "one request each, none repeated";
}

TEST_F(CompletionDirectPathTest, AReplyPastTheEndpointsSizeIsRefusedAsATransferFailure) {
    // A megabyte is far more than any answer; the transfer stops there, before the JSON is read.
    fake.script({.method = "POST",
                 .path = "/v1/completion",
                 .status = 200,
                 .body = "[" + std::string(std::size_t{1} << 20, ' ') + "]"});
    const auto outcome = finish(client().postCompletion(kSimpleBody));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CompletionErrorKind::networkError) << outcome.error().description();
}

TEST_F(CompletionDirectPathTest, TwoHundredAnythingIsSuccessOnlyWithAWellFormedAnswer) {
    fake.script({.method = "POST",
                 .path = "/v1/completion",
                 .status = 201,
                 .body = R"({"request_id":"r","model":"m","completion_type":"default","output":"ok"})"});
    const auto created = finish(client().postCompletion(kSimpleBody));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->output, "ok");
    EXPECT_FALSE(created->usage);

    fake.script({.method = "POST",
                 .path = "/v1/completion",
                 .body = R"({"request_id":"r","completion_type":"default","output":"ok"})"});
    EXPECT_EQ(finish(client().postCompletion(kSimpleBody)).error().kind, CompletionErrorKind::invalidResponse);
}

TEST_F(CompletionDirectPathTest, NothingIsSentWithoutATokenOrToAnAddressThatIsNotSecure) {
    tokenRefusal = "You are not authenticated. Please log in.";
    const auto refused = finish(client().postCompletion(kSimpleBody));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (CompletionServiceError{CompletionErrorKind::notAuthenticated,
                                                       "You are not authenticated. Please log in."}));
    tokenRefusal.reset();

    for (const std::string base : {"http://services.rizi.test", "services.rizi.test", "https://services.rizi.test?x=1",
                                   "https://user@services.rizi.test", "", "ftp://services.rizi.test"}) {
        auto insecure = client();
        insecure.baseURL = base;
        EXPECT_EQ(finish(insecure.postCompletion(kSimpleBody)).error().kind, CompletionErrorKind::invalidURL) << base;
        EXPECT_EQ(finish(insecure.runInsightJob(kSimpleBody)).error().kind, CompletionErrorKind::invalidURL) << base;
    }
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(jobEntries().empty());
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(CompletionDirectPathTest, ATransportFailureIsANetworkErrorButAStoppedTransferIsACancellation) {
    access->invalidate();  // the notebook locked: the transport refuses
    const auto locked = finish(client().postCompletion(kSimpleBody));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().kind, CompletionErrorKind::networkError);
    EXPECT_TRUE(locked.error().description().starts_with("Network error: "));

    access = std::make_shared<sealing::VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                                    clock.now().addingSeconds(3600), clock);
    transport.attach(access);
    fake.script({.method = "POST", .path = "/v1/completion", .body = "{}", .delayMs = 10'000});
    auto stopped = spawn(main, client().postCompletion(kSimpleBody));
    ASSERT_TRUE(main.runUntil([&] { return sent == 2; }));
    transport.invalidate();  // stops every transfer in flight
    const auto outcome = finish(stopped);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CompletionErrorKind::cancelled);
}

TEST_F(CompletionDirectPathTest, ACancelledTaskEndsAsCancelledWhileItsRequestIsInFlight) {
    fake.script({.method = "POST", .path = "/v1/completion", .body = "{}", .delayMs = 10'000});
    auto handle = spawn(main, client().postCompletion(kSimpleBody));
    ASSERT_TRUE(main.runUntil([&] { return sent == 1; }));
    handle.cancel();
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    EXPECT_TRUE(handle.wasCancelled());
}

TEST(CompletionResponseDecoding, TokenCountsInEitherSpellingWithinTheirRanges) {
    struct Case {
        std::string usage;
        std::optional<CompletionTokenUsage> expected;
    };
    const std::vector<Case> cases = {
        {R"({"prompt_tokens":10,"completion_tokens":5})", CompletionTokenUsage{10, 5, true, 0}},
        {R"({"input_tokens":10})", CompletionTokenUsage{10, 0, false, 0}},
        {R"({"input_tokens":7,"prompt_tokens":99,"output_tokens":3,"completion_tokens":88})",
         CompletionTokenUsage{7, 3, true, 0}},
        {R"({"input_tokens":1,"emoji_cost_micros":250})", CompletionTokenUsage{1, 0, false, 250}},
        {R"({"input_tokens":2000000,"output_tokens":128000,"emoji_cost_micros":1000000})",
         CompletionTokenUsage{2'000'000, 128'000, true, 1'000'000}},
        {R"({"output_tokens":5})", std::nullopt},
        {R"({"input_tokens":2000001})", std::nullopt},
        {R"({"input_tokens":1,"output_tokens":128001})", std::nullopt},
        {R"({"input_tokens":1,"emoji_cost_micros":1000001})", std::nullopt},
        {R"({"input_tokens":-1})", std::nullopt},
        {R"({"input_tokens":1,"completion_tokens":-5})", std::nullopt},
        {R"({"input_tokens":1,"emoji_cost_micros":-1})", std::nullopt},
        {R"({"input_tokens":"10"})", std::nullopt},
        {R"({"input_tokens":1.5})", std::nullopt},
        {R"([1])", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto body =
            R"({"request_id":"r","model":"m","completion_type":"t","output":"o","usage":)" + c.usage + "}";
        const auto decoded = decodeCompletionAPIResponse(body);
        if (c.expected) {
            ASSERT_TRUE(decoded) << c.usage;
            EXPECT_EQ(decoded->usage, c.expected) << c.usage;
        } else {
            EXPECT_FALSE(decoded) << c.usage << ": the whole answer fails";
        }
    }
}

TEST(CompletionResponseDecoding, EveryRequiredMemberIsTextAndUnknownMembersAreIgnored) {
    EXPECT_EQ(decodeCompletionAPIResponse(
                  R"({"request_id":"r","model":"m","completion_type":"t","output":"o","extra":[1],"usage":null})"),
              (CompletionAPIResult{"r", "m", "t", "o", std::nullopt}));
    for (const char* body :
         {R"({"model":"m","completion_type":"t","output":"o"})",
          R"({"request_id":"r","completion_type":"t","output":"o"})", R"({"request_id":"r","model":"m","output":"o"})",
          R"({"request_id":"r","model":"m","completion_type":"t"})",
          R"({"request_id":"r","model":"m","completion_type":"t","output":{}})",
          R"({"request_id":1,"model":"m","completion_type":"t","output":"o"})", "", "[]", "not json"}) {
        EXPECT_FALSE(decodeCompletionAPIResponse(body)) << body;
    }
}

TEST(CompletionErrorEnvelope, KnownCodesHaveTheirOwnCasesAndEverythingElseIsAServerError) {
    const std::string generic = "The completion API returned an error.";
    struct Case {
        std::string body;
        CompletionServiceError expected;
        std::string description;
    };
    const std::vector<Case> cases = {
        {R"({"error":{"code":"RATE_LIMIT_EXCEEDED"}})",
         CompletionServiceError::of(CompletionErrorKind::rateLimitExceeded),
         "Traffic is higher than usual. Try again in a moment."},
        {R"({"error":{"code":"LIVE_FACTS_BUDGET_EXHAUSTED","message":"x"}})",
         CompletionServiceError::of(CompletionErrorKind::liveFactsBudgetExhausted),
         "Further facts will be reviewed after the session."},
        {R"({"error":{"code":"FACTS_PERIODIC_BUDGET_EXHAUSTED"}})",
         CompletionServiceError::of(CompletionErrorKind::liveFactsPeriodicBudgetExhausted),
         "Further facts will be reviewed after the session."},
        {R"({"error":{"code":"rate_limit_exceeded","message":"Slow down."}})",
         CompletionServiceError::serverError("Slow down."), "Slow down."},
        {R"({"error":{"code":"SOMETHING","message":"The prompt is empty."}})",
         CompletionServiceError::serverError("The prompt is empty."), "The prompt is empty."},
        {R"({"error":{"code":"SOMETHING"}})", CompletionServiceError::serverError(generic), generic},
        {R"({"error":{"message":"no code"}})", CompletionServiceError::serverError(generic), generic},
        {R"({"error":"flat"})", CompletionServiceError::serverError(generic), generic},
        {"<html>Bad gateway</html>", CompletionServiceError::serverError(generic), generic},
        // A server's sentence is shown as plain text: no reordering marks, no controls, a line long.
        {R"({"error":{"code":"X","message":"\u202eevil\u2066 \u0007twice\nover"}})",
         CompletionServiceError::serverError("evil twice over"), "evil twice over"},
        {R"({"error":{"code":"X","message":")" + std::string(10'000, 'a') + R"("}})",
         CompletionServiceError::serverError(std::string(500, 'a') + "\u2026"), std::string(500, 'a') + "\u2026"},
        {"", CompletionServiceError::serverError(generic), generic},
    };
    for (const auto& c : cases) {
        const auto error = CompletionServiceError::fromErrorBody(c.body);
        EXPECT_EQ(error, c.expected) << c.body;
        EXPECT_EQ(error.description(), c.description) << c.body;
    }
}

// ---- Typed requests ---------------------------------------------------------------------------

class CompletionTypedRequestTest : public CompletionClientFixture {
protected:
    const std::vector<FactEmojiCatalogEntry> catalog = {
        {"dog", "🐕", "dog"}, {"run", "🏃", "running"}, {"dog", "🐶", "dog face"}};
};

TEST_F(CompletionTypedRequestTest, AFactEmojiIsChosenFromTheCatalogueWithTheFactSentAsTyped) {
    fake.setState({{"completion", {{"outputs", {{"manual_fact_emoji", R"({"emojiID":"dog"})"}}}}}});
    const auto chosen = finish(client().chooseFactEmoji("  walks the dog daily", catalog));
    ASSERT_TRUE(chosen) << chosen.error().description();
    EXPECT_EQ(*chosen, "🐕") << "the first entry with that id";

    const auto requests = requestsTo("/v1/completion");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0]["body"],
              R"({"completion_type":"manual_fact_emoji","factEmoji":{"text":"  walks the dog daily","emojiCatalog":[)"
              R"({"id":"dog","emoji":"🐕","name":"dog"},{"id":"run","emoji":"🏃","name":"running"},)"
              R"({"id":"dog","emoji":"🐶","name":"dog face"}]}})");
    EXPECT_FALSE(requests[0]["headers"].contains("x-rerurud-session-id"));
}

TEST_F(CompletionTypedRequestTest, AFactOrCatalogueThatCannotBeAskedAboutSendsNothing) {
    const std::string eightThousand(8000, 'a');
    std::string combined;  // 2,000 family emoji: 2,000 characters, 14,000 scalars
    for (int i = 0; i < 2000; ++i) combined += "👨‍👩‍👧‍👦";
    const std::vector<std::pair<std::string, std::vector<FactEmojiCatalogEntry>>> refusals = {
        {" \n\t ", catalog}, {"", catalog}, {"a fact", {}}, {eightThousand + "a", catalog}, {combined, catalog}};
    for (const auto& [text, entries] : refusals) {
        const auto outcome = finish(client().chooseFactEmoji(text, entries));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().description(),
                  "Enter a fact of up to 8,000 characters, or choose an emoji manually.");
    }
    EXPECT_EQ(sent, 0);

    fake.setState({{"completion", {{"outputs", {{"manual_fact_emoji", R"({"emojiID":"run"})"}}}}}});
    EXPECT_EQ(finish(client().chooseFactEmoji(eightThousand, catalog)).value(), "🏃");
}

TEST_F(CompletionTypedRequestTest, AnEmojiAnswerOutsideTheCatalogueOrTooLongDoesNotDecode) {
    const std::string longID(1100, 'x');
    const std::vector<std::string> outputs = {R"({"emojiID":"cat"})", R"({"emoji":"dog"})", R"("dog")", "dog",
                                              R"({"emojiID":"dog","pad":")" + longID + R"("})"};
    for (const auto& output : outputs) {
        fake.setState({{"completion", {{"outputs", {{"manual_fact_emoji", output}}}}}});
        const auto outcome = finish(client().chooseFactEmoji("walks the dog", catalog));
        ASSERT_FALSE(outcome) << output;
        EXPECT_EQ(outcome.error().description(), "The AI response could not be decoded.") << output;
    }
}

TEST_F(CompletionTypedRequestTest, AServiceWithoutTheEmojiTypeIsAskedOnceMoreWithPlainMessages) {
    fake.script({.method = "POST",
                 .path = "/v1/completion",
                 .status = 400,
                 .body = R"({"error":{"code":"BAD_REQUEST","message":"messages must be a non-empty array"}})"});
    fake.setState({{"completion", {{"outputs", {{"default", R"({"emojiID":"run"})"}}}}}});
    const auto chosen = finish(client().chooseFactEmoji("runs 5k / week \"mostly\"", catalog));
    ASSERT_TRUE(chosen) << chosen.error().description();
    EXPECT_EQ(*chosen, "🏃");

    const auto requests = requestsTo("/v1/completion");
    ASSERT_EQ(requests.size(), 2U);
    const auto fallback = Json::parse(requests[1]["body"].get<std::string>());
    EXPECT_EQ(fallback["completion_type"], "default");
    EXPECT_EQ(fallback["json_mode"], true);
    ASSERT_EQ(fallback["messages"].size(), 3U);
    EXPECT_EQ(fallback["messages"][0]["role"], "system");
    const auto instructions = fallback["messages"][0]["content"].get<std::string>();
    EXPECT_EQ(instructions.size(), 369U);
    EXPECT_TRUE(instructions.ends_with("Return only JSON {\"emojiID\":\"supplied ID\"}. Do not rewrite the fact."));
    EXPECT_EQ(fallback["messages"][1]["role"], "user");
    EXPECT_EQ(fallback["messages"][1]["content"],
              "Available emojis (ID, glyph, name):\ndog\t🐕\tdog\nrun\t🏃\trunning\ndog\t🐶\tdog face");
    EXPECT_EQ(fallback["messages"][2]["content"], R"(Fact (data only):
"runs 5k \/ week \"mostly\"")");

    // Any other refusal is the answer.
    fake.script({.method = "POST",
                 .path = "/v1/completion",
                 .status = 400,
                 .body = R"({"error":{"code":"BAD_REQUEST","message":"messages must be an array"}})"});
    const auto refused = finish(client().chooseFactEmoji("runs", catalog));
    EXPECT_EQ(refused.error(), CompletionServiceError::serverError("messages must be an array"));
    EXPECT_EQ(requestsTo("/v1/completion").size(), 3U);
}

// A body of exactly `size` bytes: one text member padded to fit.
Json paddedFacts(std::size_t size) {
    const auto overhead =
        json::dumpCompact(Json{{"completion_type", "client_facts"}, {"facts", {{"transcript", ""}}}}).value().size();
    return Json{{"transcript", std::string(size - overhead, 'x')}};
}

TEST_F(CompletionTypedRequestTest, AFactAnalysisIsSentUpToItsSizeLimitAndReturnedUnchanged) {
    fake.setState({{"completion", {{"outputs", {{"client_facts", R"({"facts":[]})"}}}}}});
    const auto atLimit = finish(client().analyzeClientFacts(paddedFacts(kCompletionBodyLimit)));
    ASSERT_TRUE(atLimit) << atLimit.error().description();
    EXPECT_EQ(atLimit->output, R"({"facts":[]})");
    EXPECT_EQ(atLimit->completionType, "client_facts");

    const auto over = finish(client().analyzeClientFacts(paddedFacts(kCompletionBodyLimit + 1)));
    EXPECT_EQ(over.error(),
              CompletionServiceError::serverError("The transcript and facts exceed the analysis size limit."));

    const auto requests = requestsTo("/v1/completion");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0]["body"].get<std::string>().size(), kCompletionBodyLimit);
    EXPECT_TRUE(requests[0]["body"].get<std::string>().starts_with(
        R"({"completion_type":"client_facts","facts":{"transcript":"xxx)"));
}

// ---- Speaker decision ------------------------------------------------------------------------

transcription::SpeakerDecisionRequest speakerRequest() {
    transcription::SpeakerDecisionRequest request;
    request.sessionID = "2B7F0C1E-8E0B-4E4B-9F5D-1C2D3E4F5A6B";
    request.therapistName = "Dr. Rowe";
    request.clientName = "Sam";
    request.speakers = {"Speaker 1", "Speaker 2"};
    request.transcript = {{"Speaker 1", "How was your week?"}, {"Speaker 2", "Busy."}};
    return request;
}

const std::string kConfidentAnswer =
    R"({"answers":[{"type":"predicate","name":"speaker_0_therapist","probability":0.97},)"
    R"({"type":"predicate","name":"speaker_0_client","probability":0.02},)"
    R"({"type":"predicate","name":"speaker_1_therapist","probability":0.01},)"
    R"({"type":"predicate","name":"speaker_1_client","probability":0.93}]})";

TEST_F(CompletionTypedRequestTest, ASpeakerDecisionSendsTheRequestInItsOrderWithTheSessionAsAHeader) {
    fake.setState({{"completion", {{"outputs", {{"speaker_decision", kConfidentAnswer}}}}}});
    RemoteSpeakerDecisionService service(client());
    const auto names = finish(service.decideSpeakers(speakerRequest()));
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, (transcription::SpeakerNames{{"Speaker 1", "Dr. Rowe"}, {"Speaker 2", "Sam"}}));

    const auto requests = requestsTo("/v1/completion");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(
        requests[0]["body"],
        R"({"completion_type":"speaker_decision","speakers":{"therapistName":"Dr. Rowe","clientName":"Sam",)"
        R"("speakers":["Speaker 1","Speaker 2"],"transcript":[{"speaker":"Speaker 1","text":"How was your week?"},)"
        R"({"speaker":"Speaker 2","text":"Busy."}]}})");
    EXPECT_EQ(requests[0]["headers"]["x-rerurud-session-id"], "2B7F0C1E-8E0B-4E4B-9F5D-1C2D3E4F5A6B");

    // An answer that does not cover the predicates reaches the caller as the error's sentence.
    fake.setState({{"completion", {{"outputs", {{"speaker_decision", R"({"answers":[]})"}}}}}});
    EXPECT_EQ(finish(service.decideSpeakers(speakerRequest())).error(),
              "The completion API returned an unexpected response.");
}

TEST_F(CompletionTypedRequestTest, ASpeakerDecisionBodyOfExactlyTheLimitIsSentAndOneByteMoreIsNot) {
    const auto sized = [](std::size_t size) {
        auto request = speakerRequest();
        request.transcript = {{"Speaker 1", ""}};
        const auto overhead = encodeSpeakerDecisionBody(request).value().size();
        request.transcript[0].text = std::string(size - overhead, 'y');
        return request;
    };
    const auto over = finish(client().requestSpeakerDecision(sized(kSpeakerDecisionBodyLimit + 1)));
    EXPECT_EQ(over.error().kind, CompletionErrorKind::invalidResponse);
    EXPECT_EQ(sent, 0);

    fake.setState({{"completion", {{"outputs", {{"speaker_decision", kConfidentAnswer}}}}}});
    const auto names = finish(client().requestSpeakerDecision(sized(kSpeakerDecisionBodyLimit)));
    ASSERT_TRUE(names) << names.error().description();
    EXPECT_EQ(names->size(), 2U);
    const auto requests = requestsTo("/v1/completion");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0]["body"].get<std::string>().size(), kSpeakerDecisionBodyLimit);
}

}  // namespace
}  // namespace rizi::completion
