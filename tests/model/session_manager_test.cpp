/*
 * Exercises the manager that creates, edits, closes and cleans up sessions, against a context and
 * store from the shared fixture. Tests call the manager, then look both at the objects in the
 * context and at the number of records in the store, because a change can sit in the context
 * without being saved. The fixture's clock moves only when a test advances it, which makes exact
 * time comparisons possible. Saves can be told to fail, to show what is withdrawn and what stays
 * pending. Audio files are tested on a real temporary directory.
 */
#include "model/session_manager.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "model/up_next_record.hpp"
#include "session_store_fixture.hpp"
#include "support/temp_dir.hpp"

namespace rizi::model {
namespace {

using session_store_testing::line;
using session_store_testing::SessionStoreTest;

class SessionManagerTest : public SessionStoreTest {
protected:
    // Built without a recordings directory, which stands for no open account. The audio test makes
    // its own managers with a directory.
    SessionManager manager{context, preferences, std::nullopt};
};

TEST_F(SessionManagerTest, CreateSessionRefusesAClientItCannotUse) {
    struct Case {
        const char* name;
        // A function and not a value, so each folder is made only when its case runs, after the
        // earlier cases have been checked.
        std::function<Uuid()> folderID;
    };
    const std::vector<Case> cases = {
        {"no such folder", [] { return Uuid::random(); }},
        {"deleted in the context",
         [&] {
             auto folder = newClient();
             EXPECT_TRUE(context.save());
             // The removal is not saved, so the folder's record is still in the store. The manager
             // must go by the context's state.
             context.remove(folder);
             return folder->id();
         }},
        {"another account", [&] { return newClient("account-2")->id(); }},
        {"no owner", [&] { return newClient(std::nullopt)->id(); }},
        {"nested in another client",
         [&] {
             auto folder = newClient();
             // Owner and kind are left as the helper made them, so the parent is what rules this
             // folder out.
             folder->setParent(newClient());
             return folder->id();
         }},
        {"another kind",
         [&] {
             auto folder = newClient();
             folder->setFolderTypeRawValue("folder");
             return folder->id();
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto created = manager.createSession(each.folderID(), kOwner, true);
        ASSERT_FALSE(created);
        EXPECT_TRUE(created.error().isClientUnavailable());
        EXPECT_EQ(created.error().description(),
                  "This client is no longer available. Open a client record to start a session.");
        // A refused call must leave nothing behind, not even unsaved objects that a later save
        // would write.
        EXPECT_TRUE(context.fetch<TranscriptionSession>()->empty());
        EXPECT_TRUE(context.fetch<FolderMembership>()->empty());
    }
}

TEST_F(SessionManagerTest, CreateSessionLinksItToTheClientWithTheAccountsRetentionDefault) {
    auto client = newClient("account-1");
    ASSERT_TRUE(context.save());
    // Separates the client's creation from the session's, so the later check on the client's date
    // shows that creating a session stamps the client as well.
    clock.advance(std::chrono::seconds(60));
    const Date now = clock.now();

    // The owner differs from the client's only in case; the default is kept under the
    // lower-cased account.
    const struct {
        std::optional<std::string> stored;
        TranscriptRetentionPolicy expected;
    } defaults[] = {
        {std::nullopt, TranscriptRetentionPolicy::thirtyDays},
        {"oneHour", TranscriptRetentionPolicy::oneHour},
        {"twoWeeks", TranscriptRetentionPolicy::thirtyDays},
    };
    for (const auto& each : defaults) {
        SCOPED_TRACE(each.stored.value_or("none"));
        // The first row must run before a default is stored, since it covers the missing case;
        // later rows overwrite the same key. "twoWeeks" is not a known policy, so it falls back to
        // thirty days like a missing value.
        if (each.stored) preferences.setString(defaultsKey("account-1"), *each.stored);
        auto created = manager.createSession(client->id(), "Account-1", true);
        ASSERT_TRUE(created);
        const auto& session = created.value();
        EXPECT_EQ(session->ownerUserID(), "Account-1") << "kept exactly as given";
        EXPECT_EQ(session->transcriptRetentionPolicy(), each.expected);
        EXPECT_TRUE(session->isActive());
        EXPECT_EQ(session->createdDate(), now);
        EXPECT_EQ(session->updatedAt(), now);
        ASSERT_TRUE(session->insightEnvelope());
        EXPECT_EQ(session->insightEnvelope()->version, 2);
        EXPECT_TRUE(session->insightEnvelope()->cards.empty());

        ASSERT_EQ(session->folderMemberships().size(), 1u);
        const auto membership = session->folderMemberships().front();
        EXPECT_EQ(membership->folder(), client);
        EXPECT_EQ(membership->ownerUserID(), "Account-1");
        const auto clientMemberships = client->memberships();
        // The membership must be reachable from the client too, not only from the session.
        EXPECT_NE(std::find(clientMemberships.begin(), clientMemberships.end(), membership), clientMemberships.end());
        EXPECT_EQ(session->folder(), client);
    }
    EXPECT_EQ(client->updatedAt(), now);
    EXPECT_FALSE(context.hasChanges()) << "the flag saves";
    // The loop creates one session with one membership per row, so three rows give three of each.
    EXPECT_EQ(stored<TranscriptionSession>(), 3u);
    EXPECT_EQ(stored<FolderMembership>(), 3u);
}

TEST_F(SessionManagerTest, FailedSaveOfANewSessionTakesItOutOfTheContext) {
    auto client = newClient();
    ASSERT_TRUE(context.save());
    // Only the next save fails. The save at the end of the test then succeeds and would write
    // whatever the failed call had left in the context.
    store->failNextSaves(1, "The disk is full.");

    auto created = manager.createSession(client->id(), kOwner, true);
    ASSERT_FALSE(created);
    // Tells a storage failure apart from an unusable client, since callers get both through the
    // same error type.
    EXPECT_FALSE(created.error().isClientUnavailable());
    EXPECT_EQ(created.error().description(), "The disk is full.");
    EXPECT_TRUE(context.fetch<TranscriptionSession>()->empty());
    EXPECT_TRUE(context.fetch<FolderMembership>()->empty());
    // The client's own list must drop the membership as well, or it would keep pointing at a
    // session that was withdrawn.
    EXPECT_TRUE(client->memberships().empty());

    ASSERT_TRUE(context.save());  // the client's new stamp is all that is left
    EXPECT_EQ(stored<TranscriptionSession>(), 0u);
    EXPECT_EQ(stored<FolderMembership>(), 0u);
}

TEST_F(SessionManagerTest, FetchSessionsNewestFirstWithAnExactOwner) {
    // The helper sets the creation date by hand, so the order depends on the given seconds and not
    // on the order of the calls.
    const auto at = [&](double seconds, std::optional<std::string> owner) {
        auto session = newSession(false, 0, 0, owner);
        session->setCreatedDate(Date::fromReferenceSeconds(seconds));
        return session;
    };
    const auto oldest = at(100, "a");
    const auto newest = at(300, "A");
    const auto middle = at(200, "a");
    const auto ownerless = at(150, std::nullopt);

    using List = std::vector<std::shared_ptr<TranscriptionSession>>;
    // No owner means no filter, so the session without an owner is listed too: 300, 200, 150, 100.
    EXPECT_EQ(manager.fetchSessions(std::nullopt), (List{newest, middle, ownerless, oldest}));
    // Owners are compared with their case here, unlike the account keys of the preferences, so "a"
    // and "A" have separate lists.
    EXPECT_EQ(manager.fetchSessions("a"), (List{middle, oldest}));
    EXPECT_EQ(manager.fetchSessions("A"), (List{newest}));
}

TEST_F(SessionManagerTest, ReplaceSegmentsDeletesTheLinesThatLeftAndSparesAShreddedTranscript) {
    auto session = newSession(true, 3);
    const auto items = session->transcriptItems();
    clock.advance(std::chrono::seconds(5));

    // Of the three lines the middle one is kept and a new one is added. Two records remain; four
    // would mean that the dropped lines were only detached.
    manager.replaceSegments(session, {items[1], line("new", 40.0)}, true);
    EXPECT_EQ(session->segments().size(), 2u);
    EXPECT_EQ(session->updatedAt(), clock.now());
    EXPECT_EQ(stored<TranscriptSegment>(), 2u) << "the dropped lines are deleted, not just detached";

    session->setTranscriptShreddedAt(clock.now());
    manager.save();
    clock.advance(std::chrono::seconds(5));
    // On an unshredded transcript an empty list would delete the remaining two lines. Once the
    // shredding date is set the stored lines stay, but the session's date still moves.
    manager.replaceSegments(session, {}, true);
    EXPECT_EQ(stored<TranscriptSegment>(), 2u);
    EXPECT_EQ(session->updatedAt(), clock.now());
}

TEST_F(SessionManagerTest, RenameTrimsWhiteSpaceAndABlankTitleClearsTheName) {
    auto session = newSession(false);
    // The no-break space and the Unicode line separator count as white space, so trimming must not
    // stop at the ASCII characters. A title with nothing left becomes an absent name, not an empty
    // one.
    const struct {
        std::string title;
        std::optional<std::string> stored;
    } cases[] = {
        {"  Intake review \n", "Intake review"},
        {"\u00A0First\u2028", "First"},
        {" \n\t ", std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.title);
        // Set again for each row, so that an absent name proves it was cleared and does not just
        // show that none was there.
        session->setCustomName("Before");
        manager.renameSession(session, each.title);
        EXPECT_EQ(session->customName(), each.stored);
        EXPECT_FALSE(context.hasChanges()) << "renaming saves";
    }
}

TEST_F(SessionManagerTest, ClosingTwiceKeepsTheFirstRetentionStart) {
    auto session = newSession(true);
    const Date first = clock.now();
    // Closes without saving, which leaves the change pending, but the retention start is already
    // fixed at this moment.
    manager.deactivateSession(session, false);
    EXPECT_TRUE(context.hasChanges());
    clock.advance(std::chrono::hours(1));
    // Closing again an hour later saves and moves the update date. The retention start must stay,
    // or each further close would lengthen the time the transcript is kept.
    manager.deactivateSession(session, true);

    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(session->transcriptRetentionStartedAt(), first);
    EXPECT_EQ(session->updatedAt(), clock.now());
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(SessionManagerTest, ReplaceChatMessagesLeavesNoOrphanRecords) {
    auto session = newSession(false);
    const auto message = [](std::string text, Uuid id = Uuid::random()) {
        model::SessionChatMessage made;
        made.id = id;
        made.text = std::move(text);
        return made;
    };
    const auto first = message("first");
    manager.replaceChatMessages(session, {first, message("second")});
    ASSERT_EQ(stored<PersistedSessionChatMessage>(), 2u);

    // Reuses the first message's identifier with new text, so it must count as an edit of that
    // message.
    const auto again = message("first, edited", first.id);
    const auto third = message("third");
    manager.replaceChatMessages(session, {again, third});

    const auto list = session->persistedChatMessages();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->id(), first.id);
    EXPECT_EQ(list[0]->text(), "first, edited");
    EXPECT_EQ(list[1]->id(), third.id);
    // One record edited, one deleted and one added leaves two. A count of three would mean that
    // the second message was left as an orphan.
    EXPECT_EQ(stored<PersistedSessionChatMessage>(), 2u);
}

TEST_F(SessionManagerTest, AFailedSaveIsPrintedAndTheChangesStay) {
    auto session = newSession(false);
    store->failNextSaves(1, "The disk is full.");
    ::testing::internal::CaptureStdout();
    manager.renameSession(session, "Renamed");
    // The whole captured output is compared, so the message has to appear once, with its line
    // break and nothing else.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error saving context: The disk is full.\n");
    // Unlike a new session, a failed edit is not withdrawn: the new name stays in the context and
    // a later save can still write it.
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(session->customName(), "Renamed");
}

TEST_F(SessionManagerTest, DeleteAudioFileRemovesOnlyARegularFileInsideTheRecordings) {
    rizi::testing::TempDir root;
    const auto recordings = root / "recordings";
    std::filesystem::create_directory(recordings);
    const auto touch = [](const std::filesystem::path& path) { std::ofstream(path) << "audio"; };
    for (const char* name : {"a.m4a", "b.m4a", "c.m4a", "d.m4a"}) touch(recordings / name);
    // A decoy with the same name one level up. Following "../b.m4a" literally would delete this
    // one and not the file in the recordings.
    touch(root / "b.m4a");
    touch(root / "outside.m4a");
    std::filesystem::create_directory(recordings / "folder.m4a");
    std::filesystem::create_symlink(root / "outside.m4a", recordings / "link.m4a");
    const std::vector<std::filesystem::path> everything = {
        recordings / "a.m4a", recordings / "b.m4a", recordings / "c.m4a",    recordings / "d.m4a",
        root / "b.m4a",       root / "outside.m4a", recordings / "link.m4a", recordings / "folder.m4a",
    };

    SessionManager withAccount(context, preferences, recordings);
    auto session = newSession(false);
    // Grows from case to case, so after each call the check covers the full set of files,
    // including those that must still be there.
    std::vector<std::filesystem::path> gone;
    // Both slashes separate components, and only the last component counts. Names whose last part
    // is empty, "." or ".." remove nothing. The name with a zero byte is seven characters long;
    // cut at that byte it would read "d.m4a" and hit a real file.
    const struct {
        std::optional<std::string> name;
        std::optional<std::filesystem::path> removes;
    } cases[] = {
        {"a.m4a", recordings / "a.m4a"},
        {"../b.m4a", recordings / "b.m4a"},  // the last component, inside the recordings
        {"elsewhere\\c.m4a", recordings / "c.m4a"},
        {"gone.m4a", std::nullopt},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"..", std::nullopt},
        {"recordings/..", std::nullopt},
        {"recordings/", std::nullopt},
        {"..\\.", std::nullopt},
        {std::string("d.m4a\0x", 7), std::nullopt},
        {"link.m4a", std::nullopt},
        {"folder.m4a", std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name.value_or("absent"));
        session->setAudioFileName(each.name);
        withAccount.deleteAudioFile(*session);
        if (each.removes) gone.push_back(*each.removes);
        for (const auto& path : everything) {
            const bool expectedGone = std::find(gone.begin(), gone.end(), path) != gone.end();
            // Looks at the link itself and not at its target, so the link's removal would be
            // noticed even though the target exists.
            EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !expectedGone) << path;
        }
        EXPECT_EQ(session->audioFileName(), each.name) << "the record is not changed";
    }
    EXPECT_TRUE(std::filesystem::exists(recordings));

    session->setAudioFileName("outside.m4a");
    // With the root as the recordings directory the same file is now inside, so it can go. The
    // link to it is then left without a target.
    SessionManager(context, preferences, root.path()).deleteAudioFile(*session);
    EXPECT_FALSE(std::filesystem::exists(root / "outside.m4a"));
    EXPECT_TRUE(std::filesystem::is_symlink(recordings / "link.m4a")) << "the link is left, dangling";

    touch(root / "kept.m4a");
    session->setAudioFileName("kept.m4a");
    // The fixture's manager has no recordings directory, so the call must end without touching a
    // file.
    manager.deleteAudioFile(*session);  // no account open
    EXPECT_TRUE(std::filesystem::exists(root / "kept.m4a"));
}

TEST_F(SessionManagerTest, RemoveUpNextReferencesKeepsOtherRecordsAndUnreadableData) {
    auto session = newSession(false);
    // Builds the JSON text of one record. Without an identifier the "afterSessionID" key is left
    // out completely.
    const auto record = [](std::optional<Uuid> after) {
        std::string json = R"({"id":")" + Uuid::random().toString() + "\",";
        if (after) json += R"("afterSessionID":")" + after->toString() + "\",";
        return json + R"("createdAt":0,"cards":[],"generated":false})";
    };
    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    const Uuid other = Uuid::random();
    auto readable = newClient();
    // An element this version cannot read stays as it is stored, even one naming the session.
    const std::string newer = R"({"id":")" + Uuid::random().toString() + R"(","afterSessionID":")" +
                              session->id().toString() + R"(","createdAt":"soon"})";
    // Four elements in order: one naming this session, one naming another, one whose "createdAt"
    // is text and not a number, and one naming none. Only the first may go.
    readable->setUpNextData(
        bytes("[" + record(session->id()) + "," + record(other) + "," + newer + "," + record(std::nullopt) + "]"));
    auto unreadable = newClient();
    unreadable->setUpNextData(bytes("not json"));
    auto unrelated = newClient();
    unrelated->setUpNextData(bytes("[" + record(session->id()) + "]"));
    // The third client gets no membership. Its list names the session too, but the clean-up finds
    // clients through the session's memberships.
    for (const auto& folder : {readable, unreadable}) {
        auto membership = std::make_shared<FolderMembership>();
        membership->setFolder(folder);
        membership->setSession(session);
    }
    ASSERT_TRUE(context.save());
    // Taken before the clock moves, so a client that was left alone can be told from one that was
    // stamped again.
    const Date before = clock.now();
    clock.advance(std::chrono::seconds(30));

    manager.removeUpNextReferences(*session);

    const auto kept = model::decodeStoredUpNextRecords(readable->upNextData());
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->records.size(), 2u);
    EXPECT_EQ(kept->records[0].afterSessionID, other);
    EXPECT_FALSE(kept->records[1].afterSessionID);
    // The element must survive character for character. It is paired with the identifier of the
    // readable record before it, which keeps its place in the list once the first element is gone.
    EXPECT_EQ(kept->unreadable, (std::vector<model::UnreadableUpNextElement>{{newer, kept->records[0].id}}));
    EXPECT_EQ(readable->updatedAt(), clock.now());
    EXPECT_EQ(unreadable->upNextData(), bytes("not json"));
    // Data that cannot be decoded is left as it is, and the client's date must not suggest a
    // change.
    EXPECT_EQ(unreadable->updatedAt(), before);
    EXPECT_EQ(model::decodeUpNextRecords(unrelated->upNextData())->size(), 1u) << "not one of its clients";

    auto lonely = newSession(false);
    ASSERT_TRUE(context.save());
    manager.removeUpNextReferences(*lonely);
    // A session without a client gives the manager nothing to edit, so the context must stay
    // unchanged.
    EXPECT_FALSE(context.hasChanges());
}

}  // namespace
}  // namespace rizi::model
