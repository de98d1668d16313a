#include "ui_kit/views/sheet_overlay.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"

namespace rizi::ui_kit {
namespace {

bool canTakeFocusBack(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

}  // namespace

SheetOverlay::SheetOverlay(QWidget& host) : QWidget(&host), host_(host) {
    setObjectName(QStringLiteral("sheetOverlay"));
    // A click on the dimmed backdrop keeps the keyboard in the sheet; Tab never stops on it.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleRole(*this, QAccessible::Dialog);
    hide();
    host_.installEventFilter(this);
    place();
}

SheetOverlay::~SheetOverlay() {
    host_.removeEventFilter(this);
}

void SheetOverlay::setPanel(QWidget* panel, QSize size) {
    if (panel_ != nullptr && panel_ != panel) panel_->deleteLater();
    panel_ = panel;
    panelSize_ = size;
    if (panel_ != nullptr) {
        panel_->setParent(this);
        setAccessibleName(panel_->accessibleName());
    }
    place();
}

void SheetOverlay::setPanelCornerRadius(double radius) {
    panelCornerRadius_ = radius;
    update();
}

void SheetOverlay::setColorScheme(ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    update();
}

void SheetOverlay::present(QWidget* focus) {
    if (!isVisible()) {
        // The window's own focus child: the window need not be the active one.
        QWidget* had = window()->focusWidget();
        returnFocus_ = had != nullptr && had != this && !isAncestorOf(had) ? had : nullptr;
    }
    place();
    show();
    raise();
    if (panel_ != nullptr) panel_->show();
    QWidget* target = focus;
    // Else the panel's first control that takes the keyboard.
    if (target == nullptr && panel_ != nullptr) target = firstControl(*panel_);
    (target != nullptr ? target : this)->setFocus(Qt::OtherFocusReason);
}

void SheetOverlay::dismiss() {
    if (!isVisible()) return;
    QWidget* focused = window()->focusWidget();
    const bool hadFocus = focused == this || isAncestorOf(focused);
    hide();
    if (!hadFocus && focused != nullptr) return;
    // The focus goes back where it was, else to the screen beneath's first control, never nowhere.
    QWidget* target = canTakeFocusBack(returnFocus_) ? returnFocus_.data() : firstControl(host_);
    (target != nullptr ? target : &host_)->setFocus(Qt::OtherFocusReason);
    returnFocus_ = nullptr;
}

void SheetOverlay::place() {
    setGeometry(host_.rect());
    if (panel_ == nullptr) return;
    const int width = std::max(0, std::min(panelSize_.width(), host_.width() - 2 * SheetStyle::kMinimumMargin));
    const int height = std::max(0, std::min(panelSize_.height(), host_.height() - 2 * SheetStyle::kMinimumMargin));
    panel_->setGeometry((host_.width() - width) / 2, (host_.height() - height) / 2, width, height);
}

bool SheetOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &host_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

bool SheetOverlay::event(QEvent* event) {
    // Whatever reaches the sheet itself (not the panel's controls) goes no further: the screen
    // beneath never sees it.
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            QWidget::event(event);
            event->accept();
            // A press that a control of the panel let pass comes here too: only the backdrop counts.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (panel_ == nullptr || !panel_->geometry().contains(at)) Q_EMIT backdropClicked();
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
            QWidget::event(event);
            event->accept();
            return true;
        default:
            return QWidget::event(event);
    }
}

void SheetOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) Q_EMIT escapePressed();
    // Pressed on the backdrop itself (a key passed up from the panel has had its chance there):
    // the panel's default button takes it.
    if (isActivationKey(*event) && !event->isAutoRepeat() && QApplication::focusWidget() == this && panel_ != nullptr) {
        if (QAbstractButton* button = shownDefaultButton(*panel_)) button->click();
    }
    event->accept();
}

bool SheetOverlay::focusNextPrevChild(bool next) {
    // Tab moves among the sheet's own controls only.
    QWidget* start = QApplication::focusWidget();
    if (start == nullptr || !isAncestorOf(start)) start = this;
    QWidget* candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != this && isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start && candidate != nullptr);
    return true;
}

void SheetOverlay::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const double opacity =
        scheme_ == ColorScheme::dark ? SheetStyle::kDarkScrimOpacity : SheetStyle::kLightScrimOpacity;
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)));
    // The panel stands on a card of the window's colour, so its controls never float over what
    // lies beneath the scrim; a panel that paints itself covers it.
    if (panel_ == nullptr || !panel_->isVisible()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(panel_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), panelCornerRadius_,
                        panelCornerRadius_);
    painter.fillPath(card, palette().color(QPalette::Window));
    painter.strokePath(card, QPen(palette().color(QPalette::Mid), 1.0));
}

}  // namespace rizi::ui_kit
