/*
 * Drives the library view as a person would and checks the sidebar, the page area, the privacy
 * switch, the lock button, full screen, the divider, the rendered picture and the way into the
 * card library. A fixture puts the view over a real workspace with an open notebook, and both run
 * on one fake clock. A test clicks or calls the navigation, which queues work; pass() then moves
 * the clock so that loading beats and animations advance by a known amount. Between the two, a
 * test can look at the state in the middle of a change. Sounds are recorded as names instead of
 * being played.
 */
#include "app/views/library_view.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "account/sign_in_fixture.hpp"
#include "app/views/library_sidebar_buttons.hpp"
#include "app/views/library_view_parts.hpp"
#include "app/views/settings_screen.hpp"
#include "app/workspace_fixture.hpp"
#include "card_library/views/insight_library_view.hpp"
#include "card_library/views/insight_picker_tile.hpp"
#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/full_screen_sidebar_toggle.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::app {
namespace {

using namespace testing;
using Destination = LibraryView::Destination;
using std::chrono::milliseconds;

// The library over a real workspace whose notebook is open, on the fake clock.
class LibraryViewTest : public ::testing::Test, public WorkspaceRig {
public:
    // The sign-in step can fail fatally, which ends only that helper, so the check after it stops
    // before a view is built over a notebook that did not open. The closing 20 ms lets the first
    // section's loading beat end, so each test starts with the clients screen built.
    void SetUp() override {
        startRig();
        signInAndOpen();
        if (HasFatalFailure()) return;
        view = std::make_unique<LibraryView>(*workspace, preferences, animation);
        view->setSoundPlayer([this](std::string_view effect) { sounds.emplace_back(effect); });
        view->resize(900, 640);
        view->show();
        pass(milliseconds(20));
    }
    // The view goes before the rig because it was built over the rig's workspace and preferences.
    // Reduce Motion is set through a free function, not on the view, so it is put back here to
    // keep one test's choice from reaching the next. This also runs after a failed SetUp, where
    // the view is still null and the reset does nothing.
    void TearDown() override {
        view.reset();
        ui_kit::setReduceMotion(false);
        stopRig();
    }

    // Work already queued runs first, so timers it starts count from the present moment; then the
    // clock jumps by the whole amount in one step, and what has come due runs.
    void pass(Duration time) {
        main.runUntilIdle();
        clock.advance(time);
        main.runUntilIdle();
    }

