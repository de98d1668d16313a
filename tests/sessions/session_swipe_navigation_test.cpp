/*
 * Checks which session a swipe leads to. The pending session is left out, the rest are ordered
 * newest first with ties by identifier text, and the step moves one place from the selected
 * session. At either end, or when the selected session isn't in that order, there is no target.
 */
#include "sessions/session_swipe_navigation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace rizi::sessions {
namespace {

// Meant for well-formed text: the parsed value is dereferenced without a check.
Uuid swipeId(const char* text) {
    return *Uuid::parse(text);
}

TEST(SessionSwipeTargetTest, StepsToTheNeighbourInTheListsOrder) {
    const Uuid newest = swipeId("00000000-0000-0000-0000-00000000000A");
    const Uuid sameB = swipeId("B0000000-0000-0000-0000-000000000000");
    const Uuid sameA = swipeId("A0000000-0000-0000-0000-000000000000");
    // Its identifier sorts first by text although its date is the oldest, so an order that ignored
    // dates would fail here.
    const Uuid oldest = swipeId("00000000-0000-0000-0000-000000000001");
    const Uuid elsewhere = swipeId("00000000-0000-0000-0000-0000000000FF");
    // Listed out of order; shown as newest, sameA, sameB (same date, by text), oldest.
    const std::vector<SwipeSession> sessions = {{oldest, Date::fromReferenceSeconds(100)},
                                                {sameB, Date::fromReferenceSeconds(200)},
                                                {newest, Date::fromReferenceSeconds(300)},
                                                {sameA, Date::fromReferenceSeconds(200)}};
    struct Case {
        const char* name;
        std::optional<Uuid> selected;
        std::optional<Uuid> pending;
        int direction;
        std::optional<Uuid> target;
    };
    // With sameB pending, a step down from sameA lands on oldest. With sameA itself pending, the
    // selection has no place in the order and the step finds nothing.
    const std::vector<Case> cases = {
        {"down to the next older", newest, {}, 1, sameA},
        {"equal dates by the identifier's text", sameA, {}, 1, sameB},
        {"up to the next newer", oldest, {}, -1, sameB},
        {"no wrap past the newest", newest, {}, -1, {}},
        {"no wrap past the oldest", oldest, {}, 1, {}},
        {"the pending session is skipped", sameA, sameB, 1, oldest},
        {"nothing selected", {}, {}, 1, {}},
        {"the selected session is the pending one", sameA, sameA, 1, {}},
        {"the selected session is not among the candidates", elsewhere, {}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sessionSwipeTarget(sessions, c.selected, c.pending, c.direction), c.target);
    }
}

}  // namespace
}  // namespace rizi::sessions
