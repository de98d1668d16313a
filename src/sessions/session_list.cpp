/*
 * Session models become list items, items are grouped into dated days, and row fades are computed
 * from positions. Groups carry indices into the caller's input instead of copies, so that input
 * must keep its order while the groups are in use. The functions keep no state between calls; the
 * current time, calendar and locale are passed in.
 */
#include "sessions/session_list.hpp"

#include <algorithm>
#include <numeric>

#include "model/transcription_session.hpp"

namespace rizi::sessions {

namespace {

// Rises from 0 to 1 with zero slope at both ends, for t within 0 to 1; 0.25 gives 0.0625 * 2.5 =
// 0.15625. Nothing is clamped here, so callers pass eighths from 0 to 1.
double sessionListSmoothstep(double t) {
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

SessionListItem sessionListItem(const model::TranscriptionSession& session) {
    SessionListItem item{session.id(), session.displayTitle(), session.createdDate(), session.isActive()};
    // This is the address of the caller's object, so it identifies the session only while that
    // object lives.
    item.modelIdentity = &session;
    return item;
}

SessionListRow sessionListRow(const SessionListItem& item) {
    return SessionListRow{item.modelIdentity, item.title,    item.clientName,
                          item.createdDate,   item.isActive, item.hasPendingFactSuggestions};
}

std::vector<SessionListItem> sessionListItems(
    const std::vector<std::shared_ptr<model::TranscriptionSession>>& sessions) {
    std::vector<SessionListItem> items;
    items.reserve(sessions.size());
    for (const auto& session : sessions) {
        // Null entries are dropped, so an item's index can differ from its session's index in the
        // input.
        if (session) items.push_back(sessionListItem(*session));
    }
    return items;
}

std::vector<DayGroup> groupByDay(std::span<const Date> dates, Date now, const LocalCalendar& calendar,
                                 std::string_view localeName) {
    // Yesterday is the calendar day before today, not 24 hours earlier: around a daylight-saving
    // change a day lasts 23 or 25 hours.
    const DayKey today = calendar.dayKey(now);
    const DayKey yesterday = today - 1;

    std::vector<DayKey> keys(dates.size());
    for (std::size_t i = 0; i < dates.size(); ++i) keys[i] = calendar.dayKey(dates[i]);

    // One stable sort: newest day first, within a day the later date first, ties in given order.
    std::vector<std::size_t> order(dates.size());
    // Sorting indices leaves the dates untouched and lets each group point back into the input.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a] != keys[b]) return keys[a] > keys[b];
        return dates[a] > dates[b];
    });

    std::vector<DayGroup> groups;
    const auto openDay = [&](DayKey key) {
        DayGroup group;
        group.date = calendar.startOfDay(key);
        if (key == today) {
            group.title = kTodayTitle;
        } else if (key == yesterday) {
            group.title = kYesterdayTitle;
        } else {
            group.title = calendar.format(group.date, kDayTitleSkeleton, localeName);
        }
        groups.push_back(std::move(group));
    };
    // Today and yesterday are listed even when empty, in their place among the days.
    std::vector<DayKey> pendingEmpty{today, yesterday};
    // Opens the waiting days that belong above `key`; no key flushes the rest. With today = 10 and
    // dates on days 10 and 7, day 9 is opened empty just before 7. Without dates, today and
    // yesterday both come out empty.
    const auto openEmptyDaysNewerThan = [&](std::optional<DayKey> key) {
        while (!pendingEmpty.empty() && (!key || pendingEmpty.front() > *key)) {
            openDay(pendingEmpty.front());
            pendingEmpty.erase(pendingEmpty.begin());
        }
    };

