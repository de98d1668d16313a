#pragma once

// The facts board of one client: a rounded card headed "Facts" whose chips (the saved facts,
// then the facts that pending suggestions would add) flow in rows. At most three rows show; more
// scroll inside the card. Without facts the card says what it is for. The clinician accepts or
// rejects a suggestion on its chip, or all of them at once under the chips; each decision goes
// into the client's facts document at once and is saved in the background. The board follows
// the client record, so what the analysis writes shows as it lands. "Add Fact" in the heading and
// a click on a chip open the fact editor sheet; a saved fact's context menu deletes it. A saved
// fact's chip can be carried with the mouse: the others make room for it as it goes, a release
// over the chips saves the new order, a release on the trash below the card deletes the fact,
// and Escape (or leaving the board or the application) puts everything back; from the keyboard,
// Alt with an arrow key moves a fact by one place. While the
// fact analysis works on this client a line runs round the card; a failed analysis shows under
// the chips with "Retry", and during the client's recording "Find facts" asks for the
// transcript so far.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "facts_board/displayed_facts.hpp"
#include "facts_board/fact_drag.hpp"
#include "facts_board/facts_analysis.hpp"
#include "facts_board/facts_fade.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/interface_sounds.hpp"

class QGraphicsOpacityEffect;
class QLabel;
class QMessageBox;
class QAbstractButton;
class QScrollArea;

namespace rizi::ui_kit {
class CardLoadingBorder;
}  // namespace rizi::ui_kit

namespace rizi::model {
class Folder;
class RecordWatch;
}  // namespace rizi::model

namespace rizi {
class WorkLimiter;
}  // namespace rizi

namespace rizi::facts_board {

class FactBulkButton;
class FactChip;
class FactDragOverlay;
class FactEditorSheet;
class FactsComponentEditor;
class FactsLoadingRow;
class FactsStatusRow;
class FindFactsButton;

struct ClientFactsStyle {
    static constexpr double kCornerRadius = 16;
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 12;  // between the heading and the facts
    static constexpr double kHeadlineSize = 13;
    static constexpr double kCalloutSize = 12;
    static constexpr double kCaptionSize = 10;
    // The chips' flow sits this far inside the scrolled area.
    static constexpr int kFlowTop = 8;
    static constexpr int kFlowSide = 3;
    static constexpr int kFlowBottom = 3;
    static constexpr int kVisibleRows = 3;
    // The bulk row shows from this many pending suggestions on.
    static constexpr std::size_t kBulkRowMinimum = 2;
    static constexpr double kLoadingCycle = 3.2;  // seconds per trace of the reviewing line
};

// Where the client's stored facts are decoded away from the main thread, and the limit on that
// work. Without them the board reads the facts where it stands.
struct FactsDecoding {
    Executor* worker = nullptr;
    WorkLimiter* limiter = nullptr;
};

class ClientFactsView final : public QWidget {
public:
    // The board redraws and saves on `animations`' executor (the main thread's). Without
    // `analysis` (a notebook without the language model) nothing is reviewed, and an emoji is
    // only chosen by hand. With `decoding`, "Loading facts…" shows while stored facts the board
    // has not read yet (on opening, or written by someone else) are decoded on its worker.
    ClientFactsView(std::shared_ptr<model::Folder> client, ui_kit::AnimationClock& animations, FactsAnalysis* analysis,
                    QWidget* parent = nullptr, FactsDecoding decoding = {});
    ~ClientFactsView() override;

    // Rereads the client's facts document and shows it again.
    void refresh();
    // The facts are read; until then the board shows "Loading facts…" instead of its card.
    [[nodiscard]] bool isPrepared() const;
    [[nodiscard]] const std::shared_ptr<model::Folder>& client() const { return client_; }
    // The board's height for a width may have changed (chips or the bulk row came or went).
    [[nodiscard]] Signal<>& heightChanged() { return heightChanged_; }
    void setColorScheme(ui_kit::ColorScheme scheme);
    // The host's sidebar folds or unfolds (the first call only tells the board where it starts):
    // any drag ends, and the chips fade out at once, keep their row breaks while the host moves,
    // reflow once unseen and fade back in from 0.35 s after the last change.
    void setSidebarCollapsed(bool collapsed);
    // The chips' area is shown and takes the pointer (not during a sidebar change).
    [[nodiscard]] bool factsAreVisible() const { return factsVisible_; }

    // Decides the first pending suggestion about the fact `factID`; nothing when none is left.
    void resolveSuggestion(const Uuid& factID, bool accept);
    void resolveAllSuggestions(bool accept);

