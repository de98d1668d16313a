#pragma once

// Dragging facts on the facts board, without any drawing: the window's one drag (the floating
// chip, the trash below the card and its timed exit after a deletion) and the board's side (the
// live order while a chip is carried, the slots it is compared against, the order saved at the
// drop).
//
// Coordinates: the window's drag works in the surface's coordinates (the whole window's), the
// board's reordering in its facts viewport's (origin at the viewport's top left, scrolled content
// mapped back by the scroll offset). Everything runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/geometry.hpp"
#include "base/signal.hpp"
#include "base/uuid.hpp"
#include "model/client_fact.hpp"
#include "model/client_fact_review.hpp"

namespace rizi::facts_board {

struct FactDragMetrics {
    static constexpr double kMinimumDistance = 5;  // a shorter move is a click
    static constexpr double kTrashSide = 112;      // the trash square
    static constexpr double kTrashCornerRadius = 28;
    static constexpr double kTrashMargin = 20;     // kept from the surface's edges
    static constexpr double kTrashBelowCard = 12;  // gap between the card and the trash
    static constexpr double kOwnSlotSlackX = 6;    // the carried chip keeps its slot this far out
    static constexpr double kOwnSlotSlackY = 4;
    static constexpr double kEdgeBand = 16;           // auto-scroll band, and the drop's slack
    static constexpr double kDismissDelay = 0.44;     // drop to the trash's exit
    static constexpr double kDismissDuration = 0.24;  // exit to the end of the disposal
};

// One pickup of a fact.
struct FactDragItem {
    Uuid id;  // new for every pickup
    Uuid clientID;
    model::ClientFact fact;
    std::optional<model::ClientFactSuggestion> suggestion;  // the first pending one about the fact
    double width = 0;
    double height = 0;
    Point pickupOffset;  // the press minus the chip's top left
    Point location;      // the pointer, in surface coordinates

    // A fact that a pending suggestion names may be reordered, never thrown away.
    [[nodiscard]] bool canTrash() const { return !suggestion.has_value(); }
    // Where the floating chip lies for the pointer at `location`.
    [[nodiscard]] Rect previewFrame() const {
        return {location.x - pickupOffset.x, location.y - pickupOffset.y, width, height};
    }
};

// The trash square: centred below the card, 12 under it (without a card, at the surface's
// bottom), kept 20 inside the surface.
[[nodiscard]] Rect trashFrame(double surfaceWidth, double surfaceHeight, const std::optional<Rect>& cardFrame);

// Whether `point` lies in the rounded trash square; never on a surface too small for it.
[[nodiscard]] bool trashContains(double surfaceWidth, double surfaceHeight, const std::optional<Rect>& cardFrame,
                                 Point point);

// The slot the carried chip at `current` moves to for `point`: its own slot while the point stays
// within it grown by 6 and 4, else the first slot whose core (shrunk by at most 4 and 3)
// contains the point, else where it is.
[[nodiscard]] std::size_t reorderTargetIndex(std::span<const Rect> slots, std::size_t current, Point point);

// The review with its facts in the order of `order` (fact ids), taking every fact as it is saved
// now: a fact edited during the drag keeps its edit, one deleted meanwhile stays deleted, and one
// added meanwhile keeps its place after the facts it followed. Pending suggestions are pruned.
[[nodiscard]] model::ClientFactReview reviewReorderingFacts(const model::ClientFactReview& review,
                                                            std::span<const Uuid> order);

// The trash's landing jolt `elapsed` seconds after a fact fell in: the bin dips and squashes,
// rebounds a little and settles; at rest (0, 1) before and after.
struct TrashImpact {
    double offset = 0;  // down, in points
    double scaleY = 1;  // about the bin's bottom edge
};
inline constexpr double kTrashImpactDuration = 0.43;
[[nodiscard]] TrashImpact trashImpact(double elapsed);

// The window's one drag. Boards start and feed it; the overlay draws it.
class FactDragController {
public:
    FactDragController(Executor& main, Clock& clock);
    ~FactDragController();
    FactDragController(const FactDragController&) = delete;
    FactDragController& operator=(const FactDragController&) = delete;

    [[nodiscard]] const std::optional<FactDragItem>& item() const { return item_; }
    // The item last dropped into the trash, while the trash plays its landing and leaves.
    [[nodiscard]] const std::optional<FactDragItem>& disposal() const { return disposal_; }
    [[nodiscard]] bool isTargeted() const { return targeted_; }
    [[nodiscard]] bool isDismissing() const { return dismissing_; }
    // The trash shows while a fact that can be thrown away is carried, and while one falls in.
    [[nodiscard]] bool showsTrash() const { return (item_ && item_->canTrash()) || disposal_.has_value(); }
    [[nodiscard]] Rect trash() const { return trashFrame(surfaceWidth_, surfaceHeight_, cardFrame_); }
    [[nodiscard]] const std::optional<Rect>& sourceCardFrame() const { return cardFrame_; }
    void setSurfaceSize(double width, double height);

    // Starts a drag from any state; `cardFrame` is the source card in surface coordinates.
    void begin(FactDragItem item, std::optional<Rect> cardFrame);
    void updateLocation(Point point);
    // Over the trash and `onTrash` agreeing: the item becomes the disposal and true; otherwise
    // nothing changes and false.
    bool drop(Point point, const std::function<bool()>& onTrash);
    // Back to idle at once.
    void cancel();

    // Any of the above changed.
    [[nodiscard]] Signal<>& changed() { return changed_; }

private:
    [[nodiscard]] bool hits(Point point) const;
    void stopDismissal();
    void dismissalStep(const Uuid& disposalID, bool finish);

    Executor& main_;
    Clock& clock_;
    std::optional<FactDragItem> item_;
    std::optional<FactDragItem> disposal_;
    bool targeted_ = false;
    bool dismissing_ = false;
    double surfaceWidth_ = 0;
    double surfaceHeight_ = 0;
    std::optional<Rect> cardFrame_;
    std::optional<TimerId> dismissal_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Signal<> changed_;
};

// The board's side of a drag: the saved facts as they are carried around.
class FactReorder {
public:
    // Picks `factID` up when every saved fact has its frame (content coordinates); false (try
    // again on the next move) otherwise.
    bool pickUp(const std::vector<model::ClientFact>& saved, const std::vector<std::optional<Rect>>& frames,
                const Uuid& factID, double scrollOffset);
    [[nodiscard]] bool isDragging() const { return dragging_.has_value(); }
    [[nodiscard]] const std::optional<Uuid>& draggingID() const { return dragging_; }
    // The live order (none outside a drag).
    [[nodiscard]] const std::optional<std::vector<model::ClientFact>>& order() const { return order_; }
    [[nodiscard]] std::vector<Uuid> orderIDs() const;
    // The pointer at `point` in the viewport (scrolled by `scrollOffset` now): true when the
    // carried fact moved to another place.
    bool move(Point point, double scrollOffset);
    // Whether the live order differs from `saved`.
    [[nodiscard]] bool differsFrom(const std::vector<model::ClientFact>& saved) const;
    void reset();

private:
    std::optional<Uuid> dragging_;
    std::optional<std::vector<model::ClientFact>> order_;
    std::vector<Rect> slots_;
    double pickupScroll_ = 0;
};

}  // namespace rizi::facts_board
