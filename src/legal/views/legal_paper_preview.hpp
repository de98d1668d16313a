#pragma once

// A practice document as a card 220 points tall: a sheet of paper lying in a folder on a desk,
// with the letterhead, the document's title in the serif face and the start of its text (see
// legalPaperExcerpt), a second sheet behind it, and an "Open document" bar along the bottom.
// Clicking the card runs its action and nothing else.
//
// The sheets are paper and look the same in both colour schemes; the desk, the bar and the
// card's edge follow the scheme. Under the pointer the front sheet straightens and rises out of
// the folder, its shadow grows and the bar's arrow moves up and right, on a spring; pressed,
// the card shrinks a little. Reduced motion keeps the sheet upright and in place, the arrow
// still and the card at its size; only the shadow still grows, at once.
//
// For assistive technologies it is one button, "Open " and the title, described as "Read the
// full document"; the texts on the paper are not announced separately.

#include <QAbstractButton>
#include <QPointF>
#include <QTextDocument>

#include <functional>
#include <string_view>

#include "base/signal.hpp"
#include "legal/views/legal_paper_parts.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/button_styles.hpp"
#include "ui_kit/color.hpp"

namespace rizi::legal {

class LegalPaperPreview final : public QAbstractButton {
    Q_OBJECT
public:
    LegalPaperPreview(ui_kit::AnimationClock& animations, const QString& title, std::string_view text,
                      std::function<void()> action, QWidget* parent = nullptr);
    ~LegalPaperPreview() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] ui_kit::ColorScheme colorScheme() const { return scheme_; }
    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const QString& excerpt() const { return excerpt_; }
    [[nodiscard]] bool isHovering() const { return hovering_; }

    // How the moving parts are drawn at this instant.
    struct Pose {
        double frontSheetAngle;  // degrees counter-clockwise, about the sheet's bottom edge's middle
        double frontSheetDrop;   // points down from where the sheet stands
        double frontSheetShadowRadius;
        double arrowShift;  // points right and up
        double scale;       // of the whole card, about its centre
    };
    [[nodiscard]] Pose pose() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;

private:
    void setHovering(bool hovering);
    void paintFrontSheet(QPainter& painter, const Pose& pose);
    void paintBar(QPainter& painter, const Pose& pose);

    QString title_;
    QString excerpt_;
    std::function<void()> action_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool hovering_ = false;
    ui_kit::AnimatedValue hover_;  // 0 at rest, 1 under the pointer
    ui_kit::PressedScale pressed_;
    Connection reduceMotionConnection_;
    QTextDocument sheetText_;  // the title and the excerpt
    RoundedShadow sheetShadow_;
    RoundedShadow barShadow_;
};

}  // namespace rizi::legal
