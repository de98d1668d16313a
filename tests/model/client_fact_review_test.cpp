/*
 * Checks the stored JSON form of a review in both directions. Decoding returns a review for every
 * input tried here, falling back to an older form, a bare list of facts, and then to an empty
 * review, while encoding can fail and returns a result. Written text is compared byte for byte, so
 * key order, number format and the omission of absent keys are part of what is fixed.
 */
#include "model/client_fact_review.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.hpp"

namespace rizi::model {
namespace {

using rizi::testing::bytes;
using rizi::testing::text;

// Also spliced into the larger documents, so its keys must stand in the order the writer uses: id,
// emoji, text.
constexpr const char* kFact = R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","emoji":"🐕","text":"Has a dog"})";

// A document with every optional field of every part present, keys in writing order.
const std::string kFullReview =
    std::string(R"({"version":1,"facts":[)") + kFact +
    R"(],"suggestions":[{"id":"A0000000-0000-4000-8000-000000000001","kind":"update",)"
    R"("fact":{"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","emoji":"🐈","text":"Has a cat"},)"
    R"("sessionID":"B0000000-0000-4000-8000-000000000002","transcriptHash":"abc","reason":"Said so",)"
    R"("sourceSegmentID":"S-1","originalDecisionKey":"update|K","originalFact":)" +
    kFact +
    R"(}],"decisions":["add||a dog|B0000000-0000-4000-8000-000000000002|abc","remove|X"],)"
    R"("runs":{"B0000000-0000-4000-8000-000000000002":{"transcriptHash":"abc","prompt":"Find facts",)"
    R"("completed":true,"error":"none","analysisVersion":4,"isFinal":true,"includesLiveReviews":false,)"
    R"("sourceUpdatedAt":795000000.25,"sourceSpeakerHash":"e3b0","sourceSpeakerState":"completed"}},)"
    R"("prompt":"Find facts"})";

// Some fields are checked between reading and writing, so a fault shows up at the field concerned
// and not merely as a difference in a long text.
TEST(ClientFactReviewTest, FullDocumentWritesBackByteForByte) {
    const auto review = ClientFactReview::decode(bytes(kFullReview));
    ASSERT_EQ(review.suggestions.size(), 1U);
    EXPECT_EQ(review.suggestions[0].kind, ClientFactSuggestion::Kind::update);
    ASSERT_TRUE(review.suggestions[0].originalFact);
    const auto& run = review.runs.at("B0000000-0000-4000-8000-000000000002");
    // A quarter of a second has an exact binary form, so the date can be compared exactly and
    // written back with the same digits.
    EXPECT_EQ(run.sourceUpdatedAt, Date::fromReferenceSeconds(795000000.25));
    EXPECT_EQ(run.analysisVersion, 4);

    const auto encoded = review.encode();
    ASSERT_TRUE(encoded) << encoded.error().description();
    EXPECT_EQ(text(*encoded), kFullReview);
}

// The lists and runs are written even when empty, because a document without runs is not accepted
// when read back; an absent prompt is left out.
TEST(ClientFactReviewTest, EmptyReviewWritesOnlyRequiredKeys) {
    const auto encoded = ClientFactReview{}.encode();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(text(*encoded), R"({"version":1,"facts":[],"suggestions":[],"decisions":[],"runs":{}})");
}

TEST(ClientFactReviewTest, ReadingFallsBackToFactsAloneThenToEmpty) {
    // The expected result for the bare list: its facts, with everything else at its default.
    ClientFactReview factsOnly;
    factsOnly.facts.push_back(
        model::ClientFact{*Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), "🐕", "Has a dog"});
    const ClientFactReview empty;

    // Well formed except for the kind "merge", which no suggestion has. The bad suggestion is not
    // skipped; the whole document falls back to empty.
    const std::string docWithBadKind =
        R"({"version":1,"facts":[],"suggestions":[{"id":"A0000000-0000-4000-8000-000000000001","kind":"merge",)"
        R"("fact":)" +
        std::string(kFact) +
        R"(,"sessionID":"B0000000-0000-4000-8000-000000000002","transcriptHash":"h","reason":"r"}],"decisions":[],"runs":{}})";
    const struct {
        const char* name;
        std::optional<std::vector<std::uint8_t>> data;
        // Refers to the two reviews above, which therefore have to live as long as the table.
        const ClientFactReview& expected;
    } cases[] = {
        {"absent", std::nullopt, empty},
        {"empty bytes", bytes(""), empty},
        {"bare array of facts", bytes(std::string("[") + kFact + "]"), factsOnly},
        {"array with a broken fact", bytes(R"([{"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","text":"t"}])"), empty},
        {"not JSON", bytes("{facts"), empty},
        {"unknown suggestion kind", bytes(docWithBadKind), empty},
        {"missing runs", bytes(R"({"version":1,"facts":[],"suggestions":[],"decisions":[]})"), empty},
        {"run that is not an object",
         bytes(R"({"version":1,"facts":[],"suggestions":[],"decisions":[],"runs":{"A":5}})"), empty},
        {"suggestion that is not an object",
         bytes(R"({"version":1,"facts":[],"suggestions":[1],"decisions":[],"runs":{}})"), empty},
    };
    for (const auto& c : cases) {
        // A broken fact in a bare list also gives an empty review: its single entry lacks the
        // emoji.
        EXPECT_EQ(ClientFactReview::decode(c.data), c.expected) << c.name;
    }
}

TEST(ClientFactReviewTest, ReadsOptionalKeysAsAbsentAndIgnoresUnknownOnes) {
    const auto review = ClientFactReview::decode(
        bytes(R"({"version":3,"facts":[],"suggestions":[],"decisions":["b","a","b"],"runs":{)"
              R"("R":{"transcriptHash":"h","prompt":"p","completed":false,"error":null}},"prompt":null,"future":{}})"));
    // The version read is kept and written back, not replaced by 1.
    EXPECT_EQ(review.version, 3);
    // Decisions form a set: "b", "a", "b" becomes two entries, which are then written in sorted
    // order.
    EXPECT_EQ(review.decisions, (std::set<std::string>{"a", "b"}));
    EXPECT_FALSE(review.prompt);
    EXPECT_EQ(review.runs.at("R"), (ClientFactRun{"h", "p", false}));
    // The null values and the unknown key are gone from the output, so rewriting such a document
    // does not preserve keys this form does not know.
    EXPECT_EQ(text(*review.encode()), R"({"version":3,"facts":[],"suggestions":[],"decisions":["a","b"],"runs":{)"
                                      R"("R":{"transcriptHash":"h","prompt":"p","completed":false}}})");
}

}  // namespace
}  // namespace rizi::model
