#pragma once

// A chip leaving the facts board, in its place: the chip's picture (taken once as it goes, with
// a softened copy made once beside it) shrinks, fades and softens while dots of `tint` fly out
// round it, over 0.26 s; then the view deletes itself. Softening crossfades the two pictures, so
// no frame blurs anything. Under Reduce Motion the picture only fades. It takes no input.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>

#include "ui_kit/animation.hpp"

namespace rizi::facts_board {

class FactDismissal final : public QWidget {
    Q_OBJECT

public:
    // Over `chip`'s place in `parent` (the chip's own parent).
    FactDismissal(const QWidget& chip, const QColor& tint, ui_kit::AnimationClock& animations, QWidget* parent);
    ~FactDismissal() override;
    [[nodiscard]] double progress() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage sharp_;
    QImage soft_;
    QColor tint_;
    bool still_;
    std::unique_ptr<ui_kit::AnimatedValue> progress_;
};

}  // namespace rizi::facts_board
