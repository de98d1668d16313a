#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string_view>

#include "notebook_fixture.hpp"
#include "sealing/vault_files.hpp"
#include "store/notebook_lock.hpp"
#include "store/record_database.hpp"
#include "store_test_support.hpp"
#include "vault/vault_preferences.hpp"

namespace rizi::store {
namespace {

using testing::NotebookTest;

// Kill rounds of each writer: a quick 15, or 500 with RIZI_LONG=1 (which CI never sets; the
// CTest timeout of these tests allows the long run).
int killRounds() {
    const char* longRun = std::getenv("RIZI_LONG");
    return longRun != nullptr && std::string_view(longRun) == "1" ? 500 : 15;
}

// A writer program with its standard output and error on one pipe.
struct Child {
    pid_t pid = -1;
    FILE* output = nullptr;
};

Child startChild(const char* program, const std::vector<std::string>& arguments) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return Child{pid, ::fdopen(fds[0], "r")};
}

// Reads `wanted` lines of "<word> <number>" and gives the last number; nothing when the child
// stopped first.
std::optional<std::size_t> lastOfLines(const Child& child, int wanted) {
    char line[256];
    std::optional<std::size_t> last;
    for (int seen = 0; seen < wanted; ++seen) {
        if (std::fgets(line, sizeof line, child.output) == nullptr) return std::nullopt;
        const std::string text(line);
        last = std::stoul(text.substr(text.find(' ') + 1));
    }
    return last;
}

int killAndReap(Child& child) {
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    std::fclose(child.output);
    return status;
}

class CrashTest : public NotebookTest {
protected:
    Child startRecordWriter() {
        return startChild(RIZI_CRASH_WRITER, {folder.path().string(), "account-1", keyFile.string()});
    }

    // Every title is a number and together they are 0..n-1: no save lost in the middle.
    std::size_t checkedPrefix() {
        EXPECT_TRUE(EncryptedRecordDatabase::openReadOnly(file(), newAccess()));
        const auto stored = titles(open(false));
        std::set<std::size_t> numbers;
        for (const auto& title : stored) numbers.insert(std::stoul(title));
        EXPECT_EQ(numbers.size(), stored.size());
        if (numbers.empty()) return 0;
        EXPECT_EQ(*numbers.rbegin() + 1, numbers.size()) << "a prefix, without holes";
        return numbers.size();
    }

    std::filesystem::path keyFile = folder / "key";
};

TEST_F(CrashTest, KilledWhileSavingEveryReopenVerifiesAndHoldsACommittedPrefix) {
    ASSERT_TRUE(files::atomicReplace(keyFile, keyBytes));
    std::mt19937 random(20261213);
    std::size_t committedSoFar = 0;

    for (int round = 0; round < killRounds(); ++round) {
        SCOPED_TRACE(round);
        auto child = startRecordWriter();
        ASSERT_NE(child.output, nullptr);
        // Let it commit a few saves, then kill it wherever it is in the next one.
        const auto lastCommitted = lastOfLines(child, std::uniform_int_distribution<int>(1, 12)(random));
        killAndReap(child);
        ASSERT_TRUE(lastCommitted) << "the writer stopped on its own";

        const auto count = checkedPrefix();
        EXPECT_GE(count, *lastCommitted + 1) << "every reported save survived";
        EXPECT_GE(count, committedSoFar);
        committedSoFar = count;
    }
}

TEST_F(CrashTest, KilledWhileWritingPreferencesTheFileReadsBackAsAWholeCommittedState) {
    ASSERT_TRUE(files::atomicReplace(keyFile, keyBytes));
    const auto access = newAccess();
    sealing::mountVault(folder.path(), access);
    std::mt19937 random(20261214);

    for (int round = 0; round < killRounds(); ++round) {
        SCOPED_TRACE(round);
        auto child =
            startChild(RIZI_PREFERENCES_WRITER, {folder.path().string(), "account-1", keyFile.string(), "loop"});
        ASSERT_NE(child.output, nullptr);
        const auto lastWritten = lastOfLines(child, std::uniform_int_distribution<int>(1, 12)(random));
        killAndReap(child);
        ASSERT_TRUE(lastWritten) << "the writer stopped on its own";

        // The state of one whole write: the payload ("<count>:" and 1,000 + count letters)
        // always matches its count, and the count is at least the last one reported.
        InMemoryUserDefaults nothing;
        vault::VaultPreferences reader("reader");
        auto opened = reader.open(folder.path(), "account-1", nothing);
        ASSERT_TRUE(opened) << opened.error().description();
        const auto payload = reader.stringForKey("payload");
        ASSERT_TRUE(payload);
        const auto colon = payload->find(':');
        ASSERT_NE(colon, std::string::npos);
        const auto written = std::stoll(payload->substr(0, colon));
        EXPECT_GE(written, static_cast<std::int64_t>(*lastWritten));
        EXPECT_EQ(payload->size() - colon - 1, 1'000u + static_cast<std::size_t>(written));
        reader.close();
    }
    sealing::unmountVault();
}

TEST_F(CrashTest, ASecondWriterIsRefusedWhileTheFirstHoldsTheNotebook) {
    ASSERT_TRUE(files::atomicReplace(keyFile, keyBytes));
    auto first = startRecordWriter();
    ASSERT_NE(first.output, nullptr);
    const auto committed = lastOfLines(first, 3);
    ASSERT_TRUE(committed);
    // Frozen wherever it is, perhaps inside a save: the files stay as they are, lock held.
    // The signal only asks: wait until the writer has stopped, or it may still finish a step
    // (end its journal) while the folder is being compared.
    ::kill(first.pid, SIGSTOP);
    int stopped = 0;
    ASSERT_EQ(::waitpid(first.pid, &stopped, WUNTRACED), first.pid);
    ASSERT_TRUE(WIFSTOPPED(stopped));

    std::map<std::string, std::vector<std::uint8_t>> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        before.emplace(entry.path().filename().string(), testing::fileBytes(entry.path()));
    }
    auto second = startRecordWriter();
    ASSERT_NE(second.output, nullptr);
    char line[256] = {};
    const bool said = std::fgets(line, sizeof line, second.output) != nullptr;
    int status = 0;
    ::waitpid(second.pid, &status, 0);
    std::fclose(second.output);
    ASSERT_TRUE(said);
    EXPECT_EQ(std::string(line), "open: " + NotebookInUse{}.description() + "\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    std::map<std::string, std::vector<std::uint8_t>> after;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        after.emplace(entry.path().filename().string(), testing::fileBytes(entry.path()));
    }
    EXPECT_EQ(after, before) << "the refused writer changed nothing";

    killAndReap(first);
    EXPECT_GE(checkedPrefix(), *committed + 1) << "every save the first writer reported survived";
}

}  // namespace
}  // namespace rizi::store
