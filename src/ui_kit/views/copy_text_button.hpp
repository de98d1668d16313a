#pragma once

// The small button that puts a piece of text on the clipboard and then shows a check mark
// (and "Copied") for three seconds after the latest successful copy. With its word shown it
// wears the plain document action look (OptionalDocumentActionStyle); the bare icon has none.

#include <QAbstractButton>
#include <QString>

#include <optional>

#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/uuid.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/button_styles.hpp"
#include "ui_kit/views/focus_ring.hpp"

class QPainter;

namespace rizi::ui_kit {

struct CopyTextButtonStyle {
    double wellWidth = 22.0;  // the icon's well, the whole of it clickable
    double wellHeight = 24.0;
    double iconSide = 17.0;
    double spacing = 6.0;          // between the well and the word
    double enteringScale = 0.55;   // an icon grows from this as it comes in
    double copiedSeconds = 3.0;    // how long "Copied" stays after the latest copy
    double springResponse = 0.32;  // the icons' swap
    double springDamping = 0.72;
    double reducedSwapSeconds = 0.15;  // with motion reduced: a plain fade of this length
};

class CopyTextButton final : public QAbstractButton, public FocusOutlined {
    Q_OBJECT
public:
    // `copyText` is what is copied (the button is disabled while it is empty); `title` says what
    // it is, for the tooltip and the accessible name ("client consent form").
    CopyTextButton(AnimationClock& clock, QString copyText, QString title, bool showsLabel, QWidget* parent = nullptr);
    ~CopyTextButton() override;

    void setCopyText(const QString& copyText);
    void setTitle(const QString& title);
    void setShowsLabel(bool showsLabel);
    void setReduceTransparency(bool reduceTransparency);

    [[nodiscard]] const QString& copyText() const { return copyText_; }
    [[nodiscard]] bool isCopied() const { return isCopied_; }
    [[nodiscard]] const std::optional<Uuid>& copyRequest() const { return copyRequest_; }
    // How far the icons have swapped: 0 shows the copy icon, 1 the check mark (a spring may
    // pass 1 for a moment).
    [[nodiscard]] double iconSwap() const { return iconSwap_.value(); }
    // The scale the labelled button is drawn at now (below 1 while it shrinks under a press).
    [[nodiscard]] double pressScale() const { return press_.value(); }

    // The copy action (pressing the button runs it).
    void copy();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] std::optional<FocusOutline> focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;

private:
    void setCopied(bool copied);
    void refreshDescriptions();
    [[nodiscard]] QString label() const;
    // The icon and the word, as wide as they need in `font`.
    [[nodiscard]] QSizeF contentSize(const QFont& font) const;
    void paintContent(QPainter& painter, const QRectF& area, const QColor& primary) const;

    AnimationClock& clock_;
    CopyTextButtonStyle style_;
    QString copyText_;
    QString title_;
    bool showsLabel_;
    bool reduceTransparency_ = false;
    bool isCopied_ = false;
    std::optional<Uuid> copyRequest_;
    AnimatedValue iconSwap_;
    PressedScale press_;
    Timer reset_;
    Lifetime lifetime_;
};

}  // namespace rizi::ui_kit
