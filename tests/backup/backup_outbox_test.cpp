/*
 * Checks how captures are kept and removed in the outbox folder under a notebook root, and who may
 * hold that folder. Each test opens the outbox and lays out capture folders, and in some a state
 * file, by hand. It then calls one operation and compares both the returned result and what is
 * left on disk. The state's current and pending IDs protect a folder from removal, so most tests
 * differ in what the state names. Results often have two layers, where an empty optional inside a
 * success means "busy" or "nothing to do", not an error.
 */
#include "backup/backup_outbox.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "backup_fixture.hpp"
#include "base/uuid.hpp"
#include "support/file_modes.hpp"
#include "support/shell.hpp"

namespace rizi::backup {
namespace {

using testing::BackupTest;
using testing::kNotebook;
namespace fs = std::filesystem;
using rizi::testing::shellQuoted;

class BackupOutboxTest : public BackupTest {
protected:
    // The sealed preferences file is also the target of the link in the capture-folder test, so
    // that link points at a real file.
    void SetUp() override {
        makeDatabase(20);
        writeSealed("preferences.vault", "prefs");
    }

    // A failed outer result is an error, while an empty optional means somebody else holds the
    // outbox. The outbox is moved out, so the caller's scope decides how long it stays held.
    NotebookBackupOutbox openOutbox() {
        auto opened = NotebookBackupOutbox::open(root);
        EXPECT_TRUE(opened && opened->has_value());
        return std::move(**opened);
    }
    // Only the two IDs vary between tests. The function returns void because ASSERT_TRUE needs
    // that, and a failed assertion leaves this helper only, not the test that called it.
    void writeState(std::optional<std::string> current, std::optional<std::string> pending) {
        NotebookLocalState state;
        state.notebook = kNotebook;
        state.envelope.account = "account-1";
        state.revision = 3;
        state.currentID = std::move(current);
        state.pendingID = std::move(pending);
        ASSERT_TRUE(writeLocalStateFile(root, state));
    }
    // A capture folder with one sealed object, modified at `second`.
    fs::path makeCapture(const std::string& name, long second = 1'700'000'000) {
        const auto capture = outboxFolder / name;
        fs::create_directories(capture);
        std::ofstream(capture / std::string(64, 'a')) << "sealed";
        // The first entry is the access time, left alone by UTIME_OMIT, and the second is the
        // modification time. This must come after the object is written, because adding an entry
        // to a folder updates the folder's own modification time.
        const timespec times[2] = {{0, UTIME_OMIT}, {second, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, capture.c_str(), times, 0), 0);
        return capture;
    }
    std::set<std::string> captures() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(outboxFolder)) {
            // The lock file lies in the same folder and is skipped here because it is not a
            // directory.
            if (entry.is_directory()) names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path outboxFolder = root / ".backup-outbox";
};

TEST_F(BackupOutboxTest, OneHolderAtATimeInThisProcessOrAnother) {
    {
        // The inner block matters: `first` has to be destroyed before the check after it can find
        // the outbox free.
        auto first = openOutbox();
        EXPECT_EQ(rizi::testing::permissionsOf(outboxFolder), 0700u);
        EXPECT_EQ(rizi::testing::permissionsOf(outboxFolder / ".maintenance.lock"), 0600u);
        auto second = NotebookBackupOutbox::open(root);
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->has_value()) << "busy even in the same process";

        // Another process wants it: rizi-backup's capture reports the outbox busy.
        const auto key = folder / "key";
        ASSERT_TRUE(files::atomicReplace(key, keyBytes));
        const auto tool = std::string(RIZI_BACKUP_TOOL) + " capture --root " + shellQuoted(folder.path().string()) +
                          " --account account-1 --key-file " + shellQuoted(key.string()) + " --notebook " + kNotebook;
        // `first` is still alive here, so the tool meets a held lock. Its error stream is merged
        // into the output so that the message can be compared.
        const auto refused = rizi::testing::runShell(tool + " 2>&1");
        EXPECT_EQ(refused.exitCode, 3);
        EXPECT_EQ(refused.text, "rizi-backup: the backup outbox is busy");
    }
    EXPECT_TRUE(NotebookBackupOutbox::open(root)->has_value()) << "free once the holder is gone";

