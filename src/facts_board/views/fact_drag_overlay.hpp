#pragma once

// What a fact drag shows above a whole window: the carried chip under the pointer (a picture
// taken at pickup, over a shadow drawn once) and, below the facts card, the trash: a rounded
// square with our own wastebasket, which swells while the pointer is over it, jolts when a
// fact falls in (its emoji and first letters then lie inside) and shrinks away afterwards.
//
// Each window has one overlay, made by the first board that needs it, with the window's one
// `FactDragController`. The overlay takes no input; while a fact is carried a cover over the
// window takes the pointer and the keys instead (so nothing beneath reacts, and the drag needs
// no platform drag loop): it hands the pointer's moves and release to the board that carries,
// and Escape cancels. Leaving the application cancels too. Under Reduce Motion the bin neither
// swells nor jolts and leaves by fading alone.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "base/signal.hpp"
#include "facts_board/fact_drag.hpp"
#include "ui_kit/color.hpp"

namespace rizi::ui_kit {
class AnimatedValue;
class AnimationClock;
}  // namespace rizi::ui_kit

namespace rizi::facts_board {

// The letters that fall into the bin with a fact: its text without whitespace, the first eight.
[[nodiscard]] QStringList trashLetters(const QString& text);

class FactDragOverlay final : public QWidget {
    Q_OBJECT

public:
    // The board that carries a fact: where the pointer went, in the window's coordinates.
    struct Carrier {
        std::function<void(QPoint)> moved;
        std::function<void(QPoint)> released;
    };

    // The overlay of `window`, made on first use.
    [[nodiscard]] static FactDragOverlay& of(QWidget& window, ui_kit::AnimationClock& animations);
    ~FactDragOverlay() override;

    [[nodiscard]] FactDragController& controller() { return controller_; }
    // Hands the pointer to `carrier` while the controller's item lasts; `chip` is what floats.
    void carry(Carrier carrier, const QImage& chip, ui_kit::ColorScheme scheme);
    // The cover that takes the window's input during a drag (null while none).
    [[nodiscard]] QWidget* cover() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Cover;
    FactDragOverlay(QWidget& window, ui_kit::AnimationClock& animations);

    void follow();
    void stopCarrying();
    void paintTrash(QPainter& painter, const Rect& frame);
    [[nodiscard]] QRect previewArea() const;
    [[nodiscard]] QRect trashArea() const;

    ui_kit::AnimationClock& animations_;
    FactDragController controller_;
    Connection changed_;
    QPointer<Cover> cover_;
    std::optional<Carrier> carrier_;
    QImage preview_;  // the chip with its shadow, made once per pickup
    QPointF previewShadowOffset_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    std::unique_ptr<ui_kit::AnimatedValue> trashOpacity_;  // appearing and leaving
    std::unique_ptr<ui_kit::AnimatedValue> swell_;         // 1.22 at rest, 1.34 targeted
    std::unique_ptr<ui_kit::AnimatedValue> dismiss_;       // 0 shown, 1 gone
    std::unique_ptr<ui_kit::AnimatedValue> impact_;        // seconds into the landing jolt
    std::optional<Uuid> landedID_;
    std::optional<FactDragItem> lastDisposal_;  // drawn while the trash fades out
    Rect lastTrash_;
    QRect paintedPreview_;
};

}  // namespace rizi::facts_board
