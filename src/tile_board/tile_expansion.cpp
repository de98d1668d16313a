/*
 * Runs a tile's swap as a small state machine on instants the caller passes in. expandTile and
 * collapseExpandedTile check their guards and hand over to setExpandedTile, which records the
 * swap. advance then counts the finished phases and changes the board state's expanded tile when
 * the hide ends, while frame only reads and computes. Callers need to keep calling advance,
 * because frame takes its phase from that count and not from the time.
 */
#include "tile_board/tile_expansion.hpp"

#include <algorithm>

#include "tile_board/tile_board_state.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {
namespace {

double tileExpansionSeconds(ContinuousInstant from, ContinuousInstant to) {
    return std::chrono::duration<double>(to - from).count();
}

double tileExpansionEaseOut(double x) {
    static const auto curve = ui_kit::CubicBezier::easeOut();
    return curve.value(x);
}
double tileExpansionEaseIn(double x) {
    static const auto curve = ui_kit::CubicBezier::easeIn();
    return curve.value(x);
}
double tileExpansionResize(double x) {
    static const ui_kit::CubicBezier curve(0.22, 1.0, 0.36, 1.0);
    return curve.value(x);
}

}  // namespace

bool TileExpansion::expandTile(const std::string& id, ContinuousInstant now, bool reduceMotion) {
    if (!state_.canArrange()) return false;
    if (state_.mode() == TileBoardMode::layoutEditor && id != model::SessionTileLayout::transcriptID) return false;
    if (state_.editingLayout) return false;
    if (state_.expandedID) return false;
    // While an expansion still hides its content expandedID is not set yet, and late in a return
    // it is already empty, so only this check stops a second swap then.
    if (transitionID_) return false;
    // Not cleared by a collapse, so the tile stays in front of the others on its way back.
    frontID_ = id;
    setExpandedTile(id, id, now, reduceMotion);
    return true;
}

bool TileExpansion::collapseExpandedTile(ContinuousInstant now, bool reduceMotion, bool editorOpen) {
    if (editorOpen || transitionID_ || !state_.expandedID) return false;
    setExpandedTile(std::nullopt, *state_.expandedID, now, reduceMotion);
    return true;
}

void TileExpansion::setExpandedTile(std::optional<std::string> next, std::string hidden, ContinuousInstant now,
                                    bool reduceMotion) {
    if (reduceMotion) {
        state_.expandedID = std::move(next);
        return;
    }
    transitionID_ = Uuid::random();
    // Copied before the next line moves the string away.
    hiddenContentID_ = hidden;
    movingID_ = std::move(hidden);
    target_ = std::move(next);
    start_ = now;
    completedPhases_ = 0;
}

bool TileExpansion::advance(ContinuousInstant now) {
    if (!transitionID_) return false;
    const double t = tileExpansionSeconds(start_, now);
    using T = TileExpansionTiming;
    // Separate ifs, so one late call catches up: a first call at t = 0.45 passes the ends at 0.08
    // and 0.40 and leaves only the reveal, due at 0.52.
    if (completedPhases_ < 1 && t >= T::kHide) {
        state_.expandedID = target_;
        completedPhases_ = 1;
    }
    if (completedPhases_ < 2 && t >= T::kHide + T::kResize) {
        hiddenContentID_.reset();
        completedPhases_ = 2;
    }
    if (completedPhases_ < 3 && t >= T::kHide + T::kResize + T::kReveal) {
        transitionID_.reset();
        completedPhases_ = 3;
    }
    return transitionID_.has_value();
}

void TileExpansion::reset() {
    // movingID_ and start_ keep their old values, since frame reads them only while a swap runs.
    transitionID_.reset();
    hiddenContentID_.reset();
    state_.expandedID.reset();
    target_.reset();
    completedPhases_ = 0;
}

TileExpansionFrame TileExpansion::frame(ContinuousInstant now) const {
    TileExpansionFrame frame;
    if (!transitionID_) {
        if (state_.expandedID) {
            frame.phase = TileExpansionPhase::expanded;
            frame.movingID = state_.expandedID;
            frame.expansion = 1;
            frame.othersOpacity = 0;
        }
        return frame;
    }
    using T = TileExpansionTiming;
    const double t = std::max(tileExpansionSeconds(start_, now), 0.0);
    const bool expanding = target_.has_value();
    frame.movingID = movingID_;
    // The phases follow the state the swap has reached, so a frame never runs ahead of it.
    if (completedPhases_ == 0) {
        frame.phase = TileExpansionPhase::hiding;
        frame.expansion = expanding ? 0 : 1;
        frame.contentOpacity = 1 - tileExpansionEaseOut(std::min(t / T::kHide, 1.0));
    } else if (completedPhases_ == 1) {
        frame.phase = TileExpansionPhase::resizing;
        // The clamp holds the resize at its end when the time has passed 0.40 but advance has not
        // yet counted it.
        const double p = tileExpansionResize(std::clamp((t - T::kHide) / T::kResize, 0.0, 1.0));
        frame.expansion = expanding ? p : 1 - p;
        frame.contentOpacity = 0;
    } else {
        frame.phase = TileExpansionPhase::revealing;
        frame.expansion = expanding ? 1 : 0;
        // At t = 0.46 the reveal is (0.46 - 0.40) / 0.12 = 0.5 of the way, before easing.
        frame.contentOpacity = tileExpansionEaseIn(std::clamp((t - T::kHide - T::kResize) / T::kReveal, 0.0, 1.0));
    }
    frame.othersOpacity = 1 - frame.expansion;
    return frame;
}

}  // namespace rizi::tile_board
