// Deleting a session from a real encrypted notebook: refused states, the order of save and
// recording removal, the complete restore when the store refuses the save, and hostile
// recording names.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "model/folder.hpp"
#include "model/in_memory_store.hpp"
#include "model/session_children.hpp"
#include "model/session_deletion.hpp"
#include "model/session_manager.hpp"
#include "model/session_store_fixture.hpp"
#include "model/up_next_record.hpp"
#include "store/notebook_fixture.hpp"

namespace rizi::model {
namespace {

void deletionTouch(const std::filesystem::path& file) {
    std::ofstream(file) << "audio";
}

// Each test starts from one saved client with one finished session, which has two segments, a
// marker, a chat message, a folder membership and a recording file. A test changes the session or
// the store, runs the deletion to its end with deleteNow, and then compares the objects in memory,
// the recordings folder and, through onDisk, the notebook file.
class SessionDeletionTest : public store::testing::NotebookTest {
protected:
    SessionDeletionTest() {
        std::filesystem::create_directory(recordings);
        container = open(true, access);
        context = std::make_unique<ModelContext>(container);

        client = std::make_shared<Folder>();
        client->setId(Uuid::random());
        client->setOwnerUserID("account-1");
        client->setName("Client");
        context->insert(client);
        EXPECT_TRUE(context->save());

        // The client was saved just before, because createSession is handed its identifier and not
        // the object.
        auto made = manager().createSession(client->id(), "account-1", false);
        EXPECT_TRUE(made);
        session = made.value();
        session->setAudioFileName("take.m4a");
        session->applyTranscriptItems({line("first"), line("second")});
        TranscriptMarker marker;
        marker.id = Uuid::random();
        marker.startTime = 1.0;
        marker.endTime = 2.0;
        marker.note = "note";
        session->replaceMarkers({marker});
        session->replaceChatMessages({model::SessionChatMessage{Uuid::random(), model::SessionChatRole::user,
                                                                "question", std::nullopt, std::nullopt, clock.now()}});
        // An inactive session in the state "completed" is one the deletion accepts, so tests that
        // need a refusal have to bring it about themselves. The state is written after
        // deactivateSession so that it holds whatever that call sets.
        manager().deactivateSession(session, false);
        session->setTranscriptionProcessingStateRawValue("completed");
        otherSessionID = Uuid::random();
        // One record follows the session under test, the other an identifier that belongs to no
        // session here. A deletion that dropped too much would take the second one along, and one
        // that dropped too little would leave both.
        EXPECT_TRUE(
            client->setUpNextRecords({model::UpNextRecord(Uuid::random(), session->id(), clock.now(), {}, false),
                                      model::UpNextRecord(Uuid::random(), otherSessionID, clock.now(), {}, false)}));
        // With everything written here, a test begins without pending changes, and whatever
        // hasChanges reports later comes from the test itself.
        EXPECT_TRUE(context->save());

        // take.m4a is the file the session names. No session names other.m4a, so it shows whether
        // the removal stays with the one recording.
        deletionTouch(recordings / "take.m4a");
        deletionTouch(recordings / "other.m4a");
    }

    static TranscriptItem line(const std::string& text) {
        TranscriptItem item;
        item.id = Uuid::random();
        item.text = text;
        item.speaker = "Speaker 1";
        return item;
    }

    // Built on first use, because the context it needs is only created in the body of the
    // constructor and is still null while the members are initialised.
    SessionManager& manager() {
        if (!manager_) manager_ = std::make_unique<SessionManager>(*context, preferences, recordings);
        return *manager_;
    }

    // Deletion is a coroutine, so it is spawned on the main loop, which is then run until the
    // handle is done. The test therefore goes on only after the save and the file removal, or the
    // restore, have finished.
    Result<void, SessionDeletionError> deleteNow(bool isBeingFinished = false) {
        auto handle = spawn(main, manager().deleteSession(session, isBeingFinished));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }

    // What a fresh context reads from the notebook file.
    struct OnDisk {
        std::size_t sessions, segments, markers, messages, memberships, folders, upNext;
        std::string clientName;
    };
    // Opens the notebook a second time and reads through a new context, so objects still held by
    // the test's own context cannot hide what was really written. The fixture saves a single
    // folder, so front() is the client; with no folder left, the count is 0 and the name empty.
    OnDisk onDisk() {
        auto reopened = open(false);
        ModelContext fresh(reopened);
        auto folders = fresh.fetch<Folder>();
        EXPECT_TRUE(folders);
        return OnDisk{fresh.fetch<TranscriptionSession>()->size(),
                      fresh.fetch<TranscriptSegment>()->size(),
                      fresh.fetch<PersistedTranscriptMarker>()->size(),
                      fresh.fetch<PersistedSessionChatMessage>()->size(),
                      fresh.fetch<FolderMembership>()->size(),
                      folders->size(),
                      folders->empty() ? 0 : folders->front()->upNextRecords().size(),
                      folders->empty() ? std::string() : folders->front()->name()};
    }

