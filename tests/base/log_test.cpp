/*
 * Checks how the logger builds its lines, filters by level, recognises the journal, hides secrets
 * and copes with several threads. Tests that log install a CapturedLines first, which swaps the
 * logger's sink for one that stores each line, and then compare the stored text with the exact
 * line expected. Sink and minimum level are shared by the whole process, so that object puts both
 * back when its test ends. Line formatting, level parsing, syslog priorities and journal detection
 * are also called directly, with no sink involved.
 */
#include "base/log.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rizi::log {
namespace {

// Holds an owned copy of the line, since the sink receives only a string_view.
struct Captured {
    Level level;
    std::string line;
};

// Routes the logger into a vector for one test; the logger's lock guards the vector.
class CapturedLines final {
public:
    CapturedLines() : previousLevel_(minimumLevel()) {
        // The lambda keeps a pointer to this object, so the object must stay at one address while
        // its sink is installed.
        previousSink_ = setSinkForTesting([this](Level level, std::string_view line) {
            lines.push_back(Captured{level, std::string(line)});
        });
    }
    ~CapturedLines() {
        (void)setSinkForTesting(std::move(previousSink_));
        setMinimumLevel(previousLevel_);
    }
    // Deleting the copies also rules out moves; a second object would restore the sink and level
    // twice.
    CapturedLines(const CapturedLines&) = delete;
    CapturedLines& operator=(const CapturedLines&) = delete;

