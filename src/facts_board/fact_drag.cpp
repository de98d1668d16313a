/*
 * Works out where the trash lies, when a pointer hits it and which slot a carried chip moves to,
 * and holds the two stateful sides of a drag. The controller turns a carried item into a disposal
 * on a successful drop, then clears that disposal in two timed steps. The reorder side copies the
 * saved facts at pickup and rearranges only that copy as the pointer moves. The ids of the copy
 * can then be applied to a newer review, which supplies the facts' current contents.
 */
#include "facts_board/fact_drag.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace rizi::facts_board {
namespace {

using Metrics = FactDragMetrics;

bool contains(const Rect& rect, Point point) {
    return point.x >= rect.x && point.x <= rect.right() && point.y >= rect.y && point.y <= rect.bottom();
}

Rect inset(const Rect& rect, double dx, double dy) {
    return {rect.x + dx, rect.y + dy, rect.width - 2 * dx, rect.height - 2 * dy};
}

// Measures from the point to the nearest point of the rectangle left after taking the radius off
// each side. Along the straight edges that distance is at most the radius, so only points outside
// a corner's arc are refused. The radius must not exceed half of either side, since std::clamp
// needs ordered bounds.
bool roundedContains(const Rect& rect, double radius, Point point) {
    if (!contains(rect, point)) return false;
    const double cx = std::clamp(point.x, rect.x + radius, rect.right() - radius);
    const double cy = std::clamp(point.y, rect.y + radius, rect.bottom() - radius);
    return std::hypot(point.x - cx, point.y - cy) <= radius;
}

// Eased from `from` to `to` over one keyframe; `settle` ends without overshoot, as a spring
// without bounce does.
double keyframe(double from, double to, double t, bool settle) {
    t = std::clamp(t, 0.0, 1.0);
    // The settling curve starts fast and arrives with no speed; the other has no speed at either
    // end, so the dip and the rebound join smoothly. Halfway through they give 0.875 and 0.5.
    const double eased = settle ? 1 - std::pow(1 - t, 3) : t * t * (3 - 2 * t);
    return from + (to - from) * eased;
}

double impactTrack(double elapsed, double rest, double dip, double rebound) {
    // The three phases add up to 0.43 s, the same as kTrashImpactDuration, so the two must change
    // together. At 0.165 s the rebound is half done: the offset is midway between 5 and -3, which
    // is 1, and the scale is 0.98.
    constexpr double kDip = 0.09, kRebound = 0.15, kSettle = 0.19;
    if (elapsed <= 0 || elapsed >= kDip + kRebound + kSettle) return rest;
    if (elapsed < kDip) return keyframe(rest, dip, elapsed / kDip, false);
    if (elapsed < kDip + kRebound) return keyframe(dip, rebound, (elapsed - kDip) / kRebound, false);
    return keyframe(rebound, rest, (elapsed - kDip - kRebound) / kSettle, true);
}

}  // namespace

TrashImpact trashImpact(double elapsed) {
    return {impactTrack(elapsed, 0, 5, -3), impactTrack(elapsed, 1, 0.91, 1.05)};
}

Rect trashFrame(double surfaceWidth, double surfaceHeight, const std::optional<Rect>& cardFrame) {
    const double side = Metrics::kTrashSide;
    const double margin = Metrics::kTrashMargin;
    const double centerX = cardFrame ? cardFrame->center().x : surfaceWidth * 0.5;
    const double top = cardFrame ? cardFrame->bottom() + Metrics::kTrashBelowCard : surfaceHeight - side - margin;
    // The inner maximum keeps the upper limit from falling below the margin, so a surface too
    // narrow for both margins pins the square to the left one. On a surface 400 wide with a card
    // centred at 380, the limit of 268 wins over 324.
    const double x = std::min(std::max(surfaceWidth - side - margin, margin), std::max(centerX - side / 2, margin));
    const double y = std::min(std::max(surfaceHeight - side - margin, margin), std::max(top, margin));
    return {x, y, side, side};
}

bool trashContains(double surfaceWidth, double surfaceHeight, const std::optional<Rect>& cardFrame, Point point) {
    // 132 is the least extent at which the square, pinned to the near margin, still lies wholly
    // inside the surface.
    const double least = Metrics::kTrashSide + Metrics::kTrashMargin;
    if (surfaceWidth < least || surfaceHeight < least) return false;
    return roundedContains(trashFrame(surfaceWidth, surfaceHeight, cardFrame), Metrics::kTrashCornerRadius, point);
}

