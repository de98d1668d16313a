// The photo records' JSON: the conversation context, the page request and its answers, the
// overlay's exchange, the census, inventory, placements and grid reference.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "study/photo_conversation_context.hpp"
#include "study/photo_overlay.hpp"
#include "study/photo_question_inventory.hpp"
#include "study/photo_question_records.hpp"
#include "study/study_fixtures.hpp"

namespace rizi::study {
namespace {

using Rewrite = std::function<Result<std::string, json::JsonError>(std::string_view)>;

// Reads a record and writes it again.
template <class Record>
Result<std::string, json::JsonError> rewrite(std::string_view text) {
    // A failed read returns its error with the path intact, and a failed write uses the same
    // result type, so callers handle both alike.
    auto record = json::decodeText<Record>(text);
    if (!record) return fail(std::move(record).error());
    return json::encodeText(*record);
}

const std::map<std::string, Rewrite>& rewriters() {
    // Built once, on first use. The keys are the names that open the fixture's lines, so a new
    // record type in the fixture needs an entry here.
    static const std::map<std::string, Rewrite> byName = {
        {"PhotoConversationContext", rewrite<PhotoConversationContext>},
        {"PhotoQuestionPayload", rewrite<PhotoQuestionPayload>},
        {"PhotoQuestionResult", rewrite<PhotoQuestionResult>},
        {"PhotoQuestionExplanation", rewrite<PhotoQuestionExplanation>},
        {"PhotoOverlayCoarse", rewrite<PhotoOverlayCoarse>},
        {"PhotoOverlayAnswer", rewrite<PhotoOverlayAnswer>},
        {"PhotoQuestionCensus", rewrite<PhotoQuestionCensus>},
        {"PhotoQuestionInventory", rewrite<PhotoQuestionInventory>},
        {"PhotoDraftPlacement", rewrite<PhotoDraftPlacement>},
        {"PhotoGridReference", rewrite<PhotoGridReference>},
    };
    return byName;
}

// For documents a test expects to be readable. The error text after the check is evaluated only on
// failure, when there is an error to describe.
template <class Record>
Record decoded(std::string_view text) {
    auto record = json::decodeText<Record>(text);
    EXPECT_TRUE(record) << text << ": " << record.error().description();
    return std::move(record).value();
}

// Written with ".0" because that is how the encoder prints these numbers, so the same text can be
// used as input and as expected output.
constexpr std::string_view kBounds = R"({"x":1.0,"y":2.0,"width":3.0,"height":4.0})";

// Gives one question in its written form. Whatever is passed as extra lands before the closing
// brace and so has to begin with a comma.
std::string question(const std::string& status = "answered", const std::string& extra = "") {
    return R"({"id":"q1","question":"2 + 2","source_ids":["a1"],"bounds":)" + std::string(kBounds) +
           R"(,"answer":"4","status":")" + status + '"' + extra + "}";
}

// Each line of the fixture names a record and holds one in the form it is written.
TEST(PhotoRecordsTest, FixtureRecordsRoundTripByteForByte) {
    std::istringstream lines(testing::fixtureText("photo_records.txt"));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // Splits at the first space, since the document may contain more. Without a space the name
        // becomes the whole line, and the lookup below normally rejects it.
        const auto space = line.find(' ');
        const auto name = line.substr(0, space);
        const auto document = line.substr(space + 1);
        ASSERT_TRUE(rewriters().contains(name)) << name;
        const auto written = rewriters().at(name)(document);
        ASSERT_TRUE(written) << name << ": " << written.error().description();
        // Compares text and not values, so key order, number format and the treatment of absent
        // fields are all fixed by the fixture.
        EXPECT_EQ(*written, document) << name;
    }
    // Guards against an empty or shortened fixture, which would otherwise pass without checking
    // anything. Adding a line to the fixture means raising this number.
    EXPECT_EQ(count, 17);
}

