#pragma once

// What the session lists show, as plain values: one item per session, the dated list's day
// groups (newest day first, with "Today" and "Yesterday" always present), the arrow keys'
// selection step shared by both lists, and the fades rows get at the lists' top edges. The
// widgets in views/ only lay these out.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/local_calendar.hpp"
#include "base/uuid.hpp"
#include "sessions/session_list_row.hpp"

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::sessions {

// One session as the lists need it, copied out of its record so that grouping and drawing
// never touch the records.
struct SessionListItem {
    Uuid id;
    std::string title;  // the record's displayTitle()
    Date createdDate;
    bool isActive = false;  // recording now
    // What the page knows beyond the record: the client line (nothing hides it) and whether the
    // client has fact suggestions awaiting review.
    std::optional<std::string> clientName;
    bool hasPendingFactSuggestions = false;
    const void* modelIdentity = nullptr;  // the record shown; tells two equal-looking rows apart

    friend bool operator==(const SessionListItem&, const SessionListItem&) = default;
};

// Fills what the record holds (no client line, no suggestions).
[[nodiscard]] SessionListItem sessionListItem(const model::TranscriptionSession& session);
[[nodiscard]] std::vector<SessionListItem> sessionListItems(
    const std::vector<std::shared_ptr<model::TranscriptionSession>>& sessions);

// The values of the item's row in either list.
[[nodiscard]] SessionListRow sessionListRow(const SessionListItem& item);

// Shown verbatim in every locale; only the other days' titles follow the locale.
inline constexpr std::string_view kTodayTitle = "Today";
inline constexpr std::string_view kYesterdayTitle = "Yesterday";
// The text of a day without sessions (a translation key as well).
inline constexpr std::string_view kEmptyDayText = "None";
// Other days: full month name, day and year, arranged as the locale arranges them.
inline constexpr std::string_view kDayTitleSkeleton = "yMMMMd";

// One listed day. `items` are indices into the items that were grouped, latest first; empty
// only for today and yesterday.
struct DayGroup {
    Date date;  // the first instant of the local day; the group's identity
    std::string title;
    std::vector<std::size_t> items;

    friend bool operator==(const DayGroup&, const DayGroup&) = default;
};

// The days of the dated list at `now`: every day holding an item, plus today and yesterday,
// newest first. Within a day the later date comes first and equal dates keep their order in
// `dates`. Titles of other days are formatted in `localeName` (empty: the process's locale).
[[nodiscard]] std::vector<DayGroup> groupByDay(std::span<const Date> dates, Date now, const LocalCalendar& calendar,
                                               std::string_view localeName = {});
[[nodiscard]] std::vector<DayGroup> groupByDay(std::span<const SessionListItem> items, Date now,
                                               const LocalCalendar& calendar, std::string_view localeName = {});

// The item indices in display order: day by day, and within a day in the group's order.
[[nodiscard]] std::vector<std::size_t> displayOrder(const std::vector<DayGroup>& groups);

enum class MoveCommand { up, down, left, right };

// The position among `candidates` (the rows in display order) that an arrow key selects, or
// nothing when the key does not act (Left, Right, no rows). From no selection, or one that is
// not listed, Down selects the first row and Up the last; at either end the selection stays.
[[nodiscard]] std::optional<std::size_t> arrowKeySelection(std::span<const Uuid> candidates,
                                                           const std::optional<Uuid>& selection, MoveCommand command);

// The dated list: a pinned day heading is this tall; rows fade out over its lowest 20 points.
inline constexpr double kDayHeadingHeight = 86.0;

struct GradientStop {
    double location = 0.0;  // 0 at the view's top edge, 1 at its bottom edge
    double opacity = 0.0;   // of black in a mask: 0 hides, 1 shows
};

// Blur radius of a row (or the "None" text) of the dated list whose top edge lies `top` points
// below the top of the visible area: none from 86 down, growing to 2 at 66 and above.
[[nodiscard]] double datedRowBlurRadius(double top);
// The mask of such a view of height `height`: invisible above y = 66, fading in along a
// smoothstep until y = 86, fully visible below.
[[nodiscard]] std::array<GradientStop, 11> datedRowMaskStops(double top, double height);

// The client list counts as scrolled once its offset plus its top inset passes half a point.
[[nodiscard]] bool clientListHasScrolled(double offset, double topInset);
// Blur radius of a client-list row whose top edge lies `minY` points below the viewport's top:
// none unless scrolled, none from 18 down, 1.5 at the top edge and above.
[[nodiscard]] double clientRowBlurRadius(double minY, bool hasScrolled);
// The client list's top fade band (18 points while scrolled): smoothstep from clear to opaque.
[[nodiscard]] std::array<GradientStop, 9> clientListFadeStops();

}  // namespace rizi::sessions
