// The folder library over an in-memory notebook (listing, adding, renaming, refused saves) and
// over a real encrypted notebook with real recordings and cover files (deleting a client, a lock
// in the middle of it, hostile cover names).

#include "clients/folder_library.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "clients/cover_images.hpp"
#include "model/session_manager.hpp"
#include "model/session_store_fixture.hpp"
#include "model/up_next_record.hpp"
#include "store/notebook_fixture.hpp"
#include "support/temp_dir.hpp"

namespace rizi::clients {
namespace {

using model::Folder;
using model::TranscriptionSession;

// Creates the file, or empties an existing one, and writes a few bytes. The stream is a temporary,
// so the file is closed when the statement ends. The parent directory must already exist, because
// a stream does not create it.
void libraryTouch(const std::filesystem::path& file) {
    std::ofstream(file) << "bytes";
}

// --- In memory ---------------------------------------------------------------------------------

class FolderLibraryTest : public model::session_store_testing::SessionStoreTest {
protected:
    // Attached for the fixture's own account and without a recordings folder; tests that need
    // files attach again with one.
    FolderLibraryTest() { library.attach(context, std::string(kOwner), std::nullopt); }

    // Builds a folder that by default meets the conditions for being listed: the attached owner,
    // the kind "class" and no parent set here. Each test then breaks one condition through the
    // arguments or by setting a parent. The library learns of the folder only at its next reload.
    std::shared_ptr<Folder> folderOf(const std::string& name, std::int64_t sortIndex,
                                     const std::optional<std::string>& owner = std::string(kOwner),
                                     const char* kind = "class") {
        auto folder = newClient(owner);
        folder->setName(name);
        folder->setSortIndex(sortIndex);
        folder->setFolderTypeRawValue(kind);
        return folder;
    }

    // Names in the library's own order, so a comparison checks the sorting as well as the
    // selection.
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (const auto& folder : library.classes()) names.push_back(folder->name());
        return names;
    }

    template <class T>
    T run(Task<T> task) {
        return valueOf(std::move(task));
    }

