#include "app/views/root_view.hpp"

#include <QAction>
#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "account/views/login_view.hpp"
#include "app/views/library_view.hpp"
#include "app/views/main_window.hpp"
#include "app/views/settings_screen.hpp"
#include "room/views/room_display_observer.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/pooled_thread_registers.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/window_cover_view.hpp"
#include "vault/views/unlock_window_effects.hpp"
#include "vault/views/vault_door_overlay.hpp"
#include "vault/views/vault_view.hpp"

namespace rizi::app {
namespace {

QWidget* makeDeletingOverlay(QWidget* parent) {
    auto* overlay = new QWidget(parent);
    overlay->setObjectName(QStringLiteral("deletingOverlay"));
    overlay->setAttribute(Qt::WA_StyledBackground);
    overlay->setStyleSheet(
        QStringLiteral("#deletingOverlay { background: rgba(255, 255, 255, 140); border-radius: 16px; }"));
    auto* layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* progress = new QProgressBar(overlay);
    progress->setRange(0, 0);  // under way, no fraction known
    progress->setTextVisible(false);
    layout->addWidget(progress);
    layout->addWidget(new QLabel(QStringLiteral("Deleting\u2026"), overlay), 0, Qt::AlignHCenter);
    overlay->adjustSize();
    overlay->hide();
    return overlay;
}

}  // namespace

RootView::RootView(Workspace& workspace, RootState& state, Screens screens, QToolBar& toolbar,
                   ui_kit::AnimationClock& animations, QWidget* parent)
    : QWidget(parent), workspace_(workspace), state_(state), screens_(std::move(screens)), toolbar_(toolbar) {
    setObjectName(QStringLiteral("rootView"));
    // No least size of its own: the window's least size holds for the whole window, menu bar and
    // toolbar included, so at that size the content is never cut off at the window's edge.
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("screenHolder"));
    stack_ = new QStackedLayout(holder);
    stack_->setStackingMode(QStackedLayout::StackAll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder);
    deletingOverlay_ = makeDeletingOverlay(this);
    // The doors and the reveal cover the whole window, menu bar and toolbar included, and take
    // every click and key while they show.
    doors_ = new vault::VaultDoorWindowOverlay(animations, *this);
    windowEffects_ = new vault::UnlockWindowEffects(animations, *this);

    // Every room of the window is drawn at the scale of the screen that shows it.
    roomDisplay_ = new room::RoomDisplayObserver(*this);
    connect(roomDisplay_, &room::RoomDisplayObserver::scaleChanged, this, [this](double scale) {
        if (auto* library = qobject_cast<LibraryView*>(library_.data())) library->setRoomScale(scale);
        if (auto* settings = qobject_cast<SettingsScreen*>(screen_.data())) settings->setRoomScale(scale);
    });

    toolbarButton_ = new QAction(this);
    connect(toolbarButton_, &QAction::triggered, this, [this] { state_.pressToolbarItem(); });

    stateWatch_ = state_.changed.connect([this] { render(); });
    workspaceWatch_ = workspace_.changed.connect([this] { render(); });
    // The window is brought forward by whoever needs it (the tray, an opened address).
    workspace_.setShowWindow([this] { bringForward(*window()); });
    render();
}

RootView::~RootView() {
    stateWatch_.disconnect();
    workspaceWatch_.disconnect();
    workspace_.setShowWindow({});
    // The screens go while this view is still whole: a vault screen handing back its reveal on
    // the way out calls into it, which must then change nothing.
    tearingDown_ = true;
    delete screen_.data();
    delete library_.data();
}

void RootView::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
    render();
}

void RootView::setUnlockReveal(const std::optional<vault::UnlockRevealState>& reveal) {
    if (tearingDown_) return;
    unlockReveal_ = reveal;
    render();
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An error raised while the window was away is shown when it comes back.
    showErrorIfAny();
    showAccessIssueIfAny();
    placeFocus();
    if (appeared_) return;
    appeared_ = true;
    state_.appeared();
}

void RootView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window is still there: the doors run on to their end.
    if (!event->spontaneous()) state_.disappeared();
}

void RootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintWorkspaceBackground(painter, rect(), scheme_, false, palette().highlight().color(), layoutDirection());
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    deletingOverlay_->move((width() - deletingOverlay_->width()) / 2, (height() - deletingOverlay_->height()) / 2);
}

