#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>

#include "notebook_fixture.hpp"
#include "store/record_database.hpp"

namespace rizi::store {
namespace {

using testing::NotebookTest;

// Starts the writer with its output on a pipe.
struct Child {
    pid_t pid = -1;
    FILE* output = nullptr;
};

Child startWriter(const std::filesystem::path& folder, const std::filesystem::path& keyFile) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl(RIZI_CRASH_WRITER, RIZI_CRASH_WRITER, folder.c_str(), "account-1", keyFile.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    return Child{pid, ::fdopen(fds[0], "r")};
}

TEST_F(NotebookTest, KilledWhileSavingEveryReopenVerifiesAndHoldsACommittedPrefix) {
    const auto keyFile = folder / "key";
    ASSERT_TRUE(files::atomicReplace(keyFile, keyBytes));
    std::mt19937 random(20261213);
    std::size_t committedSoFar = 0;

    for (int round = 0; round < 15; ++round) {
        auto child = startWriter(folder.path(), keyFile);
        ASSERT_NE(child.output, nullptr);
        // Let it commit a few saves, then kill it wherever it is in the next one.
        const int wanted = std::uniform_int_distribution<int>(1, 12)(random);
        int seen = 0;
        char line[64];
        std::size_t lastCommitted = 0;
        while (seen < wanted && std::fgets(line, sizeof line, child.output) != nullptr) {
            lastCommitted = std::stoul(std::string(line).substr(std::string("committed ").size()));
            ++seen;
        }
        ASSERT_EQ(seen, wanted) << "the writer stopped on its own";
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        std::fclose(child.output);

        ASSERT_TRUE(EncryptedRecordDatabase::openReadOnly(file(), newAccess())) << "round " << round;
        const auto stored = titles(open(false));
        std::set<std::size_t> numbers;
        for (const auto& title : stored) numbers.insert(std::stoul(title));
        ASSERT_EQ(numbers.size(), stored.size());
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(*numbers.rbegin() + 1, numbers.size()) << "a prefix, without holes";
        EXPECT_GE(numbers.size(), lastCommitted + 1) << "every reported save survived";
        EXPECT_GE(numbers.size(), committedSoFar);
        committedSoFar = numbers.size();
    }
}

}  // namespace
}  // namespace rizi::store