TEST(PhotoRecordsTest, ABrokenPartRejectsTheWholeRecordAtItsPath) {
    const struct {
        std::string record;
        // Each document has a single fault: a missing key, a value of the wrong type, an unknown
        // word, or a number that does not fit an integer. Words must match exactly, so "Answered"
        // fails where "answered" is accepted, and a width of 1.5 is refused instead of being
        // rounded.
        std::string document;
        // Starts at $ for the record, then adds .key for a member and [i], counted from zero, for
        // an element: a fault in the second question's status is $.questions[1].status. For a
        // missing key the path names the key that should have been there.
        std::string path;
    } cases[] = {
        {"PhotoConversationContext", R"({"text":"","images":[{"label":"","base64":"","width":1}]})",
         "$.images[0].height"},
        {"PhotoConversationContext", R"({"text":"","images":[{"label":"","base64":"","width":1.5,"height":1}]})",
         "$.images[0].width"},
        {"PhotoConversationContext", R"({"text":null,"images":[]})", "$.text"},
        {"PhotoQuestionResult", R"({"page_status":"complete","questions":[]})", "$.notice"},
        {"PhotoQuestionResult", R"({"page_status":"done","notice":"","questions":[]})", "$.page_status"},
        {"PhotoQuestionResult",
         R"({"page_status":"complete","notice":"","questions":[)" + question() + "," + question("Answered") + "]}",
         "$.questions[1].status"},
        {"PhotoQuestionPayload",
         R"({"image":{"base64":"","width":1,"height":1},"anchors":[],"selected_question":{"id":"q","question":"",)"
         R"("source_ids":[],"bounds":{"x":"1","y":0,"width":0,"height":0},"answer":"","status":"answered"}})",
         "$.selected_question.bounds.x"},
        {"PhotoQuestionPayload", R"({"image":{"base64":"","width":1,"height":1}})", "$.anchors"},
        {"PhotoQuestionExplanation", R"({"corrected_answer":"x"})", "$.explanation"},
        {"PhotoOverlayCoarse",
         R"({"coverage_complete":true,"notice":"","shared_context":"","questions":[{"id":"q","question":"",)"
         R"("question_bounds":{"x":0,"y":0,"width":0,"height":0},"kind":"choice outline"}]})",
         "$.questions[0].kind"},
        {"PhotoOverlayCoarse", R"({"coverage_complete":"yes","notice":"","shared_context":"","questions":[]})",
         "$.coverage_complete"},
        {"PhotoOverlayAnswer",
         R"({"id":"q","question":"","question_bounds":{"x":0,"y":0,"width":0,"height":0},"kind":"list_only",)"
         R"("computed_answer":"","answer":"","status":"answered"})",
         "$.reason"},
        {"PhotoQuestionCensus", R"({"count":2,"confident":true,"notice":"","items":[{"id":"c","label":null}]})",
         "$.items[0].nature"},
        {"PhotoQuestionInventory", R"({"page_status":"done","notice":"","questions":[]})", "$.page_status"},
        {"PhotoQuestionInventory", R"({"page_status":"complete","notice":""})", "$.questions"},
        {"PhotoDraftPlacement", R"({"question_id":"q","kind":"Answer","bounds":null})", "$.kind"},
        {"PhotoDraftPlacement", R"({"question_id":"q","kind":"list","bounds":{"x":0,"y":0,"width":0}})",
         "$.bounds.height"},
        {"PhotoGridReference", R"({"image":{"base64":"","width":1,"height":1},"rows":1,"columns":1})",
         "$.original_frame"},
        {"PhotoGridReference",
         R"({"image":{"base64":"","width":1,"height":1},"rows":1,"columns":1e30,"original_frame":{"x":0,"y":0,"width":0,"height":0}})",
         "$.columns"},
    };
    for (const auto& [record, document, path] : cases) {
        const auto written = rewriters().at(record)(document);
        // Has to stop the test on success, because the next check reads the error.
        ASSERT_FALSE(written) << record << " " << document;
        EXPECT_EQ(written.error().path, path) << record << " " << document;
    }
}

