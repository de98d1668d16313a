/*
 * Pins down the JSON form of the session analysis records by decoding literal texts and comparing
 * what comes back. A full response has to encode to the very text it was read from, a sparse due
 * date gets generated defaults, and a refused read has to name the path of the failing field. The
 * tests share no state beyond the fixed response text, and the last one ties the raw state names
 * to the order of the state array.
 */
#include "model/session_analysis_records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rizi::model {
namespace {

// This text is both the input and the expected output, so its key order and lack of whitespace are
// part of the check. The second action item has no sourceSegmentId: an encoder that wrote null for
// an empty optional would fail the comparison.
constexpr const char* kResponse =
    R"({"schemaVersion":1,"generatedAt":"2026-03-04T15:30:00Z","model":"m-1","transcriptHash":"abc",)"
    R"("analysis":{"summary":{"overview":"Talked about sleep.","keyPoints":["Sleep","Walks"]},)"
    R"("dueDates":[{"id":"D0000000-0000-4000-8000-000000000001","title":"Form","spokenDate":"next Friday",)"
    R"("dueAt":"2026-03-13","details":"Insurance","sourceSegmentId":"S-2","isCompleted":false}],)"
    R"("actionItems":[{"id":"A0000000-0000-4000-8000-000000000001","title":"Call","sourceSegmentId":"S-3",)"
    R"("isCompleted":true},{"id":"A0000000-0000-4000-8000-000000000002","title":"Email","isCompleted":false}]}})";

TEST(SessionAnalysisRecordsTest, ResponseWritesBackByteForByte) {
    const auto response = json::decodeText<SessionAnalysisResponse>(kResponse);
    ASSERT_TRUE(response) << response.error().description();
    EXPECT_EQ(response->analysis.dueDates.at(0).dueAt, "2026-03-13");
    EXPECT_FALSE(response->analysis.actionItems.at(1).sourceSegmentId);
    EXPECT_EQ(*json::encodeText(*response), kResponse);
}

TEST(SessionAnalysisRecordsTest, ServiceAnswersMayLeaveOutIdAndCompletion) {
    constexpr const char* kDue = R"({"title":"Form","spokenDate":"soon"})";
    const auto first = json::decodeText<SessionDueDate>(kDue);
    const auto second = json::decodeText<SessionDueDate>(kDue);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);  // a new identifier on every read
    EXPECT_FALSE(first->isCompleted);

    // Once written, the record keeps the identifier it got.
    const auto written = *json::encodeText(*first);
    EXPECT_EQ(json::decodeText<SessionDueDate>(written)->id, first->id);
    EXPECT_EQ(written,
              R"({"id":")" + first->id.toString() + R"(","title":"Form","spokenDate":"soon","isCompleted":false})");

    const auto item = json::decodeText<SessionActionItem>(R"({"title":"Call"})");
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isCompleted);
}

TEST(SessionAnalysisRecordsTest, MissingOrMistypedFieldsFailTheWholeRead) {
    // A missing id is filled in, but one that is present and malformed is refused: "nope" fails at
    // $.id and is not replaced by a new identifier.
    const struct {
        const char* json;
        const char* path;
    } cases[] = {
        {R"({"title":"Form"})", "$.spokenDate"},
        {R"({"id":"nope","title":"Form","spokenDate":"x"})", "$.id"},
        {R"({"title":"Form","spokenDate":"x","isCompleted":"yes"})", "$.isCompleted"},
    };
    for (const auto& c : cases) {
        const auto due = json::decodeText<SessionDueDate>(c.json);
        ASSERT_FALSE(due) << c.json;
        EXPECT_EQ(due.error().path, c.path);
    }
    const auto noSummary = json::decodeText<SessionAnalysisResponse>(
        R"({"schemaVersion":1,"generatedAt":"g","model":"m","transcriptHash":"h","analysis":{"dueDates":[],"actionItems":[]}})");
    ASSERT_FALSE(noSummary);
    // The path starts at the root of the whole response, so a failure inside the nested record
    // reads $.analysis.summary and not $.summary.
    EXPECT_EQ(noSummary.error().path, "$.analysis.summary");
}

TEST(SessionAnalysisRecordsTest, StateRawValuesAreTheCaseNames) {
    const char* names[] = {"notGenerated", "generating", "ready", "stale", "failed"};
    // The names are matched by position, so they must follow the order of kSessionAnalysisStates
    // and be no fewer than its entries, or the index would run past the end of names.
    for (std::size_t i = 0; i < kSessionAnalysisStates.size(); ++i) {
        EXPECT_EQ(rawValue(kSessionAnalysisStates[i]), names[i]);
        EXPECT_EQ(sessionAnalysisStateFromRaw(names[i]), kSessionAnalysisStates[i]);
    }
    EXPECT_FALSE(sessionAnalysisStateFromRaw("Ready"));
    EXPECT_FALSE(sessionAnalysisStateFromRaw(""));
}

}  // namespace
}  // namespace rizi::model