    std::vector<Captured> lines;

private:
    Sink previousSink_;
    Level previousLevel_;
};

TEST(LogLine, NameValuePairsInOrder) {
    CapturedLines captured;
    // One value of each kind: text, int, signed 64-bit, bool, double and the largest unsigned
    // 64-bit number, which a signed conversion would print as -1.
    error("EncryptedNotebook", "Local persistence failure",
          {field("operation", "save"), field("sqlite", 13), field("os", std::int64_t{28}), field("ok", false),
           field("ratio", 0.25), field("count", std::uint64_t{18446744073709551615ULL})});
    ASSERT_EQ(captured.lines.size(), 1U);
    EXPECT_EQ(captured.lines[0].level, Level::error);
    EXPECT_EQ(captured.lines[0].line,
              "category=EncryptedNotebook level=error message=\"Local persistence failure\" operation=save sqlite=13 "
              "os=28 ok=false ratio=0.25 count=18446744073709551615");
}

TEST(LogLine, ValuesThatCouldBreakTheLineAreQuotedAndEscaped) {
    struct Case {
        std::string value;
        std::string shown;
    };
    // Quotes appear when a value is empty or holds a space, an equals sign, a quote, a backslash,
    // a control byte or malformed UTF-8. In the case with \xC3 followed by a parenthesis, only the
    // stray lead byte is escaped. The NUL case passes its length, 4, because a plain C string
    // would end before the NUL.
    const Case cases[] = {
        {"plain", "plain"},
        {"", R"("")"},
        {"two words", R"("two words")"},
        {"a=b", R"("a=b")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(back\slash)", R"("back\\slash")"},
        {"line\nbreak", R"("line\nbreak")"},
        {"\r\t", R"("\r\t")"},
        {std::string("nul\0", 4), R"("nul\x00")"},
        {"\x1b[31m\x7f", R"("\x1b[31m\x7f")"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},  // well-formed UTF-8 passes through
        {"bad\xC3(", R"("bad\xc3(")"},
        {"\xED\xA0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is not UTF-8
    };
    CapturedLines captured;
    for (const auto& c : cases) {
        info("Test", "m", {field("v", c.value)});
    }
    ASSERT_EQ(captured.lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string& line = captured.lines[i].line;
        EXPECT_EQ(line, "category=Test level=info message=m v=" + cases[i].shown) << i;
        // Checked apart from the exact match: a raw newline would let a value forge a second log
        // line. The length 3 keeps the NUL in the search set.
        EXPECT_EQ(line.find_first_of(std::string("\n\r\0", 3)), std::string::npos) << i;
    }

    // Field names are not quoted but rewritten, one underscore for each bad character: the space
    // gives one, the newline and equals sign give two.
    EXPECT_EQ(formatLine(Level::notice, "A B", "", {field("bad name\n=x", "v")}),
              R"(category="A B" level=notice message="" bad_name__x=v)");
}

TEST(LogLevel, MinimumLevelFiltersAndEnvironmentNamesIt) {
    CapturedLines captured;
    // CapturedLines saved the earlier level, so this change ends with the test.
    setMinimumLevel(Level::warning);
    info("Test", "dropped");
    warning("Test", "kept");
    fault("Test", "kept too");
    ASSERT_EQ(captured.lines.size(), 2U);
    EXPECT_EQ(captured.lines[1].level, Level::fault);

    // An unset variable and an unknown name both fall back to info.
    EXPECT_EQ(levelFromEnvironment(nullptr), Level::info);
    EXPECT_EQ(levelFromEnvironment("debug"), Level::debug);
    EXPECT_EQ(levelFromEnvironment("error"), Level::error);
    EXPECT_EQ(levelFromEnvironment("loud"), Level::info);

    // Syslog counts downwards, so a more severe level must give a smaller number.
    const int priorities[] = {syslogPriority(Level::debug),  syslogPriority(Level::info),
                              syslogPriority(Level::notice), syslogPriority(Level::warning),
                              syslogPriority(Level::error),  syslogPriority(Level::fault)};
    EXPECT_EQ(std::vector<int>(std::begin(priorities), std::end(priorities)), (std::vector<int>{7, 6, 5, 4, 3, 2}));
}

TEST(LogJournal, PrefixOnlyWhenJournalStreamNamesStandardError) {
    struct Case {
        const char* env;
        bool journal;
    };
    // The value must be exactly two decimal numbers joined by a colon, both equal to the device
    // and inode passed in. Leading spaces and plus signs are listed because common C number
    // parsers accept them, and the long number because it overflows 64 bits.
    const Case cases[] = {
        {"2049:131075", true},
        {nullptr, false},
        {"", false},
        {"2049:131076", false},
        {"2048:131075", false},
        {"2049", false},
        {":131075", false},
        {"2049:", false},
        {"2049:131075x", false},
        {" 2049:131075", false},
        {"+2049:131075", false},
        {"2049:131075:1", false},
        {"99999999999999999999999:131075", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(streamIsJournal(c.env, 2049, 131075), c.journal) << (c.env ? c.env : "(unset)");
    }
}

TEST(LogSecret, IsNeverPrinted) {
    const Secret<std::string> passphrase("correct horse");
    EXPECT_EQ(passphrase.reveal(), "correct horse");

    std::ostringstream stream;
    stream << passphrase;
    EXPECT_EQ(stream.str(), "<redacted>");
    // GoogleTest prints values this way in failure messages, so a failed expectation does not
    // reveal the secret either.
    EXPECT_EQ(::testing::PrintToString(passphrase), "<redacted>");

    CapturedLines captured;
    notice("Vault", "unlocked", {field("passphrase", passphrase), field("pin", Secret<int>(1234))});
    ASSERT_EQ(captured.lines.size(), 1U);
    EXPECT_EQ(captured.lines[0].line,
              "category=Vault level=notice message=unlocked passphrase=<redacted> pin=<redacted>");
}

TEST(LogConcurrency, LinesFromManyThreadsArriveWhole) {
    CapturedLines captured;
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                info("Worker", "step", {field("thread", t), field("i", i)});
            }
        });
    }
    // All writers must finish before the vector is read, because the reads below take no lock.
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(captured.lines.size(), static_cast<std::size_t>(kThreads * kEach));
    for (const auto& item : captured.lines) {
        // rfind with position 0 is a starts-with test. Order between threads is not fixed, so only
        // the count, 4 * 200 = 800, and the common prefix are checked.
        EXPECT_EQ(item.line.rfind("category=Worker level=info message=step thread=", 0), 0U) << item.line;
    }
}

}  // namespace
}  // namespace rizi::log
