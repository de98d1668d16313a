/*
 * Checks the JSON form of a chat history, in which conversations hold messages and messages may
 * hold photos with their results. Fixture texts are decoded and encoded again and must come back
 * unchanged, while handmade documents with one broken part must be refused with the path of that
 * part. The remaining cases alter decoded copies in memory to test equality and failed writes, or
 * check the texts of the photo states.
 */
#include "study/app_chat_history.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "study/study_fixtures.hpp"

namespace rizi::study {
namespace {

using model::SessionChatRole;

// A history whose first message is `message`, so a case names only what it breaks.
std::string historyWithMessage(const std::string& message) {
    // The message is spliced in as conversations[0].messages[0] and everything around it is valid,
    // so an error path must lead into the message. The argument has to be a complete JSON object.
    return R"({"version":1,"conversations":[{"id":"6F1C0001-0000-4000-8000-000000000001","title":"t","messages":[)" +
           message + R"(],"createdAt":0,"updatedAt":0}]})";
}

// Works the same way one level down. Passed on to historyWithMessage, the photo ends up at
// $.conversations[0].messages[0].photos[0].
std::string messageWithPhoto(const std::string& photo) {
    return R"({"id":"6F1C0002-0000-4000-8000-000000000002","role":"user","text":"","photos":[)" + photo +
           R"(],"sourceSessionIDs":[],"createdAt":0})";
}

// An unfinished object on purpose: it ends in a comma, and each use must add the remaining keys
// and the closing brace.
constexpr const char* kPhoto = R"({"id":"6F1C000B-0000-4000-8000-00000000000B","number":1,"state":"queued",)";

TEST(AppChatHistoryTest, FixtureDocumentsRoundTripByteForByte) {
    for (const char* name : {"app_chat_history.json", "app_chat_history_minimal.json"}) {
        const auto text = testing::fixtureText(name);
        const auto history = json::decodeText<AppChatHistory>(text);
        ASSERT_TRUE(history) << name << ": " << history.error().description();
        const auto written = json::encodeText(*history);
        ASSERT_TRUE(written) << written.error().description();
        // Comparing text and not values also fixes key order, spacing and number format, so an
        // encoder that merely reorders keys fails here.
        EXPECT_EQ(*written, text) << name;
    }
}

TEST(AppChatHistoryTest, TheFixtureReadsAsWritten) {
    const auto history = json::decodeText<AppChatHistory>(testing::fixtureText("app_chat_history.json"));
    ASSERT_TRUE(history);
    ASSERT_EQ(history->conversations.size(), 2U);
    // The selected conversation is the second one, which has no messages, so a selection does not
    // depend on content.
    EXPECT_EQ(history->selectedConversationID, history->conversations[1].id);
    EXPECT_TRUE(history->conversations[1].messages.empty());

    const auto& messages = history->conversations[0].messages;
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_EQ(messages[1].role, SessionChatRole::assistant);
    // A missing key and an empty list stay apart after reading; the equality and round trip tests
    // depend on this difference.
    EXPECT_FALSE(messages[1].photos) << "no key: no photo list";
    ASSERT_TRUE(messages[2].photos);
    EXPECT_TRUE(messages[2].photos->empty()) << "[]: an empty list";
    EXPECT_EQ(messages[1].sourceSessionIDs.size(), 2U);

    const auto& photos = *messages[0].photos;
    ASSERT_EQ(photos.size(), 3U);
    EXPECT_EQ(photos[0].state, AppChatPhoto::State::answered);
    ASSERT_TRUE(photos[0].result);
    EXPECT_EQ(photos[0].result->pageStatus, PhotoQuestionResult::PageStatus::partial);
    EXPECT_EQ(photos[0].result->questions[1].status, PhotoQuestion::Status::unreadable);
    EXPECT_EQ(photos[0].printedLabels->at("q3"), "3.");
    EXPECT_EQ(photos[1].failure, "The page was too dark.");
    EXPECT_FALSE(photos[1].printedLabels);
    // A negative number is kept as read, so decoding sets no lower limit of zero.
    EXPECT_EQ(photos[2].number, -7);
    // Half a second has an exact binary form, so the dates can be compared without a tolerance.
    EXPECT_EQ(messages[0].createdAt, Date::fromReferenceSeconds(794000000.5));
}

TEST(AppChatHistoryTest, ABrokenPartRejectsTheWholeDocumentAtItsPath) {
    // These prefixes match the places where the two helpers splice in their argument, so each case
    // adds only the last step of its path.
    const std::string message = "$.conversations[0].messages[0]";
    const std::string photo = message + ".photos[0]";
    // The version cases cover a missing key, a string, a fraction and 9223372036854775808, which
    // is one more than a signed 64-bit integer can hold. A missing key is reported at the path it
    // would have had, a list element by its index and a map entry by its key, as in
    // .printedLabels.q1. The last case differs from an accepted status only by its capital letter
    // or not at all in shape, so the values are matched as exact texts.
    const struct {
        std::string document;
        std::string path;
    } cases[] = {
        {R"({"conversations":[]})", "$.version"},
        {R"({"version":"1","conversations":[]})", "$.version"},
        {R"({"version":1.5,"conversations":[]})", "$.version"},
        {R"({"version":9223372036854775808,"conversations":[]})", "$.version"},
        {R"({"version":1})", "$.conversations"},
        {R"({"version":1,"conversations":null})", "$.conversations"},
        {R"({"version":1,"conversations":[],"selectedConversationID":"6F1C0001"})", "$.selectedConversationID"},
        {historyWithMessage(R"({"id":"6F1C0002-0000-4000-8000-000000000002","role":"user","text":"","createdAt":0})"),
         message + ".sourceSessionIDs"},
        {historyWithMessage(
             R"({"id":"6F1C0002-0000-4000-8000-000000000002","role":"system","text":"","sourceSessionIDs":[],"createdAt":0})"),
         message + ".role"},
        {historyWithMessage(
             R"({"id":"6F1C0002-0000-4000-8000-000000000002","role":"user","text":"","sourceSessionIDs":["x"],"createdAt":0})"),
         message + ".sourceSessionIDs[0]"},
        {historyWithMessage(R"({"id":null,"role":"user","text":"","sourceSessionIDs":[],"createdAt":0})"),
         message + ".id"},
        {historyWithMessage(messageWithPhoto(
             R"({"id":"6F1C000B-0000-4000-8000-00000000000B","number":1,"state":"done","reviewQuestionIDs":[],"extractedText":""})")),
         photo + ".state"},
        {historyWithMessage(messageWithPhoto(std::string(kPhoto) +
                                             R"("reviewQuestionIDs":[],"extractedText":"","printedLabels":{"q1":3}})")),
         photo + ".printedLabels.q1"},
        {historyWithMessage(messageWithPhoto(std::string(kPhoto) + R"("extractedText":""})")),
         photo + ".reviewQuestionIDs"},
        {historyWithMessage(messageWithPhoto(
             std::string(kPhoto) +
             R"("result":{"page_status":"complete","notice":"","questions":[{"id":"q","question":"","source_ids":[],)"
             R"("bounds":{"x":0,"y":0,"width":0,"height":0},"answer":"","status":"Answered"}]},)"
             R"("reviewQuestionIDs":[],"extractedText":""})")),
         photo + ".result.questions[0].status"},
    };
    for (const auto& [document, path] : cases) {
        const auto history = json::decodeText<AppChatHistory>(document);
        ASSERT_FALSE(history) << document;
        // The path must match in full; naming just the enclosing message or photo would not be
        // enough.
        EXPECT_EQ(history.error().path, path) << document;
    }
}

TEST(AppChatHistoryTest, AnyIntegerVersionReadsAlikeAndUnknownKeysAreNotKept) {
    // What counts is the value and not the spelling: 2.0 is a whole number and is accepted, while
    // 1.5 is refused in the test above.
    for (const char* version : {"0", "1", "7", "-3", "2.0"}) {
        const auto history = json::decodeText<AppChatHistory>(std::string(R"({"later":{"x":1},"version":)") + version +
                                                              R"(,"conversations":[],"selectedConversationID":null})");
        ASSERT_TRUE(history) << version;
        EXPECT_FALSE(history->selectedConversationID) << "null reads as no selection";
        // The text written back holds only the version and the conversations. The unknown "later"
        // key is gone, the null selection is left out and not written as null, and 2.0 comes back
        // as the plain integer.
        EXPECT_EQ(*json::encodeText(*history),
                  std::string(R"({"version":)") + std::to_string(history->version) + R"(,"conversations":[]})");
    }
}

TEST(AppChatHistoryTest, OrderIsPartOfEquality) {
    auto history = *json::decodeText<AppChatHistory>(testing::fixtureText("app_chat_history.json"));
    auto conversationsSwapped = history;
    // Both conversations keep their content and only trade places, so an equality that ignored
    // order would miss the change.
    std::swap(conversationsSwapped.conversations[0], conversationsSwapped.conversations[1]);
    EXPECT_NE(conversationsSwapped, history);

    auto messagesSwapped = history;
    std::swap(messagesSwapped.conversations[0].messages[0], messagesSwapped.conversations[0].messages[1]);
    EXPECT_NE(messagesSwapped, history);

    auto noPhotos = history;
    // The fixture has an empty list here. Treating it as equal to no list would make two histories
    // equal although they are written differently, one with the photos key and one without.
    noPhotos.conversations[0].messages[2].photos.reset();  // [] and none are different messages
    EXPECT_NE(noPhotos, history);
    // The control case: the changes above were made to copies, so the original must still equal a
    // fresh copy of itself.
    EXPECT_EQ(AppChatHistory(history), history);
}

// Writing a number JSON cannot hold fails, naming the field, instead of writing a null that
// would read back as another document (or not at all).
TEST(AppChatHistoryTest, ANumberThatIsNotFiniteFailsTheWriteAtItsPath) {
    auto history = *json::decodeText<AppChatHistory>(testing::fixtureText("app_chat_history.json"));
    // Each copy gets a single bad number, so the path in each error can only come from that one.
    auto badDate = history;
    badDate.conversations[1].updatedAt = Date::fromReferenceSeconds(std::numeric_limits<double>::quiet_NaN());
    auto badBounds = history;
    (*badBounds.conversations[0].messages[0].photos)[0].result->questions[1].bounds.width =
        std::numeric_limits<double>::infinity();

    const auto date = json::encodeText(badDate);
    ASSERT_FALSE(date);
    EXPECT_EQ(date.error().path, "$.conversations[1].updatedAt");
    const auto bounds = json::encodeText(badBounds);
    ASSERT_FALSE(bounds);
    // The path runs through four lists and a nested result down to the single field, so the writer
    // has to carry the position along at every level.
    EXPECT_EQ(bounds.error().path, "$.conversations[0].messages[0].photos[0].result.questions[1].bounds.width");
}

TEST(AppChatHistoryTest, PhotoStatesReadOnlyTheirOwnTexts) {
    const std::pair<const char*, AppChatPhoto::State> states[] = {{"queued", AppChatPhoto::State::queued},
                                                                  {"processing", AppChatPhoto::State::processing},
                                                                  {"answered", AppChatPhoto::State::answered},
                                                                  {"failed", AppChatPhoto::State::failed}};
    // Checks both directions for each state, so that reading and writing cannot drift apart.
    for (const auto& [text, state] : states) {
        EXPECT_EQ(fromRawValue<AppChatPhoto::State>(text), state);
        EXPECT_EQ(rawValue(state), text);
    }
    // Matching is case-sensitive, and an unknown text gives no value instead of falling back to
    // some default state.
    EXPECT_FALSE(fromRawValue<AppChatPhoto::State>("Queued"));
    EXPECT_FALSE(fromRawValue<AppChatPhoto::State>("done"));
}

}  // namespace
}  // namespace rizi::study