    // Held by another process: flock(1) takes it on a descriptor of a shell that then becomes
    // `sleep`; its output ends (and this read returns) only once the lock is held.
    const auto lockFile = shellQuoted((outboxFolder / ".maintenance.lock").string());
    // The variable $! is the background shell's process number, and exec keeps that number, so the
    // printed pid is that of the `sleep` holding descriptor 9. With -n, flock gives up at once if
    // the lock is taken, and "locked" is then not printed.
    const auto started = rizi::testing::runShell("(exec 9<>" + lockFile +
                                                 "; flock -n 9 && echo locked; exec sleep 60 >/dev/null 2>&1) & "
                                                 "echo pid=$!");
    ASSERT_NE(started.text.find("locked"), std::string::npos);
    // The two echoes run in separate processes and may arrive in either order, so each is searched
    // for. The number starts four characters after "pid=", and stol stops at the first character
    // that is not a digit.
    const auto pidAt = started.text.find("pid=");
    ASSERT_NE(pidAt, std::string::npos);
    const pid_t holder = static_cast<pid_t>(std::stol(started.text.substr(pidAt + 4)));
    EXPECT_FALSE(NotebookBackupOutbox::open(root)->has_value());
    ::kill(holder, SIGKILL);
}

TEST_F(BackupOutboxTest, ACaptureFolderHoldsOnlyObjectsAndTheCaptureFiles) {
    const auto outbox = openOutbox();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> fill;
        bool capture;
    };
    // Each refused folder holds a single wrong entry, so one stranger is enough to disqualify it.
    // The names sit just beside the rule: 63 characters instead of 64, or "A" instead of "a". The
    // folder and the link have acceptable names and are refused for their type.
    const Case cases[] = {
        {"empty", [](const fs::path&) {}, true},
        {"objects and the capture's files",
         [](const fs::path& f) {
             for (const auto& name : {std::string(64, '0'), std::string("pending.json"), std::string("snapshot.vault"),
                                      std::string("snapshot.vault-journal")}) {
                 std::ofstream(f / name) << "x";
             }
         },
         true},
        {"a hidden file", [](const fs::path& f) { std::ofstream(f / ".tmp") << "x"; }, false},
        {"an upper-case object name", [](const fs::path& f) { std::ofstream(f / std::string(64, 'A')) << "x"; }, false},
        {"a short object name", [](const fs::path& f) { std::ofstream(f / std::string(63, 'a')) << "x"; }, false},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / std::string(64, 'b')); }, false},
        {"a link named as an object",
         [&](const fs::path& f) { fs::create_symlink(root / "preferences.vault", f / std::string(64, 'c')); }, false},
    };
    for (const auto& c : cases) {
        // A fresh UUID gives every case a valid folder name, so only the contents decide the
        // answer.
        const auto capture = outboxFolder / Uuid::random().toString();  // any letter case
        fs::create_directories(capture);
        c.fill(capture);
        EXPECT_EQ(*NotebookBackupOutbox::isCaptureDirectory(capture), c.capture) << c.name;
    }
    // This folder is empty, which the first case accepts, so only its name can be the reason for
    // refusal.
    fs::create_directories(outboxFolder / "not-a-uuid");
    EXPECT_FALSE(*NotebookBackupOutbox::isCaptureDirectory(outboxFolder / "not-a-uuid"));
}

TEST_F(BackupOutboxTest, TheStateFileMustBeAPlainFileNamingCapturesByUuid) {
    const auto outbox = openOutbox();
    // Nothing has written the state file yet. Absence is reported as a file error with its errno,
    // distinct from the invalidStore given for a file that is present but unacceptable.
    auto missing = outbox.readLocalState();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().fileError()->errorNumber, ENOENT);

    writeState(std::nullopt, "6a1f5f9e-3c2b-4d7a-8e9f-0a1b2c3d4e5f");
    EXPECT_TRUE(outbox.readLocalState());
    // The ID ends in a valid UUID, but joined to the outbox path it would lead out of the folder,
    // so the whole string has to be a UUID.
    writeState("../6a1f5f9e-3c2b-4d7a-8e9f-0a1b2c3d4e5f", std::nullopt);
    EXPECT_TRUE(outbox.readLocalState().error().is(sealing::VaultError::invalidStore));
    writeState(std::nullopt, "not-a-uuid");
    EXPECT_TRUE(outbox.readLocalState().error().is(sealing::VaultError::invalidStore));

    writeState(std::nullopt, std::nullopt);
    // The file moved aside is the valid state just written, so its content cannot be why reading
    // through the link fails.
    fs::rename(root / ".notebook-backup.json", folder / "state.json");
    fs::create_symlink(folder / "state.json", root / ".notebook-backup.json");
    EXPECT_TRUE(outbox.readLocalState().error().is(sealing::VaultError::invalidStore)) << "a link";
    // This removes the link, not its target, and frees the name for the folder.
    fs::remove(root / ".notebook-backup.json");
    fs::create_directories(root / ".notebook-backup.json");
    EXPECT_TRUE(outbox.readLocalState().error().is(sealing::VaultError::invalidStore)) << "a folder";
}