    // Declared before the library, which keeps the address of this store; members are destroyed in
    // reverse order, so the library goes first.
    store::FolderCoverImageStore covers;
    FolderLibrary library{{
        .covers = &covers,
        .preferences = &preferences,
        .factPrompt = [](const std::optional<std::string>& owner) { return "Facts of " + owner.value_or("nobody"); },
    }};
};

// Each folder missing from the first list fails one condition: "Theirs" and "Nobody's" have
// another owner or none, "Group" has another kind, and "Nested" has a parent. The rest are created
// out of order, 5, 0, 1, and must come back as 0, 1, 5.
TEST_F(FolderLibraryTest, ListsTheAccountsRootClientsBySortIndex) {
    folderOf("Five", 5);
    folderOf("Zero", 0);
    auto one = folderOf("One", 1);
    folderOf("Theirs", 2, std::string("account-2"));
    folderOf("Nobody's", 3, std::nullopt);
    folderOf("Group", 4, std::string(kOwner), "group");
    auto child = folderOf("Nested", 0);
    child->setParent(one);
    int announced = 0;
    auto connection = library.changed().connect([&] { ++announced; });

    library.reload();  // unsaved folders are listed too
    EXPECT_EQ(listed(), (std::vector<std::string>{"Zero", "One", "Five"}));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(library.folder(child->id()), child) << "a lookup finds any folder";

    // Without an owner the account filter is off, so "Theirs" (2) and "Nobody's" (3) now appear
    // between "One" and "Five". The kind and the parent still count: "Group" and "Nested" stay
    // out.
    library.attach(context, std::nullopt, std::nullopt);
    library.reload();
    EXPECT_EQ(listed(), (std::vector<std::string>{"Zero", "One", "Theirs", "Nobody's", "Five"}));

    library.detach();
    EXPECT_TRUE(library.classes().empty());
    // One announcement came from the first reload and two more from the attach, reload and detach
    // together.
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(library.folder(one->id()), nullptr);
    // A reload while detached is allowed and leaves the list empty.
    library.reload();
    EXPECT_TRUE(library.classes().empty());
}

// Follows one library through several additions, so each index expected here depends on the
// clients added and deleted before it.
TEST_F(FolderLibraryTest, NewClientsAreTrimmedStoredAndTakeTheNextSortIndex) {
    auto first = run(library.addClient("  Mary Ann \n"));
    ASSERT_TRUE(first);
    const auto& client = first.value();
    EXPECT_EQ(client->name(), "Mary Ann");
    EXPECT_EQ(client->sortIndex(), 0);
    EXPECT_EQ(client->ownerUserID(), std::string(kOwner));
    EXPECT_EQ(client->folderTypeRawValue(), "class");
    EXPECT_EQ(client->parent(), nullptr);
    EXPECT_EQ(client->coverImageFilename(), std::nullopt);
    EXPECT_EQ(client->clientFactReview().prompt, "Facts of account-1");
    EXPECT_FALSE(client->upNextData().has_value());
    EXPECT_EQ(library.classes(), std::vector<std::shared_ptr<Folder>>{client});
    EXPECT_EQ(stored<Folder>(), 1u);
    // The next index is the largest one plus one: the first client has 0, so this one gets 1.
    EXPECT_EQ(run(library.addClient("Second")).value()->sortIndex(), 1);

    // Indexes are never renumbered; the largest one counts.
    library.classes().back()->setSortIndex(5);
    library.reload();
    auto sixth = run(library.addClient("Sixth")).value();
    EXPECT_EQ(sixth->sortIndex(), 6);
    // With the client at 6 gone the largest index is 5 again, so 6 is handed out a second time. An
    // index orders the list; it does not identify a client.
    ASSERT_TRUE(run(library.deleteClient(sixth->id())));
    EXPECT_EQ(run(library.addClient("Again")).value()->sortIndex(), 6);

    // One row per reason for refusal. The rows run in order: the first attaches the library again,
    // the second leaves it detached.
    struct Refused {
        const char* name;
        bool attached;
        FolderLibraryError::Kind kind;
    };
    // The blank name includes a no-break space, U+00A0, so trimming has to cover more than ASCII
    // whitespace.
    for (const auto& c : {Refused{" \n\t\u00A0", true, FolderLibraryError::Kind::blankName},
                          Refused{"Named", false, FolderLibraryError::Kind::detached}}) {
        SCOPED_TRACE(c.name);
        if (c.attached) {
            library.attach(context, std::string(kOwner), std::nullopt);
        } else {
            library.detach();
        }
        // Counted afresh for each row, because the clients added above are still stored.
        const auto before = stored<Folder>();
        auto added = run(library.addClient(c.name));
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().kind, c.kind);
        EXPECT_EQ(stored<Folder>(), before);
        // A refusal must come before anything is inserted; otherwise the folder would be written
        // by the next save that succeeds.
        EXPECT_FALSE(context.hasChanges());
    }
}

// The new client has to vanish from three places after the refused save: the library's list, the
// context and the store. Each is checked on its own, since a folder left in the context would be
// written by a later save.
TEST_F(FolderLibraryTest, AFailedSaveOfANewClientLeavesNoTraceAndReportsTheStoresSentence) {
    auto kept = run(library.addClient("Kept")).value();
    store->failNextSaves(1, "The disk is full.");
    auto added = run(library.addClient("Lost"));
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().kind, FolderLibraryError::Kind::storeFailed);
    EXPECT_EQ(added.error().description(), "The disk is full.");
    EXPECT_EQ(library.classes(), std::vector<std::shared_ptr<Folder>>{kept});
    EXPECT_EQ(context.fetch<Folder>()->size(), 1u) << "the context no longer holds the new client";
    EXPECT_EQ(stored<Folder>(), 1u);
}