    // A person's click: pressed and released at the widget's centre, delivered to whatever
    // widget of the library lies under that point.
    void click(QWidget& target) {
        // childAt gives the innermost visible widget at the point, so the assertion also catches a
        // hidden target or one with a child over its centre. A failure here leaves only this
        // helper; the calling test goes on.
        const QPoint point = target.mapTo(view.get(), target.rect().center());
        QWidget* hit = view->childAt(point);
        ASSERT_EQ(hit, &target) << "something covers " << target.accessibleName().toStdString();
        const QPointF local = hit->mapFrom(view.get(), point);
        QMouseEvent press(QEvent::MouseButtonPress, local, hit->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(hit, &press);
        // Qt reports the buttons still held after the event: the press carries the left button,
        // the release none.
        QMouseEvent release(QEvent::MouseButtonRelease, local, hit->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(hit, &release);
        // Runs what the click queued without moving the clock, so callers can still see a loading
        // beat or an animation at its very start.
        main.runUntilIdle();
    }

    // Finds a row by the name assistive technologies read. It returns a reference, so a missing
    // row throws, which GoogleTest reports as a failure of the test.
    LibrarySidebarRow& row(const QString& title) {
        for (auto* candidate : view->findChildren<LibrarySidebarRow*>()) {
            if (candidate->accessibleName() == title) return *candidate;
        }
        throw std::runtime_error("no row " + title.toStdString());
    }
    QWidget& page() { return *view->findChild<QWidget*>(QStringLiteral("libraryPage")); }
    // Empty when no loading indicator exists, as once a section's screen has taken its place.
    QString loadingText() {
        auto* loading = view->findChild<LibraryLoadingIndicator*>();
        return loading != nullptr ? loading->text() : QString();
    }
    // Empty in two cases: no screen is built yet, or the screen came from a page factory and is
    // not a placeholder.
    QString screenTitle() {
        auto* placeholder = qobject_cast<LibraryPlaceholderScreen*>(view->currentScreen());
        return placeholder != nullptr ? placeholder->title() : QString();
    }

    // Shares the rig's clock, so animations move only when a test advances it. Declared before the
    // view so that it outlives it.
    ui_kit::AnimationClock animation{clock, main};
    std::vector<std::string> sounds;
    std::unique_ptr<LibraryView> view;
};

TEST_F(LibraryViewTest, SidebarRowsChooseTheSectionWithTheNavigationSound) {
    EXPECT_TRUE(row("Clients").isSelected());
    EXPECT_EQ(screenTitle(), "Clients");
    const Uuid client = Uuid::random();
    struct Step {
        QString row;
        bool clientSelected;
        std::string section;
        bool sound;
    };
    // The steps run in order on one view, each starting where the last one ended. A sound is
    // expected only when the click changes something: the second step stays in "clients" but
    // clears the selected client, so it sounds, while the first changes nothing and is silent.
    const std::vector<Step> steps{
        {"Clients", false, "clients", false},  // already on the list
        {"Clients", true, "clients", true},    // leaves the client record for the list
        {"Sessions", false, "sessions", true}, {"Sessions", false, "sessions", false},  // the selected row again
        {"Settings", false, "settings", true}, {"Clients", false, "clients", true},
    };
    for (const auto& step : steps) {
        const std::string label = step.row.toStdString() + (step.clientSelected ? " with a client" : "");
        if (step.clientSelected) workspace->navigation().setSelectedClassID(client);
        main.runUntilIdle();
        // Cleared after the setup work has run, so only sounds caused by the click are counted.
        sounds.clear();
        click(row(step.row));
        EXPECT_EQ(workspace->navigation().section(), step.section) << label;
        EXPECT_EQ(workspace->navigation().selectedClassID(), std::nullopt) << label;
        EXPECT_EQ(sounds, step.sound ? std::vector<std::string>{"recordOpen"} : std::vector<std::string>{}) << label;
        EXPECT_TRUE(row(step.row).isSelected()) << label;
        EXPECT_EQ(view->navigationTitle(), step.row) << label;
    }

    settings.setSoundEnabled(false);
    sounds.clear();
    // This moves from Clients to Sessions, a change that sounded in the steps above, so silence
    // here comes from the setting.
    click(row("Sessions"));
    EXPECT_TRUE(sounds.empty()) << "the workspace's gate keeps sounds off";

    // Sessions is the section before this, so finding Clients selected shows a real fallback and
    // not a leftover.
    workspace->navigation().setSection("archive");  // not a destination: shown as the clients list
    pass(milliseconds(20));
    EXPECT_TRUE(row("Clients").isSelected());
    EXPECT_FALSE(row("Sessions").isSelected());
    EXPECT_EQ(view->navigationTitle(), "Clients");
    EXPECT_EQ(screenTitle(), "Clients");
    EXPECT_EQ(row("Settings").toolTip(), "Settings (Ctrl+,)");
}

// A chosen section waits for a short beat before its screen is built. In this test's time,
// Sessions is clicked at 0 ms and is still loading at 10, when Settings is clicked; at 20 nothing
// is built, and at 30 Settings is ready.
TEST_F(LibraryViewTest, OnlyASectionStillCurrentAfterItsBeatIsBuilt) {
    int built = 0;
    view->setPageFactory(Destination::sessions, [&](LibraryView&) {
        ++built;
        auto screen = std::make_unique<QWidget>();
        screen->setObjectName(QStringLiteral("sessionsScreen"));
        return screen;
    });

    click(row("Sessions"));
    EXPECT_FALSE(view->pageMotion().hasLeavingPage) << "without a record-page move the page just changes";
    EXPECT_EQ(view->currentScreen(), nullptr);
    EXPECT_EQ(loadingText(), "Loading sessions…");
    pass(milliseconds(10));
    EXPECT_EQ(loadingText(), "Loading sessions…");

    click(row("Settings"));  // before the sessions' beat ends
    pass(milliseconds(10));  // the sessions' beat would have ended now
    EXPECT_NE(view->readySection(), std::optional<std::string>("sessions"));
    EXPECT_EQ(built, 0);
    EXPECT_EQ(loadingText(), "Loading settings…");
    pass(milliseconds(10));
    EXPECT_EQ(view->readySection(), std::optional<std::string>("settings"));
    EXPECT_EQ(screenTitle(), "Settings") << "no factory: the placeholder";

    click(row("Sessions"));
    EXPECT_EQ(view->currentScreen(), nullptr) << "the previous screen is gone before the new one is built";
    pass(milliseconds(20));
    // One, not two: the first visit to Sessions was left before its beat ended and never reached
    // the factory.
    EXPECT_EQ(built, 1);
    ASSERT_NE(view->currentScreen(), nullptr);
    EXPECT_EQ(view->currentScreen()->objectName(), "sessionsScreen");
    EXPECT_EQ(view->currentScreen()->size(), page().size()) << "the screen fills the page";
}

TEST_F(LibraryViewTest, RecordPageMovesSlideOrFadeOverTheClock) {
    const auto session = addSession(false);
    workspace->notebook().reloadSessions();
    // The section must be built first, so that there is a page to leave when the record opens.
    view->choose(Destination::sessions);
    pass(milliseconds(20));
    const double width = view->findChild<QWidget*>(QStringLiteral("libraryPageArea"))->width();
    ASSERT_EQ(width, 900 - LibraryViewStyle::sidebarIdealWidth);

    // Each pass opens the record from Sessions and returns there, so the reduced round begins
    // where the full one began.
    for (const bool reduced : {false, true}) {
        ui_kit::setReduceMotion(reduced);
        for (const double direction : {1.0, -1.0}) {  // open the client record, then go back
            const std::string label = std::string(reduced ? "reduced " : "") + (direction > 0 ? "open" : "return");
            if (direction > 0) {
                workspace->navigation().openClientRecord(Uuid::random(), session->id());
            } else {
                workspace->navigation().returnFromClientRecord();
            }
            // Starts the move without advancing the clock, so the motion read below is its first
            // frame.
            main.runUntilIdle();
            EXPECT_EQ(workspace->navigation().section(), direction > 0 ? "clients" : "sessions") << label;
            EXPECT_NE(view->currentScreen(), nullptr) << label << ": built at once, no loading text";

            auto motion = view->pageMotion();
            ASSERT_TRUE(motion.hasLeavingPage) << label;
            if (reduced) {
                EXPECT_EQ(motion.enteringOffset, 0) << label;
                EXPECT_EQ(motion.enteringOpacity, 0) << label;
                EXPECT_EQ(motion.leavingOpacity, 1) << label;
            } else {
                // With the page area 680 wide, the entering page starts at +680 when a record
                // opens and at -680 on the way back, so the two moves run in opposite directions.
                EXPECT_EQ(motion.enteringOffset, direction * width) << label;
                EXPECT_EQ(motion.leavingOffset, 0) << label;
            }

            // A moment inside the move: the strict bounds below fail if it has not begun or is
            // already over.
            pass(milliseconds(75));
            motion = view->pageMotion();
            if (reduced) {
                EXPECT_GT(motion.enteringOpacity, 0) << label;
                EXPECT_LT(motion.enteringOpacity, 1) << label;
                EXPECT_DOUBLE_EQ(motion.leavingOpacity, 1 - motion.enteringOpacity) << label;
                EXPECT_EQ(page().x(), 0) << label;
            } else {
                // Multiplying by the direction folds both moves into one check, a distance between
                // 0 and the full width.
                EXPECT_GT(direction * motion.enteringOffset, 0) << label;
                EXPECT_LT(direction * motion.enteringOffset, width) << label;
                // The two pages stay exactly one width apart. With a width of 680, an entering
                // page at 200 on opening puts the leaving one at 200 - 680 = -480; on return, -200
                // gives 480.
                EXPECT_NEAR(motion.leavingOffset, motion.enteringOffset - direction * width, 1e-9) << label;
                EXPECT_GT(direction * page().x(), 0) << label << ": the page itself is on its way";
            }

            pass(milliseconds(1000));
            EXPECT_FALSE(view->pageMotion().hasLeavingPage) << label;
            EXPECT_EQ(page().x(), 0) << label;
            EXPECT_EQ(page().graphicsEffect(), nullptr) << label;
        }
    }
}

TEST_F(LibraryViewTest, PrivacySwitchKeepsItsChoiceInTheNotebookPreferences) {
    auto& names = *view->findChild<ClientNameVisibilityButton*>();
    struct Look {
        QString name, value, tip;
    };
    const auto lookOf = [&] { return Look{names.accessibleName(), names.accessibleDescription(), names.toolTip()}; };
    const auto expectShown = [&](const std::string& label) {
        const auto look = lookOf();
        EXPECT_EQ(look.name, "Hide names") << label;
        EXPECT_EQ(look.value, "Names visible") << label;
        EXPECT_EQ(look.tip, "Show client names as initials") << label;
    };

    expectShown("nothing stored");
    click(names);
    EXPECT_EQ(preferences.boolForKey("privacy.hideClientNames"), true);
    EXPECT_EQ(lookOf().name, "Show names");
    EXPECT_EQ(lookOf().value, "Names hidden");
    EXPECT_EQ(lookOf().tip, "Show full client names");

    // The key now holds text where a truth value is expected, and the switch falls back to showing
    // names, as when nothing is stored.
    preferences.setString("privacy.hideClientNames", "yes");
    expectShown("a stored value that is not a truth value");
    preferences.setBool("privacy.hideClientNames", true);
    // isHidden tells here that the names are hidden, not the button: the click that follows needs
    // the button on screen.
    EXPECT_TRUE(names.isHidden()) << "follows a change made elsewhere";
    click(names);
    EXPECT_EQ(preferences.boolForKey("privacy.hideClientNames"), false);
    expectShown("shown again");
}

TEST_F(LibraryViewTest, LockButtonStartsTheLockAndShowsItLocking) {
    auto& lock = *view->findChild<NotebookLockButton*>();
    EXPECT_EQ(lock.accessibleName(), "Lock Notebook");
    EXPECT_EQ(lock.accessibleDescription(), "Unlocked");
    EXPECT_EQ(lock.toolTip(), "Lock your notebook");

    click(lock);
    // The clock has not moved since the click, so the notebook is caught while it is still
    // closing.
    EXPECT_TRUE(workspace->notebook().isClosingNotebook());
    EXPECT_TRUE(lock.isLocking());
    EXPECT_EQ(lock.accessibleDescription(), "Locking");
    EXPECT_FALSE(lock.isEnabled()) << "takes no clicks while locking";
    pass(milliseconds(1000));
    EXPECT_NEAR(lock.faceSwap(), 1.0, 1e-3) << "the closed lock shows";
}

TEST_F(LibraryViewTest, FullScreenTogglesFollowTheSidebar) {
    auto& action = view->sidebarToggleAction();
    EXPECT_TRUE(action.isVisible()) << "the window toolbar's button outside full screen";
    view->setWindowPresentation({true, 52});
    EXPECT_FALSE(action.isVisible());
    ui_kit::FullScreenSidebarToggle* inSidebar = nullptr;
    ui_kit::FullScreenSidebarToggle* overDetail = nullptr;
    // The two toggles are told apart by parent: the one directly on the library lies over the
    // detail, the other sits inside the sidebar.
    for (auto* toggle : view->findChildren<ui_kit::FullScreenSidebarToggle*>()) {
        (toggle->parentWidget() == view.get() ? overDetail : inSidebar) = toggle;
    }
    ASSERT_TRUE(inSidebar && overDetail);
    EXPECT_TRUE(inSidebar->isVisible());
    EXPECT_FALSE(overDetail->isVisible());

    view->choose(Destination::sessions);
    pass(milliseconds(20));
    EXPECT_EQ(view->detailTopInset(), 0) << "sessions with the sidebar shown";
    click(inSidebar->button());
    EXPECT_TRUE(view->isSidebarCollapsed());
    EXPECT_TRUE(overDetail->isVisible());
    EXPECT_FALSE(overDetail->layout().rowHeight == 38) << "shares the header only on the clients list";
    // The 52 given with the full-screen presentation comes back as the inset once the sidebar is
    // collapsed over Sessions. With the sidebar shown it was 0.
    EXPECT_EQ(view->detailTopInset(), 52);
    // The sidebar is checked as hidden, and the page as 900 wide, only after the collapse has had
    // time to finish.
    pass(milliseconds(1000));
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("librarySidebar"))->isVisible());
    EXPECT_EQ(page().width(), 900);

