#include "completion/insight_output_decoder.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "completion/insight_card_service.hpp"
#include "completion/mock_completion_services.hpp"

namespace rizi::completion {
namespace {

using model::InsightFormat;

const std::set<std::string> kSegments = {"11111111-1111-4111-8111-111111111111",
                                         "22222222-2222-4222-8222-222222222222"};

std::string itemsWith(int count, const std::string& member = "") {
    std::string out = R"({"items":[)";
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += R"({"title":"Item )" + std::to_string(i) + '"' + member + '}';
    }
    return out + "]}";
}

TEST(InsightOutputDecoderTest, AcceptsOrRefusesOutputForItsFormat) {
    const auto text = InsightFormat::text;
    const auto checklist = InsightFormat::checklist;
    const auto dated = InsightFormat::datedChecklist;
    const struct {
        const char* name;
        std::string output;
        InsightFormat format;
        bool accepted;
        std::set<std::string> segments = kSegments;
    } cases[] = {
        {"text card", R"({"text":"A calm session."})", text, true},
        {"text with null items", R"({"text":"A calm session.","items":null})", text, true},
        {"unknown members ignored", R"({"text":"A calm session.","note":5})", text, true},
        {"blank text", R"({"text":"  \n\t "})", text, false},
        {"text with empty items", R"({"text":"A calm session.","items":[]})", text, false},
        {"text card with only items", R"({"items":[{"title":"x"}]})", text, false},
        {"null text", R"({"text":null})", text, false},
        {"text of the wrong type", R"({"text":5})", text, false},
        {"not JSON", "A calm session.", text, false},
        {"an array", R"([{"text":"x"}])", text, false},
        {"empty checklist", R"({"items":[]})", checklist, true},
        {"empty checklist with empty text", R"({"text":"","items":[]})", checklist, false},
        {"null text in a checklist", R"({"text":null,"items":[]})", checklist, true},
        {"empty object", R"({})", checklist, false},
        {"30 items", itemsWith(30), checklist, true},
        {"31 items", itemsWith(31), dated, false},
        {"item without title", R"({"items":[{"sourceSegmentId":null}]})", checklist, false},
        {"item with null title", R"({"items":[{"title":null}]})", checklist, false},
        {"item title of spaces", R"({"items":[{"title":"ok"},{"title":" \n "}]})", checklist, false},
        {"items not an array", R"({"items":{"title":"x"}})", checklist, false},
        {"known segment", R"({"items":[{"title":"x","sourceSegmentId":"11111111-1111-4111-8111-111111111111"}]})",
         checklist, true},
        {"unknown segment", R"({"items":[{"title":"x","sourceSegmentId":"33333333-3333-4333-8333-333333333333"}]})",
         checklist, false},
        {"upper-case form not listed",
         R"({"items":[{"title":"x","sourceSegmentId":"AB000000-0000-4000-8000-000000000001"}]})",
         checklist,
         false,
         {"ab000000-0000-4000-8000-000000000001"}},
        {"any segment without segments", R"({"items":[{"title":"x","sourceSegmentId":""}]})", checklist, false, {}},
        {"null segment without segments", R"({"items":[{"title":"x","sourceSegmentId":null}]})", checklist, true, {}},
        {"due date and time", itemsWith(1, R"(,"dueAt":"2026-03-10T09:00:00Z")"), dated, true},
        {"due with offset", itemsWith(1, R"(,"dueAt":"2026-03-10T09:00:00-05:00")"), dated, true},
        {"due with fraction", itemsWith(1, R"(,"dueAt":"2026-03-10T09:00:00.250Z")"), dated, true},
        {"due with long fraction", itemsWith(1, R"(,"dueAt":"2026-03-10T09:00:00.123456+01:00")"), dated, true},
        {"due as bare date", itemsWith(1, R"(,"dueAt":"2026-03-10")"), dated, false},
        {"due without zone", itemsWith(1, R"(,"dueAt":"2026-03-10T09:00:00")"), dated, false},
        {"due with empty fraction", itemsWith(1, R"(,"dueAt":"2026-03-10T09:00:00.Z")"), dated, false},
        {"impossible due date", itemsWith(1, R"(,"dueAt":"2026-02-30T09:00:00Z")"), dated, false},
        {"empty due text", itemsWith(1, R"(,"dueAt":"")"), dated, false},
        {"due in a plain checklist", itemsWith(1, R"(,"dueAt":"2026-03-10T09:00:00Z")"), checklist, false},
        {"spoken date", itemsWith(1, R"(,"spokenDate":"next Friday")"), dated, true},
        {"spoken date in a plain checklist", itemsWith(1, R"(,"spokenDate":"next Friday")"), checklist, false},
        {"null dates in a plain checklist", itemsWith(1, R"(,"dueAt":null,"spokenDate":null)"), checklist, true},
        {"bad due date with spoken date", itemsWith(1, R"(,"dueAt":"soon","spokenDate":"soon")"), dated, false},
    };
    for (const auto& c : cases) {
        const auto decoded = InsightOutputDecoder::decode(c.output, c.format, c.segments);
        EXPECT_EQ(decoded.hasValue(), c.accepted) << c.name;
        if (!decoded) {
            EXPECT_EQ(decoded.error(), CompletionServiceError::of(CompletionErrorKind::decodingFailed));
        }
    }
}