// The refused rename comes first, so the successful one after it also shows that the library is
// still usable and starts from the restored name.
TEST_F(FolderLibraryTest, ARenameIsSavedOrReportedAndTakenBack) {
    auto client = run(library.addClient("Before")).value();
    const auto updated = client->updatedAt();
    // Moves the clock on, so a new modification time would differ from the one noted. The refused
    // rename must bring back the old time, and the accepted one must show a later time.
    clock.advance(std::chrono::seconds(60));

    store->failNextSaves(1, "The disk is full.");
    auto refused = run(library.renameClient(client->id(), "After"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FolderLibraryError::Kind::storeFailed);
    EXPECT_EQ(refused.error().description(), "The disk is full.");
    EXPECT_EQ(client->name(), "Before");
    EXPECT_EQ(client->updatedAt(), updated);
    EXPECT_FALSE(context.hasChanges()) << "no rename waits for a later save";

    ASSERT_TRUE(run(library.renameClient(client->id(), "  After \n")));
    EXPECT_EQ(client->name(), "After");
    EXPECT_GT(client->updatedAt(), updated);
    {
        // A second context on the same container reads what was saved, not the object this test is
        // holding.
        model::ModelContext fresh(container);
        EXPECT_EQ(fresh.fetch<Folder>()->at(0)->name(), "After");
    }

    // Each row breaks one precondition, a name that is not blank or an id that exists, while the
    // library is still attached.
    struct Refused {
        const char* name;
        Uuid id;
        FolderLibraryError::Kind kind;
    };
    for (const auto& c : {Refused{"  ", client->id(), FolderLibraryError::Kind::blankName},
                          Refused{"Other", Uuid::random(), FolderLibraryError::Kind::notFound}}) {
        auto renamed = run(library.renameClient(c.id, c.name));
        ASSERT_FALSE(renamed);
        EXPECT_EQ(renamed.error().kind, c.kind);
    }
    EXPECT_EQ(client->name(), "After");
    library.detach();
    EXPECT_EQ(run(library.renameClient(client->id(), "Other")).error().kind, FolderLibraryError::Kind::detached);
}

// The client has a session, a recording and a cover, so a refused deletion has records to restore
// and files to leave alone. The files may go only after the store has accepted the deletion,
// because a removed file could not be put back.
TEST_F(FolderLibraryTest, ARefusedDeletionPutsEveryRecordBackAndKeepsTheFiles) {
    rizi::testing::TempDir files;
    libraryTouch(files / "take.m4a");
    libraryTouch(files / "cover.png");
    covers.setDirectory(files.path());
    // Attached again, this time with the folder that holds the recordings.
    library.attach(context, std::string(kOwner), files.path());
    auto client = run(library.addClient("Client")).value();
    client->setCoverImageFilename(std::string("cover.png"));
    model::SessionManager manager(context, preferences, files.path());
    auto session = manager.createSession(client->id(), kOwner, true).value();
    session->setAudioFileName(std::string("take.m4a"));
    manager.deactivateSession(session, true);
    // Restoring the deleted records must not throw this change away, nor may the deletion be left
    // waiting beside it. The save at the end of the test checks the second point.
    session->setCustomName("Pending");  // a change not yet saved

    store->failNextSaves(1, "The disk is full.");
    auto deleted = run(library.deleteClient(client->id()));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().description(), "The disk is full.");
    EXPECT_FALSE(client->isDeleted());
    EXPECT_FALSE(session->isDeleted());
    EXPECT_EQ(client->sessions(), std::vector<std::shared_ptr<TranscriptionSession>>{session});
    EXPECT_EQ(library.classes(), std::vector<std::shared_ptr<Folder>>{client});
    EXPECT_TRUE(std::filesystem::exists(files / "take.m4a"));
    EXPECT_TRUE(std::filesystem::exists(files / "cover.png"));
    ASSERT_TRUE(context.save()) << "only the changes from before are pending";
    // The last save carried no deletions, so nothing of the refused attempt was left behind in the
    // context.
    EXPECT_EQ(saveLog->deletedPerSave.back(), 0u);
    EXPECT_EQ(stored<TranscriptionSession>(), 1u);
    EXPECT_EQ(stored<Folder>(), 1u);
}