std::size_t reorderTargetIndex(std::span<const Rect> slots, std::size_t current, Point point) {
    if (current >= slots.size()) return current;
    // Negative insets grow the slot. This test comes before the search, so where the slack
    // overlaps a neighbour's core the chip stays put instead of flipping between the two.
    if (contains(inset(slots[current], -Metrics::kOwnSlotSlackX, -Metrics::kOwnSlotSlackY), point)) return current;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        const Rect& slot = slots[index];
        // The quarter limit leaves at least half of a small slot in each direction: a 10 by 8 slot
        // loses 2.5 and 2 on each side, a 100 by 30 one loses 4 and 3.
        const Rect core = inset(slot, std::min(slot.width * 0.25, 4.0), std::min(slot.height * 0.25, 3.0));
        if (contains(core, point)) return index;
    }
    return current;
}

model::ClientFactReview reviewReorderingFacts(const model::ClientFactReview& review, std::span<const Uuid> order) {
    // Maps each id to its saved fact, and to null once that fact has been placed. The pointers
    // refer into `review.facts`, which must stay unchanged while they are in use.
    std::map<Uuid, const model::ClientFact*> saved;
    for (const auto& fact : review.facts) saved.emplace(fact.id, &fact);
    std::vector<model::ClientFact> facts;
    facts.reserve(review.facts.size());
    for (const auto& id : order) {
        const auto found = saved.find(id);
        if (found == saved.end() || found->second == nullptr) continue;
        facts.push_back(*found->second);
        found->second = nullptr;  // an id named twice is placed once
    }
    // Facts the order does not know follow the fact they followed when saved.
    for (std::size_t index = 0; index < review.facts.size(); ++index) {
        const auto& fact = review.facts[index];
        if (saved.at(fact.id) == nullptr) continue;
        // A fact with no predecessor goes to the front. Going through in saved order means a
        // predecessor the order also lacked is already in place: saved A, X, Y, B with the order
        // B, A gives B, A, X, Y.
        auto at = facts.begin();
        if (index > 0) {
            const Uuid& before = review.facts[index - 1].id;
            const auto previous =
                std::find_if(facts.begin(), facts.end(), [&](const model::ClientFact& f) { return f.id == before; });
            if (previous != facts.end()) at = previous + 1;
        }
        facts.insert(at, fact);
        saved.at(fact.id) = nullptr;
    }
    auto result = review;
    result.facts = std::move(facts);
    result.pruneSuggestions();
    return result;
}

FactDragController::FactDragController(Executor& main, Clock& clock) : main_(main), clock_(clock) {}

// Each timer callback holds its own share of the flag, so one that still runs after the
// cancellation sees false and does not touch the destroyed controller.
FactDragController::~FactDragController() {
    *alive_ = false;
    stopDismissal();
}

// Only stores the size: the targeted flag is not worked out again until the next updateLocation,
// and no change is signalled.
void FactDragController::setSurfaceSize(double width, double height) {
    surfaceWidth_ = width;
    surfaceHeight_ = height;
}

bool FactDragController::hits(Point point) const {
    return item_ && item_->canTrash() && trashContains(surfaceWidth_, surfaceHeight_, cardFrame_, point);
}

// Ends any landing still playing. The card's frame is stored before updateLocation runs, because
// the hit test there depends on it.
void FactDragController::begin(FactDragItem item, std::optional<Rect> cardFrame) {
    cardFrame_ = cardFrame;
    stopDismissal();
    dismissing_ = false;
    disposal_.reset();
    // Copied out before the item is moved from.
    const Point location = item.location;
    item_ = std::move(item);
    updateLocation(location);
}

void FactDragController::updateLocation(Point point) {
    if (!item_) return;
    item_->location = point;
    targeted_ = hits(point);
    changed_.emit();
}

