/*
 * Runs the transcript's retention work as tasks on the board's executor: a policy change, a shred
 * and the wait for the deadline. The first two look at a lifetime watch after their await before
 * they touch the board again, while the destructor cancels the deadline wait. Failures of all
 * three go through reportError, which keeps the message in the board's state, where error() reads
 * it back.
 */
#include "tile_board/views/board_transcript_retention.hpp"

#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_chrome.hpp"
#include "tile_board/tile_deletion.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {

BoardTranscriptRetention::BoardTranscriptRetention(TileBoardHost& board, model::PreferencesStore& preferences)
    : board_(board), preferences_(preferences) {}

BoardTranscriptRetention::~BoardTranscriptRetention() {
    // The wait unwinds on the main executor at its next step, touching nothing of the board.
    expiryWait_.cancel();
    // From here the watches given to setPolicy's report and to runShred read false, so both return
    // before using this object.
    lifetime_.end();
    if (shred_) shred_->cancel();  // a shred under way runs to its end in the session store
}

void BoardTranscriptRetention::setPolicy(model::TranscriptRetentionPolicy policy) {
    auto& state = board_.state();
    const auto& inputs = state.inputs();
    auto& animations = board_.animations();
    auto change = changeTranscriptRetention(state.mode(), inputs.session, inputs.context, preferences_,
                                            animations.clock(), policy);
    // The board may be gone when the change ends; the change itself runs to its end.
    auto report = [](Task<Result<RetentionChange, model::StoreError>> work, LifetimeWatch alive,
                     BoardTranscriptRetention* retention) -> Task<void> {
        auto result = co_await std::move(work);
        if (!alive()) co_return;
        if (!result) retention->reportError(result.error().description);
        retention->board_.refresh();
    };
    // The lambda captures nothing: the watch and the pointer travel as parameters, which the
    // coroutine frame keeps, while captures would be gone once setPolicy returns.
    task_ = spawn(animations.executor(), report(std::move(change), lifetime_.watch(), this));
}

void BoardTranscriptRetention::shred() {
    shred_ = spawn(board_.animations().executor(), runShred(this, lifetime_.watch()));
}

Task<void> BoardTranscriptRetention::runShred(BoardTranscriptRetention* retention, LifetimeWatch alive) {
    auto& board = retention->board_;
    auto& clock = board.animations().clock();
    auto done = co_await deleteTranscript(board.state(), clock, alive);
    if (!alive()) co_return;
    if (!done) {
        retention->reportError(done.error().description);
        co_return;
    }
    // Both successful outcomes emit pillLeaving, but only a real shred refreshes the board, and it
    // does so first. A failure has already returned, so the pill stays.
    if (*done == TranscriptDeletion::shredded) board.refresh();
    Q_EMIT retention->pillLeaving();
}

const std::optional<std::string>& BoardTranscriptRetention::error() const {
    return board_.state().retentionError;
}

void BoardTranscriptRetention::reportError(std::string message) {
    auto& state = board_.state();
    // Stored before the signal, so a slot that calls error() sees the new text. The callback below
    // reads the stored copy because `message` has been moved from.
    state.retentionError = std::move(message);
    Q_EMIT errorChanged();
    if (board_.actions().retentionFailed) board_.actions().retentionFailed(*state.retentionError);
}

void BoardTranscriptRetention::followExpiry() {
    auto& state = board_.state();
    const auto expiry = transcriptExpiry(state);
    if (expiry == expiry_ && expiryWait_.isValid()) return;
    expiry_ = expiry;
    // The old wait ends before the early return below, so a session without a deadline cannot
    // inherit the previous one's expiry.
    expiryWait_.cancel();
    if (!expiry || !expiry->deadline) return;
    TranscriptExpiryHooks hooks;
    // The hooks hold a bare `this` with no watch, so they rely on the destructor's cancel.
    hooks.expired = [this] { Q_EMIT transcriptExpired(); };
    hooks.purgeFailed = [this](std::string message) { reportError(std::move(message)); };
    auto& animations = board_.animations();
    expiryWait_ = spawn(animations.executor(), waitForTranscriptExpiry(state, animations.clock(), std::move(hooks)));
}

}  // namespace rizi::tile_board