// A client is in use if a session anywhere below it is busy, and the whole deletion is then
// refused, idle sessions included.
TEST_F(FolderLibraryTest, AClientCannotBeDeletedWhileOneOfItsSessionsIsBusy) {
    auto client = run(library.addClient("Client")).value();
    auto sub = folderOf("Sub", 0);
    sub->setParent(client);
    model::SessionManager manager(context, preferences, std::nullopt);
    auto idle = manager.createSession(client->id(), kOwner, true).value();
    manager.deactivateSession(idle, true);
    auto busy = manager.createSession(client->id(), kOwner, true).value();
    // Moves the session's only membership, so looking at the client's own sessions would miss it;
    // the check has to go down into sub-folders.
    busy->folderMemberships().at(0)->setFolder(sub);  // filed under the sub-folder only
    ASSERT_TRUE(context.save());

    struct Case {
        const char* name;
        bool active;
        const char* processing;
        bool inUse;
        bool refused;
    };
    // The first three rows each make the session busy in one way only: the active flag, the in-use
    // callback, or the processing state. The last row sets none of them and must come last,
    // because the deletion after the loop relies on the state it leaves.
    const Case cases[] = {
        {"recording", true, "processing", false, true},
        {"being started or finished", false, "completed", true, true},
        {"transcribed after the recording", false, "postSession", false, true},
        {"done", false, "completed", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        busy->setIsActive(c.active);
        busy->setTranscriptionProcessingStateRawValue(c.processing);
        // The callback stays installed after the loop. It then refers to the last row of the
        // array, where inUse is false, so the final deletion is not held up.
        library.setSessionInUse(
            [&](const TranscriptionSession& session) { return c.inUse && session.id() == busy->id(); });
        EXPECT_EQ(library.canDeleteClient(client->id()), !c.refused);
        // The row that may be deleted is only asked about here; the deletion itself follows the
        // loop.
        if (!c.refused) continue;
        // Saves the state set for this row, so any change found after the refusal would come from
        // the deletion.
        ASSERT_TRUE(context.save());
        auto deleted = run(library.deleteClient(client->id()));
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().kind, FolderLibraryError::Kind::inUse);
        EXPECT_FALSE(client->isDeleted());
        EXPECT_FALSE(context.hasChanges());
    }
    // An unknown id gets its own reason and is not reported as a client in use.
    EXPECT_EQ(library.deletionRefusal(Uuid::random()), FolderLibraryError::Kind::notFound);
    // Takes the client, its sub-folder and both sessions, which is why both counts drop to zero.
    ASSERT_TRUE(run(library.deleteClient(client->id())));
    EXPECT_EQ(stored<TranscriptionSession>(), 0u);
    EXPECT_EQ(stored<Folder>(), 0u);
}

// --- A real notebook and real files ------------------------------------------------------------

