/*
 * Checks the rules behind the session list: sorting sessions into local days, turning records into
 * rows, stepping the selection with the arrow keys, fading rows near the top and wording a row's
 * texts. Dates or items go through groupByDay, whose groups hold indices into the input;
 * displayOrder flattens them, and arrowKeySelection answers with a position in the list built from
 * that order. Zone, locale and the current time are passed in by each grouping test, so results do
 * not depend on the machine or the day it runs.
 */
#include "sessions/session_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/transcription_session.hpp"
#include "sessions/session_list_row.hpp"

namespace rizi::sessions {
namespace {

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. A text that
// does not parse fails the test, which then runs on with a default date.
Date at(const char* text) {
    auto date = parseISO8601(text);
    EXPECT_TRUE(date.has_value()) << text;
    return date.value_or(Date());
}

LocalCalendar calendarIn(const char* zone) {
    return LocalCalendar::inZone(zone).value();
}

// "Title: indices" per group, e.g. "Today: 2 0 | Yesterday: None".
std::string describe(const std::vector<DayGroup>& groups) {
    std::string text;
    for (const auto& group : groups) {
        if (!text.empty()) text += " | ";
        text += group.title + ":";
        // An empty day is written out, so a day that is present without sessions reads differently
        // from a day that has no group.
        if (group.items.empty()) text += " " + std::string(kEmptyDayText);
        // These are positions in the list given to groupByDay, in the order the group shows them.
        for (const std::size_t index : group.items) text += " " + std::to_string(index);
    }
    return text;
}

// `now` and `dates` carry their own UTC offsets and so name exact instants; `zone` alone decides
// which local day each falls on.
struct GroupCase {
    const char* name;
    const char* zone;
    const char* now;
    std::vector<const char*> dates;
    const char* expected;
};

// Needs no set-up of its own. The instantiated cases run under the prefix `Cases/`, which keeps
// them apart from the plain tests below that use the same suite name.
class DayGroupsTest : public testing::TestWithParam<GroupCase> {};

TEST_P(DayGroupsTest, groupsByLocalDay) {
    const GroupCase& c = GetParam();
    std::vector<Date> dates;
    for (const char* date : c.dates) dates.push_back(at(date));
    const auto groups = groupByDay(std::span<const Date>(dates), at(c.now), calendarIn(c.zone), "en_US");
    EXPECT_EQ(describe(groups), c.expected);
}

// The 23-hour day: March 30 starts in Berlin at 22:00 UTC on the 29th, and 24 hours earlier is
// 23:00 local time on the 28th. A session at 23:30 that evening would count as yesterday if days
// were stepped by 24 hours. The 25-hour day: 02:30 occurs twice, at 00:30 UTC (index 3) and 01:30
// UTC (index 2), so latest first gives 2 3 0. The case names become gtest names, which must be
// unique and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DayGroupsTest,
    testing::Values(
        GroupCase{"empty", "Europe/Berlin", "2026-06-10T12:00:00+02:00", {}, "Today: None | Yesterday: None"},
        GroupCase{"onlyThreeDaysAgo",
                  "Europe/Berlin",
                  "2026-06-10T12:00:00+02:00",
                  {"2026-06-07T09:00:00+02:00"},
                  "Today: None | Yesterday: None | June 7, 2026: 0"},
        GroupCase{"futureDayAboveToday",
                  "Europe/Berlin",
                  "2026-06-10T12:00:00+02:00",
                  {"2026-06-10T08:00:00+02:00", "2026-06-12T08:00:00+02:00"},
                  "June 12, 2026: 1 | Today: 0 | Yesterday: None"},
        GroupCase{"localMidnightIsToday",
                  "Europe/Berlin",
                  "2026-06-10T12:00:00+02:00",
                  {"2026-06-09T23:59:59+02:00", "2026-06-10T00:00:00+02:00"},
                  "Today: 1 | Yesterday: 0"},
        GroupCase{"latestFirstAndTiesInGivenOrder",
                  "Europe/Berlin",
                  "2026-06-10T12:00:00+02:00",
                  {"2026-06-10T08:00:00+02:00", "2026-06-10T09:00:00+02:00", "2026-06-10T08:00:00+02:00",
                   "2026-06-09T10:00:00+02:00", "2026-06-05T10:00:00+02:00", "2026-06-05T10:00:00+02:00"},
                  "Today: 1 0 2 | Yesterday: 3 | June 5, 2026: 4 5"},
        // A minute after midnight the old today is yesterday and the old yesterday is dated.
        GroupCase{"justAfterMidnight",
                  "Europe/Berlin",
                  "2026-06-11T00:00:30+02:00",
                  {"2026-06-10T08:00:00+02:00", "2026-06-09T08:00:00+02:00"},
                  "Today: None | Yesterday: 0 | June 9, 2026: 1"},
        GroupCase{"oldYesterdayEmptyDisappears",
                  "Europe/Berlin",
                  "2026-06-11T00:00:30+02:00",
                  {"2026-06-10T08:00:00+02:00"},
                  "Today: None | Yesterday: 0"},
        // The day after spring forward: yesterday had 23 hours, so 24 hours before today's start
        // still lies in the day before it.
        GroupCase{"yesterdayOf23Hours",
                  "Europe/Berlin",
                  "2026-03-30T10:00:00+02:00",
                  {"2026-03-29T00:30:00+01:00", "2026-03-28T23:30:00+01:00"},
                  "Today: None | Yesterday: 0 | March 28, 2026: 1"},
        // The day after fall back: yesterday had 25 hours, its first hour included.
        GroupCase{"yesterdayOf25Hours",
                  "Europe/Berlin",
                  "2026-10-26T00:30:00+01:00",
                  {"2026-10-25T00:10:00+02:00", "2026-10-24T23:50:00+02:00", "2026-10-25T02:30:00+01:00",
                   "2026-10-25T02:30:00+02:00"},
                  "Today: None | Yesterday: 2 3 0 | October 24, 2026: 1"},
        GroupCase{"newYorkSpringForward",
                  "America/New_York",
                  "2026-03-09T00:30:00-04:00",
                  {"2026-03-08T00:00:00-05:00", "2026-03-07T23:59:59-05:00", "2026-03-09T00:00:00-04:00"},
                  "Today: 2 | Yesterday: 0 | March 7, 2026: 1"},
        // Evening in New York is the next day in UTC and in Berlin.
        GroupCase{"newYorkEvening",
                  "America/New_York",
                  "2026-07-04T23:30:00-04:00",
                  {"2026-07-05T01:00:00Z", "2026-07-04T03:59:59Z"},
                  "Today: 0 | Yesterday: 1"}),
    [](const testing::TestParamInfo<GroupCase>& param) { return std::string(param.param.name); });

// Today and yesterday carry their day's start even though both are empty here. The starts are 23
// hours apart, from 23:00 UTC on the 28th to 22:00 UTC on the 29th, because Berlin's clocks went
// forward in between.
TEST(DayGroupsTest, groupDatesAreTheLocalDayStarts) {
    const LocalCalendar berlin = calendarIn("Europe/Berlin");
    const std::vector<Date> dates{at("2026-03-27T15:00:00+01:00")};
    const auto groups = groupByDay(std::span<const Date>(dates), at("2026-03-30T10:00:00+02:00"), berlin, "en_US");
    // Asserted, because the lines below index three groups.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(iso8601(groups[0].date), "2026-03-29T22:00:00Z");
    EXPECT_EQ(iso8601(groups[1].date), "2026-03-28T23:00:00Z");
    EXPECT_EQ(iso8601(groups[2].date), "2026-03-26T23:00:00Z");
}

// The German locale changes only the dated title, to "7. Juni 2026".
TEST(DayGroupsTest, todayAndYesterdayStayEnglishWhileOtherDaysFollowTheLocale) {
    const std::vector<Date> dates{at("2026-06-07T09:00:00+02:00")};
    const auto groups =
        groupByDay(std::span<const Date>(dates), at("2026-06-10T12:00:00+02:00"), calendarIn("Europe/Berlin"), "de_DE");
    EXPECT_EQ(describe(groups), "Today: None | Yesterday: None | 7. Juni 2026: 0");
}

TEST(SessionListItemTest, groupsItemsMadeFromRecords) {
    auto first = std::make_shared<model::TranscriptionSession>();
    first->setCreatedDate(at("2026-06-10T08:00:00+02:00"));
    first->setCustomName(std::string("Intake"));
    first->setIsActive(true);
    auto second = std::make_shared<model::TranscriptionSession>();
    second->setCreatedDate(at("2026-06-10T09:00:00+02:00"));

    // The null record is dropped, so three entries give two items and `second` moves up to index
    // 1.
    const auto items = sessionListItems({first, nullptr, second});
    ASSERT_EQ(items.size(), 2u);
    SessionListItem intake{first->id(), "Intake", first->createdDate(), true};
    // The record's address travels with the item and on into its row, where it tells records
    // apart.
    intake.modelIdentity = first.get();
    EXPECT_EQ(items[0], intake);
    EXPECT_EQ(sessionListRow(items[0]),
              (SessionListRow{first.get(), "Intake", std::nullopt, first->createdDate(), true}));
    // Without a custom name the item takes the title the record itself would display.
    EXPECT_EQ(items[1].title, second->displayTitle());
    EXPECT_FALSE(items[1].isActive);

    const auto groups = groupByDay(std::span<const SessionListItem>(items), at("2026-06-10T12:00:00+02:00"),
                                   calendarIn("Europe/Berlin"), "en_US");
    // The session of 09:00 (index 1) comes before that of 08:00 (index 0), although the records
    // were given the other way round.
    EXPECT_EQ(describe(groups), "Today: 1 0 | Yesterday: None");
}

// `expected` is a row position, not an identifier; empty means the command selects nothing.
struct ArrowCase {
    const char* name;
    int rows;
    std::optional<int> selected;  // a row index; -1 is an identifier that is not listed
    MoveCommand command;
    std::optional<std::size_t> expected;
};

class ArrowKeyTest : public testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowKeyTest, stepsTheSelection) {
    const ArrowCase& c = GetParam();
    std::vector<Uuid> rows;
    for (int i = 0; i < c.rows; ++i) rows.push_back(Uuid::random());
    std::optional<Uuid> selection;
    // A fresh random identifier stands for a selection that is not in the list. It also lets a
    // case without rows have a selection without indexing the empty vector.
    if (c.selected) selection = *c.selected < 0 ? Uuid::random() : rows[static_cast<std::size_t>(*c.selected)];
    EXPECT_EQ(arrowKeySelection(rows, selection, c.command), c.expected);
}