TEST_F(BackupOutboxTest, DiscardingKeepsWhatTheStateNames) {
    const auto outbox = openOutbox();
    const auto named = makeCapture("6A1F5F9E-3C2B-4D7A-8E9F-0A1B2C3D4E5F");
    const auto other = makeCapture("0b6f3a52-1111-4222-8333-944455556666");
    writeState("6a1f5f9e-3c2b-4d7a-8e9f-0a1b2c3d4e5f", std::nullopt);
    // Keeping a named capture counts as success, so a caller has to look at the disk to learn
    // whether the folder went.
    EXPECT_TRUE(outbox.discardCapture(named));
    EXPECT_TRUE(fs::exists(named)) << "named in lower case, kept in upper case";
    EXPECT_TRUE(outbox.discardCapture(other));
    EXPECT_FALSE(fs::exists(other));

    // The name is a valid UUID, but the folder lies outside the outbox, so the call fails and
    // leaves it alone.
    const auto elsewhere = folder / "0b6f3a52-1111-4222-8333-944455557777";
    fs::create_directories(elsewhere);
    EXPECT_TRUE(outbox.discardCapture(elsewhere).error().is(sealing::VaultError::invalidStore));
    EXPECT_TRUE(fs::exists(elsewhere));
}

TEST_F(BackupOutboxTest, APruneKeepsTheNamedCapturesAndTheNewestOther) {
    const auto outbox = openOutbox();
    const auto access = newAccess();
    const std::string current = "00000000-0000-4000-8000-000000000001";
    // The current capture is the oldest of all, so it survives by being named and not by its age.
    makeCapture(current, 1'700'000'000);
    writeState(current, std::nullopt);
    makeCapture("00000000-0000-4000-8000-00000000000a", 1'700'000'100);
    EXPECT_EQ(*outbox.pruneCaptures(access), 0) << "one stale capture stays";

    makeCapture("00000000-0000-4000-8000-00000000000b", 1'700'000'300);
    makeCapture("00000000-0000-4000-8000-00000000000c", 1'700'000'200);
    // Of the unnamed captures, b at 300 is newer than c at 200 and a at 100, so b stays and two
    // go.
    EXPECT_EQ(*outbox.pruneCaptures(access), 2);
    EXPECT_EQ(captures(), (std::set<std::string>{current, "00000000-0000-4000-8000-00000000000b"}));

    // Equal times: the name that sorts first stays.
    makeCapture("00000000-0000-4000-8000-00000000000e", 1'700'000'300);
    makeCapture("00000000-0000-4000-8000-00000000000d", 1'700'000'300);
    // Now b, d and e all carry 300, and b sorts first, so d and e go.
    EXPECT_EQ(*outbox.pruneCaptures(access), 2);
    EXPECT_EQ(captures(), (std::set<std::string>{current, "00000000-0000-4000-8000-00000000000b"}));

    // A notebook that does not open under the key, or a stranger among the captures: nothing goes.
    makeCapture("00000000-0000-4000-8000-00000000000f", 1'700'000'400);
    // The state belongs to account-1. Capture f at 400 is newer than b, so a prune that ran would
    // have removed b; the final count of three shows that neither failed call did.
    EXPECT_FALSE(outbox.pruneCaptures(newAccess("account-2")));
    std::ofstream(outboxFolder / "00000000-0000-4000-8000-00000000000f/.partial") << "x";
    EXPECT_TRUE(outbox.pruneCaptures(access).error().is(sealing::VaultError::invalidStore));
    EXPECT_EQ(captures().size(), 3u);
}

TEST_F(BackupOutboxTest, ARecordedUploadWithoutItsRecordIsSettledAsLost) {
    const auto outbox = openOutbox();
    const std::string pending = "00000000-0000-4000-8000-000000000002";
    // The state is passed in and a changed copy is handed back, so `state` itself still names the
    // upload in the later calls.
    NotebookLocalState state;
    state.notebook = kNotebook;
    state.pendingID = pending;

    // Resumable: "pending.json" is there.
    const auto capture = makeCapture(pending);
    std::ofstream(capture / "pending.json") << "{}";
    // The empty optional means there is nothing to settle and the upload can go on.
    EXPECT_EQ(*outbox.settleLostUpload(state), std::nullopt);

    // Lost: the folder goes and the state comes back without the upload.
    fs::remove(capture / "pending.json");
    auto settled = outbox.settleLostUpload(state);
    ASSERT_TRUE(settled && settled->has_value());
    EXPECT_EQ((*settled)->pendingID, std::nullopt);
    EXPECT_EQ((*settled)->notebook, kNotebook);
    EXPECT_FALSE(fs::exists(capture));
    EXPECT_TRUE(outbox.settleLostUpload(state)->has_value()) << "no folder at all: settled too";

    // Something else under that name is not ours to remove.
    fs::create_directories(capture / "inner");
    // A subfolder makes this no capture folder, so settling fails without deleting anything.
    EXPECT_TRUE(outbox.settleLostUpload(state).error().is(sealing::VaultError::invalidStore));
    EXPECT_TRUE(fs::exists(capture / "inner"));
    // With no pending ID there is nothing to settle, although the folder is still there.
    state.pendingID.reset();
    EXPECT_EQ(*outbox.settleLostUpload(state), std::nullopt);
}

}  // namespace
}  // namespace rizi::backup
