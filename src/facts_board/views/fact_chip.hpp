#pragma once

// One fact on the facts card: its emoji and its text, the text wrapping within the width the
// card offers. A chip that a pending suggestion names is tinted by the kind of change, and an
// update shows the proposed fact under "Updated" with the saved text struck through. While the
// pointer is over such a chip, or the keyboard is in it, two round buttons rise over its top
// right corner: reject, then accept. Every chip is a button: a click, Return or Space opens the
// fact in the editor, and its context menu (also from the keyboard's menu key) offers "Edit
// Fact" and, for a saved fact, "Delete Fact", "Move Earlier" and "Move Later" (also Alt with an
// arrow key: left or up moves it earlier, right or down later).

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "facts_board/displayed_facts.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

namespace rizi::facts_board {

struct FactChipStyle {
    static constexpr double kEmojiSize = 20;
    static constexpr double kEmojiBox = 28;
    static constexpr double kSpacing = 6;       // emoji to text
    static constexpr double kLineSpacing = 3;   // between the text column's lines
    static constexpr double kPlainPadding = 4;  // at the sides, without a suggestion
    static constexpr double kSuggestionPadding = 8;
    static constexpr double kVerticalPadding = 4;
    static constexpr double kTopRoom = 13;  // above every chip, where its decision buttons rise
    static constexpr double kSuggestionMinimumWidth = 66;
    static constexpr double kTintRadius = 9;
};

class FactDecisionButton;

class FactChip final : public QWidget {
public:
    // Called with true to accept the chip's suggestion, false to reject it.
    using Resolve = std::function<void(bool)>;

    // With `animations` the decision buttons spring in and out and a decision pulses the chip;
    // without, they show and hide at once.
    FactChip(DisplayedFact fact, QWidget* parent, ui_kit::AnimationClock* animations = nullptr);
    ~FactChip() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    // The board's sparkle wave, drawn behind a suggestion's chip.
    void setWaveProgress(double progress);
    [[nodiscard]] double waveProgress() const { return waveProgress_; }
    void setResolve(Resolve resolve) { resolve_ = std::move(resolve); }
    // What a click opens: the fact in the editor.
    void setOpen(std::function<void()> open) { open_ = std::move(open); }
    // Present: the context menu offers "Delete Fact", which runs it.
    void setRemove(std::function<void()> remove) { remove_ = std::move(remove); }
    // Present: the saved fact can move by one place, -1 earlier or +1 later; the menu offers
    // only the directions it can go.
    void setMove(std::function<void(int)> move, bool canMoveEarlier, bool canMoveLater) {
        move_ = std::move(move);
        canMoveEarlier_ = canMoveEarlier;
        canMoveLater_ = canMoveLater;
    }
    void open() const;
    void remove() const;
    // A decision was made on the chip: it swells by 3.5 % and springs back (not under Reduce
    // Motion).
    void pulse();
    [[nodiscard]] double pulseScale() const;
    // Assistive technologies offer "Delete Fact" for a saved fact that no suggestion names.
    [[nodiscard]] bool canDelete() const;
    [[nodiscard]] const DisplayedFact& fact() const { return fact_; }
    // The round buttons are up: the pointer is over the chip or the keyboard is in it.
    [[nodiscard]] bool controlsVisible() const { return controlsVisible_; }
    // Null without a suggestion.
    [[nodiscard]] FactDecisionButton* acceptButton() const { return accept_; }
    [[nodiscard]] FactDecisionButton* rejectButton() const { return reject_; }

    // The width the chip would take with no limit.
    [[nodiscard]] double idealWidth() const;
    // Its size when offered `width`: the text wraps within it.
    [[nodiscard]] QSizeF sizeForWidth(double width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateControls();
    void decide(bool accept);

    struct Line {
        QString text;
        QFont font;
        bool secondary = false;
        bool struckThrough = false;
    };
    [[nodiscard]] double sidePadding() const;
    [[nodiscard]] QRectF lineBounds(const Line& line, double width) const;
    [[nodiscard]] double columnHeight(double width) const;

    DisplayedFact fact_;
    QString emoji_;
    std::vector<Line> lines_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    Resolve resolve_;
    std::function<void()> open_;
    std::function<void()> remove_;
    std::function<void(int)> move_;
    bool canMoveEarlier_ = false;
    bool canMoveLater_ = false;
    bool pressed_ = false;
    FactDecisionButton* reject_ = nullptr;
    FactDecisionButton* accept_ = nullptr;
    bool hovering_ = false;
    bool controlsVisible_ = false;
    double waveProgress_ = -1;
    ui_kit::AnimationClock* animations_;
    std::unique_ptr<ui_kit::AnimatedValue> pulse_;
    ui_kit::AnimationClock::FrameRequest pulseReturn_;
};

// The chips' secondary text (an update's struck-through original): 4.5:1 on every tint.
[[nodiscard]] ui_kit::Rgba chipSecondaryText(ui_kit::ColorScheme scheme);

// What assistive technologies read for a chip: its emoji and text.
[[nodiscard]] QString chipAccessibleName(const model::ClientFact& shown);

}  // namespace rizi::facts_board