// Staying at an end answers the same row again (up from 0 gives 0), while an empty list and
// sideways commands give no answer. A missing or unlisted selection enters from the side the key
// moves away from: down starts at row 0, up at the last of four, 3.
INSTANTIATE_TEST_SUITE_P(Cases, ArrowKeyTest,
                         testing::Values(ArrowCase{"noRowsDown", 0, std::nullopt, MoveCommand::down, std::nullopt},
                                         ArrowCase{"noRowsUp", 0, -1, MoveCommand::up, std::nullopt},
                                         ArrowCase{"nothingSelectedDown", 4, std::nullopt, MoveCommand::down, 0},
                                         ArrowCase{"nothingSelectedUp", 4, std::nullopt, MoveCommand::up, 3},
                                         ArrowCase{"unlistedDown", 4, -1, MoveCommand::down, 0},
                                         ArrowCase{"unlistedUp", 4, -1, MoveCommand::up, 3},
                                         ArrowCase{"down", 4, 1, MoveCommand::down, 2},
                                         ArrowCase{"up", 4, 2, MoveCommand::up, 1},
                                         ArrowCase{"upAtFirstStays", 4, 0, MoveCommand::up, 0},
                                         ArrowCase{"downAtLastStays", 4, 3, MoveCommand::down, 3},
                                         ArrowCase{"leftIgnored", 4, 1, MoveCommand::left, std::nullopt},
                                         ArrowCase{"rightIgnored", 4, 1, MoveCommand::right, std::nullopt}),
                         [](const testing::TestParamInfo<ArrowCase>& param) { return std::string(param.param.name); });

