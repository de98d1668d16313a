#pragma once

// The emoji well of the fact editor and the picker that opens from it. The well takes the
// keyboard like a button: a click, Space or Return opens the picker, and any other typed or
// composed text makes its last character (grapheme cluster) the fact's emoji, a letter as much as
// an emoji. The picker is our own (the desktop has no system character palette to ask): a search
// field over a grid of the catalogue's emoji, opened beside the well; a choice arrives through
// the same insert path as typing. Disabled, the well ignores clicks, keys and inserted text.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "facts_board/fact_emoji_sparkles.hpp"
#include "facts_board/facts_analysis.hpp"
#include "ui_kit/animation.hpp"

class QLineEdit;
class QListWidget;

namespace rizi::ui_kit {
class CardLoadingBorder;
}

namespace rizi::facts_board {

struct FactEmojiFieldStyle {
    static constexpr int kSize = 48;
    static constexpr double kCornerRadius = 10;
    static constexpr double kFillOpacity = 0.5 * 0.18;  // the quaternary style at 0.5
    static constexpr double kEmojiSize = 25;
    static constexpr double kPlaceholderSize = 9;
    static constexpr double kBadgeSize = 11;
    static constexpr double kBadgeInset = 1;
    static constexpr double kHiddenScale = 0.6;  // a revealed emoji grows from this
    static constexpr double kBorderCycle = 3.2;
    static constexpr int kPickerWidth = 320;
    static constexpr int kPickerHeight = 300;
    static constexpr int kPickerCell = 36;
    static constexpr int kPickerGap = 12;  // between the well and the picker
};

inline constexpr char kEmojiWellChooseName[] = "Choose fact emoji";
inline constexpr char kEmojiWellAutoName[] = "Auto select emoji. Choose your own emoji";

// The grid of emoji to choose from, filtered by name as the search field is typed into.
class FactEmojiPicker final : public QWidget {
public:
    FactEmojiPicker(std::vector<EmojiChoice> choices, std::function<void(const QString&)> chosen, QWidget* parent);

    // Opens beside `anchor` (on the right when the screen has room, else on the left).
    void openBeside(const QWidget& anchor);
    [[nodiscard]] QLineEdit& searchField() const { return *search_; }
    [[nodiscard]] QListWidget& grid() const { return *grid_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter(const QString& text);
    void choose();

    std::vector<EmojiChoice> choices_;
    std::function<void(const QString&)> chosen_;
    QLineEdit* search_;
    QListWidget* grid_;
};

class FactEmojiField final : public QWidget {
public:
    // `choose` gets the chosen character; `choices` fill the picker.
    FactEmojiField(ui_kit::AnimationClock& clock, std::vector<EmojiChoice> choices,
                   std::function<void(const std::string&)> choose, QWidget* parent);
    ~FactEmojiField() override;

    // What the well shows: the fact's emoji, or, while one the service chose is revealed, that
    // one growing and fading in with `reveal` (0 hidden, 1 shown).
    void setEmoji(const std::string& emoji);
    void setRevealed(std::optional<std::string> emoji);
    void setRevealProgress(double progress);
    // Busy: the well is disabled and, while nothing is revealed, the loading line runs round it.
    void setBusy(bool busy);
    void setBorderFinishingAt(std::optional<ContinuousInstant> finishingAt);
    // Starts the burst of dots (none under reduce motion); nothing clears it but its own end.
    void setSparkleStart(std::optional<ContinuousInstant> startedAt);

    // The insert path of typed, composed and picked text: its last character becomes the emoji.
    void insertText(const QString& text);
    void openPicker();
    [[nodiscard]] FactEmojiPicker* picker() const { return picker_; }
    [[nodiscard]] ui_kit::CardLoadingBorder& border() const { return *border_; }
    [[nodiscard]] bool showsSparkles() const;
    [[nodiscard]] QSize sizeHint() const override { return {FactEmojiFieldStyle::kSize, FactEmojiFieldStyle::kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void updateNames();
    void placeSparkles();

    ui_kit::AnimationClock& clock_;
    std::vector<EmojiChoice> choices_;
    std::function<void(const std::string&)> choose_;
    std::string emoji_;
    std::optional<std::string> revealed_;
    double reveal_ = 0;
    bool busy_ = false;
    ui_kit::CardLoadingBorder* border_;
    FactEmojiPicker* picker_ = nullptr;
    QWidget* sparkles_ = nullptr;  // a sibling over the well: the burst reaches beyond it
};

}  // namespace rizi::facts_board