class FolderLibraryDiskTest : public store::testing::NotebookTest {
protected:
    // Builds two clients that share a session. "Client" has the sub-folder "Sub" and the sessions
    // first and second; "Other" has kept. The second is also filed under "Sub", and the first also
    // under "Other". That makes five memberships: one for each of the three sessions plus the two
    // added here. The later tests count against these numbers.
    FolderLibraryDiskTest() {
        std::filesystem::create_directory(recordings);
        std::filesystem::create_directory(coverFolder);
        covers.setDirectory(coverFolder);
        container = open(true, access);
        context = std::make_unique<model::ModelContext>(container);
        library.attach(*context, std::string("account-1"), recordings);

        client = add("Client");
        other = add("Other");
        sub = std::make_shared<Folder>();
        sub->setId(Uuid::random());
        sub->setOwnerUserID(std::string("account-1"));
        sub->setName("Sub");
        context->insert(sub);
        sub->setParent(client);
        client->setCoverImageFilename(std::string("client.png"));
        other->setCoverImageFilename(std::string("other.png"));

        first = session("first.m4a", client);
        second = session("second.m4a", client);
        fileUnder(second, sub);  // also under the sub-folder
        kept = session("kept.m4a", other);
        fileUnder(first, other);  // shared with the other client
        // One preparation refers to the session shared with the client to be deleted, the other to
        // a session that stays, so a deletion has to remove exactly one of the two.
        EXPECT_TRUE(other->setUpNextRecords({model::UpNextRecord(Uuid::random(), first->id(), clock.now(), {}, false),
                                             model::UpNextRecord(Uuid::random(), kept->id(), clock.now(), {}, false)}));
        // Everything must be in the notebook before a test starts, because the tests read it back
        // through a separate container.
        EXPECT_TRUE(saveAndFlush(*context));
        library.reload();

        for (const char* name : {"first.m4a", "second.m4a", "kept.m4a"}) libraryTouch(recordings / name);
        for (const char* name : {"client.png", "other.png"}) libraryTouch(coverFolder / name);
    }

    // Starts the task on the test's executor and runs that until the task is done. The first
    // value() is the task's result, the second the folder inside it, so this is only for additions
    // expected to succeed.
    std::shared_ptr<Folder> add(const char* name) {
        auto handle = spawn(main, library.addClient(name));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value().value();
    }

    // Makes a finished session with a recording name but no file; the constructor creates the
    // files afterwards. It is deactivated and marked "completed" because a session still active or
    // in processing would make the library refuse the deletion.
    std::shared_ptr<TranscriptionSession> session(const char* recording, const std::shared_ptr<Folder>& owner) {
        model::SessionManager manager(*context, preferences, recordings);
        auto made = manager.createSession(owner->id(), "account-1", false).value();
        made->setAudioFileName(std::string(recording));
        manager.deactivateSession(made, false);
        made->setTranscriptionProcessingStateRawValue("completed");
        return made;
    }

    // Adds one more membership beside those the session already has, so a session can be in
    // several folders. Nothing is saved here; the caller does that.
    void fileUnder(const std::shared_ptr<TranscriptionSession>& filed, const std::shared_ptr<Folder>& folder) {
        auto membership = std::make_shared<model::FolderMembership>();
        membership->setId(Uuid::random());
        membership->setOwnerUserID(std::string("account-1"));
        membership->setSession(filed);
        membership->setFolder(folder);
        context->insert(membership);
    }

    // Hands back the result unchecked, since some tests expect the deletion to fail.
    Result<void, FolderLibraryError> deleteNow(const Uuid& id) {
        auto handle = spawn(main, library.deleteClient(id));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }

    struct OnDisk {
        std::size_t sessions, memberships, folders, otherUpNext;
    };
    // Reads through a newly opened container and a fresh context, so the counts come from the
    // notebook file and not from objects the test keeps alive. If the other client is gone, its
    // count of preparations stays 0.
    OnDisk onDisk() {
        auto reopened = open(false);
        model::ModelContext fresh(reopened);
        const auto folders = fresh.fetch<Folder>().value();
        std::size_t upNext = 0;
        for (const auto& stored : folders) {
            if (stored->id() == other->id()) upNext = stored->upNextRecords().size();
        }
        return OnDisk{fresh.fetch<TranscriptionSession>()->size(), fresh.fetch<model::FolderMembership>()->size(),
                      folders.size(), upNext};
    }