    view->choose(Destination::clients);
    pass(milliseconds(20));
    EXPECT_EQ(overDetail->layout().rowHeight, 38);
    // On the clients list the toggle shares the header's row, so the page needs no space above it
    // even with the sidebar collapsed.
    EXPECT_EQ(view->detailTopInset(), 0);
    click(overDetail->button());
    EXPECT_FALSE(view->isSidebarCollapsed());
    EXPECT_FALSE(overDetail->isVisible());
    EXPECT_TRUE(inSidebar->isVisible());
}

TEST_F(LibraryViewTest, DraggingTheDividerResizesTheSidebarWithinItsLimits) {
    auto& sidebar = *view->findChild<QWidget*>(QStringLiteral("librarySidebar"));
    auto& divider = *view->findChild<LibrarySplitHandle*>();
    EXPECT_EQ(sidebar.width(), 220);
    // The sidebar keeps between 220 and 280: 250 is taken as it is, 400 stops at 280 and 100 stops
    // at 220. Each drag starts from the width the last one left.
    for (const auto& [to, width] : {std::pair(250, 250), std::pair(400, 280), std::pair(100, 220)}) {
        const QPointF start(divider.width() / 2.0, 100);
        // The divider moves with the sidebar, so the goal, given in the view's coordinates, is
        // mapped into the divider's own afresh for each drag.
        const QPointF end = divider.mapFrom(view.get(), QPointF(to, 100));
        QMouseEvent press(QEvent::MouseButtonPress, start, divider.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, end, divider.mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&divider, &press);
        QApplication::sendEvent(&divider, &move);
        // The width follows the move itself; no release has been sent when it is checked.
        EXPECT_EQ(sidebar.width(), width) << "dragged to " << to;
        EXPECT_EQ(page().width(), 900 - width) << "dragged to " << to;
    }
}

TEST_F(LibraryViewTest, RendersTheWholeViewToPng) {
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        const std::string name = scheme == ui_kit::ColorScheme::light ? "light" : "dark";
        view->setColorScheme(scheme);
        QImage image(view->size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is cleared before the view is drawn into it.
        image.fill(Qt::transparent);
        view->render(&image);
        const auto file = folder.path() / ("library-" + name + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()))) << name;
        ASSERT_GT(std::filesystem::file_size(file), 0u) << name;