TEST(ArrowKeyTest, crossesDaysAndSkipsEmptyOnesInDisplayOrder) {
    // Today holds two sessions, yesterday none, an older day one.
    const std::vector<Date> dates{at("2026-06-05T10:00:00+02:00"), at("2026-06-10T08:00:00+02:00"),
                                  at("2026-06-10T09:00:00+02:00")};
    const auto groups =
        groupByDay(std::span<const Date>(dates), at("2026-06-10T12:00:00+02:00"), calendarIn("Europe/Berlin"), "en_US");
    const auto order = displayOrder(groups);
    ASSERT_EQ(order, (std::vector<std::size_t>{2, 1, 0}));
    std::vector<Uuid> ids{Uuid::random(), Uuid::random(), Uuid::random()};
    std::vector<Uuid> candidates;
    // Translates display positions back to identifiers: the order 2, 1, 0 puts `ids[2]` first. So
    // `ids[1]` is at position 1, and down from it reaches position 2, which is `ids[0]`.
    for (const std::size_t index : order) candidates.push_back(ids[index]);
    EXPECT_EQ(arrowKeySelection(candidates, ids[1], MoveCommand::down), 2u);  // today's last to the older day
    EXPECT_EQ(arrowKeySelection(candidates, ids[0], MoveCommand::up), 1u);    // and back
}

