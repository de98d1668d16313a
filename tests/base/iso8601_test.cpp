/*
 * Checks parseISO8601 against known Unix times, with accepted and refused texts in one table, then
 * checks iso8601 in the other direction on times with a fraction.
 */
#include <gtest/gtest.h>

#include "base/date.hpp"

namespace rizi {
namespace {

TEST(Iso8601Test, ReadsAndWritesInternetDateTimes) {
    struct Case {
        const char* text;
        std::optional<double> unixSeconds;
    };
    // An offset is subtracted to reach UTC: 10:30 at +01:00 and 08:00 at -01:30 are both 09:30Z,
    // hence the same 1772357400.
    const Case cases[] = {
        {"2001-01-01T00:00:00Z", 978307200.0},       {"1969-12-31T23:59:59Z", -1.0},
        {"2024-02-29T23:59:59Z", 1709251199.0},      {"2026-03-01T10:30:00+01:00", 1772357400.0},
        {"2026-03-01T08:00:00-01:30", 1772357400.0}, {"2023-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},      {"2026-03-01T24:00:00Z", std::nullopt},
        {"2026-03-01 09:30:00Z", std::nullopt},      {"2026-03-01T09:30:00", std::nullopt},
        {"2026-03-01T09:30:00.5Z", std::nullopt},    {"2026-03-01T09:30:00+0100", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        const auto date = parseISO8601(testCase.text);
        // Ends the test on a mismatch, so unixSeconds is dereferenced below only when it holds a
        // value.
        ASSERT_EQ(date.has_value(), testCase.unixSeconds.has_value());
        if (date) {
            EXPECT_EQ(date->unixSeconds(), *testCase.unixSeconds);
        }
    }
    // Rounding -0.5 down gives -1, the last second of 1969; cutting toward zero would give 1970.
    EXPECT_EQ(iso8601(Date::fromUnixSeconds(-0.5)), "1969-12-31T23:59:59Z") << "the fraction is dropped, downwards";
    EXPECT_EQ(iso8601(Date::fromUnixSeconds(1709251199.9)), "2024-02-29T23:59:59Z");
}

}  // namespace
}  // namespace rizi
