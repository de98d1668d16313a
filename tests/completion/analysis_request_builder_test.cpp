/*
 * Checks how a session's transcript becomes an analysis request: which lines turn into rows, how
 * rows are cleaned, ordered and hashed, when a session yields a request at all, and which client
 * facts go with it. The first tests feed plain transcript items to `transcriptRows` and pass rows
 * to `transcriptHash`. The fixture-based ones store sessions and clients, then call `request` and
 * `clientFacts` on them. The hash is pinned from two sides, by literal expectations here and by a
 * separate Python script run on the same rows. The last test covers parsing of analysis time
 * stamps on its own.
 */
#include "completion/session_analysis_request_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "model/records_fixture.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"
#include "transcription/speaker_revision.hpp"

namespace rizi::completion {
namespace {

using model::TranscriptItem;
using BuilderRow = SessionAnalysisRequest::TranscriptSegment;

// Builds an item with a fresh random identifier unless one is given, so two calls with the same
// text still differ in their rows and hashes. Tests that depend on tie order or on equal hashes
// must pass the identifier or copy the item.
TranscriptItem builderLine(std::string text, double timestamp, std::string speaker = "Speaker 1", bool partial = false,
                           Uuid id = Uuid::random()) {
    TranscriptItem item;
    item.id = id;
    item.text = std::move(text);
    item.speaker = std::move(speaker);
    item.timestamp = timestamp;
    item.isPartial = partial;
    // Deliberately different from the item's identifier, so a row that took its identifier from
    // here instead would fail the comparison in the row test.
    item.segmentId = "recognizer-" + item.id.toString();
    return item;
}

// The line with one word timing per word of its text, each 0.4 s long from its start.
TranscriptItem builderSpoken(TranscriptItem item) {
    // Splits on single spaces, and words start 0.5 s apart, which leaves a gap of 0.1 s. "Second"
    // at 2 gets one word from 2.0 to 2.4; a second word would run from 2.5 to 2.9.
    std::vector<model::WordTiming> words;
    double at = item.timestamp;
    std::size_t from = 0;
    while (from < item.text.size()) {
        // For the last word `find` returns `npos`, which `min` cuts to the text size. `from` then
        // becomes size + 1 and the loop ends.
        const auto end = std::min(item.text.find(' ', from), item.text.size());
        // Two spaces in a row give an empty piece, which is skipped without moving the time on.
        if (end > from) {
            words.push_back({Uuid::random(), item.text.substr(from, end - from), at, at + 0.4,
                             Date::fromReferenceSeconds(at), Date::fromReferenceSeconds(at + 0.4)});
            at += 0.5;
        }
        from = end + 1;
    }
    item.wordTimings = std::move(words);
    return item;
}

std::string builderRowHash(const std::vector<BuilderRow>& rows) {
    return SessionAnalysisRequest::transcriptHash(rows);
}

// --- Rows --------------------------------------------------------------------------------

TEST(AnalysisRequestBuilderTest, RowsFollowTheTranscriptRules) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();
    // Each case goes through `transcriptRows` alone, so no sorting interferes. No expected row
    // means the line must vanish entirely. Trimming covers no-break and ideographic spaces as well
    // as ASCII ones, while a zero-width space counts as text and keeps its row.
    const struct {
        const char* name;
        TranscriptItem item;
        std::optional<BuilderRow> expected;  // segmentId filled in from the item
    } cases[] = {
        {"texts and speakers are trimmed", builderLine("  Hello there \n", 1.5, "\tSpeaker 2\u00a0"),
         BuilderRow{"", 1.5, "Speaker 2", "Hello there"}},
        {"a blank text gives no row", builderLine(" \n\t\u3000", 2), std::nullopt},
        {"a blank speaker is unknown", builderLine("Hi", 3, " \n"), BuilderRow{"", 3, "Unknown speaker", "Hi"}},
        {"an empty speaker is unknown", builderLine("Hi", 3, ""), BuilderRow{"", 3, "Unknown speaker", "Hi"}},
        {"a negative start is 0", builderLine("Before", -4.25), BuilderRow{"", 0, "Speaker 1", "Before"}},
        {"a start that is not a number is 0", builderLine("Odd", nan), BuilderRow{"", 0, "Speaker 1", "Odd"}},
        {"an infinite start is 0", builderLine("Far", infinity), BuilderRow{"", 0, "Speaker 1", "Far"}},
        {"a zero-width space is not white space", builderLine("\u200b", 5), BuilderRow{"", 5, "Speaker 1", "\u200b"}},
    };
    for (const auto& c : cases) {
        const auto rows = SessionAnalysisRequestBuilder::transcriptRows({c.item}, false);
        if (!c.expected) {
            EXPECT_TRUE(rows.empty()) << c.name;
            continue;
        }
        // A fatal check, because `front()` on an empty vector below would be undefined behaviour.
        ASSERT_EQ(rows.size(), 1u) << c.name;
        auto expected = *c.expected;
        expected.segmentId = c.item.id.toString();  // the item's own identifier, not its segmentId
        EXPECT_EQ(rows.front(), expected) << c.name;
        // Negative zero compares equal to 0, so the row comparison above cannot see it. It matters
        // because printf-style formatting would write it as -0.000 and give a different hash.
        EXPECT_FALSE(std::signbit(rows.front().startSeconds)) << c.name;
    }
}

TEST(AnalysisRequestBuilderTest, RowsAreOrderedByStartThenIdentifierTextWhateverTheArrivalOrder) {
    // The identifiers sort as a, b, c by their text, which settles ties between equal starts.
    const auto a = *Uuid::parse("0A000000-0000-4000-8000-000000000000");
    const auto b = *Uuid::parse("0B000000-0000-4000-8000-000000000000");
    const auto c = *Uuid::parse("C0000000-0000-4000-8000-000000000000");
    const auto late = builderLine("late", 9, "S", false, c);
    const auto tieB = builderLine("tie b", 4, "S", false, b);
    const auto tieA = builderLine("tie a", 4, "S", false, a);
    // This start and the negative one below both become 0, so they tie and the identifiers decide:
    // b ("negative") comes before c ("nan"). That order holds only if starts are cleaned before
    // sorting; comparing raw NaN values would also break the strict ordering that `std::sort`
    // requires.
    const auto notANumber = builderLine("nan", std::numeric_limits<double>::quiet_NaN(), "S", false, c);
    const auto negative = builderLine("negative", -1, "S", false, b);
    // Three arrival orders of the same five items must give one result, so neither tie may fall
    // back on input order.
    for (const auto& items :
         {std::vector{late, tieB, tieA, notANumber, negative}, std::vector{tieA, negative, late, notANumber, tieB},
          std::vector{notANumber, tieB, late, negative, tieA}}) {
        std::vector<std::string> texts;
        for (const auto& row : SessionAnalysisRequestBuilder::transcriptRows(items, false)) texts.push_back(row.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"negative", "nan", "tie a", "tie b", "late"}));
    }
}

