/*
 * Checks the three stages a shared session document passes through: decoding from JSON bytes,
 * validation of its contents and the preview built from it. Most tests take the good document,
 * change one detail and send it through the real decoder. A fault of form stops at decoding with a
 * JsonError, while a document that reads but breaks a rule gets a DedoSessionImportError from
 * validation. Validation therefore needs a decoded document, and the tests build previews only
 * from documents that passed it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "session_fixtures.hpp"
#include "sharing/document_validation.hpp"
#include "sharing/session_import_preview.hpp"
#include "sharing/shared_session_document.hpp"

namespace rizi::sharing {
namespace {

using namespace testing;
using Kind = DedoSessionImportError::Kind;
using Edit = std::function<void(Json&)>;

// The edited JSON is turned into bytes and parsed again, so the tests exercise the decoder on
// input like a file's instead of handing it a ready tree.
Result<DedoSessionDocumentV1, json::JsonError> decoded(const Json& document) {
    return DedoSessionDocumentV1::decode(bytesOf(document));
}
// Takes raw text for input that a Json value cannot hold, such as an unclosed object or a repeated
// key.
Result<DedoSessionDocumentV1, json::JsonError> decodedText(const std::string& text) {
    return DedoSessionDocumentV1::decode(bytesOf(text));
}

// Starts from a new good document on each call, so no case sees another's change. Edits go through
// operator[], which adds a key that is missing: a misspelt name in an edit would leave the real
// field as it was and add an unknown key, which decoding ignores.
Json edited(const Edit& edit) {
    Json document = goodDocument();
    edit(document);
    return document;
}

TEST(SharedSessionDocumentTest, TheGoodDocumentReadsAndPreviewsAsWritten) {
    const auto document = decoded(goodDocument());
    ASSERT_TRUE(document) << document.error().description();
    ASSERT_TRUE(validateDocument(*document));
    EXPECT_EQ(document->transcript.at(0).words.at(1).text, "thanks");
    // The analysis date stays text as written, fraction included. Decoding does not judge it;
    // validation does, as the analysis date cases further down show. The document's other
    // timestamps are checked while decoding.
    EXPECT_EQ(document->analysis->generatedAt, "2025-03-04T15:05:00.250Z");

    // Without an attachment the duration comes from the session header, and the audio size is
    // absent rather than zero.
    const DedoSessionImportPreview preview(*document, std::nullopt);
    EXPECT_EQ(preview.id, *Uuid::parse(kExportID));
    EXPECT_EQ(preview.title, "Weekly check-in");
    EXPECT_EQ(iso8601(preview.recordedAt), "2025-03-04T15:00:00Z");
    EXPECT_EQ(preview.durationSeconds, 2.0);
    EXPECT_EQ(preview.segmentCount, 1);
    EXPECT_EQ(preview.markerCount, 1);
    EXPECT_EQ(preview.timeRangeCount, 0);
    EXPECT_EQ(preview.keyPointCount, 1);
    EXPECT_EQ(preview.dueDateCount, 0);
    EXPECT_EQ(preview.actionItemCount, 1);
    EXPECT_FALSE(preview.hasAudio);
    EXPECT_FALSE(preview.audioByteSize);

    // The recording's 61.5 seconds differ from the header's 2.0 on purpose, so the duration below
    // shows which of the two the preview took.
    const DedoSessionAudioAttachment audio{"/tmp/a.m4a", 61.5, 4096};
    const DedoSessionImportPreview withAudio(*document, audio);
    EXPECT_TRUE(withAudio.hasAudio);
    EXPECT_EQ(withAudio.audioByteSize, 4096);
    EXPECT_EQ(withAudio.durationSeconds, 2.0);  // the header's, not the recording's
}

TEST(SharedSessionDocumentTest, EmptyListsAndNoAnalysisPreviewAsZeros) {
    // An absent analysis and a null one read alike.
    for (const bool nullAnalysis : {false, true}) {
        const auto document = decoded(edited([&](Json& d) {
            d["transcript"] = Json::array();
            // The highlight has to go along with the transcript: its anchors name words there, and
            // a highlight over an empty transcript is refused by validation.
            d["markers"] = Json::array();
            // A missing duration must stay missing in the preview and not turn into 0.
            d["session"].erase("durationSeconds");
            d.erase("analysis");
            if (nullAnalysis) d["analysis"] = nullptr;
        }));
        ASSERT_TRUE(document);
        EXPECT_FALSE(document->analysis);
        ASSERT_TRUE(validateDocument(*document));
        const DedoSessionImportPreview preview(*document, std::nullopt);
        // One sum covers the four lists, as each of them is empty here or belongs to the absent
        // analysis.
        EXPECT_EQ(preview.segmentCount + preview.markerCount + preview.keyPointCount + preview.actionItemCount, 0);
        EXPECT_FALSE(preview.durationSeconds);
    }
}

TEST(SharedSessionDocumentTest, UnknownKeysAreIgnoredAndTheNotebooksSpellingOfTheSourceLineIsNotRead) {
    const auto document = decoded(edited([](Json& d) {
        d["transcript"][0]["words"][0]["comment"] = "ignored";
        d["comment"] = {{"nested", true}};
        // The right key is removed before the other spelling is added, so a decoder that ignored
        // letter case would fill the field and fail the check below.
        d["analysis"]["actionItems"][0].erase("sourceSegmentID");
        d["analysis"]["actionItems"][0]["sourceSegmentId"] = kLineID;
    }));
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->analysis->actionItems.at(0).sourceSegmentID);
}

// Each breaks the document's form: it is not read at all.
TEST(SharedSessionDocumentTest, AnyFaultOfFormMakesTheWholeDocumentUnreadable) {
    // Each edit spoils one detail of a document that otherwise reads. Types are not converted: "1"
    // is no version, 0 is no boolean and 0.5 is no ordinal. The createdAt case refuses a fraction
    // of a second, although the good document's analysis date carries one, because the two fields
    // are read by different rules.
    const std::vector<std::pair<const char*, Edit>> cases = {
        {"no markers list", [](Json& d) { d.erase("markers"); }},
        {"no transcript list", [](Json& d) { d.erase("transcript"); }},
        {"no time ranges list", [](Json& d) { d.erase("timeRanges"); }},
        {"a required key null", [](Json& d) { d["session"]["title"] = nullptr; }},
        {"version as text", [](Json& d) { d["version"] = "1"; }},
        {"an integer with a fraction", [](Json& d) { d["transcript"][0]["ordinal"] = 0.5; }},
        {"a number as text", [](Json& d) { d["transcript"][0]["startSeconds"] = "0"; }},
        {"a boolean as a number", [](Json& d) { d["analysis"]["actionItems"][0]["isCompleted"] = 0; }},
        {"an identifier that is no UUID", [](Json& d) { d["transcript"][0]["words"][1]["id"] = "word-2"; }},
        {"a timestamp without a time", [](Json& d) { d["session"]["recordedAt"] = "2025-03-04"; }},
        {"a timestamp without a zone", [](Json& d) { d["exportedAt"] = "2025-03-04T16:00:00"; }},
        {"a timestamp with a fraction", [](Json& d) { d["markers"][0]["createdAt"] = "2025-03-04T15:10:00.250Z"; }},
        {"a card of an unknown kind", [](Json& d) { d["insightCards"] = Json::array({textCard(kExportID, "mood")}); }},
        {"a card of an unknown colour",
         [](Json& d) {
             // A complete text card apart from its colour, so the colour alone can be what makes
             // the document unreadable.
             auto card = textCard(kExportID);
             card["color"] = "red";
             d["insightCards"] = Json::array({card});
         }},
        {"a list element of another type", [](Json& d) { d["analysis"]["keyPoints"].push_back(3); }},
    };
    for (const auto& [name, edit] : cases) {
        EXPECT_FALSE(decoded(edited(edit))) << name;
    }
    // These are no single JSON object of the document's shape: nothing at all, a list, an object
    // cut off, plain words and an object that repeats a key.
    for (const char* text : {"", "[]", "{\"version\":1", "not json", "{\"version\":1,\"version\":1}"}) {
        EXPECT_FALSE(decodedText(text)) << text;
    }
}

// Runs count UTF-16 units; "🙂" is two of them, so "a🙂" is three long.
TEST(SharedSessionDocumentTest, RichTextRunsOutsideTheirTextMakeTheDocumentUnreadable) {
    auto withRuns = [](Json runs) {
        return edited([&](Json& d) {
            auto card = textCard(kExportID);
            // The text is 1 + 2 = 3 UTF-16 units, but 5 bytes of UTF-8 and 2 code points. A check
            // that counted bytes would let a run of 4 through, and one that counted code points
            // would refuse the run of 3.
            card["content"]["richText"] = {{"text", "a\U0001F642"}, {"runs", std::move(runs)}};
            d["insightCards"] = Json::array({card});
        });
    };
    // Signed 64-bit numbers, so that negative values and INT64_MAX can be written into the JSON as
    // well.
    auto run = [](std::int64_t location, std::int64_t length) {
        return Json{{"location", location}, {"length", length}, {"bold", true}, {"underline", false}};
    };
    // The runs cover the whole text, nothing at its very end, and just the emoji from unit 1 to 3.
    // They overlap, which is allowed.
    EXPECT_TRUE(decoded(withRuns(Json::array({run(0, 3), run(3, 0), run(1, 2)}))));
    // In turn: a run ending at 4, past the 3 units; an empty run that starts beyond the end; a
    // start before the text; a negative length; and a good run followed by one whose end, 2 +
    // INT64_MAX, overflows. A bounds check must therefore not simply add location and length.
    for (const auto& runs : {Json::array({run(0, 4)}), Json::array({run(4, 0)}), Json::array({run(-1, 1)}),
                             Json::array({run(1, -1)}), Json::array({run(0, 1), run(2, INT64_MAX)})}) {
        const auto document = decoded(withRuns(runs));
        ASSERT_FALSE(document) << runs.dump();
        // The path names the list of runs and not the single run, even where only the second of
        // them is wrong.
        EXPECT_EQ(document.error().path, "$.insightCards[0].content.richText.runs");
    }
}

// One change to the good document and the verdict expected from validation. The edited document
// must still decode, so faults of form do not belong here.
struct RefusalCase {
    const char* name;
    Edit edit;
    std::optional<DedoSessionImportError> refusal;  // nothing: the document is importable
};

TEST(SharedSessionDocumentTest, ValidationRefusesTheFirstBrokenRuleWithItsKind) {
    // Three kinds cover most refusals: broken cards and repeated line ids are a malformed
    // document, bad times an invalid timestamp, and highlights that don't fit their transcript a
    // broken anchor. A word id used in two lines counts as timing, not as damage.
    const auto damaged = DedoSessionImportError::of(Kind::malformedDocument);
    const auto timing = DedoSessionImportError::of(Kind::invalidTimestamp);
    const auto highlight = DedoSessionImportError::of(Kind::brokenMarkerAnchor);
    // The inner lambda keeps its own copy of the list, since it runs in the loop below, long after
    // the outer call's parameter is gone.
    auto cards = [](Json list) { return [list](Json& d) { d["insightCards"] = list; }; };
    const char* otherID = "AAAAAAAA-1111-4222-8333-444455556666";
    // Bounds are inclusive and a missing end is accepted. Negative zero passes as a duration
    // because -0.0 is not less than 0, while -1.0 is refused.
    const std::vector<RefusalCase> cases = {
        {"version 2, before anything else",
         [](Json& d) {
             // Two rules are broken at once. The highlight's colour alone would give a broken
             // anchor, so getting the version error shows that the version is checked first.
             d["version"] = 2;
             d["markers"][0]["color"] = "blue";
         },
         DedoSessionImportError::unsupportedVersion(2)},
        {"an empty card list", cards(Json::array()), std::nullopt},
        {"cards of every form", cards(Json::array({textCard(kExportID, "summary"),
                                                   checklistCard(otherID, Json::array({checklistItem(
                                                                                 kLineID, "2025-03-05T09:00:00.5Z")}),
                                                                 "dated_checklist")})),
         std::nullopt},
        {"two cards with one id", cards(Json::array({textCard(kExportID), textCard(kExportID)})), damaged},
        {"one built-in kind twice", cards(Json::array({textCard(kExportID, "summary"), textCard(otherID, "summary")})),
         damaged},
        {"a blank title",
         [](Json& d) {
             // A title of spaces and a line break counts as blank, although it is not an empty
             // string.
             auto card = textCard(kExportID);
             card["title"] = "   \n";
             d["insightCards"] = Json::array({card});
         },
         damaged},
        {"a summary as a checklist",
         [](Json& d) {
             // The built-in kind fixes the format: a summary has to be text. The same checklist
             // without a kind is accepted in the next case.
             auto card = checklistCard(kExportID, Json::array());
             card["builtin"] = "summary";
             d["insightCards"] = Json::array({card});
         },
         damaged},
        {"a card without kind in any format", cards(Json::array({checklistCard(kExportID, Json::array())})),
         std::nullopt},
        {"a text card with items",
         [](Json& d) {
             // The empty list is enough for a refusal: what counts is that a text card has items
             // at all, not how many.
             auto card = textCard(kExportID);
             card["content"]["items"] = Json::array();
             d["insightCards"] = Json::array({card});
         },
         damaged},
        {"a checklist with text",
         [](Json& d) {
             // The reverse of the case above: text has no place in a checklist, even beside its
             // own items list.
             auto card = checklistCard(kExportID, Json::array());
             card["content"]["text"] = "x";
             d["insightCards"] = Json::array({card});
         },
         damaged},
        {"two items with one id",
         cards(Json::array({checklistCard(kExportID, Json::array({checklistItem(kLineID), checklistItem(kLineID)}))})),
         damaged},
        {"an item due on a bare date",
         cards(Json::array({checklistCard(kExportID, Json::array({checklistItem(kLineID, "2025-03-05")}))})), damaged},
        {"two lines with one id",
         [](Json& d) {
             // The words are emptied so that only the line's id repeats. With them left in, the
             // word ids would repeat too, and that is refused with another kind.
             auto line = d["transcript"][0];
             line["words"] = Json::array();
             line["ordinal"] = 0;
             d["transcript"].push_back(line);
         },
         damaged},
        {"a negative zero duration", [](Json& d) { d["session"]["durationSeconds"] = -0.0; }, std::nullopt},
        {"a negative duration", [](Json& d) { d["session"]["durationSeconds"] = -1.0; }, timing},
        {"an analysis date without a time", [](Json& d) { d["analysis"]["generatedAt"] = "2025-03-04"; }, timing},
        {"an analysis date with whole seconds", [](Json& d) { d["analysis"]["generatedAt"] = "2025-03-04T15:05:00+01:00"; },
         std::nullopt},
        {"a line that ends before it starts", [](Json& d) { d["transcript"][0]["startSeconds"] = 2.5; }, timing},
        {"a line without an end", [](Json& d) { d["transcript"][0].erase("endSeconds"); }, std::nullopt},
        {"a word that ends before it starts", [](Json& d) { d["transcript"][0]["words"][1]["startSeconds"] = 3.0; },
         timing},
        {"a negative word time", [](Json& d) { d["transcript"][0]["words"][0]["startSeconds"] = -0.5; }, timing},
        {"one word id in two lines",
         [](Json& d) {
             // Here the line gets an id of its own and keeps its words, so the word ids are what
             // repeats.
             auto line = d["transcript"][0];
             line["id"] = "BBBBBBBB-1111-4222-8333-444455556666";
             line["ordinal"] = 0;  // repeated ordinals are allowed
             d["transcript"].push_back(line);
         },
         timing},
        {"a highlight colour in lower case", [](Json& d) { d["markers"][0]["color"] = "2d00d0"; }, highlight},
        {"a highlight colour by name", [](Json& d) { d["markers"][0]["color"] = "blue"; }, highlight},
        {"a highlight that starts after it ends", [](Json& d) { d["markers"][0]["startSeconds"] = 2.5; }, highlight},
        {"the right word at the wrong index", [](Json& d) { d["markers"][0]["endAnchor"]["wordIndex"] = 0; },
         highlight},
        {"a negative word index", [](Json& d) { d["markers"][0]["startAnchor"]["wordIndex"] = -1; }, highlight},
        {"a negative anchor time", [](Json& d) { d["markers"][0]["endAnchor"]["timeAtCreation"] = -1.0; }, highlight},
        {"a word of another line",
         [](Json& d) { d["markers"][0]["endAnchor"]["segmentID"] = "BBBBBBBB-1111-4222-8333-444455556666"; },
         highlight},
        {"a highlight over an empty transcript", [](Json& d) { d["transcript"] = Json::array(); }, highlight},
        {"a time range of no length",
         [](Json& d) {
             // Start and end may be equal; only an end before the start is refused, as the next
             // case shows with 12.5 and 12.0.
             d["timeRanges"] = Json::array({timeRange(12.0, 12.0)});
         },
         std::nullopt},
        {"a time range that ends before it starts",
         [](Json& d) {
             d["timeRanges"] = Json::array({timeRange(12.5, 12.0)});
         },
         timing},
    };
    for (const auto& testCase : cases) {
        // The edited document has to decode first, which shows that the refusal below comes from
        // validation and not from the decoder.
        const auto document = decoded(edited(testCase.edit));
        ASSERT_TRUE(document) << testCase.name << ": " << document.error().description();
        const auto valid = validateDocument(*document);
        // An importable document carries no error to compare, so the case ends here.
        if (!testCase.refusal) {
            EXPECT_TRUE(valid) << testCase.name;
            continue;
        }
        ASSERT_FALSE(valid) << testCase.name;
        // Compares the whole error and not just its kind, so an unsupported version must also name
        // the right number.
        EXPECT_EQ(valid.error(), *testCase.refusal) << testCase.name;
    }
}

TEST(SharedSessionDocumentTest, RefusalsReadAsTheSentencesShown) {
    EXPECT_EQ(DedoSessionImportError::unsupportedVersion(2).description(),
              "This file uses Dedo format version 2, which this version of Dedo can\u2019t open.");
    // The version number takes part in equality, which the table of refusals above relies on.
    EXPECT_EQ(DedoSessionImportError::unsupportedVersion(3), DedoSessionImportError::unsupportedVersion(3));
    EXPECT_NE(DedoSessionImportError::unsupportedVersion(3), DedoSessionImportError::unsupportedVersion(4));
    EXPECT_EQ(DedoSessionImportError::of(Kind::brokenMarkerAnchor).description(),
              "This Dedo file contains a highlight that no longer matches its transcript.");
}

}  // namespace
}  // namespace rizi::sharing