    // Another connection holds the write lock: the notebook file cannot be written.
    void blockWriter() {
        ASSERT_EQ(sqlite3_open(file().c_str(), &blocker), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, while a plain BEGIN would take it only at
        // the first write and leave the store free to save.
        ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The transaction wrote nothing, so the rollback merely gives up the lock. Setting the pointer
    // to null tells the destructor that nothing is left to release.
    void releaseWriter() {
        sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(blocker);
        blocker = nullptr;
    }
    // The body of this destructor runs before the members and the base class are destroyed, so a
    // test that ended early gives up the lock before the container goes away.
    ~SessionDeletionTest() override {
        if (blocker != nullptr) releaseWriter();
    }

    // Members are initialised in the order of their declaration, after the base class, so folder
    // is already usable here.
    std::filesystem::path recordings = folder / "recordings";
    std::shared_ptr<sealing::VaultAccess> access = newAccess();
    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<ModelContext> context;
    InMemoryPreferencesStore preferences;
    std::shared_ptr<Folder> client;
    std::shared_ptr<TranscriptionSession> session;
    Uuid otherSessionID;
    sqlite3* blocker = nullptr;

private:
    // Declared last and therefore destroyed first, while the context and the preferences it was
    // built with still exist.
    std::unique_ptr<SessionManager> manager_;
};

TEST_F(SessionDeletionTest, IsRefusedWhileRecordingFinishingOrProcessingAndChangesNothing) {
    struct Case {
        const char* name;
        bool active;
        bool beingFinished;
        const char* processing;
        std::optional<SessionDeletionRefusal> refusal;
    };
    // The order of the checks matters where two reasons apply: a session that is both active and
    // being finished is refused as recording, not as finishing. A pending transcription repair is
    // no reason to refuse.
    const Case cases[] = {
        {"recording", true, false, "idle", SessionDeletionRefusal::recording},
        {"recording and finishing", true, true, "idle", SessionDeletionRefusal::recording},
        {"being finished", false, true, "completed", SessionDeletionRefusal::finishing},
        {"post-session processing", false, false, "postSession", SessionDeletionRefusal::processing},
        {"finished", false, false, "completed", std::nullopt},
        {"transcription repair pending", false, false, "repairRequired", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->setIsActive(c.active);
        session->setTranscriptionProcessingStateRawValue(c.processing);
        EXPECT_EQ(sessionDeletionRefusal(*session, c.beingFinished), c.refusal);
        EXPECT_EQ(canDeleteSession(*session, c.beingFinished), !c.refusal.has_value());
        // Accepted cases are checked through the two rule functions alone, since a real deletion
        // would take away the session that the steps below still use.
        if (!c.refusal) continue;
        // Saves the changes made for this case, so that the later check of hasChanges speaks only
        // about the refused deletion.
        ASSERT_TRUE(context->save());
        auto deleted = deleteNow(c.beingFinished);
        ASSERT_FALSE(deleted);
        ASSERT_TRUE(deleted.error().isRefusal());
        EXPECT_EQ(std::get<SessionDeletionRefusal>(deleted.error().cause), *c.refusal);
        EXPECT_FALSE(session->isDeleted());
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(client->upNextRecords().size(), 2u);
        EXPECT_TRUE(std::filesystem::exists(recordings / "take.m4a"));
    }

    // The removal is not saved, yet it is enough: a session already marked as deleted in its
    // context counts as unavailable.
    context->remove(session);
    EXPECT_EQ(sessionDeletionRefusal(*session, false), SessionDeletionRefusal::unavailable);
    EXPECT_FALSE(canDeleteSession(*session, false));
}

TEST_F(SessionDeletionTest, DeletesTheRecordsOnDiskThenTheRecordingOnly) {
    ASSERT_TRUE(deleteNow());

    const auto disk = onDisk();
    EXPECT_EQ(disk.sessions, 0u);
    EXPECT_EQ(disk.segments, 0u);
    EXPECT_EQ(disk.markers, 0u);
    EXPECT_EQ(disk.messages, 0u);
    EXPECT_EQ(disk.memberships, 0u);
    EXPECT_EQ(disk.folders, 1u) << "the client stays";
    EXPECT_EQ(disk.upNext, 1u) << "only the preparation after the deleted session goes";
    // The size alone would not tell which of the two records went. The one left must be the one
    // that follows the other session.
    EXPECT_EQ(client->upNextRecords().at(0).afterSessionID, otherSessionID);
    EXPECT_FALSE(std::filesystem::exists(recordings / "take.m4a"));
    EXPECT_TRUE(std::filesystem::exists(recordings / "other.m4a"));
}

TEST_F(SessionDeletionTest, ALockDuringTheDeletionKeepsTheRecordingAndPutsEveryRecordBack) {
    // Collects identifiers in order and not just a count, so a restore that created new segments
    // or put them in another order would be noticed.
    const auto segmentIDs = [&] {
        std::vector<Uuid> ids;
        for (const auto& segment : session->segments()) ids.push_back(segment->id());
        return ids;
    };
    const auto segmentsBefore = segmentIDs();
    const auto messageID = session->persistedChatMessages().at(0)->id();
    // These values are copied before the deletion, because the client and the session are changed
    // in place. Comparing the timestamps afterwards shows that the restore does not pass for an
    // edit.
    const auto upNextData = client->upNextData();
    const auto clientUpdated = client->updatedAt();
    const auto sessionUpdated = session->updatedAt();

    access->invalidate();  // as a lock does: nothing reaches the disk from now on
    auto deleted = deleteNow();
    ASSERT_FALSE(deleted);
    EXPECT_FALSE(deleted.error().isRefusal());
    EXPECT_FALSE(deleted.error().description().empty()) << "the store's sentence is passed on";

    EXPECT_TRUE(std::filesystem::exists(recordings / "take.m4a"));
    EXPECT_FALSE(session->isDeleted());
    EXPECT_EQ(segmentIDs(), segmentsBefore);
    EXPECT_EQ(session->persistedMarkers().size(), 1u);
    ASSERT_EQ(session->persistedChatMessages().size(), 1u);
    EXPECT_EQ(session->persistedChatMessages().at(0)->id(), messageID);
    EXPECT_EQ(session->folders(), std::vector<std::shared_ptr<Folder>>{client});
    EXPECT_EQ(client->sessions(), std::vector<std::shared_ptr<TranscriptionSession>>{session});
    EXPECT_EQ(client->upNextData(), upNextData);
    EXPECT_EQ(client->updatedAt(), clientUpdated);
    EXPECT_EQ(session->updatedAt(), sessionUpdated);
    EXPECT_TRUE(context->hasChanges()) << "the restored records wait for the lock to keep them";
}

TEST_F(SessionDeletionTest, AWriteThatFailsAfterTheStoreTookTheDeletionPutsEveryRecordBack) {
    // A change of the client made before the deletion is still saved with the restore.
    client->setName("Renamed");
    // As in the program once the workspace has the notebook: the store takes a save at once and
    // writes it afterwards.
    store::testing::NotebookTest::storeOf(container).setAsynchronousSaves(true);
    const auto segments = session->segments().size();
    // The lock is taken after the fixture has saved, so the write of the deletion is the first to
    // run into it.
    blockWriter();
    auto deleted = deleteNow();
    ASSERT_FALSE(deleted);
    EXPECT_FALSE(deleted.error().description().empty());
    EXPECT_TRUE(std::filesystem::exists(recordings / "take.m4a"));
    EXPECT_FALSE(session->isDeleted());
    // The restored session has to belong to the same context again; a detached object could still
    // show its segments but would not take part in the next save.
    EXPECT_EQ(session->modelContext(), context.get());
    EXPECT_EQ(session->segments().size(), segments);
    EXPECT_EQ(client->sessions(), std::vector<std::shared_ptr<TranscriptionSession>>{session});
    EXPECT_EQ(client->upNextRecords().size(), 2u);
    {
        // A second context on the same container reads what the store holds, independently of the
        // objects that the first context has put back.
        ModelContext other(container);
        EXPECT_EQ(other.fetch<TranscriptionSession>()->size(), 1u) << "the store holds the session again";
    }

    releaseWriter();
    // The store now writes after it has taken a save, so the test flushes before it reads the
    // file; otherwise onDisk could still see the state from before.
    EXPECT_TRUE(saveAndFlush(*context));
    const auto disk = onDisk();
    EXPECT_EQ(disk.sessions, 1u);
    EXPECT_EQ(disk.segments, segments);
    EXPECT_EQ(disk.markers, 1u);
    EXPECT_EQ(disk.messages, 1u);
    EXPECT_EQ(disk.memberships, 1u);
    EXPECT_EQ(disk.upNext, 2u);
    EXPECT_EQ(disk.clientName, "Renamed");

    ASSERT_TRUE(deleteNow()) << "the restored records delete cleanly afterwards";
    EXPECT_EQ(onDisk().sessions, 0u);
    EXPECT_FALSE(std::filesystem::exists(recordings / "take.m4a"));
}

TEST_F(SessionDeletionTest, AHostileRecordingNameNeverRemovesAnythingOutsideTheRecordings) {
    deletionTouch(folder / "victim.m4a");
    // The link lies inside the recordings folder but points outside it, so a check of the name
    // alone would let it through.
    std::filesystem::create_symlink(folder / "victim.m4a", recordings / "link.m4a");
    // Joined to the recordings folder, "../victim.m4a" leads to the file one level up, and "/"
    // replaces the whole path because it is absolute. Backslashes separate folders on Windows and
    // are ordinary characters in a name elsewhere.
    for (const char* name : {"../victim.m4a", "..", "/", "recordings/..", "link.m4a", "..\\..\\victim.m4a"}) {
        SCOPED_TRACE(name);
        auto made = manager().createSession(client->id(), "account-1", false);
        ASSERT_TRUE(made);
        session = made.value();
        manager().deactivateSession(session, false);
        session->setAudioFileName(std::string(name));
        ASSERT_TRUE(context->save());
        // The odd name does not stop the deletion: the records go and the call succeeds, while the
        // files checked below stay.
        ASSERT_TRUE(deleteNow());
        EXPECT_TRUE(std::filesystem::exists(folder / "victim.m4a"));
        EXPECT_TRUE(std::filesystem::is_directory(recordings));
        EXPECT_TRUE(std::filesystem::exists(recordings / "other.m4a"));
        EXPECT_TRUE(std::filesystem::exists(folder / "clinical.vault"));
    }
    // Not only the target of the link but the link itself is left in place, although its name lies
    // directly in the recordings folder.
    EXPECT_TRUE(std::filesystem::is_symlink(recordings / "link.m4a"));
}

// A store that refuses the save outright (nothing taken): the context is put back exactly,
// pending changes of before included and nothing of the deletion left over.
class SessionDeletionRefusedSaveTest : public session_store_testing::SessionStoreTest {};

TEST_F(SessionDeletionRefusedSaveTest, PutsTheContextBackExactly) {
    rizi::testing::TempDir root;
    deletionTouch(root / "take.m4a");
    SessionManager manager(context, preferences, root.path());
    auto client = newClient();
    ASSERT_TRUE(context.save());
    auto made = manager.createSession(client->id(), kOwner, true);
    ASSERT_TRUE(made);
    auto session = made.value();
    session->setAudioFileName("take.m4a");
    manager.deactivateSession(session, false);
    session->applyTranscriptItems({session_store_testing::line("words", 0)});
    ASSERT_TRUE(context.save());
    session->setCustomName("Pending title");  // a change not yet saved

    // Just the next save fails, so the deletion meets the refusal and the save at the end of the
    // test gets through.
    store->failNextSaves(1, "The disk is full.");
    auto deleted = valueOf(manager.deleteSession(session, false));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().description(), "The disk is full.");
    EXPECT_TRUE(std::filesystem::exists(root / "take.m4a"));
    EXPECT_FALSE(session->isDeleted());
    EXPECT_EQ(session->segments().size(), 1u);
    EXPECT_EQ(client->sessions(), std::vector<std::shared_ptr<TranscriptionSession>>{session});
    EXPECT_EQ(session->customName(), "Pending title");

    ASSERT_TRUE(context.save()) << "only the title was pending";
    // The last save may not contain a single deletion. A session or segment still marked as
    // deleted after the restore would be counted here, even though the objects in memory looked
    // complete.
    EXPECT_EQ(saveLog->deletedPerSave.back(), 0u);
    EXPECT_EQ(stored<TranscriptionSession>(), 1u);
    EXPECT_EQ(stored<TranscriptSegment>(), 1u);
    EXPECT_EQ(stored<FolderMembership>(), 1u);
}

}  // namespace
}  // namespace rizi::model
