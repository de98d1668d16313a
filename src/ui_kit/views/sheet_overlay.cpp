#include "ui_kit/views/sheet_overlay.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace rizi::ui_kit {

SheetOverlay::SheetOverlay(QWidget& host) : QWidget(&host), host_(host) {
    setObjectName(QStringLiteral("sheetOverlay"));
    setFocusPolicy(Qt::StrongFocus);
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
    if (panel_ != nullptr) panel_->setParent(this);
    place();
}

void SheetOverlay::setColorScheme(ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    update();
}

void SheetOverlay::present(QWidget* focus) {
    place();
    show();
    raise();
    if (panel_ != nullptr) panel_->show();
    QWidget* target = focus != nullptr ? focus : this;
    if (focus == nullptr && panel_ != nullptr) {
        // The panel's first control that takes the keyboard.
        for (QWidget* child : panel_->findChildren<QWidget*>()) {
            if (child->focusPolicy() & Qt::TabFocus && child->isEnabled() && child->isVisibleTo(panel_)) {
                target = child;
                break;
            }
        }
    }
    target->setFocus(Qt::OtherFocusReason);
}

void SheetOverlay::dismiss() {
    if (!isVisible()) return;
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    // The focus goes back to the screen beneath rather than nowhere.
    if (hadFocus) host_.setFocus(Qt::OtherFocusReason);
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
        case QEvent::MouseButtonPress:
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
}

}  // namespace rizi::ui_kit