// The blur grows evenly as a row rises from 86 to 66: at 76 it is halfway, so the radius is 1 of
// 2. Outside that stretch it stays at 0 or 2.
TEST(SessionListFadeTest, datedRowsBlurUnderTheHeading) {
    EXPECT_DOUBLE_EQ(datedRowBlurRadius(120), 0.0);
    EXPECT_DOUBLE_EQ(datedRowBlurRadius(86), 0.0);
    EXPECT_DOUBLE_EQ(datedRowBlurRadius(76), 1.0);
    EXPECT_DOUBLE_EQ(datedRowBlurRadius(66), 2.0);
    EXPECT_DOUBLE_EQ(datedRowBlurRadius(-40), 2.0);

    // A 40-point row whose top is at 66: hidden at its top, fully shown from 20 points down.
    const auto stops = datedRowMaskStops(66, 40);
    EXPECT_DOUBLE_EQ(stops[0].opacity, 0.0);
    EXPECT_DOUBLE_EQ(stops[1].location, 0.0);
    // Stop locations are fractions of the row's height. 10 of 40 points is 0.25, which lies at 76,
    // the middle of the fade between 66 and 86; 20 of 40 is 0.5, where the row reaches 86 and is
    // fully opaque.
    EXPECT_DOUBLE_EQ(stops[5].location, 0.25);
    EXPECT_DOUBLE_EQ(stops[5].opacity, 0.5);
    EXPECT_DOUBLE_EQ(stops[9].location, 0.5);
    EXPECT_DOUBLE_EQ(stops[9].opacity, 1.0);
    EXPECT_DOUBLE_EQ(stops[10].location, 1.0);
    // Far below the heading every stop sits at the top edge: the whole row shows.
    const auto below = datedRowMaskStops(300, 40);
    // The fade ends far above this row, so its stops are held at 0 instead of turning negative.
    for (std::size_t i = 1; i <= 9; ++i) EXPECT_DOUBLE_EQ(below[i].location, 0.0) << i;
}

