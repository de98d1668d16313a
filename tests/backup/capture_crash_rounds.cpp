// rizi-backup's capture killed (SIGKILL) at random points: whatever a killed capture leaves in
// the outbox is a capture folder a prune can handle, and a capture that got as far as its
// manifest rebuilds into exactly the notebook's files, never into another notebook. 15 rounds,
// or 200 with RIZI_LONG=1 (which CI never sets). The point is chosen without timing anything:
// the test watches the capture's folder (inotify) and kills at a random one of the file events
// a whole capture makes (the snapshot's writes, each object appearing, the manifest).

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>
#include <string_view>

#include "backup/backup_files.hpp"
#include "backup/backup_outbox.hpp"
#include "backup/notebook_archive.hpp"
#include "backup_fixture.hpp"

namespace rizi::backup {
namespace {

using testing::BackupTest;
using testing::fileBytes;
using testing::kNotebook;
namespace fs = std::filesystem;

int killRounds() {
    const char* longRun = std::getenv("RIZI_LONG");
    return longRun != nullptr && std::string_view(longRun) == "1" ? 200 : 15;
}

std::map<std::string, std::vector<std::uint8_t>> filesBelow(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            found.emplace(fs::relative(entry.path(), folder).string(), fileBytes(entry.path()));
    }
    return found;
}

class CaptureCrashTest : public BackupTest {
protected:
    void SetUp() override {
        makeDatabase(4'000, 1'000);  // several chunks, and a snapshot that takes a while
        writeSealed("preferences.vault", "prefs");
        writeSealed("FolderCovers/cover.jpg", std::string(700'000, 'c'));
        ASSERT_TRUE(files::atomicReplace(keyFile, keyBytes));
        // The outbox is there before the first capture, so its new folders can be watched.
        auto opened = NotebookBackupOutbox::open(root);
        ASSERT_TRUE(opened && opened->has_value());
    }

    // The tool as a process of its own, its output on a pipe.
    pid_t startCapture(bool withPrevious, int& output) {
        std::vector<std::string> arguments{RIZI_BACKUP_TOOL, "capture",   "--root",     folder.path().string(),
                                           "--account",      "account-1", "--key-file", keyFile.string(),
                                           "--notebook",     kNotebook};
        if (withPrevious) {
            arguments.emplace_back("--previous");
            arguments.push_back((baseline / baselineManifest).string());
        }
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        output = fds[0];
        return pid;
    }

    // Runs a capture until it has made `killAt` file events in its folder, then kills it; none
    // means to its end. Returns how many events were seen and what the tool printed.
    std::pair<long, std::string> captureUntil(bool withPrevious, long killAt) {
        const files::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        EXPECT_TRUE(watch.valid());
        EXPECT_GE(::inotify_add_watch(watch.get(), outbox.c_str(), IN_CREATE | IN_ONLYDIR), 0);
        int output = -1;
        const pid_t pid = startCapture(withPrevious, output);
        long events = 0;
        std::string text;
        bool killed = false;
        for (bool running = true; running && !killed;) {
            pollfd waits[2] = {{watch.get(), POLLIN, 0}, {output, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) continue;
            if ((waits[1].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t count = ::read(output, buffer, sizeof buffer);
                if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
                running = count > 0;
            }
            alignas(inotify_event) char buffer[16384];
            for (ssize_t count; !killed && (count = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
                for (char* at = buffer; at < buffer + count;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    at += sizeof(inotify_event) + event->len;
                    // The new capture folder: from now on its own files count.
                    if ((event->mask & IN_ISDIR) != 0 && event->len > 0) {
                        ::inotify_add_watch(watch.get(), (outbox / event->name).c_str(), IN_CREATE | IN_MODIFY);
                    }
                    if (++events >= killAt) {
                        ::kill(pid, SIGKILL);
                        killed = true;
                        break;
                    }
                }
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(output);
        if (killAt == std::numeric_limits<long>::max()) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        }
        return {events, text};
    }

    // Runs one capture to its end; the folder and manifest it reports, and its file events.
    std::tuple<fs::path, std::string, long> captureWhole() {
        const auto [events, text] = captureUntil(false, std::numeric_limits<long>::max());
        const auto line = json::parse(text);
        EXPECT_TRUE(line) << text;
        return {line ? fs::path((*line)["directory"].get<std::string>()) : fs::path(),
                line ? (*line)["manifestID"].get<std::string>() : std::string(), events};
    }

    // What a folder left by a capture rebuilds into, when it holds a manifest; nothing otherwise.
    std::optional<std::map<std::string, std::vector<std::uint8_t>>> rebuilt(const fs::path& capture, int round) {
        std::optional<NotebookManifest> manifest;
        for (const auto& entry : fs::directory_iterator(capture)) {
            if (entry.path().filename().string().size() != 64) continue;
            auto opened = NotebookManifest::open(fileBytes(entry.path()), key(), "account-1", kNotebook);
            if (opened) manifest = std::move(opened).value();
        }
        if (!manifest) return std::nullopt;
        const auto objects = folder / ("objects-" + std::to_string(round));
        fs::create_directories(objects);
        for (const auto& from : {capture, baseline}) {
            for (const auto& entry : fs::directory_iterator(from)) {
                const auto target = objects / entry.path().filename();
                if (!fs::exists(target)) fs::copy_file(entry.path(), target);
            }
        }
        const auto into = folder / ("rebuilt-" + std::to_string(round));
        auto restored = NotebookArchive::restore(*manifest, objects, into, key(), clock);
        EXPECT_TRUE(restored) << "a capture with its manifest rebuilds: " << restored.error().description();
        if (!restored) return std::map<std::string, std::vector<std::uint8_t>>();
        auto found = filesBelow(into);
        fs::remove_all(into);
        fs::remove_all(objects);
        return found;
    }

    fs::path keyFile = folder / "key";
    fs::path outbox = root / ".backup-outbox";
    fs::path baseline;
    std::string baselineManifest;
};

TEST_F(CaptureCrashTest, AKilledCaptureNeverRebuildsIntoAnotherNotebook) {
    // One whole capture first: the notebook as it must come back, and how many file events a
    // capture makes.
    long whole = 0;
    std::tie(baseline, baselineManifest, whole) = captureWhole();
    ASSERT_FALSE(baselineManifest.empty());
    ASSERT_GT(whole, 3);
    const auto expected = rebuilt(baseline, 0);
    ASSERT_TRUE(expected && expected->size() == 3u);

    NotebookLocalState state;
    state.notebook = kNotebook;
    state.currentID = baseline.filename().string();
    ASSERT_TRUE(writeLocalStateFile(root, state));

    std::mt19937 random(20261216);
    int complete = 0;
    for (int round = 1; round <= killRounds(); ++round) {
        SCOPED_TRACE(round);
        // Now and then past the end: a capture that finished is checked as well.
        static_cast<void>(
            captureUntil(round % 2 == 0, std::uniform_int_distribution<long>(1, whole + whole / 8)(random)));

        for (const auto& entry : fs::directory_iterator(outbox)) {
            if (!entry.is_directory() || entry.path() == baseline) continue;
            auto isCapture = NotebookBackupOutbox::isCaptureDirectory(entry.path());
            ASSERT_TRUE(isCapture && *isCapture) << "a killed capture leaves nothing a prune would refuse";
            if (auto files = rebuilt(entry.path(), round)) {
                ++complete;
                EXPECT_EQ(*files, *expected) << "a capture rebuilds into the notebook itself";
            }
        }
        // The next pass's sweep takes whatever was left, keeping the committed capture.
        auto outboxOpened = NotebookBackupOutbox::open(root);
        ASSERT_TRUE(outboxOpened && outboxOpened->has_value());
        auto pruned = (*outboxOpened)->pruneCaptures(newAccess());
        ASSERT_TRUE(pruned) << pruned.error().description();
    }
    std::cout << "rounds=" << killRounds() << " complete_captures_checked=" << complete << "\n";
}

}  // namespace
}  // namespace rizi::backup