TEST(PhotoRecordsTest, APrintedLabelOfAQuestionIsNeverOnTheWireButCountsForEquality) {
    // The extra text adds a printed label and an unknown key; reading succeeds and takes over
    // neither.
    const auto read = decoded<PhotoQuestion>(question("answered", R"(,"printed_label":"1.","later":[1,2])"));
    EXPECT_FALSE(read.printedLabel);
    auto labelled = read;
    labelled.printedLabel = "1.";
    // Compared with the plain question text, so the label set in memory must leave no trace in the
    // output.
    EXPECT_EQ(*json::encodeText(labelled), question()) << "exactly the six keys";
    EXPECT_NE(labelled, read);

    // The difference in the label must also show one level up, when whole results are compared.
    const PhotoQuestionResult plain{PhotoQuestionResult::PageStatus::complete, "", {read}};
    const PhotoQuestionResult withLabel{PhotoQuestionResult::PageStatus::complete, "", {labelled}};
    EXPECT_NE(plain, withLabel);
}

TEST(PhotoRecordsTest, BoundsAreComparedExactlyAndKeptAsTheyCame) {
    // A negative x and a zero size are accepted as they are, not clamped or refused. The integer 2
    // is read as a floating-point number and therefore comes back as 2.0.
    const auto bounds = decoded<PhotoQuestionBounds>(R"({"x":-0.5,"y":2,"width":0,"height":0})");
    EXPECT_EQ(*json::encodeText(bounds), R"({"x":-0.5,"y":2.0,"width":0.0,"height":0.0})");
    auto nudged = bounds;
    // Moves x from -0.5 to the next representable number towards zero, so a comparison with even a
    // tiny tolerance would call the two equal.
    nudged.x = std::nextafter(bounds.x, 0.0);
    EXPECT_NE(nudged, bounds);

    const auto context = decoded<PhotoConversationContext>(
        R"({"text":"t","images":[{"label":"a","base64":"","width":1,"height":1},{"label":"b","base64":"","width":1,"height":1}]})");
    // The two images differ in their label alone, so this fails if the comparison ignores either
    // the label or the order.
    auto swapped = context;
    std::swap(swapped.images[0], swapped.images[1]);
    EXPECT_NE(swapped, context);
}

// Optional fields left out (the request and its answers) against written as null (the overlay's
// questions, the census, the inventory, the placements); missing and null read alike.
TEST(PhotoRecordsTest, AbsentOptionalsAreLeftOutOrWrittenAsNullRecordByRecord) {
    // The null is read as absent, and the writer then drops the key altogether instead of giving
    // the null back.
    const auto explanation = decoded<PhotoQuestionExplanation>(R"({"explanation":"e","corrected_answer":null})");
    EXPECT_EQ(*json::encodeText(explanation), R"({"explanation":"e"})");

    // This record takes the other way: the missing label is written as an explicit null, and the
    // kind in its underscore form.
    const PhotoOverlayQuestion overlayQuestion{"q", std::nullopt, "", {}, PhotoOverlayKind::blankText};
    EXPECT_EQ(
        *json::encodeText(overlayQuestion),
        R"({"id":"q","printed_label":null,"question":"","question_bounds":{"x":0.0,"y":0.0,"width":0.0,"height":0.0},"kind":"blank_text"})");
    const PhotoOverlayAnswer answer{
        "q", std::nullopt, "", {}, PhotoOverlayKind::listOnly, "", "", std::nullopt, PhotoQuestion::Status::answered,
        ""};
    // Looks into the JSON tree for the two optional keys, which an answer leaves out although the
    // overlay question above writes its label as null.
    EXPECT_EQ(json::encode(answer)->contains("printed_label"), false);
    EXPECT_EQ(json::encode(answer)->contains("target_bounds"), false);

    // The question has no printed_label key at all, and must read the same as one that holds null.
    const auto coarse = decoded<PhotoOverlayCoarse>(
        R"({"coverage_complete":true,"notice":"","shared_context":"","questions":[{"id":"a","question":"","question_bounds":)" +
        std::string(kBounds) + R"(,"kind":"list_only"}]})");
    EXPECT_FALSE(coarse.questions[0].printedLabel);

    // One document leaves out the bounds and the other gives null. Both must become the same
    // record, and that record is written with the null.
    const auto missing = decoded<PhotoDraftPlacement>(R"({"question_id":"q","kind":"list"})");
    const auto null = decoded<PhotoDraftPlacement>(R"({"question_id":"q","kind":"list","bounds":null})");
    EXPECT_EQ(missing, null);
    EXPECT_EQ(*json::encodeText(missing), R"({"question_id":"q","kind":"list","bounds":null})");

    // The census item follows the same rule: a label missing on input turns into a null on output.
    const auto item = decoded<PhotoQuestionCensus::Item>(R"({"id":"c","nature":"n"})");
    EXPECT_EQ(*json::encodeText(item), R"({"id":"c","label":null,"nature":"n"})");
}

