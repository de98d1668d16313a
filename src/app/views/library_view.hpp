#pragma once

// The main screen of an open notebook: a sidebar with the destinations "Clients", "Sessions"
// and "Settings", the client-name privacy switch and the lock button at its foot, and a detail
// column that shows the screen of the workspace's section. The view keeps no navigation of its
// own beyond the sidebar's visibility and which section is ready to be built: after each change
// of section the detail shows "Loading …" for one 16 ms beat, so the old screen is gone before
// the new one is built, unless the change moves between a session and a client record, whose
// page then slides in (or fades in, with motion reduced).
//
// The screens of the three destinations come from factories the owner sets; until one is set
// a destination shows a page that says its screen is not built yet.

#include <QAction>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/workspace.hpp"
#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "model/preferences_store.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/window_presentation.hpp"

namespace rizi::ui_kit {
class FullScreenSidebarToggle;
class WorkspaceBackground;
}  // namespace rizi::ui_kit

namespace rizi::sessions {
class SessionsWorkspace;
}

namespace rizi::clients {
class ClientsWorkspace;
}

namespace rizi::app {

class LibrarySidebarRow;
class ClientNameVisibilityButton;
class NotebookLockButton;

struct LibraryViewStyle {
    static constexpr double sidebarMinimumWidth = 220;
    static constexpr double sidebarIdealWidth = 220;
    static constexpr double sidebarMaximumWidth = 280;
    static constexpr double sidebarListInset = 10;  // around the rows
    static constexpr double footSpacing = 8;
    static constexpr double footHorizontalPadding = 12;
    static constexpr double footBottomPadding = 16;
    static constexpr double dividerOpacity = 0.1;  // the hairline between sidebar and detail
    static constexpr int splitHandleWidth = 6;
    static constexpr Duration readinessDelay = std::chrono::milliseconds(16);
    // Moving between a session and a client record.
    static constexpr double pageResponse = 0.35;
    static constexpr double pageDamping = 1.0;
    static constexpr double reducedPageSeconds = 0.15;
    // Showing or hiding the sidebar.
    static constexpr double sidebarResponse = 0.25;
    static constexpr double sidebarDamping = 1.0;
};

class LibraryView final : public QWidget {
    Q_OBJECT
public:
    // The sidebar's rows, in order; each stands for the section of the same name.
    enum class Destination { clients, sessions, settings };
    enum class ColumnVisibility { all, detailOnly };
    // Builds a destination's screen once its section is ready; the library owns what it returns.
    using PageFactory = std::function<std::unique_ptr<QWidget>(LibraryView& library)>;
    // Plays an interface sound by its effect name ("recordOpen").
    using SoundPlayer = std::function<void(std::string_view effectName)>;

    // `preferences` are the open notebook's encrypted preferences.
    LibraryView(Workspace& workspace, model::PreferencesStore& preferences, ui_kit::AnimationClock& clock,
                QWidget* parent = nullptr);
    ~LibraryView() override;

    void setPageFactory(Destination destination, PageFactory factory);
    // Sounds pass the workspace's sound gate first; the player only plays.
    void setSoundPlayer(SoundPlayer player) { playSound_ = std::move(player); }
    void setWindowPresentation(const ui_kit::WindowPresentation& presentation);
    [[nodiscard]] const ui_kit::WindowPresentation& windowPresentation() const { return presentation_; }
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] ui_kit::ColorScheme colorScheme() const { return scheme_; }
    // How large the rooms of the library's screens are drawn for the window's screen.
    void setRoomScale(double scale);
    [[nodiscard]] double roomScale() const { return roomScale_; }
    // Solid surfaces in place of glass, for the window's background and the pages that follow it.
    void setReduceTransparency(bool reduce);
    [[nodiscard]] bool reduceTransparency() const { return reduceTransparency_; }

    // The sidebar's selection: choosing a row sets the workspace's section (and leaves an open
    // client record when "Clients" is chosen), with the navigation sound when the place changes.
    void choose(Destination destination);
    [[nodiscard]] Destination selectedDestination() const;
    // "Clients", "Sessions" or "Settings", after the workspace's section.
    [[nodiscard]] QString navigationTitle() const;