void RootView::showScreen(RootState::Content content) {
    const auto account = workspace_.currentAccountID();
    // The library layer lies under the other screens while the notebook is open, so the unlock
    // reveal opens onto it; another account's library starts afresh.
    const bool open = state_.isNotebookOpen();
    if (library_ && (!open || libraryAccount_ != account)) {
        stack_->removeWidget(library_);
        // Gone with the library's text: what the threads' registers last carried of it.
        connect(library_, &QObject::destroyed, [] { ui_kit::clearPooledThreadRegisters(); });
        library_->deleteLater();
        library_ = nullptr;
    }
    if (open && !library_ && screens_.library) {
        library_ = screens_.library(this);
        if (auto* library = qobject_cast<LibraryView*>(library_.data())) library->setRoomScale(roomDisplay_->scale());
        stack_->insertWidget(0, library_);
        libraryAccount_ = account;
    }

    // The screen above it: none when the library is the screen; another kind, or another
    // account's, starts afresh.
    const bool wantsScreen = content != RootState::Content::library;
    if (screen_ && (!wantsScreen || content != shown_ || account != shownAccount_)) {
        stack_->removeWidget(screen_);
        screen_->deleteLater();
        screen_ = nullptr;
    }
    if (wantsScreen && !screen_) placesFocus_ = true;
    if (!wantsScreen && content != shown_) placesFocus_ = true;
    if (wantsScreen && !screen_) {
        const ScreenFactory* factory = &screens_.signIn;
        if (content == RootState::Content::lockedSettings) factory = &screens_.lockedSettings;
        if (content == RootState::Content::vault) factory = &screens_.vault;
        screen_ = *factory ? (*factory)(this) : new QWidget(this);
        if (auto* settings = qobject_cast<SettingsScreen*>(screen_.data()))
            settings->setRoomScale(roomDisplay_->scale());
        stack_->addWidget(screen_);
    }
    if (screen_) {
        stack_->setCurrentWidget(screen_);
        screen_->raise();
    } else if (library_) {
        stack_->setCurrentWidget(library_);
    }
    if (library_) {
        // Beneath a screen it is only a picture: no input, nothing read out. Its controls take the
        // keyboard, never the library as a whole.
        library_->setAttribute(Qt::WA_TransparentForMouseEvents, screen_ != nullptr);
    }
    shown_ = content;
    shownAccount_ = account;
}
void RootView::render() {
    showScreen(state_.content());
    const bool deleting = workspace_.account().isDeletingNotebook();
    for (QWidget* layer : {currentScreen(), libraryLayer()}) {
        if (layer != nullptr) layer->setEnabled(!deleting);
    }
    deletingOverlay_->setVisible(deleting);
    deletingOverlay_->raise();
    doors_->update({workspace_.notebook().isClosingNotebook(), state_.doorsClosed(), state_.fadingDoorArtwork(),
                    state_.showsLockedPanel(), state_.showsClosingLock()},
                   scheme_);
    const bool revealing = state_.isNotebookOpen() && state_.completingUnlock();
    windowEffects_->update(state_.hidesToolbarItems(), revealing ? unlockReveal_ : std::nullopt);

    const auto item = state_.toolbarItem();
    // The item is in the toolbar only while there is one; hiding during the doors and the
    // reveal is the window effects' job.
    const bool wanted = item != RootState::ToolbarItem::none;
    if (wanted && !toolbar_.actions().contains(toolbarButton_)) toolbar_.addAction(toolbarButton_);
    if (!wanted && toolbar_.actions().contains(toolbarButton_)) toolbar_.removeAction(toolbarButton_);
    toolbarButton_->setEnabled(state_.toolbarItemEnabled());
    // Without a notebook (signed out, or one still to set up) the way back names none.
    QString label = QStringLiteral("Settings");
    if (item == RootState::ToolbarItem::backToLockedNotebook) {
        label = state_.hasNotebook() ? QStringLiteral("Back to locked notebook") : QStringLiteral("Back");
    }
    toolbarButton_->setText(label);
    toolbarButton_->setToolTip(label);
    toolbarButton_->setShortcut(item == RootState::ToolbarItem::backToLockedNotebook ? QKeySequence(Qt::Key_Escape)
                                                                                     : QKeySequence());
    showErrorIfAny();
    showAccessIssueIfAny();
    placeFocus();
}