TEST(PhotoRecordsTest, AnOverlayPayloadWritesOnlyWhatItCarries) {
    // With nothing but the two images set, the text must hold exactly two keys; the optional parts
    // leave no null or empty entry behind.
    PhotoOverlayPayload payload;
    payload.image = {"aW1n", 2, 3};
    payload.grid = {"Z3JpZA==", 4, 5};
    EXPECT_EQ(*json::encodeText(payload),
              R"({"image":{"base64":"aW1n","width":2,"height":3},"grid":{"base64":"Z3JpZA==","width":4,"height":5}})");

    payload.question = PhotoOverlayQuestion{"q", std::nullopt, "Which?", {}, PhotoOverlayKind::choiceOutline};
    payload.sharedContext = "shared";
    // An empty context is still a present one, so its key is written with an empty text and list.
    // Presence decides, not content.
    payload.conversationContext = PhotoConversationContext{"", {}};
    // The new keys follow image and grid in a fixed order, while the crop, still unset, stays out.
    // The question inside keeps its own rule and writes the missing label as null.
    EXPECT_EQ(*json::encodeText(payload),
              R"({"image":{"base64":"aW1n","width":2,"height":3},"grid":{"base64":"Z3JpZA==","width":4,"height":5},)"
              R"("question":{"id":"q","printed_label":null,"question":"Which?","question_bounds":{"x":0.0,"y":0.0,)"
              R"("width":0.0,"height":0.0},"kind":"choice_outline"},"shared_context":"shared",)"
              R"("conversation_context":{"text":"","images":[]}})");
}

TEST(PhotoRecordsTest, InventoriesCompareTheirQuestionsInOrder) {
    const std::string v2Question = R"({"id":"a","question":"","source_ids":[],"question_bounds":)" +
                                   std::string(kBounds) + R"(,"answer":"","status":"answered"})";
    const auto inventory = decoded<PhotoQuestionInventory>(R"({"page_status":"partial","notice":"","questions":[)" +
                                                           v2Question + "," + v2Question + R"(]})");
    // The starting point is two equal questions, and swapping those would change nothing. Renaming
    // the second to "b" first is what makes the order visible.
    ASSERT_EQ(inventory.questions[0], inventory.questions[1]);
    auto distinct = inventory;
    distinct.questions[1].id = "b";
    auto swapped = distinct;
    std::swap(swapped.questions[0], swapped.questions[1]);
    EXPECT_NE(swapped, distinct);
    auto regioned = inventory;
    // Gives one question a region whose numbers are all zero, which must still count as a region
    // and not as none.
    regioned.questions[0].answerRegion = PhotoQuestionBounds{};
    EXPECT_NE(regioned, inventory) << "an answer region against none";
}

// A number that is not finite fails the write at its field instead of becoming null, which in a
// field written as null when absent would read back as "no bounds".
TEST(PhotoRecordsTest, ANumberThatIsNotFiniteFailsTheWriteAtItsPath) {
    // The bad number sits in y, the second of four fields, so the path must single out the field
    // and not just name the bounds.
    const PhotoDraftPlacement placement{"q", PhotoDraftPlacement::Kind::answer,
                                        PhotoQuestionBounds{0, std::numeric_limits<double>::quiet_NaN(), 0, 0}};
    const auto written = json::encodeText(placement);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().path, "$.bounds.y");

    // Encodes to the tree and not to text, so the failure has to come while the tree is built. It
    // also covers a negative infinity and a field that is normally left out when unset.
    PhotoOverlayPayload payload;
    payload.cropToPage = PhotoQuestionBounds{0, 0, -std::numeric_limits<double>::infinity(), 0};
    const auto tree = json::encode(payload);
    ASSERT_FALSE(tree);
    // The path uses the key as written, crop_to_page, and not the member's name in the code.
    EXPECT_EQ(tree.error().path, "$.crop_to_page.width");
}

}  // namespace
}  // namespace rizi::study
