// `rizi-backup run` against the fake backup service: one run commits revision 1 and a changed
// notebook sends only what changed; then the run is killed (SIGKILL) at random points and run
// again until it ends well, and every time the service must hold the notebook's committed
// manifest, with at most one stale capture left in the outbox. 30 rounds, or 300 with RIZI_LONG=1
// (which CI never sets). A restore as another computer (its own folders and keyring session)
// brings back the same files, and a restore killed anywhere is finished by the next one. The
// point is chosen without timing anything: a random one of the
// events a whole run makes (a file appearing or changing in the account's folder or its outbox,
// a request arriving at the service), counted as they are seen.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string_view>

#include "../account/sign_in_fixture.hpp"
#include "account/cognito_configuration.hpp"
#include "backup/backup_local_store.hpp"
#include "backup/backup_service_gateway.hpp"
#include "backup/local_state.hpp"
#include "backup/notebook_archive.hpp"
#include "backup/notebook_backup_coordinator.hpp"
#include "backup_fixture.hpp"
#include "base/json.hpp"
#include "service_identifiers.hpp"
#include "store/account_storage_paths.hpp"
#include "vault/user_presence.hpp"
#include "vault/vault_keychain.hpp"

// POSIX leaves it to the program to declare this variable; runTool() copies the child's
// environment from it.
extern char** environ;