    // Only the paths are set here; the constructor body creates both directories before they are
    // used.
    std::filesystem::path recordings = folder / "recordings";
    std::filesystem::path coverFolder = folder / "FolderCovers";
    std::shared_ptr<sealing::VaultAccess> access = newAccess();
    std::shared_ptr<model::ModelContainer> container;
    std::unique_ptr<model::ModelContext> context;
    model::InMemoryPreferencesStore preferences;
    store::FolderCoverImageStore covers;
    // Declared after the covers, the preferences and the context, so it is destroyed before the
    // things it was given.
    FolderLibrary library{{.covers = &covers, .preferences = &preferences, .factPrompt = {}}};
    std::shared_ptr<Folder> client, other, sub;
    std::shared_ptr<TranscriptionSession> first, second, kept;
};

// The shared session goes too, although the other client also lists it. So the sessions fall from
// 3 to 1, the memberships from 5 to 1 and the folders from 3 to 1, and the other client keeps one
// of its two preparations.
TEST_F(FolderLibraryDiskTest, DeletesTheClientItsSubFoldersAndSessionsOnDiskThenTheirFiles) {
    ASSERT_EQ(onDisk().folders, 3u);
    ASSERT_TRUE(deleteNow(client->id()));

    const auto disk = onDisk();
    EXPECT_EQ(disk.sessions, 1u) << "only the other client's own session stays";
    EXPECT_EQ(disk.memberships, 1u);
    EXPECT_EQ(disk.folders, 1u) << "the sub-folder goes with its client";
    EXPECT_EQ(disk.otherUpNext, 1u) << "the preparation after a deleted session goes";
    EXPECT_EQ(library.classes(), std::vector<std::shared_ptr<Folder>>{other});
    EXPECT_FALSE(std::filesystem::exists(recordings / "first.m4a"));
    EXPECT_FALSE(std::filesystem::exists(recordings / "second.m4a"));
    EXPECT_TRUE(std::filesystem::exists(recordings / "kept.m4a"));
    EXPECT_FALSE(std::filesystem::exists(coverFolder / "client.png"));
    EXPECT_TRUE(std::filesystem::exists(coverFolder / "other.png"));

    // The second deletion starts with its cover file already missing, and must still remove the
    // last client.
    std::filesystem::remove(coverFolder / "other.png");
    EXPECT_TRUE(deleteNow(other->id())) << "a cover file that is not there fails nothing";
    EXPECT_EQ(onDisk().folders, 0u);
}

// The failure arrives only after the store has taken the save, so the library has to wait for the
// write itself before it touches any file, and has to rebuild the records if that write fails.
TEST_F(FolderLibraryDiskTest, AWriteThatFailsPutsEveryRecordBackAndKeepsEveryFile) {
    // Noted beforehand, because the deletion also edits the preparations of the client that stays,
    // and this edit has to be taken back too.
    const auto upNext = other->upNextData();
    // As in the program once the workspace has the notebook: the store takes a save at once and
    // writes it afterwards. Another connection holds the write lock, so the write fails.
    storeOf(container).setAsynchronousSaves(true);
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &blocker), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once instead of at the first write, so the lock
    // is surely held when the deletion starts.
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto deleted = deleteNow(client->id());
    // The lock is given up before the first assertion on the result, so a failing assertion cannot
    // leave the notebook locked or the connection open.
    sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().kind, FolderLibraryError::Kind::storeFailed);
    EXPECT_FALSE(deleted.error().description().empty());

    // Being undeleted is not enough: the client must belong to its context again, and the links
    // between parent, sub-folder, sessions and the other client must be back as well.
    EXPECT_FALSE(client->isDeleted());
    EXPECT_EQ(client->modelContext(), context.get());
    EXPECT_EQ(sub->parent(), client);
    EXPECT_EQ(client->sessions().size(), 2u);
    EXPECT_EQ(sub->sessions(), std::vector<std::shared_ptr<TranscriptionSession>>{second});
    EXPECT_EQ(first->folders().size(), 2u);
    EXPECT_EQ(other->upNextData(), upNext);
    EXPECT_EQ(library.classes().size(), 2u);
    const auto filesKept = [&] {
        for (const char* name : {"first.m4a", "second.m4a", "kept.m4a"}) {
            EXPECT_TRUE(std::filesystem::exists(recordings / name)) << name;
        }
        EXPECT_TRUE(std::filesystem::exists(coverFolder / "client.png"));
    };
    filesKept();

    // A save that now succeeds must write the original state. The counts are those the constructor
    // built, 3 sessions, 5 memberships, 3 folders and 2 preparations, so no part of the deletion
    // was still waiting.
    ASSERT_TRUE(saveAndFlush(*context));
    const auto disk = onDisk();
    EXPECT_EQ(disk.sessions, 3u);
    EXPECT_EQ(disk.memberships, 5u);
    EXPECT_EQ(disk.folders, 3u);
    EXPECT_EQ(disk.otherUpNext, 2u);

    // A lock: the notebook cannot even be read, and the deletion changes nothing.
    access->invalidate();
    EXPECT_FALSE(deleteNow(client->id()));
    EXPECT_FALSE(client->isDeleted());
    filesKept();
}