        const QImage saved(QString::fromStdString(file.string()));
        const QColor wall = ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme));
        // Read back from the saved file, so the written PNG is checked too. The point lies halfway
        // across the 220 wide sidebar.
        EXPECT_EQ(saved.pixelColor(110, 300).rgb(), wall.rgb()) << name << ": the sidebar stands on the window colour";
        auto& clients = row("Clients");
        const QPoint selected = clients.mapTo(view.get(), QPoint(3, clients.height() / 2));
        EXPECT_NE(saved.pixelColor(selected).rgb(), wall.rgb()) << name << ": the selected row is highlighted";
    }
}

TEST_F(LibraryViewTest, SettingsOpenTheCardLibraryAndItsBackButtonReturnsToThem) {
    // The screen is created with the host as its Qt parent, which then owns it. Its parts are
    // pointers into the fixture, which outlives the view.
    installSettingsPage(*view, [this](bool standalone, QWidget* host) {
        SettingsScreen::Parts parts;
        parts.workspace = workspace.get();
        parts.vault = vault.get();
        parts.settings = &settings;
        parts.preferences = &preferences;
        parts.animations = &animation;
        parts.main = &main;
        parts.standalone = standalone;
        return new SettingsScreen(std::move(parts), host);
    });
    // Set before the card library exists, to show that a page opened later takes on the current
    // setting.
    view->setReduceTransparency(true);
    click(row("Settings"));
    pass(milliseconds(600));

    // Only visible buttons count, so finding the row again at the end shows that the settings
    // themselves are back on screen.
    const auto rowTitled = [this](const QString& text) -> QAbstractButton* {
        for (auto* button : view->findChildren<QAbstractButton*>())
            if (button->accessibleName() == text && button->isVisible()) return button;
        return nullptr;
    };
    auto* open = rowTitled(QStringLiteral("Insight Cards"));
    ASSERT_NE(open, nullptr);
    open->click();
    main.runUntilIdle();
    auto* library = view->findChild<card_library::InsightLibraryView*>();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->isVisible());
    EXPECT_FALSE(open->isVisible());
    ASSERT_EQ(library->tiles().size(), 4U);
    EXPECT_EQ(library->tiles().back()->insightTemplate().title, "Intake");
    // The window's Reduce Transparency reaches the page, and follows its changes.
    EXPECT_TRUE(library->reduceTransparency());
    EXPECT_TRUE(library->tiles().front()->reduceTransparency());
    view->setReduceTransparency(false);
    EXPECT_FALSE(library->reduceTransparency());
    EXPECT_FALSE(library->tiles().back()->reduceTransparency());

    library->backButton().click();
    // Widgets released with deleteLater live until this event is delivered, and no event loop
    // turns here, so without it findChild could still find the closed page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->findChild<card_library::InsightLibraryView*>(), nullptr);
    EXPECT_NE(rowTitled(QStringLiteral("Insight Cards")), nullptr);
}

}  // namespace
}  // namespace rizi::app