namespace rizi::backup {
namespace {

using testing::BackupTest;
using testing::kServiceAccount;
using testing::stateIn;
namespace fs = std::filesystem;

// The exit status of a run that could not go ahead yet. runToTheEnd() takes it as the reason to
// try again.
constexpr int kWaitStatus = 3;

// Only the exact text "1" selects the long run; any other value, the empty one included, gives 30
// rounds.
int runRounds() {
    const char* longRun = std::getenv("RIZI_LONG");
    return longRun != nullptr && std::string_view(longRun) == "1" ? 300 : 30;
}

// The keychain wants someone to ask for confirmation when it is constructed. This one answers that
// the confirmation failed, so the cleanup never waits for a person.
class NoPresence final : public vault::UserPresence {
public:
    Task<vault::PresenceResult> confirm(vault::PresenceReason) override { co_return vault::PresenceResult::failed; }
};

struct Outcome {
    int status = -1;  // the exit status; -1 when killed
    std::string output;
    // File events and service requests together. The number is approximate, because the kernel may
    // merge identical file events that follow each other, and files made in a new folder before
    // its watch is set are missed. Choosing a kill point needs no more than that.
    long events = 0;
};

class RunCrashTest : public BackupTest {
protected:
    // The base fixture's account and root are replaced before SetUp() writes anything. The tool
    // gets only the parent folder and the account, and finds the account's folder itself, so the
    // test's files must lie at that same path. The outbox is assigned here because it depends on
    // the new root.
    RunCrashTest() {
        accountID = kServiceAccount;
        root = folder / "ViviRudadavEzuzivir" / *store::AccountStoragePaths::validatedAccountID(kServiceAccount);
        outbox = root / ".backup-outbox";
        std::filesystem::create_directories(root);
    }
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no session bus with a keyring (tests/support/with_keyring.sh provides one)";
        }
        makeDatabase(400, 2'000);
        writeSealed("preferences.vault", "prefs");
        writeSealed("FolderCovers/cover.jpg", std::string(300'000, 'c'));
        ASSERT_TRUE(files::atomicReplace(keyFile, keyBytes));
        signInClock.drive(main);
        token = account::testing::signInAtFake(fake, main, signInClock, kServiceAccount);
        ASSERT_TRUE(files::atomicReplace(tokenFile, encoding::asBytes(token)));
        fs::permissions(tokenFile, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
        // Setup comes before any run, and the words it writes out are the ones the restores later
        // read from the same file.
        const auto setUp = runTool({"setup", "--words-out", (folder / "words.txt").string()});
        ASSERT_EQ(setUp.status, 0) << setUp.output;
        // Made up front, so runTool() watches it from the start and the helpers that list the
        // outbox have a folder to iterate.
        fs::create_directories(outbox);
    }
    // The framework calls this after a skipped or failed SetUp() too, when there may be no keyring
    // or nothing stored in it.
    void TearDown() override {
        for (const auto& service : {keyringService, otherService}) forgetKeyring(service);
    }
    // Removes the account's checkpoint and device items under one service name. Results are
    // ignored, because an item that was never stored is as good as one removed.
    void forgetKeyring(const std::string& service) {
        NoPresence presence;
        vault::VaultKeychain keychain{presence, service};
        for (const auto& prefix : {BackupLocalStore::kCheckpointItemPrefix, BackupLocalStore::kDeviceItemPrefix}) {
            static_cast<void>(keychain.remove(std::string(prefix) + kServiceAccount));
        }
    }
    fs::path otherParent() const { return otherFolder / "ViviRudadavEzuzivir"; }
    fs::path otherRoot() const {
        return otherParent() / *store::AccountStoragePaths::validatedAccountID(kServiceAccount);
    }
    // The other computer holds the notebook: the same sealed files, a database that opens under
    // the recovered key, the restored state, and nothing of the restore left around.
    void expectRestored() {
        ASSERT_TRUE(fs::exists(otherKey));
        EXPECT_EQ(testing::fileBytes(otherKey), keyBytes);
        for (const auto* file : {"preferences.vault", "FolderCovers/cover.jpg"}) {
            // The comparison is with the first computer's present files, so a caller must not
            // change these between its last backup and this check.
            EXPECT_EQ(testing::fileBytes(otherRoot() / file), testing::fileBytes(root / file)) << file;
        }
        // The restored database was made from a snapshot, so it is opened and verified instead of
        // being compared byte for byte with the live file.
        auto opened =
            NotebookArchive::verifyDatabaseCopy(otherRoot() / "clinical.vault", kServiceAccount, key(), clock);
        EXPECT_TRUE(opened) << opened.error().description();
        const auto state = stateIn(otherRoot());
        EXPECT_EQ(state.manifestID, stateOnDisk().manifestID);
        EXPECT_TRUE(state.completedSetup);
        // The marker of a restore that is not finished yet; the killed-restore test reads its
        // presence the same way.
        EXPECT_FALSE(fs::exists(otherRoot() / kRestorePendingFileName));
        for (const auto& entry : fs::directory_iterator(otherParent())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(kRestoreFolderPrefix)) << entry.path();
        }
    }

    // Expands a short command into the whole argument list. The two restore forms get the other
    // computer's folder, key file and keyring service and return early; the other commands work on
    // the first computer's folder.
    std::vector<std::string> arguments(std::vector<std::string> command) {
        std::vector<std::string> all{RIZI_BACKUP_TOOL};
        if (command.front() == "restore" || command.front() == "restore-elsewhere") {
            // Another computer: its own folder and keyring; "restore-elsewhere" also in a keyring
            // session and home folders of its own.
            if (command.front() == "restore-elsewhere") all.insert(all.begin(), RIZI_WITH_KEYRING);
            // "restore-elsewhere" is the fixture's own name, which the tool is never given. It is
            // replaced after the test above has read it and before the command is copied.
            command.front() = "restore";
            all.insert(all.end(), command.begin(), command.end());
            const std::vector<std::string> parts{"--root",
                                                 otherFolder.path().string(),
                                                 "--account",
                                                 kServiceAccount,
                                                 "--words-file",
                                                 (folder / "words.txt").string(),
                                                 "--key-out",
                                                 otherKey.string(),
                                                 "--token-file",
                                                 tokenFile.string(),
                                                 "--keyring-service",
                                                 otherService};
            all.insert(all.end(), parts.begin(), parts.end());
            return all;
        }
        all.insert(all.end(), command.begin(), command.end());
        for (const auto& part :
             {"--root", folder.path().c_str(), "--account", kServiceAccount.c_str(), "--key-file", keyFile.c_str()}) {
            all.emplace_back(part);
        }
        // Setup is given neither a token nor a keyring service.
        if (command.front() == "run") {
            all.insert(all.end(), {"--token-file", tokenFile.string(), "--keyring-service", keyringService});
        }
        return all;
    }

    // Runs the tool until it has made `killAt` events, then kills it; by default to its end.
    Outcome runTool(std::vector<std::string> command, long killAt = std::numeric_limits<long>::max()) {
        // Nonblocking, because the loop below reads until the queue is empty; closed on exec, so
        // the tool does not inherit it.
        const files::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        EXPECT_TRUE(watch.valid());
        std::map<int, fs::path> watched;
        for (const auto& folder : {root, outbox, otherParent()}) {
            // A path that does not exist cannot be watched, so it is passed over; the other
            // computer's folder is such a path before its first restore.
            if (fs::exists(folder))
                watched[::inotify_add_watch(watch.get(), folder.c_str(), IN_CREATE | IN_MODIFY)] = folder;
        }
        // Requests are counted by the size of this log, and sent() reads it after the run, so it
        // must hold this run's requests only.
        fake.resetLog();

        // The pointer arrays refer into these strings, which must stay unchanged until execve. All
        // of it is built before the fork, so the child has only dup2, execve and _exit left to
        // call.
        auto argumentTexts = arguments(std::move(command));
        std::vector<char*> argv;
        for (auto& argument : argumentTexts) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> environmentTexts{"RIZI_DEV_TRUSTED_CA=" + fake.caFile().string(),
                                                  "RIZI_DEV_SERVICES_PORT=" + std::to_string(fake.port())};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            // Inherited RIZI_DEV_ variables are dropped, so a setting from the surrounding shell
            // cannot compete with the two set above.
            if (!text.starts_with("RIZI_DEV_")) environmentTexts.emplace_back(text);
        }
        std::vector<char*> environment;
        for (auto& text : environmentTexts) environment.push_back(text.data());
        environment.push_back(nullptr);

        // Both ends close on exec, but dup2 clears that flag on its copies, so the tool keeps just
        // its standard output and error. The parent closes its own write end after the fork;
        // otherwise the pipe would never report its end and the loop below would not stop.
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            ::execve(argv[0], argv.data(), environment.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        Outcome outcome;
        bool killed = false;
        std::size_t requestsSeen = 0;
        // Sends the signal once, when the total reaches killAt. File events still queued are added
        // after that, so the final count can exceed killAt. The child is reaped only after the
        // loop, so the pid cannot have passed to another process.
        const auto count = [&](long more) {
            outcome.events += more;
            if (!killed && outcome.events >= killAt) {
                ::kill(pid, SIGKILL);
                killed = true;
            }
        };
        // Ends when the pipe does, that is when no process holds its write end any more, or when
        // reading fails. After the kill the wait has no time limit, since nothing but the pipe's
        // end is awaited.
        for (bool running = true; running;) {
            pollfd waits[2] = {{watch.get(), POLLIN, 0}, {fds[0], POLLIN, 0}};
            // A short wait, so requests that arrive between file events are counted too.
            ::poll(waits, 2, killed ? -1 : 10);
            if ((waits[1].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t read = ::read(fds[0], buffer, sizeof buffer);
                if (read > 0) outcome.output.append(buffer, static_cast<std::size_t>(read));
                running = read > 0;
            }
            // The records are read in place, hence the alignment. Each is a header followed by a
            // name of len bytes, padding included, so the step to the next one is the sum of both.
            alignas(inotify_event) char buffer[16384];
            for (ssize_t read; (read = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
                for (char* at = buffer; at < buffer + read;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    at += sizeof(inotify_event) + event->len;
                    // A new capture folder: from now on its own files count.
                    if ((event->mask & IN_ISDIR) != 0 && event->len > 0 && watched.contains(event->wd)) {
                        // Events about a watched folder itself carry no name, which is why the
                        // condition asks for a length before the name is used.
                        const auto inner = watched[event->wd] / event->name;
                        watched[::inotify_add_watch(watch.get(), inner.c_str(), IN_CREATE | IN_MODIFY)] = inner;
                    }
                    count(1);
                }
            }
            if (!killed) {
                const auto requests = fake.log().size();
                // The log grows through the whole run, so only the difference counts: with 5
                // requests seen and 7 in the log, 2 are added.
                count(static_cast<long>(requests - requestsSeen));
                requestsSeen = requests;
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        // A process ended by a signal did not exit, so it gives -1, which the tests count as a
        // kill. A run that finished before its kill point keeps its own status.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }

    // Runs until a run ends well; a run that must wait (the notebook was busy) goes again.
    Outcome runToTheEnd() {
        Outcome outcome;
        // After five attempts the last outcome is returned even if it still says to wait, so
        // callers check the status themselves.
        for (int attempt = 0; attempt < 5; ++attempt) {
            outcome = runTool({"run"});
            if (outcome.status != kWaitStatus) break;
        }
        return outcome;
    }

    NotebookLocalState stateOnDisk() { return stateIn(root); }
    // Asks the service directly with the signed-in token, so the answer does not depend on what
    // the tool recorded. The coroutine is spawned on the test's executor and driven until done,
    // while the gateway stays alive in this scope. An error is reported as a test failure and
    // gives a default status, so the caller has a value to go on with.
    vault::NotebookRemoteStatus serviceStatus() {
        BackupServiceGateway gateway{
            {.baseURL = account::accountGatewayOrigin(), .clientOptions = fake.clientOptions()},
            [] { return std::optional(kServiceAccount); },
            [this](std::string) -> Task<Result<std::string, std::string>> { co_return token; }};
        auto handle = spawn(main, gateway.fetchStatus());
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        const auto& status = handle.value();
        EXPECT_TRUE(status) << status.error().description();
        return status ? *status : vault::NotebookRemoteStatus();
    }
    // What the outbox holds, for a failure's message.
    std::string outboxListing() {
        std::string listing = "outbox:\n";
        for (const auto& entry : fs::recursive_directory_iterator(outbox)) {
            listing += "  " + fs::relative(entry.path(), outbox).string() + "\n";
        }
        return listing;
    }
    // Capture folders the state names neither as committed nor as pending.
    int staleCaptures(const NotebookLocalState& state) {
        int found = 0;
        for (const auto& entry : fs::directory_iterator(outbox)) {
            const auto name = entry.path().filename().string();
            // Comparing a name with an unset optional counts as different, so with neither id set
            // every folder is stale. Plain files in the outbox are not counted.
            found += entry.is_directory() && name != state.currentID && name != state.pendingID ? 1 : 0;
        }
        return found;
    }
    // The service's current upload is the one this computer recorded as committed.
    void expectServiceHoldsTheCommittedManifest() {
        const auto state = stateOnDisk();
        // The assertions stop the check when there is nothing to compare, because the lines below
        // dereference the manifest's id and the service's current upload.
        ASSERT_GE(state.revision, 1);
        ASSERT_TRUE(state.manifestID);
        // A run that ended well must leave no upload recorded as still under way.
        EXPECT_FALSE(state.pendingID);
        const auto remote = serviceStatus();
        ASSERT_TRUE(remote.current);
        EXPECT_EQ(remote.revision, state.revision);
        EXPECT_EQ(remote.current->manifest, *state.manifestID);
        EXPECT_EQ(remote.current->id, state.currentID);
        EXPECT_LE(staleCaptures(state), 1)
            << "at most one stale capture is left; current " << state.currentID.value_or("none") << "\n"
            << outboxListing();
    }
    // What the last run sent: its requests and the bytes of the objects it uploaded.
    std::pair<std::vector<std::string>, std::uint64_t> sent() {
        std::vector<std::string> requests;
        std::uint64_t bytes = 0;
        for (const auto& entry : fake.log()) {
            const std::string path = entry["path"];
            if (!path.starts_with("/v1/notebooks/")) continue;
            // The prefix is 14 characters long, and the seven after it are enough to tell the
            // kinds of request apart: an object's upload becomes "PUT objects". Longer names are
            // cut short.
            requests.push_back(entry["method"].get<std::string>() + " " + path.substr(14, 7));
            if (entry["method"] == "PUT") bytes += entry["body_size"].get<std::uint64_t>();
        }
        return {requests, bytes};
    }

    ManualExecutor main;
    FakeClock signInClock;
    rizi::testing::FakeServices fake;
    fs::path keyFile = folder / "key";
    fs::path tokenFile = folder / "token";
    // Declared before otherKey, whose initialiser uses it; members are initialised in the order of
    // their declaration.
    rizi::testing::TempDir otherFolder;
    fs::path otherKey = otherFolder / "key";
    // A random suffix keeps this test's keyring items apart from those of other tests and of the
    // installed application. TearDown() clears both service names.
    std::string otherService = "com.varnel.zudovadudod.vault.v1.test-" + Uuid::random().toString();
    fs::path outbox;
    std::string token;
    std::string keyringService = "com.varnel.zudovadudod.vault.v1.test-" + Uuid::random().toString();
};

TEST_F(RunCrashTest, ARunCommitsRevisionOneAndAChangedSessionSendsOnlyItsChunks) {
    const auto first = runTool({"run"});
    ASSERT_EQ(first.status, 0) << first.output;
    // Output and errors share one pipe, so this also requires that a good run prints nothing
    // besides its JSON.
    const auto line = json::parse(first.output);
    ASSERT_TRUE(line) << first.output;
    EXPECT_EQ((*line)["status"], std::string(kBackedUpText));
    EXPECT_EQ((*line)["revision"], 1);
    expectServiceHoldsTheCommittedManifest();
    // Taken now, because the next runTool() empties the log that sent() reads.
    const auto [firstRequests, firstBytes] = sent();

    const auto again = runTool({"run"});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(sent().first.empty()) << "an unchanged notebook sends nothing";

    save(1'000, 1, 2'000);  // one session's record
    const auto changed = runTool({"run"});
    ASSERT_EQ(changed.status, 0) << changed.output;
    expectServiceHoldsTheCommittedManifest();
    EXPECT_EQ(stateOnDisk().revision, 2);
    const auto [requests, bytes] = sent();
    const auto puts = std::count(requests.begin(), requests.end(), "PUT objects");
    EXPECT_GE(puts, 2) << "a changed chunk and the manifest";
    // Half is a loose bound: the first run carried the whole notebook, this one should carry
    // little more than the chunks around one record.
    EXPECT_LT(bytes, firstBytes / 2) << "only what changed";
    std::cout << "first_run_bytes=" << firstBytes
              << " objects=" << std::count(firstRequests.begin(), firstRequests.end(), "PUT objects")
              << "\nchanged_session_bytes=" << bytes << " objects=" << puts << "\n";
}

// Not a test: scripts/bench runs it (--gtest_also_run_disabled_tests) for the upload's speed
// through the fake service over TLS on this machine, a whole first upload of a notebook of
// RIZI_BENCH_RECORDS records of 2 KB (default 12,000, about 24 MB), then one changed session.
TEST_F(RunCrashTest, DISABLED_UploadThroughput) {
    const char* wanted = std::getenv("RIZI_BENCH_RECORDS");
    // Text that is not a number reads as 0 and is raised to 400, the number of records the fixture
    // starts with. The save below adds the rest, 11,600 for the default, and its count cannot
    // become negative.
    const int records = wanted != nullptr ? std::max(std::atoi(wanted), 400) : 12'000;
    save(400, records - 400, 2'000);
    const auto megabytes = [](std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; };
    // The time covers the tool's whole process, from start to exit, and not the transfer alone.
    const auto timedRun = [&] {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = runTool({"run"});
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double firstSeconds = timedRun();
    const auto firstBytes = sent().second;
    save(records / 2, 1, 2'000);  // one session's record, in the middle of the notebook
    const double changedSeconds = timedRun();
    const auto changedBytes = sent().second;
    std::cout << "upload_first_MB=" << megabytes(firstBytes) << " upload_first_s=" << firstSeconds
              << " upload_MB_per_s=" << megabytes(firstBytes) / firstSeconds
              << "\nupload_changed_session_MB=" << megabytes(changedBytes) << " upload_changed_s=" << changedSeconds
              << "\n";
}

TEST_F(RunCrashTest, ARunKilledAnywhereConvergesOnTheCommittedManifest) {
    const auto whole = runTool({"run"});
    ASSERT_EQ(whole.status, 0) << whole.output;
    save(1'000, 20, 2'000);
    // The first run sent everything; this one sends a small change, as the rounds below do, so its
    // event count is the better measure for choosing their kill points.
    const auto measured = runTool({"run"});
    ASSERT_EQ(measured.status, 0) << measured.output;
    ASSERT_GT(measured.events, 3);

    // The fixed seed repeats the same sequence of draws, but where a kill lands still depends on
    // how the events of that run arrive.
    std::mt19937 random(20261216);
    int killed = 0;
    // Each round starts from the committed notebook the last one left. Its records begin at 2,000
    // plus ten times the round and number at most seven, so rounds never overlap: round 1 saves
    // 2,010 and 2,011.
    for (int round = 1; round <= runRounds(); ++round) {
        SCOPED_TRACE(round);
        // Most rounds bring changes to send; now and then the kill comes after the end.
        if (round % 4 != 0) save(2'000 + round * 10, 1 + round % 7, 2'000);
        // The range reaches a quarter past the measured count. With 40 events it is 1 to 50, so
        // about one draw in five lies beyond the end of such a run, which then finishes by itself.
        const auto cut = runTool({"run"}, std::uniform_int_distribution<long>(1, measured.events * 5 / 4)(random));
        killed += cut.status == -1 ? 1 : 0;
        const auto rerun = runToTheEnd();
        ASSERT_EQ(rerun.status, 0) << rerun.output << outboxListing();
        expectServiceHoldsTheCommittedManifest();
    }
    // The number of kills is only reported. A round whose run ended before its kill point is as
    // valid as the others.
    std::cout << "rounds=" << runRounds() << " killed=" << killed << "\n";
}

TEST_F(RunCrashTest, ARestoreAsAnotherComputerBringsBackTheSameFilesAndTheOldOneIsRefused) {
    const auto first = runTool({"run"});
    ASSERT_EQ(first.status, 0) << first.output;
    fs::permissions(folder / "words.txt", fs::perms::owner_read | fs::perms::owner_write);

    const auto restored = runTool({"restore-elsewhere"});
    ASSERT_EQ(restored.status, 0) << restored.output;
    // The keyring wrapper writes into the same pipe and may print before the tool does, so parsing
    // starts at the first brace.
    const auto line = json::parse(restored.output.substr(restored.output.find('{')));
    ASSERT_TRUE(line) << restored.output;
    EXPECT_EQ((*line)["revision"], 1);
    expectRestored();

    // Gives the first computer something to send. An unchanged notebook makes no notebook request,
    // so the service would have nothing to refuse.
    save(1'000, 1, 2'000);
    const auto refused = runTool({"run"});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find(kDeviceNotAuthorizedText), std::string::npos) << refused.output;
}

TEST_F(RunCrashTest, ARestoreKilledAnywhereIsFinishedByTheNextOne) {
    const auto first = runTool({"run"});
    ASSERT_EQ(first.status, 0) << first.output;
    fs::permissions(folder / "words.txt", fs::perms::owner_read | fs::perms::owner_write);
    // Plain "restore" is used here, so the process that runTool() starts and kills is the tool
    // itself and not the keyring wrapper.
    const auto measured = runTool({"restore"});
    ASSERT_EQ(measured.status, 0) << measured.output;
    ASSERT_GT(measured.events, 3);

    std::mt19937 random(20261217);
    const int rounds = runRounds();
    int killed = 0, installedBeforeTheKill = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        // The folder, the key file and the keyring items go together, so each round begins as a
        // computer that has nothing. A key left from the round before would also mislead the
        // finished check below.
        fs::remove_all(otherParent());
        fs::remove(otherKey);
        forgetKeyring(otherService);
        const auto cut = runTool({"restore"}, std::uniform_int_distribution<long>(1, measured.events * 5 / 4)(random));
        killed += cut.status == -1 ? 1 : 0;
        // A marker still there after the cut shows that the notebook's folder was already in place
        // while the restore was not finished. Like the number of kills, this is only reported.
        installedBeforeTheKill += fs::exists(otherRoot() / kRestorePendingFileName) ? 1 : 0;
        // All three are needed: the key written out, the database in place and the marker gone.
        // With one of them missing the restore stopped halfway, and a single further restore has
        // to complete it; unlike a busy run it gets no repeated attempts.
        const bool finished = fs::exists(otherKey) && fs::exists(otherRoot() / "clinical.vault") &&
                              !fs::exists(otherRoot() / kRestorePendingFileName);
        if (!finished) {
            const auto rerun = runTool({"restore"});
            ASSERT_EQ(rerun.status, 0) << "killed: " << (cut.status == -1) << "\n" << rerun.output;
        }
        // Checked in each round, whether the cut restore finished by itself or needed the second
        // one.
        expectRestored();
    }
    std::cout << "rounds=" << rounds << " killed=" << killed << " installed_before_the_kill=" << installedBeforeTheKill
              << "\n";
}

}  // namespace
}  // namespace rizi::backup