TEST(AnalysisRequestBuilderTest, PartialLinesCountOnlyWhenAskedFor) {
    const std::vector items = {builderLine("final", 1), builderLine("still changing", 2, "S", true)};
    EXPECT_EQ(SessionAnalysisRequestBuilder::transcriptRows(items, false).size(), 1u);
    EXPECT_EQ(SessionAnalysisRequestBuilder::transcriptRows(items, true).size(), 2u);
}

// --- Hash --------------------------------------------------------------------------------

TEST(AnalysisRequestBuilderTest, NoRowsHashLikeNoBytes) {
    // This is the SHA-256 digest of zero bytes, so an empty row list must add no header or
    // terminator to the hashed input.
    EXPECT_EQ(builderRowHash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(AnalysisRequestBuilderTest, OnlyIdentifiersThreeDecimalStartsSpeakersAndTextsEnterTheHash) {
    // 12.3456 prints as 12.346, so a small shift of the start can either stay within the same
    // three decimals or leave them. The cases below start from copies of these rows and compare
    // with one base hash.
    const std::vector<BuilderRow> base = {{"0A000000-0000-4000-8000-000000000000", 12.3456, "Speaker 1", "Hello"},
                                          {"0B000000-0000-4000-8000-000000000000", 13.0, "Speaker 2", "Hi there"}};
    const auto baseHash = builderRowHash(base);

    auto spaced = base;
    spaced[0].speaker = "  Speaker 1\n";
    spaced[1].text = "\tHi there ";
    EXPECT_EQ(builderRowHash(spaced), baseHash) << "surrounding white space";

    auto sameMillis = base;
    sameMillis[0].startSeconds = 12.3456 + 0.0004;  // 12.3460 still prints 12.346
    EXPECT_EQ(builderRowHash(sameMillis), baseHash) << "a change inside the same three decimals";
    auto otherMillis = base;
    otherMillis[1].startSeconds = 13.0 + 0.0006;  // 13.001
    EXPECT_NE(builderRowHash(otherMillis), baseHash) << "a change of the three decimals";

    // The unary plus turns each lambda into a plain function pointer; without it the four closures
    // have different types and the braced list would not compile. The doubled space shows that
    // only surrounding white space is dropped, and the swap shows that row order is part of the
    // hash.
    for (auto change :
         {+[](std::vector<BuilderRow>& rows) { rows[0].segmentId = "0C000000-0000-4000-8000-000000000000"; },
          +[](std::vector<BuilderRow>& rows) { rows[0].speaker = "Speaker 3"; },
          +[](std::vector<BuilderRow>& rows) { rows[1].text = "Hi  there"; },
          +[](std::vector<BuilderRow>& rows) { std::swap(rows[0], rows[1]); }}) {
        auto changed = base;
        change(changed);
        EXPECT_NE(builderRowHash(changed), baseHash);
    }

    // Word timings and partial flags stay outside the rows, so they cannot reach the hash.
    auto first = builderLine("Hello", 1);
    // A copy, not a second `builderLine` call, since a new random identifier would change the hash
    // by itself.
    auto second = first;
    second.wordTimings = std::vector<model::WordTiming>{
        {Uuid::random(), "Hello", 1.0, 1.4, Date::fromReferenceSeconds(1), Date::fromReferenceSeconds(1.4)}};
    second.isPartial = true;
    // Partial lines are asked for on both sides; with false the second item would give no row and
    // the hashes would differ for the wrong reason.
    EXPECT_EQ(builderRowHash(SessionAnalysisRequestBuilder::transcriptRows({first}, true)),
              builderRowHash(SessionAnalysisRequestBuilder::transcriptRows({second}, true)));
}

TEST(AnalysisRequestBuilderTest, NegativeStartsHashAsZero) {
    // `transcriptRows` turns -3 into 0 before the hash is taken, so the hash sees a row that
    // starts at 0.
    const auto negative = SessionAnalysisRequestBuilder::transcriptRows({builderLine("Hi", -3, "S")}, false);
    auto zero = negative;
    zero[0].startSeconds = 0;
    // The exact hashed bytes of one row: identifier, start with three decimals, speaker and text,
    // joined by 0x1f with nothing after the last field. The first separator is its own literal
    // because a hex escape swallows following hex digits, so "\x1f0" would be read as one larger
    // character.
    const std::string joined = negative[0].segmentId + "\x1f" + "0.000\x1fS\x1fHi";
    EXPECT_EQ(builderRowHash(negative), encoding::hexEncode(crypto::sha256(joined)));
    EXPECT_EQ(builderRowHash(negative), builderRowHash(zero));
}

// The program's hash and one computed by an independent script agree on rows chosen to test the
// rule's corners: rounding at the third decimal, large and tiny starts, non-ASCII text, white space
// that is trimmed (tabs, line and paragraph separators, no-break and ideographic spaces) and
// characters that are not (a zero-width space, the separators themselves inside a text).
TEST(AnalysisRequestBuilderTest, TheHashIsTheOneAnIndependentScriptComputes) {
    // Speakers and texts are left untrimmed here, so both sides must apply the same trimming. In
    // the fourth session row the literal is split after each escape because b and c are hex digits
    // and would otherwise be absorbed into it. 0.0004999 stays just under the rounding limit and
    // prints as 0.000, while 1.0e7 + 0.125 is exact in binary and tests a long integer part.
    const std::vector<std::vector<BuilderRow>> fixtures = {
        {},
        {{"5E550000-0000-4000-8000-000000000001", 0, "Speaker 1", "Hello"}},
        {{"5E550000-0000-4000-8000-000000000001", 1.5, "\u00a0Speaker 1\t", " Guten Tag, wie geht's?\u2028"},
         {"5E550000-0000-4000-8000-000000000002", 12.3456, "Dr. Ørsted", "Ça va très bien 🙂"},
         {"5E550000-0000-4000-8000-000000000003", 2.0005, "\u3000Unknown speaker", "\u200bzero width\u200b"},
         {"5E550000-0000-4000-8000-000000000004", 0.0004999, "Speaker 2\u2029",
          "a\x1f"
          "b\x1e"
          "c"},
         {"5E550000-0000-4000-8000-000000000005", 86399.9995, "S", "\r\nend of day\n"},
         {"5E550000-0000-4000-8000-000000000006", 1.0e7 + 0.125, "S", "日本語のテキスト"}},
    };
    rizi::testing::TempDir folder;
    for (std::size_t index = 0; index < fixtures.size(); ++index) {
        const auto file = folder / ("rows-" + std::to_string(index) + ".json");
        const auto text = json::encodeText(fixtures[index]);
        ASSERT_TRUE(text.hasValue());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // completely written before the script opens it. Binary mode keeps the bytes as encoded.
        std::ofstream(file, std::ios::binary) << *text;
        const auto script =
            rizi::testing::runShell("/usr/bin/python3 " + rizi::testing::shellQuoted(RIZI_INDEPENDENT_TRANSCRIPT_HASH) +
                                    " " + rizi::testing::shellQuoted(file.string()));
        ASSERT_EQ(script.exitCode, 0) << "fixture " << index;
        // An exact comparison, so the captured output must hold the digest and nothing else.
        EXPECT_EQ(builderRowHash(fixtures[index]), script.text) << "fixture " << index;
    }
}

// --- The request of a session ------------------------------------------------------------

class SessionRequestTest : public model::testing::RecordsTest {
protected:
    // Sets the session as no longer recording and its transcription as completed, but leaves the
    // speaker state as `newSession` made it. Tests that need other states set them after this
    // call, since it would overwrite the first two.
    std::shared_ptr<model::TranscriptionSession> finishedSession(const std::vector<TranscriptItem>& items) {
        auto session = newSession();
        session->setIsActive(false);
        session->setTranscriptionProcessingStateRawValue("completed");
        session->applyTranscriptItems(items);
        return session;
    }
};

TEST_F(SessionRequestTest, RequestCarriesTheSessionAndItsAttributedRows) {
    // The fraction of .75 is there to show that the start time is cut to whole seconds: rounding
    // would give 15:30:01 instead of the expected 15:30:00.
    clock.setWallClock(Date::fromUnixSeconds(1772638200.75));  // 2026-03-04T15:30:00.75Z
    // The later line is passed first, so finding "First" in row 0 shows that the request orders
    // its rows too.
    auto session = finishedSession(
        {builderSpoken(builderLine("Second", 2, "Speaker 1")), builderSpoken(builderLine("First", 1, "Speaker 1"))});
    session->setCreatedDate(clock.now());
    session->setCustomName("Intake");
    const transcription::SpeakerRevision revision{{{0, 10, 0}}, {{"Speaker 1", "Dana"}}};
    const auto revisionText = json::encodeText(revision);
    ASSERT_TRUE(revisionText.hasValue());
    // The revision is stored as its JSON bytes, and the speaker state is set to completed below
    // because a pending one would hold the request back. Row 0 must then show "Dana" in place of
    // "Speaker 1".
    session->setSpeakerDiarizationData(model::Bytes(revisionText->begin(), revisionText->end()));
    session->setDiarizationStateRawValue("completed");

    const auto request = SessionAnalysisRequestBuilder::request(*session, "Europe/Berlin");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->sessionId, session->id().toString());
    EXPECT_EQ(request->sessionTitle, "Intake");
    EXPECT_EQ(request->sessionStartedAt, "2026-03-04T15:30:00Z");
    EXPECT_EQ(request->timeZone, "Europe/Berlin");
    ASSERT_EQ(request->transcript.size(), 2u);
    EXPECT_EQ(request->transcript[0].text, "First");
    EXPECT_EQ(request->transcript[0].speaker, "Dana");
    EXPECT_FALSE(request->clientFacts);

    const auto encoded = json::encodeText(*request);
    ASSERT_TRUE(encoded.hasValue());
    // No client facts were set, so the key must be left out of the JSON altogether, not written as
    // null.
    EXPECT_EQ(encoded->find("clientFacts"), std::string::npos);
    // `rfind` with position 0 can only match at the very start, which makes it a prefix test.
    EXPECT_EQ(encoded->rfind(R"({"sessionId":")", 0), 0u) << "keys in field order";
}

TEST_F(SessionRequestTest, WhenASessionHasARequest) {
    // Two rules meet here. Speakers that are pending or processing hold the request back, except
    // when the session needs repair and is not recording. Partial lines count only when repair is
    // needed. With two final lines and one partial one, that gives 2 rows normally and 3 under
    // repair. A session left with no rows has no request.
    const struct {
        const char* name;
        bool active;
        const char* processing;
        const char* speakers;
        bool onlyPartial;
        std::optional<std::size_t> rows;
    } cases[] = {
        {"finished", false, "completed", "completed", false, 2},
        {"speakers pending", false, "completed", "pending", false, std::nullopt},
        {"speakers being identified", false, "completed", "processing", false, std::nullopt},
        {"recording, speakers pending", true, "processing", "pending", false, std::nullopt},
        {"needs repair, speakers pending: partial lines count", false, "repairRequired", "pending", false, 3},
        {"needs repair while recording: speakers still matter", true, "repairRequired", "pending", false, std::nullopt},
        {"only partial lines", false, "completed", "completed", true, std::nullopt},
        {"only partial lines, needs repair", false, "repairRequired", "notRequested", true, 1},
    };
    for (const auto& c : cases) {
        std::vector<TranscriptItem> items;
        if (!c.onlyPartial) {
            items = {builderLine("one", 1), builderLine("two", 2), builderLine("three", 3, "S", true)};
        } else {
            items = {builderLine("draft", 1, "S", true)};
        }
        auto session = finishedSession(items);
        session->setIsActive(c.active);
        session->setTranscriptionProcessingStateRawValue(c.processing);
        session->setDiarizationStateRawValue(c.speakers);
        const auto request = SessionAnalysisRequestBuilder::request(*session, "UTC");
        // Presence is compared first, so the row count below is read only when both sides have a
        // value.
        EXPECT_EQ(request.has_value(), c.rows.has_value()) << c.name;
        if (request && c.rows) {
            EXPECT_EQ(request->transcript.size(), *c.rows) << c.name;
        }
    }
}

TEST_F(SessionRequestTest, ASessionWithoutSpokenLinesHasNoRequest) {
    EXPECT_FALSE(SessionAnalysisRequestBuilder::request(*finishedSession({}), "UTC"));
    // The blank line exists in the session but gives no row, so it must end like the empty session
    // above.
    EXPECT_FALSE(SessionAnalysisRequestBuilder::request(*finishedSession({builderLine(" \n", 1)}), "UTC"));
}

TEST_F(SessionRequestTest, TheZoneIsTheComputersCurrentOne) {
    const char* before = std::getenv("TZ");
    // Copied into a string because `setenv` may invalidate the pointer from `getenv`. The empty
    // optional records that the variable was unset, which the end of the test restores with
    // `unsetenv` rather than an empty value.
    const std::optional<std::string> saved = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    // Two zones in turn show that the zone is looked up on each call; a value kept from the first
    // pass would fail the second.
    for (const char* zone : {"America/Argentina/Buenos_Aires", "Asia/Kathmandu"}) {
        ::setenv("TZ", zone, 1);
        const auto request = SessionAnalysisRequestBuilder::request(*finishedSession({builderLine("one", 1)}));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->timeZone, zone);
    }
    if (saved) {
        ::setenv("TZ", saved->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
}

// --- Client facts ------------------------------------------------------------------------

TEST_F(SessionRequestTest, ClientFactsComeFromAClientOfTheSameAccount) {
    model::ClientFactReview review;
    // The blank fact must be dropped, while the first one keeps its surrounding spaces: white
    // space decides whether a fact counts but is not trimmed from the result. The emoji is not
    // returned either.
    review.facts = {{Uuid::random(), "🐕", "  Has a dog named Rex "},
                    {Uuid::random(), "🌙", " \n "},
                    {Uuid::random(), "🏃", "Runs on weekends"}};
    model::ClientFactSuggestion pending;
    pending.fact = {Uuid::random(), "🎻", "Plays the violin"};
    // A suggestion is not yet an accepted fact, so the violin must not appear in the result.
    review.suggestions = {pending};
    const std::vector<std::string> accepted = {"  Has a dog named Rex ", "Runs on weekends"};

    const struct {
        const char* name;
        std::optional<std::string> sessionOwner;
        std::optional<std::string> clientOwner;
        bool matches;
    } cases[] = {
        {"same account", "account-1", "account-1", true},
        {"differs only in letter case", "Account-ÄB", "account-äb", true},
        {"another account", "account-1", "account-2", false},
        {"both without owner", std::nullopt, std::nullopt, true},
        {"only the session has an owner", "account-1", std::nullopt, false},
        {"only the client has an owner", std::nullopt, "account-1", false},
    };
    for (const auto& c : cases) {
        auto session = finishedSession({builderLine("one", 1)});
        session->setOwnerUserID(c.sessionOwner);
        auto client = newClient("Robin");
        client->setOwnerUserID(c.clientOwner);
        EXPECT_TRUE(client->setClientFactReview(review));
        link(client, session);
        EXPECT_EQ(SessionAnalysisRequestBuilder::clientFacts(*session),
                  c.matches ? accepted : std::vector<std::string>{})
            << c.name;
    }
    EXPECT_TRUE(SessionAnalysisRequestBuilder::clientFacts(*finishedSession({})).empty()) << "no client";
}

// --- Time stamps -------------------------------------------------------------------------

TEST(AnalysisRequestBuilderTest, TimestampsReadWithOrWithoutAFraction) {
    // The shared base for the expected values. A zone offset is subtracted to reach UTC, so
    // 15:30:00.5+01:00 is the base plus 0.5 minus 3600.
    const double whole = Date::fromUnixSeconds(1772638200).secondsSinceReferenceDate();
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"2026-03-04T15:30:00Z", whole},
        {"2026-03-04T15:30:00.250Z", whole + 0.25},
        {"2026-03-04T15:30:00.5+01:00", whole + 0.5 - 3600},
        {"2026-03-04T15:30:00.123456789Z", whole + 0.123456789},
        {"2026-03-04", std::nullopt},
        {"2026-03-04T15:30:00.Z", std::nullopt},
        {"2026-03-04T15:30:00.25", std::nullopt},
        {"2026-03-04 15:30:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto date = parseAnalysisTimestamp(c.text);
        // Fatal on a mismatch, because the comparison below dereferences the expected value
        // whenever a date was parsed.
        ASSERT_EQ(date.has_value(), c.expected.has_value()) << c.text;
        if (date) {
            // The tolerance absorbs floating-point error in large second counts, yet is tight
            // enough to notice a nine-digit fraction cut to milliseconds, which would be off by
            // about 0.00046.
            EXPECT_NEAR(date->secondsSinceReferenceDate(), *c.expected, 1e-6) << c.text;
        }
    }
}

}  // namespace
}  // namespace rizi::completion