// Tries the cover removal directly with a table of names and then once through a whole deletion.
// The sentinel lies one level above the covers, exactly where "../sentinel" would lead.
TEST_F(FolderLibraryDiskTest, AHostileCoverNameNeverRemovesAnythingOutsideTheCovers) {
    const auto sentinel = folder / "sentinel";
    libraryTouch(sentinel);
    libraryTouch(coverFolder / "a");
    std::filesystem::create_directory(coverFolder / "a-folder");
    libraryTouch(coverFolder / "a-folder" / "inside.png");
    std::filesystem::create_symlink(sentinel, coverFolder / "link.png");

    struct Case {
        std::string name;
        CoverRemoval outcome;
    };
    // Names with a separator, dot names and the empty name are refused before the kind of file
    // matters; the backslash counts as a separator too. "a-folder" is an acceptable name but a
    // directory, which gives a different outcome. A missing file is reported as absent, not as a
    // refusal.
    const Case cases[] = {
        {"../sentinel", CoverRemoval::refusedName},
        {sentinel.string(), CoverRemoval::refusedName},
        {"a/b", CoverRemoval::refusedName},
        {"..", CoverRemoval::refusedName},
        {".", CoverRemoval::refusedName},
        {"", CoverRemoval::refusedName},
        {"..\\sentinel", CoverRemoval::refusedName},
        {"a-folder", CoverRemoval::refusedKind},
        {"missing.png", CoverRemoval::absent},
        {"link.png", CoverRemoval::removed},  // the link itself, never its target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removeCoverImage(coverFolder, c.name), c.outcome);
        // Checked after each name, so a wrong removal is pinned to the row that caused it.
        EXPECT_TRUE(std::filesystem::exists(sentinel));
        EXPECT_TRUE(std::filesystem::exists(coverFolder / "a"));
        EXPECT_TRUE(std::filesystem::exists(coverFolder / "a-folder" / "inside.png"));
    }
    // Looks at the link itself without following it, so together with the sentinel still being
    // there it shows that only the link was removed.
    EXPECT_FALSE(std::filesystem::is_symlink(coverFolder / "link.png"));

    // The same through a deletion: the client goes, the sentinel stays.
    client->setCoverImageFilename(std::string("../sentinel"));
    // A refused cover name does not fail the deletion: the records go and the file it points to is
    // left alone.
    ASSERT_TRUE(deleteNow(client->id()));
    EXPECT_TRUE(std::filesystem::exists(sentinel));
    EXPECT_TRUE(std::filesystem::is_directory(coverFolder));
}

}  // namespace
}  // namespace rizi::clients
