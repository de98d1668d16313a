/*
 * Checks the lock that keeps a notebook to one process while that process's own openers share it.
 * A second process is imitated by opening the lock file separately, because flock ties a hold to
 * the open file description and not to the process. The tests cover refusal without side effects,
 * sharing until the last hold goes, the permissions that taking the lock tightens, and links in
 * place of the files. After closing something, they run the main executor until it is idle before
 * looking at the lock.
 */
#include "store/notebook_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "base/task_handle.hpp"
#include "notebook_fixture.hpp"
#include "settings/insight_template_store.hpp"
#include "store/account_workspace_controller.hpp"
#include "store/record_database.hpp"
#include "store/vault_migration.hpp"
#include "store_test_support.hpp"
#include "support/file_modes.hpp"

namespace rizi::store {
namespace {

namespace fs = std::filesystem;
using rizi::testing::kLooseModeCases;
using rizi::testing::permissionsOf;

// The lock as another process sees it: a description of its own, so flock answers as it would
// there (this process's holds do not count as its own).
class OtherProcessView final {
public:
    // O_CREAT makes the lock file when it is absent, so the view also works on a notebook that
    // nobody has locked yet.
    explicit OtherProcessView(const fs::path& store)
        : fd_(::open(NotebookLock::fileFor(store).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    // A copy would close the same descriptor a second time.
    OtherProcessView(const OtherProcessView&) = delete;
    OtherProcessView& operator=(const OtherProcessView&) = delete;
    // Closing the only descriptor of this description also drops its lock, so a view that goes out
    // of scope needs no release().
    ~OtherProcessView() { ::close(fd_); }

    // Takes the lock when it is free and keeps it.
    [[nodiscard]] bool take() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void release() { ::flock(fd_, LOCK_UN); }

private:
    int fd_;
};

// A true answer means the lock was taken for a moment; the view's destructor gives it back on
// return. The lock is left as it was found, and the answer holds only for that moment.
bool isFree(const fs::path& store) {
    OtherProcessView view(store);
    return view.take();
}

// Every file below `top`: its bytes (none for a folder) and permission bits.
std::map<std::string, std::pair<std::vector<std::uint8_t>, mode_t>> snapshot(const fs::path& top) {
    // Keyed by the path relative to the top, so two snapshots are equal only when names, contents
    // and permissions all agree. Times are not recorded.
    std::map<std::string, std::pair<std::vector<std::uint8_t>, mode_t>> found;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const auto bytes = entry.is_regular_file() ? testing::fileBytes(entry.path()) : std::vector<std::uint8_t>{};
        found.emplace(fs::relative(entry.path(), top).string(), std::pair{bytes, permissionsOf(entry.path())});
    }
    return found;
}

class NotebookLockTest : public testing::NotebookTest {
protected:
    // Work still queued runs here, while the members it may refer to exist; they are destroyed
    // only after this body.
    ~NotebookLockTest() override { main.runUntilIdle(); }

    std::unique_ptr<AccountWorkspaceController> makeController() {
        AccountWorkspaceDependencies dependencies{directories};
        // The controller gets pointers to the fixture's members, so it must be gone before the
        // fixture is. The tests keep it in a local variable.
        dependencies.defaults = &defaults;
        dependencies.recovery = &recovery;
        dependencies.templates = &templates;
        dependencies.main = &main;
        return std::make_unique<AccountWorkspaceController>(std::move(dependencies));
    }
    // The program's opening of account-1; the failure's sentence, or nothing when it opened.
    std::string openWith(AccountWorkspaceController& controller) {
        auto handle = spawn(main, controller.open("account-1", newAccess(), true));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value() ? std::string() : handle.value().error().description;
    }
    // Has to match the place the controller derives from the directories below; otherwise the
    // tests would lock and inspect a different file.
    fs::path root() const { return folder / "support" / "ViviRudadavEzuzivir" / "account-1"; }
    fs::path store() const { return root() / "clinical.vault"; }