// The two arguments are added, and the sum must exceed 0.5: 10.0 and -9.5 make exactly 0.5 and do
// not count, 0.3 and 0.3 make 0.6 and do.
TEST(SessionListFadeTest, clientRowsBlurOnlyOnceScrolled) {
    EXPECT_FALSE(clientListHasScrolled(0.5, 0.0));
    EXPECT_FALSE(clientListHasScrolled(10.0, -9.5));
    EXPECT_TRUE(clientListHasScrolled(0.3, 0.3));
    // Halfway down the blur: 1.5 at 0 falls to 0.75 at 9, and by 20 nothing is left. Above 0 it
    // stays at 1.5, and an unscrolled list has no blur even at 0.
    EXPECT_DOUBLE_EQ(clientRowBlurRadius(9, true), 0.75);
    EXPECT_DOUBLE_EQ(clientRowBlurRadius(20, true), 0.0);
    EXPECT_DOUBLE_EQ(clientRowBlurRadius(0, true), 1.5);
    EXPECT_DOUBLE_EQ(clientRowBlurRadius(-30, true), 1.5);
    EXPECT_DOUBLE_EQ(clientRowBlurRadius(0, false), 0.0);
    const auto band = clientListFadeStops();
    EXPECT_DOUBLE_EQ(band.front().opacity, 0.0);
    EXPECT_DOUBLE_EQ(band[4].opacity, 0.5);
    EXPECT_DOUBLE_EQ(band.back().opacity, 1.0);
}

TEST(SessionListRowTest, equalityIgnoresNothingButTheActions) {
    // Only the addresses matter. Both values are 0, so the rows further down can differ by nothing
    // but which record they point to.
    int recordA = 0;
    int recordB = 0;
    const SessionListRow row{&recordA, "Intake", std::nullopt, at("2026-06-10T08:00:00Z"), false, false};
    SessionListRow same = row;
    EXPECT_EQ(row, same);
    SessionListRow otherRecord = row;
    otherRecord.modelIdentity = &recordB;
    EXPECT_NE(row, otherRecord);
    SessionListRow emptyClient = row;
    // A client with an empty name is not the same as no client, so the row must compare as
    // changed.
    emptyClient.clientName = std::string();
    EXPECT_NE(row, emptyClient);
    SessionListRow flagged = row;
    flagged.hasPendingFactSuggestions = true;
    EXPECT_NE(row, flagged);
}

TEST(SessionListRowTest, optionsTextsFollowPendingSuggestions) {
    SessionListRow row{nullptr, "Intake", std::string("A. B."), Date(), true, false};
    EXPECT_EQ(optionsAccessibilityLabel(row), "Options for Intake");
    EXPECT_EQ(optionsAccessibilityValue(row), "");
    EXPECT_EQ(optionsTooltip(row), "Session options");
    // The same row is changed in place, so the flag alone accounts for the new texts. The label is
    // not affected by it in the lines above.
    row.hasPendingFactSuggestions = true;
    EXPECT_EQ(optionsAccessibilityValue(row), "Client fact suggestions awaiting review");
    EXPECT_EQ(optionsTooltip(row), "Session options \u2014 client fact suggestions awaiting review");
}

// The instant falls on the day New York's clocks go forward, after the change, so 18:05 UTC is
// 14:05 there, shown as 2:05 PM. Berlin changes later in March and is still one hour ahead of UTC,
// hence 19:05.
TEST(SessionListRowTest, dateShowsMonthDayYearHourAndMinute) {
    const LocalCalendar newYork = calendarIn("America/New_York");
    const std::string text = newYork.format(at("2026-03-08T18:05:00Z"), kRowDateSkeleton, "en_US");
    // ICU puts a narrow no-break space before the AM/PM marker.
    EXPECT_EQ(text.substr(0, 12), "Mar 8, 2026,");
    EXPECT_NE(text.find("2:05"), std::string::npos) << text;
    EXPECT_NE(text.find("PM"), std::string::npos) << text;
    EXPECT_EQ(calendarIn("Europe/Berlin").format(at("2026-03-08T18:05:00Z"), kRowDateSkeleton, "de_DE"),
              "8. M\u00e4rz 2026, 19:05");
}

}  // namespace
}  // namespace rizi::sessions