void RootView::placeFocus() {
    if (!placesFocus_ || !isVisible()) return;
    QWidget* focused = window()->focusWidget();
    // The doors or the reveal hold the keyboard while they cover the window.
    if (focused != nullptr && focused->isVisible() && dynamic_cast<ui_kit::WindowCoverView*>(focused) != nullptr)
        return;
    placesFocus_ = false;
    QWidget* screen = currentScreen();
    // A screen that gave the keyboard to one of its controls keeps it there.
    if (screen == nullptr || (focused != nullptr && focused->isVisible() && screen->isAncestorOf(focused))) return;
    if (ui_kit::focusDefaultButton(*screen)) return;
    QWidget* target = ui_kit::firstControl(*screen);
    // A screen with no control at all leaves the keyboard with the toolbar's item; one whose
    // controls are yet to show (the sign-in's, until the keyring answers) gives it out itself.
    const auto controls = screen->findChildren<QWidget*>();
    const bool hasControls = std::any_of(controls.begin(), controls.end(),
                                         [](const QWidget* widget) { return widget->focusPolicy() & Qt::TabFocus; });
    if (target == nullptr && !hasControls) target = toolbar_.widgetForAction(toolbarButton_);
    if (target != nullptr) target->setFocus(Qt::OtherFocusReason);
}

void RootView::showErrorIfAny() {
    if (showingError_ || !workspace_.error() || !isVisible()) return;
    showingError_ = true;
    // Shown after this turn, so the change that raised it finishes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const auto text = workspace_.error();
            if (!text) {
                showingError_ = false;  // cleared before it could be shown
                return;
            }
            auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Dedo"), QString::fromStdString(*text),
                                        QMessageBox::NoButton, this);
            box->setObjectName(QStringLiteral("errorAlert"));
            box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
            box->setAttribute(Qt::WA_DeleteOnClose);
            connect(box, &QMessageBox::finished, this, [this, text] {
                showingError_ = false;
                // Only the error that was read goes; one raised meanwhile is shown next.
                if (workspace_.error() == text) workspace_.setError(std::nullopt);
                showErrorIfAny();
            });
            box->open();
        },
        Qt::QueuedConnection);
}

// Capture could not start for lack of access: why, and a way to try again for the client shown.
void RootView::showAccessIssueIfAny() {
    if (showingAccessIssue_ || !workspace_.recordingRoad().captureAccessIssue() || !isVisible()) return;
    showingAccessIssue_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            auto& road = workspace_.recordingRoad();
            const auto issue = road.captureAccessIssue();
            if (!issue) {
                showingAccessIssue_ = false;
                return;
            }
            const auto title = *issue == audio::CaptureAccessIssue::microphone
                                   ? QStringLiteral("Allow Microphone Access")
                                   : QStringLiteral("Check System Audio Access");
            auto* box = new QMessageBox(QMessageBox::NoIcon, title, QString::fromStdString(audio::description(*issue)),
                                        QMessageBox::NoButton, this);
            box->setObjectName(QStringLiteral("captureAccessAlert"));
            auto* again = box->addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
            box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            box->setAttribute(Qt::WA_DeleteOnClose);
            connect(box, &QMessageBox::finished, this, [this, box, again] {
                showingAccessIssue_ = false;
                const bool retry = box->clickedButton() == again;
                // However it is dismissed, the issue is cleared.
                workspace_.recordingRoad().setCaptureAccessIssue(std::nullopt);
                if (const auto client = workspace_.navigation().selectedClassID(); retry && client) {
                    workspace_.startSession(*client);
                }
            });
            box->open();
        },
        Qt::QueuedConnection);
}

void applyWindowColorScheme(QWidget& window, RootView& root, ui_kit::ColorScheme scheme) {
    // Menus, dialogs, the menu bar and the toolbar take the scheme from the application's palette.
    ui_kit::applyApplicationColorScheme(scheme);
    ui_kit::applyWarmAppearance(window, scheme);
    root.setColorScheme(scheme);
    if (auto* library = qobject_cast<LibraryView*>(root.libraryLayer())) library->setColorScheme(scheme);
    if (auto* screen = qobject_cast<vault::VaultView*>(root.currentScreen())) screen->setColorScheme(scheme);
    if (auto* signIn = qobject_cast<account::LoginView*>(root.currentScreen())) signIn->setColorScheme(scheme);
    if (auto* settings = qobject_cast<SettingsScreen*>(root.currentScreen())) settings->setColorScheme(scheme);
}

}  // namespace rizi::app