    UserDirectories directories{folder / "support", folder / "documents"};
    InMemoryUserDefaults defaults;
    VaultClosingRecovery recovery{std::nullopt, folder.path() / "support"};
    settings::InsightTemplateStore templates;
};

// Brings results with different value types to one string, so that all the openers fit into one
// table. An empty string means success.
template <class T>
std::string sentence(const Result<T, StoreFailure>& result) {
    return result ? std::string() : result.error().description();
}

TEST_F(NotebookLockTest, EveryOpenerIsRefusedWhileAnotherProcessHoldsTheNotebookAndChangesNothing) {
    {
        auto controller = makeController();
        ASSERT_EQ(openWith(*controller), "");
        addSession(*controller->mainContext(), "kept");
        auto saved = spawn(main, controller->checkpoint());
        ASSERT_TRUE(main.runUntil([&] { return saved.isDone(); }));
        ASSERT_TRUE(saved.value());
        controller->close(true);
    }
    main.runUntilIdle();
    OtherProcessView other(store());
    ASSERT_TRUE(other.take()) << "nothing in this process holds the notebook once it closed";
    // Taken after the other view was made, since making it can create the lock file, which would
    // otherwise look like a change.
    const auto before = snapshot(folder.path());

    const auto access = newAccess();
    // Each opener is a function, so it runs inside the loop while the lock is held. Some would
    // leave clear traces if they went ahead: the rebuild is given no records, and the removal is
    // there to delete the account's data.
    const std::pair<const char*, std::function<std::string()>> openers[] = {
        {"the program's opening", [&] { return openWith(*makeController()); }},
        {"the record database", [&] { return sentence(EncryptedRecordDatabase::open(store(), access, false)); }},
        {"verification", [&] { return sentence(EncryptedRecordDatabase::openReadOnly(store(), access)); }},
        {"the recovery identity", [&] { return sentence(EncryptedRecordDatabase::readOnlyRecoveryIdentity(store())); }},
        {"a rebuild", [&] { return sentence(EncryptedRecordDatabase::rebuild({}, store(), access)); }},
        {"a container",
         [&] {
             return sentence(
                 makeContainer(EncryptedStoreConfiguration::make(model::appSchemaV1(), store(), access, false)));
         }},
        {"the migration",
         [&] {
             auto paths = AccountStoragePaths::make("account-1", directories).value();
             return sentence(VaultMigration::migrateLegacyVault(paths, access, true, recovery));
         }},
        {"removing the local data",
         [&] {
             // The callback reports success, so it adds no failure of its own to the result.
             auto removed = AccountStoragePaths::deleteLocalData(
                 "account-1", directories, defaults, [](const fs::path&) { return Result<void, std::string>{}; });
             return removed ? std::string() : removed.error().description();
         }},
    };
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        // A substring is enough, so an opener may put words of its own around the lock's sentence.
        // Success gives an empty string and fails here.
        EXPECT_THAT(open(), ::testing::HasSubstr(NotebookInUse{}.description()));
        // Compared after every opener, so that a change is reported under the name of the one that
        // made it.
        EXPECT_EQ(snapshot(folder.path()), before);
    }

