/*
 * Tests how a process's start time is read from a stat-style line, and that the time since this
 * process started is available and not negative.
 */
#include "base/startup_moments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rizi::startup {
namespace {

TEST(StartupMomentsTest, StartTimeIsTheTwentySecondFieldCountedPastTheCommandName) {
    // The pid is field 1, the name 2 and S 3, so the numbers 1 to 18 fill fields 4 to 21 and
    // 987654 is field 22.
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 19 20";
    struct Case {
        std::string line;
        std::optional<std::int64_t> ticks;
    };
    // Runs of spaces count as one separator. A line with too few fields, no parenthesised name, or
    // a negative or partly numeric tick count gives no value.
    const Case cases[] = {
        {"4242 (rizi-divirur)" + tail, 987654},
        // A name may hold spaces and parentheses of its own.
        {"4242 (a) b (c d)" + tail, 987654},
        {"4242 (x)  S  1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18   55 19", 55},
        {"4242 (short) S 1 2 3", std::nullopt},
        {"4242 no name" + tail, std::nullopt},
        {"4242 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -5 19", std::nullopt},
        {"4242 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 12ab 19", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(startTicksOf(c.line), c.ticks) << c.line;
}

TEST(StartupMomentsTest, ThisProcessHasBeenRunningSinceBeforeNow) {
    const auto elapsed = millisecondsSinceProcessStart();
    ASSERT_TRUE(elapsed.has_value());
    EXPECT_GE(*elapsed, 0);
}

}  // namespace
}  // namespace rizi::startup