    [[nodiscard]] ColumnVisibility columnVisibility() const { return columnVisibility_; }
    [[nodiscard]] bool isSidebarCollapsed() const { return columnVisibility_ == ColumnVisibility::detailOnly; }
    void toggleSidebar();
    // The window toolbar's sidebar button outside full screen (in full screen the library shows
    // its own); the owner adds it to the toolbar.
    [[nodiscard]] QAction& sidebarToggleAction() { return *sidebarToggleAction_; }

    // What the detail shows, for the screens below and for tests.
    [[nodiscard]] const std::optional<std::string>& readySection() const { return readySection_; }
    // The built screen of the current page; none while it shows the loading text.
    [[nodiscard]] QWidget* currentScreen() const;
    [[nodiscard]] double detailTopInset() const;
    struct PageMotion {
        double enteringOffset = 0;  // points, positive to the trailing side
        double enteringOpacity = 1;
        double leavingOffset = 0;
        double leavingOpacity = 0;
        bool hasLeavingPage = false;
    };
    [[nodiscard]] PageMotion pageMotion() const;

Q_SIGNALS:
    void sidebarCollapsedChanged(bool collapsed);
    void windowPresentationChanged(rizi::ui_kit::WindowPresentation presentation);
    void colorSchemeChanged(rizi::ui_kit::ColorScheme scheme);
    void roomScaleChanged(double scale);
    void reduceTransparencyChanged(bool reduce);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Sidebar;
    class Detail;
    class Page;

    void scheduleRefresh();
    void refresh();
    void changePage(const std::string& section);
    void finishPageChange();
    void placePages();
    void restartReadiness();
    void refreshPageContent();
    void relayout();
    void setSidebarWidth(double width);
    void playNavigationSound();
    [[nodiscard]] std::unique_ptr<QWidget> makeScreen(Destination destination);

    Workspace& workspace_;
    ui_kit::AnimationClock& clock_;
    SoundPlayer playSound_;
    std::array<PageFactory, 3> factories_;
    ui_kit::WindowPresentation presentation_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
    double roomScale_ = 1;

    ColumnVisibility columnVisibility_ = ColumnVisibility::all;
    double sidebarWidth_ = LibraryViewStyle::sidebarIdealWidth;
    ui_kit::AnimatedValue sidebarReveal_;  // 1 shown, 0 hidden

    std::optional<std::string> readySection_;
    std::string shownSection_;
    Timer readiness_;
    bool refreshPending_ = false;

    // The page change under way: the old page as last drawn, and the direction it leaves in.
    QPixmap leavingPage_;
    double pageTravel_ = 0;  // signed width: the new page enters from here
    bool pageFades_ = false;
    ui_kit::AnimatedValue pageProgress_;

    Sidebar* sidebar_;  // children, owned by this widget
    Detail* detail_;
    QWidget* splitHandle_;
    ui_kit::FullScreenSidebarToggle* collapsedToggle_;
    QPointer<Page> page_;
    QAction* sidebarToggleAction_;

    Connection workspaceChanged_;
    Lifetime lifetime_;
};

// Makes the sessions section's screen the page of all sessions over `sessions`, following the
// library's colour scheme.
void installSessionsPage(LibraryView& library, sessions::SessionsWorkspace& sessions,
                         ui_kit::AnimationClock& animations);

// Makes the clients section's screen: the list of clients and a client's record, whose facts
// board, sessions page and "New Session" button come from the layers above the clients.
void installClientsPage(LibraryView& library, clients::ClientsWorkspace& clients, sessions::SessionsWorkspace& sessions,
                        ui_kit::AnimationClock& animations);

[[nodiscard]] LibraryView::Destination libraryDestination(std::string_view section);
[[nodiscard]] std::string_view librarySection(LibraryView::Destination destination);
[[nodiscard]] QString libraryNavigationTitle(std::string_view section);

}  // namespace rizi::app