    // The fact editor for a new fact (a fresh id, no emoji, no text), or for `fact`.
    void addFact();
    void editFact(const model::ClientFact& fact);
    // The editor's save: false, with nothing written, when the client is no longer the
    // notebook's or an edited fact is gone; false with the board's message when the notebook
    // could not be flushed (the change stays in memory).
    [[nodiscard]] Task<bool> saveFact(model::ClientFact fact, bool isNew);
    // The prompt editor's save: the client's own analysis prompt, stored as given (an empty one
    // included, so the editor opens with it next time); false when it could not be stored.
    [[nodiscard]] Task<bool> savePrompt(std::string prompt);
    // Removes a fact at once and saves in the background; false when nothing could be written.
    bool removeFact(const Uuid& factID);
    // Moves a saved fact by `delta` places (clamped to the list) and saves in the background;
    // false when it did not move or nothing could be written.
    bool moveFact(const Uuid& factID, int delta);
    // A saved fact that no pending suggestion names: it may go to the trash.
    [[nodiscard]] bool canDeleteFact(const Uuid& factID) const;
    // The fact being carried by the mouse, if any.
    [[nodiscard]] std::optional<Uuid> draggingFactID() const { return reorder_.draggingID(); }
    // Abandons a drag: the saved order comes back and a release still to come does nothing.
    void endFactDrag();
    // Where the drop, reorder and trash sounds go; the host decides whether they sound.
    void setPlayInterfaceSound(std::function<void(ui_kit::InterfaceSounds::Effect)> play) {
        playSound_ = std::move(play);
    }
    [[nodiscard]] bool isSavedFact(const Uuid& factID) const;
    // The open fact editor, if any.
    [[nodiscard]] FactEditorSheet* factEditor() const;
    // "Edit Component" of the options menu: the prompt editor with the client's own prompt, else
    // the account's default; it saves through `savePrompt`. Nothing without the fact analysis.
    void editPrompt();
    [[nodiscard]] FactsComponentEditor* promptEditor() const;
    // The heading's "Facts options" menu button (shown with the fact analysis).
    [[nodiscard]] QAbstractButton& optionsButton() const { return *options_; }
    // The fact analysis works on this client.
    [[nodiscard]] bool isReviewingFacts() const;
    [[nodiscard]] QAbstractButton& addButton() const { return *add_; }
    [[nodiscard]] FactsStatusRow& statusRow() const { return *statusRow_; }
    [[nodiscard]] FindFactsButton& findFactsButton() const { return *findFacts_; }
    [[nodiscard]] ui_kit::CardLoadingBorder& loadingBorder() const { return *border_; }
    // The message of the last failed save, until the alert showing it is dismissed.
    [[nodiscard]] const std::optional<std::string>& saveError() const { return saveError_; }
    // The opacity ramp over the visible chips (fades at edges with more beyond).
    [[nodiscard]] const std::vector<FadeStop>& fadeStops() const { return fadeStops_; }

