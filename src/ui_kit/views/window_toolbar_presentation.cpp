/*
 * Hides a toolbar in full screen, brings it back under the pointer, and colours it by the scheme.
 * Both setters store their value and run apply(), which may run any number of times because
 * hiddenForFullScreen_ remembers that the toolbar has already been put away. In full screen a thin
 * strip along the window's top edge catches the pointer; the event filter shows the toolbar when
 * the pointer enters the strip and hides it when the pointer leaves the toolbar.
 */
#include "ui_kit/views/window_toolbar_presentation.hpp"

#include <QEvent>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {

WindowToolbarPresentation::WindowToolbarPresentation(QWidget& toolbar) : QObject(&toolbar), toolbar_(toolbar) {
    toolbar_.installEventFilter(this);
    apply();
}

void WindowToolbarPresentation::setPresentation(const WindowPresentation& presentation) {
    presentation_ = presentation;
    apply();
}

void WindowToolbarPresentation::setColorScheme(ColorScheme scheme) {
    scheme_ = scheme;
    apply();
}

void WindowToolbarPresentation::apply() {
    QPalette palette = toolbar_.palette();
    palette.setColor(QPalette::Window, toQColor(WarmPalette::windowBackground(scheme_)));
    toolbar_.setPalette(palette);
    toolbar_.setAutoFillBackground(presentation_.isFullScreen);

    if (!presentation_.isFullScreen) {
        if (revealZone_ != nullptr) revealZone_->hide();
        // A toolbar hidden by someone else, not by this object, stays hidden.
        if (hiddenForFullScreen_) toolbar_.show();
        hiddenForFullScreen_ = false;
        return;
    }
    QWidget* window = toolbar_.window();
    // A toolbar without a parent is its own window, so no strip is made; a later apply() in full
    // screen tries again.
    if (revealZone_ == nullptr && window != &toolbar_) {
        revealZone_ = new QWidget(window);  // owned by the window
        revealZone_->setObjectName(QStringLiteral("toolbarRevealZone"));
        revealZone_->installEventFilter(this);
        window->installEventFilter(this);
    }
    // Hides on entry only, so a scheme change while the toolbar is revealed does not take it from
    // under the pointer.
    if (!hiddenForFullScreen_) toolbar_.hide();
    hiddenForFullScreen_ = true;
    placeRevealZone();
}

void WindowToolbarPresentation::placeRevealZone() {
    if (revealZone_ == nullptr) return;
    revealZone_->setGeometry(0, 0, revealZone_->parentWidget()->width(), kToolbarRevealZoneHeight);
    revealZone_->raise();
    revealZone_->show();
}

bool WindowToolbarPresentation::eventFilter(QObject* watched, QEvent* event) {
    if (!presentation_.isFullScreen) return false;
    if (watched == revealZone_ && event->type() == QEvent::Enter) {
        toolbar_.show();
        revealZone_->raise();
    } else if (watched == &toolbar_ && event->type() == QEvent::Leave) {
        toolbar_.hide();
    } else if (revealZone_ != nullptr && watched == revealZone_->parentWidget() && event->type() == QEvent::Resize) {
        placeRevealZone();
    }
    // The filter only watches; each event still reaches its receiver.
    return false;
}

}  // namespace rizi::ui_kit