TEST(InsightOutputDecoderTest, KeepsTextsAsReceived) {
    const auto text = InsightOutputDecoder::decode(R"({"text":"\n  Sleep improved.  \n"})", InsightFormat::text, {});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "\n  Sleep improved.  \n");
    EXPECT_FALSE(text->items);
    EXPECT_FALSE(text->legacyKeyPoints);
    EXPECT_FALSE(text->richText);

    const auto items = InsightOutputDecoder::decode(
        R"({"items":[{"title":"  Call the clinic ","sourceSegmentId":"22222222-2222-4222-8222-222222222222",)"
        R"("dueAt":"2026-03-10T09:00:00.5+01:00","spokenDate":"Tuesday"},{"title":"Book","spokenDate":"soon"}]})",
        InsightFormat::datedChecklist, kSegments);
    ASSERT_TRUE(items);
    EXPECT_FALSE(items->text);
    ASSERT_EQ(items->items->size(), 2U);
    const auto& first = (*items->items)[0];
    EXPECT_EQ(first.title, "  Call the clinic ");
    EXPECT_EQ(first.sourceSegmentId, "22222222-2222-4222-8222-222222222222");
    EXPECT_EQ(first.dueAt, "2026-03-10T09:00:00.5+01:00");
    EXPECT_EQ(first.spokenDate, "Tuesday");
    EXPECT_FALSE(first.details);
    EXPECT_FALSE(first.isCompleted);
    const auto& second = (*items->items)[1];
    EXPECT_EQ(second.title, "Book");
    EXPECT_FALSE(second.dueAt);
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.id.isNil());

    const auto empty = InsightOutputDecoder::decode(R"({"items":[]})", InsightFormat::datedChecklist, {});
    ASSERT_TRUE(empty && empty->items);
    EXPECT_TRUE(empty->items->empty());
}

TEST(MockInsightCardServiceTest, AnswersWithSampleContentForTheFormat) {
    ManualExecutor main;
    MockInsightCardService service;
    SessionAnalysisRequest session;
    session.transcript.push_back({"11111111-1111-4111-8111-111111111111", 1.0, "Speaker 1", "Hello"});

    auto dated = model::InsightTemplate::makeNew();
    dated.format = InsightFormat::datedChecklist;
    dated.prompt = "";  // the mock does not check the template
    auto plain = model::InsightTemplate::makeNew();
    plain.format = InsightFormat::text;

    auto checklist = spawn(main, service.generateInsight(dated, session, {}));
    auto text = spawn(main, service.generateInsight(plain, {}, {}));
    main.runUntilIdle();
    ASSERT_TRUE(checklist.hasValue() && checklist.value());
    const auto& [content, result] = *checklist.value();
    ASSERT_TRUE(content.items);
    ASSERT_EQ(content.items->size(), 2U);
    EXPECT_EQ((*content.items)[0].title, "Example one");
    EXPECT_EQ((*content.items)[1].title, "Example two");
    EXPECT_NE((*content.items)[0].id, (*content.items)[1].id);
    for (const auto& item : *content.items) {
        EXPECT_FALSE(item.details || item.sourceSegmentId || item.dueAt || item.spokenDate || item.isCompleted);
    }
    EXPECT_FALSE(content.text);
    ASSERT_TRUE(Uuid::parse(result.requestID));
    EXPECT_EQ(result.requestID, Uuid::parse(result.requestID)->toString()) << "upper-case UUID text";
    EXPECT_EQ(result.model, "mock-session-insights-v1");
    EXPECT_EQ(result.completionType, "custom_insight_card");
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(result.usage);

    ASSERT_TRUE(text.hasValue() && text.value());
    EXPECT_EQ(text.value()->first.text, "Example one\n\n\u2022 Example two");
    EXPECT_FALSE(text.value()->first.items);
    EXPECT_NE(text.value()->second.requestID, result.requestID);
}

}  // namespace
}  // namespace rizi::completion
