#pragma once

// The whole content of the main window: it shows the screen `RootState` decides on (sign-in,
// the notebook's vault screen, the library, or the settings of a locked notebook), the
// "Deleting…" overlay, a cover that swallows input while the notebook closes, the toolbar of
// the locked states and the workspace's error alert. A screen that comes gets the keyboard (its
// default button, else its first control; the toolbar's item when it has none), once no cover
// holds it; on the locked settings Escape goes back to the locked notebook, as the toolbar's
// item does. It measures the screen that shows its window and hands the room scale to the
// library, so every room is drawn at that scale.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/root_state.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "vault/unlock_reveal.hpp"

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolBar;
class QAction;

namespace rizi::room {
class RoomDisplayObserver;
}  // namespace rizi::room

namespace rizi::vault {
class VaultDoorWindowOverlay;
class UnlockWindowEffects;
}  // namespace rizi::vault

namespace rizi::app {

class RootView final : public QWidget {
    Q_OBJECT
public:
    // Builds the screen of one kind; called again whenever a screen must start afresh (a new
    // account's library, for example).
    using ScreenFactory = std::function<QWidget*(QWidget* parent)>;
    struct Screens {
        ScreenFactory signIn;
        ScreenFactory vault;
        ScreenFactory library;
        ScreenFactory lockedSettings;
    };

    RootView(Workspace& workspace, RootState& state, Screens screens, QToolBar& toolbar,
             ui_kit::AnimationClock& animations, QWidget* parent = nullptr);
    ~RootView() override;

    [[nodiscard]] RootState::Content shownContent() const { return shown_; }
    // The screen shown above the library layer (sign-in, notebook, locked settings); none while
    // the library is the screen.
    [[nodiscard]] QWidget* currentScreen() const { return screen_ ? screen_.data() : library_.data(); }
    // The open notebook's library, also while a screen lies above it.
    [[nodiscard]] QWidget* libraryLayer() const { return library_; }
    void setColorScheme(ui_kit::ColorScheme scheme);
    // The vault screen's reveal of the opened notebook, shown over the whole window.
    void setUnlockReveal(const std::optional<vault::UnlockRevealState>& reveal);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void showScreen(RootState::Content content);
    void showErrorIfAny();
    void showAccessIssueIfAny();
    void placeFocus();

    Workspace& workspace_;
    RootState& state_;
    Screens screens_;
    QToolBar& toolbar_;
    QAction* toolbarButton_ = nullptr;
    room::RoomDisplayObserver* roomDisplay_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    bool tearingDown_ = false;
    QPointer<QWidget> screen_;
    QPointer<QWidget> library_;
    std::optional<std::string> libraryAccount_;
    RootState::Content shown_ = RootState::Content::signIn;
    std::optional<std::string> shownAccount_;
    bool appeared_ = false;
    bool placesFocus_ = false;  // a new screen waits for the keyboard
    bool showingError_ = false;
    bool showingAccessIssue_ = false;
    vault::VaultDoorWindowOverlay* doors_ = nullptr;
    vault::UnlockWindowEffects* windowEffects_ = nullptr;
    std::optional<vault::UnlockRevealState> unlockReveal_;
    QWidget* deletingOverlay_ = nullptr;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    Connection stateWatch_;
    Connection workspaceWatch_;
};

// The window's scheme changed while it shows: the application's palette, the window's warm look,
// this view and the screen it shows (the library, the notebook's lock screen or sign-in) all
// take `scheme`, so the window draws as one built in that scheme.
void applyWindowColorScheme(QWidget& window, RootView& root, ui_kit::ColorScheme scheme);

}  // namespace rizi::app
