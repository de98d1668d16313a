#include "app/views/background_recording_panel.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace rizi::app {

QRect clampFrameInto(QRect frame, QRect area) {
    // Qt's y grows downwards: the panel's bottom-left corner of the other convention is its
    // top-left here, and a frame too large stays at the area's top.
    const int x =
        std::min(std::max(frame.left(), area.left()), std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::min(std::max(frame.top(), area.top()), std::max(area.top(), area.bottom() + 1 - frame.height()));
    frame.moveTo(x, y);
    return frame;
}

BackgroundRecordingPanel::BackgroundRecordingPanel(RecordingControlsSource& source, QWidget& mainWindow,
                                                   ui_kit::AnimationClock* levelClock, QObject* parent)
    : QObject(parent), source_(source), levelClock_(levelClock), mainWindow_(&mainWindow) {
    // Activation, the window's state and the screens all come back through update(), queued so
    // that it reads the state after the change has landed.
    mainWindow.installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { scheduleUpdate(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { scheduleUpdate(); });
    connect(qApp, &QGuiApplication::screenAdded, this, [this] { scheduleUpdate(); });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { scheduleUpdate(); });
    connection_ = source_.changed().connect([this] { scheduleUpdate(); });
    update();
}

BackgroundRecordingPanel::~BackgroundRecordingPanel() {
    if (mainWindow_) mainWindow_->removeEventFilter(this);
    delete panel_.data();
}

bool BackgroundRecordingPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_) {
        switch (event->type()) {
            case QEvent::ActivationChange:
            case QEvent::WindowStateChange:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Expose:
                scheduleUpdate();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void BackgroundRecordingPanel::scheduleUpdate() {
    if (updateScheduled_) return;
    updateScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            updateScheduled_ = false;
            update();
        },
        Qt::QueuedConnection);
}

bool BackgroundRecordingPanel::isMainWindowInFront() const {
    if (inFrontProbe_) return inFrontProbe_();
    if (!mainWindow_) return false;
    // The window counts as in front when it or one of its dialogs (a sheet) is the active
    // window, the program is active, and the window is shown, not minimized, and exposed (an
    // X11 window on another desktop or fully covered is not).
    QWidget* active = QApplication::activeWindow();
    bool ownsActive = false;
    for (QWidget* w = active; w != nullptr; w = w->parentWidget()) {
        if (w->window() == mainWindow_) {
            ownsActive = true;
            break;
        }
    }
    QWindow* handle = mainWindow_->windowHandle();
    return ownsActive && QGuiApplication::applicationState() == Qt::ApplicationActive && mainWindow_->isVisible() &&
           !mainWindow_->isMinimized() && handle != nullptr && handle->isExposed();
}

void BackgroundRecordingPanel::update() {
    if (!mainWindow_) {
        if (panel_) panel_->hide();
        return;
    }
    const auto session = source_.recordedSessionID();
    if (session != state_.sessionID) positioned_ = false;
    state_.track(session);
    if (state_.shouldShow(isMainWindowInFront(), source_.isNotebookOpen(), source_.isFinishingRecording())) {
        if (!panel_) makePanel();
        place();
        if (!panel_->isVisible()) panel_->show();
        return;
    }
    if (panel_ && panel_->isVisible()) panel_->hide();
    // A recording that ended takes its panel with it; a later one makes a fresh panel.
    if (!session && panel_) {
        delete panel_.data();
        controls_ = nullptr;
    }
}

void BackgroundRecordingPanel::makePanel() {
    auto* panel = new QWidget(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->setWindowTitle(QStringLiteral("Recording"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kRootPadding, kRootPadding, kRootPadding, kRootPadding);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The buttons hold the controller through a guarded pointer, so the panel keeps none alive.
    QPointer<BackgroundRecordingPanel> self(this);
    controls_ = new RecordingControls(source_,
                                      {.showsReturn = true,
                                       .returnToSession =
                                           [self] {
                                               if (self) self->returnToRecordedSession();
                                           },
                                       .dismissFloatingPanel =
                                           [self] {
                                               if (self) self->dismissForSession();
                                           },
                                       .levelClock = levelClock_},
                                      panel);
    // A click on an inactive panel presses the button at once: the panel never takes focus, so
    // the window manager passes the first click through.
    for (auto* button : controls_->findChildren<QWidget*>()) button->setFocusPolicy(Qt::NoFocus);
    controls_->setColorScheme(scheme_);
    layout->addWidget(controls_);
    panel->adjustSize();
    panel_ = panel;
}

void BackgroundRecordingPanel::place() {
    QScreen* target = QGuiApplication::screenAt(QCursor::pos());
    if (target == nullptr && mainWindow_) target = mainWindow_->screen();
    if (target == nullptr) target = QGuiApplication::primaryScreen();
    if (target == nullptr) return;
    QRect frame = panel_->geometry();
    if (!positioned_) {
        const QRect area = target->availableGeometry();
        frame.moveTo(area.right() + 1 - frame.width() - kScreenInset,
                     area.bottom() + 1 - frame.height() - kScreenInset);
        panel_->move(clampFrameInto(frame, area).topLeft());
        positioned_ = true;
        return;
    }
    // Where the user dragged it stays, unless no screen holds it whole any more.
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(frame)) return;
    }
    QScreen* own = QGuiApplication::screenAt(frame.center());
    panel_->move(clampFrameInto(frame, (own != nullptr ? own : target)->availableGeometry()).topLeft());
}

void BackgroundRecordingPanel::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    if (controls_ != nullptr) controls_->setColorScheme(scheme);
}

void BackgroundRecordingPanel::returnToRecordedSession() {
    if (!source_.recordedSessionID()) return;
    source_.openRecordingRoute();
    if (mainWindow_) {
        if (mainWindow_->isMinimized()) mainWindow_->showNormal();
        mainWindow_->show();
        mainWindow_->raise();
        mainWindow_->activateWindow();
    }
    if (panel_) panel_->hide();
}

void BackgroundRecordingPanel::dismissForSession() {
    state_.dismissedSessionID = state_.sessionID;
    if (panel_) panel_->hide();
}

}  // namespace rizi::app