    [[nodiscard]] const std::vector<DisplayedFact>& displayed() const { return displayed_; }
    // The chips, in the order shown.
    [[nodiscard]] const std::vector<FactChip*>& chips() const { return chips_; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    // The least the board yields to for a host short of height: one row of chips, the rest
    // scrolling. Given less than its height for a width, it shows fewer rows.
    [[nodiscard]] int leastHeightForWidth(int width) const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Arrangement {
        std::vector<QRect> chips;  // in the scrolled content's coordinates
        int contentHeight = 0;
        int areaHeight = 0;
        bool scrolls = false;
    };
    // `areaLimit`: the most the chips' area may take (never less than one row).
    [[nodiscard]] Arrangement arrange(int cardWidth, int areaLimit = std::numeric_limits<int>::max()) const;
    // The card's height besides the chips' area.
    [[nodiscard]] int chromeHeight(int width) const;
    [[nodiscard]] int headingHeight() const;
    void relayout();
    void applyColors();
    [[nodiscard]] bool showsBulkRow() const;
    void updateFades();
    // Writes the review into the client at once and saves in the background; false when it
    // could not be written.
    bool persistReviewInBackground(const model::ClientFactReview& review);
    // Writes the review into the client and waits for the notebook's flush; true once stored.
    [[nodiscard]] Task<bool> persistReview(model::ClientFactReview review, LifetimeWatch alive);
    [[nodiscard]] Task<bool> saveFactWhile(model::ClientFact fact, bool isNew, LifetimeWatch alive);
    [[nodiscard]] Task<bool> savePromptWhile(std::string prompt, LifetimeWatch alive);
    void openEditor(const model::ClientFact& fact, bool isNew);
    // The loading line, the empty text, the status row and "Find facts" from the analysis's state.
    void updateAnalysisState();
    [[nodiscard]] std::optional<std::string> analysisMessage() const;
    [[nodiscard]] bool showsStatusRow() const { return statusShown_; }
    [[nodiscard]] bool showsFindRow() const { return findShown_; }
    // Once per showing: scrolls new suggestion chips below the visible rows into view.
    void revealSuggestions();
    // Decodes the stored facts on the worker, then shows them; nothing when that was cancelled.
    [[nodiscard]] Task<void> prepare(std::shared_ptr<model::Folder> client, LifetimeWatch alive);
    void showLoading(bool loading);
    [[nodiscard]] Task<void> sidebarTransition(ContinuousInstant changedAt, LifetimeWatch alive);
    void setFactsVisible(bool visible, const ui_kit::Animation& animation);
    [[nodiscard]] Task<void> flushInBackground(std::shared_ptr<model::Folder> client, LifetimeWatch alive);
    void showSaveError(std::string message);

    // The mouse's drag of a chip.
    void pickUp(FactChip& chip, QPoint windowPoint);
    void dragMoved(QPoint windowPoint);
    void dragReleased(QPoint windowPoint);
    void dragStateChanged();
    void autoScroll(QPointF viewportPoint);
    // The chips in the live order of a drag, the carried one invisible in its place.
    void showLiveOrder();
    void placeChip(FactChip& chip, const QRect& frame);
    void playSound(ui_kit::InterfaceSounds::Effect effect) const;
    [[nodiscard]] FactDragOverlay* dragOverlay();
    // The sparkle wave runs while the shown client has pending suggestions and motion is not
    // reduced; a change of either restarts it at rest.
    void updateWave();
    void waveFrame();
    void setWaveProgress(double progress);

    std::shared_ptr<model::Folder> client_;
    ui_kit::AnimationClock& animations_;
    Executor& executor_;
    FactsAnalysis* analysis_;
    std::unique_ptr<model::RecordWatch> watch_;
    std::size_t pendingSuggestions_ = 0;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    std::vector<DisplayedFact> displayed_;
    QLabel* heading_;
    QAbstractButton* add_;
    QAbstractButton* options_;
    QScrollArea* area_;
    QWidget* flow_;
    QLabel* empty_;
    QWidget* bulkRow_;
    FactBulkButton* rejectAll_;
    FactBulkButton* acceptAll_;
    FactsStatusRow* statusRow_;
    FindFactsButton* findFacts_;
    ui_kit::CardLoadingBorder* border_;
    FactsDecoding decoding_;
    FactsLoadingRow* loadingRow_;
    bool loading_ = false;
    TaskHandle<void> preparation_;
    std::optional<bool> sidebarCollapsed_;
    std::optional<Uuid> pulseFact_;  // the chip shown next for it pulses: a decision was made on it
    std::optional<int> heldWidth_;   // the chips flow at this card width during a sidebar change
    bool factsVisible_ = true;
    std::unique_ptr<ui_kit::AnimatedValue> factsOpacity_;
    TaskHandle<void> sidebarTransition_;
    QPointer<FactEditorSheet> editor_;
    QPointer<FactsComponentEditor> promptEditor_;
    bool statusShown_ = false;
    bool findShown_ = false;
    bool opened_ = false;  // the analysis was asked to review the client for this showing
    bool needsSuggestionReveal_ = true;
    Connection analysisChanged_;
    std::vector<FactChip*> chips_;
    QGraphicsOpacityEffect* fade_ = nullptr;
    std::vector<FadeStop> fadeStops_;
    std::optional<std::string> saveError_;
    QPointer<QMessageBox> saveAlert_;
    Signal<> heightChanged_;
    FactReorder reorder_;
    struct Press {
        Uuid factID;
        QPoint global;
    };
    std::optional<Press> press_;
    bool dragWasCancelled_ = false;  // until the mouse that carried a cancelled drag is released
    bool dropping_ = false;
    QPointer<FactDragOverlay> overlay_;
    Connection dragChanged_;
    std::function<void(ui_kit::InterfaceSounds::Effect)> playSound_;
    struct Glide {
        std::unique_ptr<ui_kit::AnimatedValue> x;
        std::unique_ptr<ui_kit::AnimatedValue> y;
    };
    std::map<const FactChip*, Glide> glides_;  // chips making room for a carried one
    bool waveRunning_ = false;
    double waveProgress_ = -1;
    ContinuousInstant waveStart_{};
    std::unique_ptr<ui_kit::AnimationClock::FrameRequest> waveRequest_;
    Connection reduceMotionChanged_;
    Lifetime lifetime_;
};

}  // namespace rizi::facts_board
