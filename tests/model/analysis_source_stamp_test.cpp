/*
 * Checks when two stamps of an analysed session count as the same. Full equality takes in every
 * field the tests vary, matchesIgnoringTitle() forgives a rename and nothing else tried here, and
 * the hash has to agree with equality even where texts differ in their Unicode spelling. The tests
 * start from one fixed stamp and change copies of it.
 */
#include "model/analysis_source_stamp.hpp"

#include <gtest/gtest.h>

namespace rizi::model {
namespace {

// Fixed values, so two calls give equal stamps and a difference in a test comes from the change it
// made.
AnalysisSourceStamp stamp() {
    return AnalysisSourceStamp{*Uuid::parse("5E550000-0000-4000-8000-000000000001"),
                               3,
                               std::vector<std::uint8_t>{1, 2, 3},
                               "completed",
                               "completed",
                               false,
                               std::nullopt,
                               "Intake",
                               Date::fromReferenceSeconds(790000000.0)};
}

TEST(AnalysisSourceStampTest, RenameIsTheOnlyChangeThatMatchesIgnoringTitle) {
    const auto base = stamp();
    auto renamed = base;
    renamed.title = "Intake, continued";
    EXPECT_NE(base, renamed);
    EXPECT_TRUE(base.matchesIgnoringTitle(renamed));

    const std::function<void(AnalysisSourceStamp&)> changes[] = {
        [](auto& s) { s.revision += 1; },
        [](auto& s) { s.speakerData.reset(); },
        [](auto& s) { s.speakerState = "pending"; },
        [](auto& s) { s.processingState = "repairRequired"; },
        [](auto& s) { s.active = true; },
        [](auto& s) { s.shredded = Date::fromReferenceSeconds(1.0); },
        [](auto& s) { s.created = s.created.addingSeconds(0.001); },
        [](auto& s) { s.sessionID = Uuid::random(); },
    };
    for (const auto& change : changes) {
        // Starts from a fresh copy each time, so one change is judged alone. Even a millisecond on
        // the creation date must count.
        auto changed = base;
        change(changed);
        EXPECT_NE(base, changed);
        EXPECT_FALSE(base.matchesIgnoringTitle(changed));
    }
}

TEST(AnalysisSourceStampTest, SpeakerDataIsLeftOutOfTheHash) {
    const auto base = stamp();
    auto other = base;
    other.speakerData = std::vector<std::uint8_t>{9};
    EXPECT_NE(base, other);
    // Equal stamps need equal hashes, but unequal ones may share a hash. Leaving the speaker data
    // out is therefore allowed and costs no more than a collision.
    EXPECT_EQ(std::hash<AnalysisSourceStamp>{}(base), std::hash<AnalysisSourceStamp>{}(other));
}

TEST(AnalysisSourceStampTest, TextsThatDifferOnlyInTheirUnicodeSpellingAreEqual) {
    auto composed = stamp();
    // The first spelling is one code point for the accented letter, the second a plain e with a
    // combining accent. Their bytes differ, so both comparison and hash must work on a canonical
    // form.
    composed.title = "Caf\u00e9";
    auto decomposed = composed;
    decomposed.title = "Cafe\u0301";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<AnalysisSourceStamp>{}(composed), std::hash<AnalysisSourceStamp>{}(decomposed));
    // An added accent is a real difference, not another spelling, and here it sits in a field
    // other than the title.
    decomposed.speakerState = "completed\u0301";
    EXPECT_NE(composed, decomposed);
    EXPECT_FALSE(composed.matchesIgnoringTitle(decomposed));
}

TEST(AnalysisSourceStampTest, UnknownProcessingStatesNormaliseToIdle) {
    // The match is exact: another case ("Completed") or a mere beginning ("repair") falls back to
    // idle, as does the empty text.
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"idle", "idle"},
        {"processing", "processing"},
        {"postSession", "postSession"},
        {"completed", "completed"},
        {"repairRequired", "repairRequired"},
        {"", "idle"},
        {"Completed", "idle"},
        {"repair", "idle"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnalysisSourceStamp::normalizedProcessingState(c.stored), c.expected) << c.stored;
    }
}

}  // namespace
}  // namespace rizi::model