    other.release();
    // The same opening that was refused now succeeds and finds the saved session.
    auto controller = makeController();
    ASSERT_EQ(openWith(*controller), "");
    EXPECT_EQ(titles(controller->modelContainer()), std::vector<std::string>{"kept"});
    controller->close(true);
}

TEST_F(NotebookLockTest, OpenersInOneProcessShareOneHoldUntilTheLastGoes) {
    auto container = open(true);
    {
        model::ModelContext context(container);
        addSession(context, "one");
        ASSERT_TRUE(saveAndFlush(context));
    }
    EXPECT_FALSE(isFree(file()));
    // A separate flock on a new descriptor would be refused even within this process, so this
    // passes only if the openers share one hold.
    EXPECT_TRUE(EncryptedRecordDatabase::openReadOnly(file(), newAccess())) << "not refused by its own process";
    EXPECT_TRUE(EncryptedRecordDatabase::readOnlyRecoveryIdentity(file()));
    auto extra = NotebookLock::acquire(file());
    ASSERT_TRUE(extra);

    // The context above has already gone, so this gives up the container while the extra hold
    // remains.
    container.reset();
    main.runUntilIdle();
    EXPECT_FALSE(isFree(file())) << "the other hold keeps it";
    { const auto last = std::move(extra).value(); }
    // The last hold was moved into a constant that lived only for the block before this line, so
    // it has ended by now.
    EXPECT_TRUE(isFree(file()));
}

TEST_F(NotebookLockTest, OpenersOnManyThreadsOfOneProcessNeverRefuseEachOther) {
    std::atomic<int> refusals = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                // The acquired hold is a temporary and goes at the end of the condition. Over 8 ×
                // 200 = 1,600 rounds, one thread's final release therefore keeps meeting another's
                // first acquisition, which is where a mistaken refusal could arise.
                if (!NotebookLock::acquire(file())) ++refusals;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(refusals.load(), 0);
    // Every hold was given back; one left over would keep the lock taken.
    EXPECT_TRUE(isFree(file()));
}

TEST_F(NotebookLockTest, TakingTheLockMakesTheNotebooksFilesOwnerOnlyWithoutFollowingALink) {
    for (const auto& modes : kLooseModeCases) {
        SCOPED_TRACE(::testing::Message() << std::oct << modes.file << " in " << modes.folder);
        rizi::testing::TempDir place;
        const auto account = place / "account";
        fs::create_directory(account);
        const auto storeFile = account / "clinical.vault";
        // The notebook, its lock file and two of SQLite's side files start with the loose mode of
        // the case. The third side file, -shm, is made a link below.
        std::vector<fs::path> kept{storeFile, NotebookLock::fileFor(storeFile)};
        for (const char* suffix : {"-journal", "-wal"}) kept.push_back(fs::path(storeFile.string() + suffix));
        for (const auto& file : kept) ASSERT_TRUE(files::atomicReplace(file, "x", modes.file));
        // A side file that is a link: its target is not the notebook's to change.
        ASSERT_TRUE(files::atomicReplace(place / "outside", "o", 0644));
        fs::create_symlink(place / "outside", storeFile.string() + "-shm");
        // Set explicitly because create_directory's permissions pass through the umask and would
        // not be exactly those of the case.
        ASSERT_TRUE(files::setMode(account, modes.folder));

        auto lock = NotebookLock::acquire(storeFile);
        ASSERT_TRUE(lock) << lock.error().description();
        for (const auto& file : kept) EXPECT_EQ(permissionsOf(file), modes.fileAfter) << file.filename();
        EXPECT_EQ(permissionsOf(account), modes.folderAfter);
        // Changing the mode through the link would have altered this file, so the unchanged 0644
        // shows that the link was not followed.
        EXPECT_EQ(permissionsOf(place / "outside"), 0644u);
    }
}

TEST_F(NotebookLockTest, ALinkInPlaceOfTheNotebookOrItsLockIsRefused) {
    {
        auto container = open(true);
        model::ModelContext context(container);
        addSession(context, "real");
        ASSERT_TRUE(saveAndFlush(context));
    }
    main.runUntilIdle();
    const auto isLink = [](const auto& result) {
        // A success does not count, nor does a failure of another kind: the cause must be a file
        // error with ELOOP, which open gives when O_NOFOLLOW meets a symbolic link.
        if (result) return false;
        const auto* error = std::get_if<files::FileError>(&result.error().cause);
        return error != nullptr && error->errorNumber == ELOOP;
    };

    rizi::testing::TempDir elsewhere;
    const auto linked = elsewhere / "clinical.vault";
    // The link leads to a sound notebook that the same key opens, so nothing but the link can
    // explain the refusals.
    fs::create_symlink(file(), linked);
    const auto access = newAccess();
    EXPECT_TRUE(isLink(EncryptedRecordDatabase::openReadOnly(linked, access)));
    EXPECT_TRUE(isLink(EncryptedRecordDatabase::readOnlyRecoveryIdentity(linked)));
    EXPECT_TRUE(isLink(EncryptedRecordDatabase::open(linked, access, false)));
    EXPECT_TRUE(isLink(makeContainer(EncryptedStoreConfiguration::make(model::appSchemaV1(), linked, access, false))));

    const auto lockTarget = elsewhere / "target";
    ASSERT_TRUE(files::atomicReplace(lockTarget, "t", 0644));
    const auto store = elsewhere / "other.vault";
    // Here the lock file's own path is the link, and no notebook exists beside it. The target must
    // keep its mode, as taking a lock normally tightens it.
    fs::create_symlink(lockTarget, NotebookLock::fileFor(store));
    EXPECT_TRUE(isLink(NotebookLock::acquire(store)));
    EXPECT_EQ(permissionsOf(lockTarget), 0644u);
}

}  // namespace
}  // namespace rizi::store