bool FactDragController::drop(Point point, const std::function<bool()>& onTrash) {
    if (!item_ || !hits(point)) return false;
    // Called while the item is still set, so whatever it triggers sees a drag in progress.
    if (!onTrash || !onTrash()) return false;
    // The deletion may have ended the drag meanwhile (the board follows its own write).
    FactDragItem dropped = item_ ? *item_ : FactDragItem{};
    if (!item_) return false;
    dropped.location = point;
    disposal_ = dropped;
    item_.reset();
    targeted_ = false;
    dismissing_ = false;
    stopDismissal();
    // Every pickup has a new id, so a step scheduled for an earlier disposal does not match a
    // later one and does nothing.
    const Uuid disposalID = dropped.id;
    dismissal_ = clock_.scheduleAfter(seconds(Metrics::kDismissDelay), main_, [this, alive = alive_, disposalID] {
        if (*alive) dismissalStep(disposalID, false);
    });
    changed_.emit();
    return true;
}

// Runs twice for one disposal: 0.44 s after the drop it marks the trash as dismissing and
// schedules itself again, and 0.24 s later it clears the disposal. The timer that led here has
// fired, so its id is dropped before another is stored.
void FactDragController::dismissalStep(const Uuid& disposalID, bool finish) {
    dismissal_.reset();
    if (!disposal_ || disposal_->id != disposalID) return;
    if (finish) {
        disposal_.reset();  // the trash has already faded; it stays dismissed until the next drag
    } else {
        dismissing_ = true;
        dismissal_ =
            clock_.scheduleAfter(seconds(Metrics::kDismissDuration), main_, [this, alive = alive_, disposalID] {
                if (*alive) dismissalStep(disposalID, true);
            });
    }
    changed_.emit();
}

// Stays silent when already idle. After a completed disposal the dismissing flag is still set, so
// the first call then does signal.
void FactDragController::cancel() {
    stopDismissal();
    const bool wasIdle = !item_ && !disposal_ && !targeted_ && !dismissing_;
    item_.reset();
    disposal_.reset();
    targeted_ = false;
    dismissing_ = false;
    if (!wasIdle) changed_.emit();
}

void FactDragController::stopDismissal() {
    if (dismissal_) clock_.cancel(*dismissal_);
    dismissal_.reset();
}

// Every check comes before the first assignment, so a failed pickup leaves the earlier state as it
// was. `frames` runs parallel to `saved`.
bool FactReorder::pickUp(const std::vector<model::ClientFact>& saved, const std::vector<std::optional<Rect>>& frames,
                         const Uuid& factID, double scrollOffset) {
    if (frames.size() != saved.size()) return false;
    std::vector<Rect> slots;
    bool found = false;
    for (std::size_t index = 0; index < saved.size(); ++index) {
        if (!frames[index]) return false;
        slots.push_back(*frames[index]);
        found = found || saved[index].id == factID;
    }
    if (!found) return false;
    slots_ = std::move(slots);
    pickupScroll_ = scrollOffset;
    order_ = saved;
    dragging_ = factID;
    return true;
}

std::vector<Uuid> FactReorder::orderIDs() const {
    std::vector<Uuid> ids;
    if (order_) {
        for (const auto& fact : *order_) ids.push_back(fact.id);
    }
    return ids;
}

bool FactReorder::move(Point point, double scrollOffset) {
    if (!dragging_ || !order_) return false;
    auto& list = *order_;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const model::ClientFact& fact) { return fact.id == *dragging_; });
    if (found == list.end()) return false;
    const auto current = static_cast<std::size_t>(found - list.begin());
    // The slots were measured at pickup: map the point back into that layout.
    const Point mapped{point.x, point.y + scrollOffset - pickupScroll_};
    // The slots stay fixed while facts move through them, so a list index also names a slot.
    // Picked up at scroll 10 and now at 30, a pointer at y 50 is tested at y 70.
    const std::size_t target = reorderTargetIndex(slots_, current, mapped);
    if (target == current || target >= list.size()) return false;
    // `target` is the final index, so it needs no correction after the erase: carrying A from 0 to
    // 2 in A, B, C leaves B, C and then gives B, C, A.
    model::ClientFact carried = std::move(*found);
    list.erase(found);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(target), std::move(carried));
    return true;
}

// Compares ids only, so a fact whose contents were edited in place does not count as a difference.
bool FactReorder::differsFrom(const std::vector<model::ClientFact>& saved) const {
    if (!order_) return false;
    if (order_->size() != saved.size()) return true;
    for (std::size_t index = 0; index < saved.size(); ++index) {
        if ((*order_)[index].id != saved[index].id) return true;
    }
    return false;
}

void FactReorder::reset() {
    dragging_.reset();
    order_.reset();
    slots_.clear();
    pickupScroll_ = 0;
}

}  // namespace rizi::facts_board