    std::optional<DayKey> current;
    for (const std::size_t index : order) {
        const DayKey key = keys[index];
        if (current != key) {
            openEmptyDaysNewerThan(key);
            // This day has dates of its own and is opened next, so leaving it pending would list
            // it twice.
            if (!pendingEmpty.empty() && pendingEmpty.front() == key) pendingEmpty.erase(pendingEmpty.begin());
            openDay(key);
            current = key;
        }
        // A group is open by now, since `current` starts empty and the first index therefore opens
        // one.
        groups.back().items.push_back(index);
    }
    openEmptyDaysNewerThan(std::nullopt);
    return groups;
}

std::vector<DayGroup> groupByDay(std::span<const SessionListItem> items, Date now, const LocalCalendar& calendar,
                                 std::string_view localeName) {
    std::vector<Date> dates;
    dates.reserve(items.size());
    // Dates are taken in item order, so the indices in the groups are valid for `items` too.
    for (const auto& item : items) dates.push_back(item.createdDate);
    return groupByDay(std::span<const Date>(dates), now, calendar, localeName);
}

std::vector<std::size_t> displayOrder(const std::vector<DayGroup>& groups) {
    std::vector<std::size_t> order;
    for (const auto& group : groups) order.insert(order.end(), group.items.begin(), group.items.end());
    return order;
}

std::optional<std::size_t> arrowKeySelection(std::span<const Uuid> candidates, const std::optional<Uuid>& selection,
                                             MoveCommand command) {
    if (candidates.empty()) return std::nullopt;
    if (command != MoveCommand::up && command != MoveCommand::down) return std::nullopt;
    const auto count = static_cast<std::ptrdiff_t>(candidates.size());
    // Without a usable selection the start lies just outside the list: down goes from -1 to 0, up
    // from count to count - 1. This needs a signed type. A selection not among the candidates
    // counts as none.
    std::ptrdiff_t current = command == MoveCommand::down ? -1 : count;
    if (selection) {
        const auto found = std::find(candidates.begin(), candidates.end(), *selection);
        if (found != candidates.end()) current = found - candidates.begin();
    }
    const std::ptrdiff_t next =
        std::clamp<std::ptrdiff_t>(current + (command == MoveCommand::down ? 1 : -1), 0, count - 1);
    return static_cast<std::size_t>(next);
}

// Blur grows as the row's top rises above the heading's lower edge: 10 units above gives 1.0, and
// from 20 units on it stays at 2.0.
double datedRowBlurRadius(double top) {
    const double x = (kDayHeadingHeight - top) / 20.0;
    if (x <= 0.0) return 0.0;
    return 2.0 * std::min(x, 1.0);
}

std::array<GradientStop, 11> datedRowMaskStops(double top, double height) {
    std::array<GradientStop, 11> stops{};
    stops[0] = {0.0, 0.0};
    for (int i = 0; i <= 8; ++i) {
        const double t = static_cast<double>(i) / 8.0;
        // The fade spans 66 to 86 in the coordinates of `top`, turned into fractions of the row's
        // height. With top = 56 and height = 40 it runs from 10/40 = 0.25 to 30/40 = 0.75. A row
        // at 86 or lower gets all these stops at 0 and is fully opaque below its edge. The minimum
        // height of 1 prevents division by zero.
        const double location = std::min(1.0, std::max(0.0, (66.0 + 20.0 * t - top) / std::max(height, 1.0)));
        stops[static_cast<std::size_t>(i) + 1] = {location, sessionListSmoothstep(t)};
    }
    stops[10] = {1.0, 1.0};
    return stops;
}

bool clientListHasScrolled(double offset, double topInset) {
    // At rest the offset equals minus the inset and the sum is 0; up to half a unit of drift still
    // counts as unscrolled.
    return offset + topInset > 0.5;
}

double clientRowBlurRadius(double minY, bool hasScrolled) {
    // Rows resting near the top stay sharp until the list has moved.
    if (!hasScrolled) return 0.0;
    const double ratio = (18.0 - minY) / 18.0;
    if (ratio <= 0.0) return 0.0;
    // Full blur is reached at minY = 0 and none is left at 18; minY = 9 gives 0.75.
    return 1.5 * std::min(1.0, ratio);
}

std::array<GradientStop, 9> clientListFadeStops() {
    std::array<GradientStop, 9> stops{};
    for (int i = 0; i <= 8; ++i) {
        const double x = static_cast<double>(i) / 8.0;
        stops[static_cast<std::size_t>(i)] = {x, sessionListSmoothstep(x)};
    }
    return stops;
}

}  // namespace rizi::sessions
