/*
 * Runs the widget side of window presentation inside real Qt windows. An observer attached to a
 * root view measures the strip above the content and signals a WindowPresentation, a full-screen
 * flag with a height. That same value is then fed by hand to the toolbar presentation and to the
 * sidebar toggle, whose visibility, geometry and painted pixels are checked. The observer delivers
 * through the event loop, so its tests turn the loop between a window change and the expectation.
 * The other two react at once and are checked straight after each call.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMainWindow>
#include <QToolBar>

#include <memory>
#include <vector>

#include "ui_kit/views/full_screen_sidebar_toggle.hpp"
#include "ui_kit/views/window_presentation_observer.hpp"
#include "ui_kit/views/window_toolbar_presentation.hpp"

namespace rizi::ui_kit {
namespace {

// Posted events go first, then whatever the platform has queued, so a measurement put off to the
// next turn has been delivered when this returns.
void turnEventLoop() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A main window with a toolbar of a known height and a root view as its content.
struct MainWindowFixture {
    explicit MainWindowFixture(int toolbarHeight) : toolbar(new QToolBar), root(new QWidget) {
        toolbar->setFixedHeight(toolbarHeight);
        toolbar->setMovable(false);
        window.addToolBar(toolbar);
        window.setCentralWidget(root);
        window.resize(900, 640);
    }
    // The window manager's title bar, when the platform draws one.
    [[nodiscard]] int titleBar() const { return window.geometry().top() - window.frameGeometry().top(); }

    // Held by value, so the end of the test destroys the window together with the widgets that are
    // still its children. A root view moved into another window goes with that one instead.
    QMainWindow window;
    QToolBar* toolbar;  // owned by the window
    QWidget* root;      // owned by the window
};

TEST(WindowPresentationObserverTest, MeasuresTheToolbarAreaAndFullScreen) {
    MainWindowFixture fixture(40);
    // As a child of the root view, the observer travels with it when the view changes windows
    // further down.
    auto* observer = new WindowPresentationObserver(*fixture.root);  // owned by the root view
    std::vector<WindowPresentation> seen;
    QObject::connect(observer, &WindowPresentationObserver::changed,
                     [&](const WindowPresentation& presentation) { seen.push_back(presentation); });
    fixture.window.show();
    EXPECT_TRUE(seen.empty()) << "delivered one turn later, never at once";
    turnEventLoop();
    // The client area starts below the frame, so titleBar() is 0 where the platform draws none and
    // the expected height is then just the toolbar's 40.
    const double normalHeight = 40 + fixture.titleBar();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (WindowPresentation{false, normalHeight}));

    fixture.toolbar->setFixedHeight(56);  // not measured while full screen
    fixture.window.showFullScreen();
    turnEventLoop();
    // The toolbar is already 56 high here, so a measurement taken in full screen would show up as
    // a different height.
    EXPECT_EQ(seen.back(), (WindowPresentation{true, normalHeight}));

    fixture.window.showNormal();
    turnEventLoop();
    EXPECT_EQ(seen.back(), (WindowPresentation{false, 56.0 + fixture.titleBar()})) << "measured afresh";
    EXPECT_EQ(observer->current(), seen.back());

    // Moved into another window, it follows that one and no longer the first.
    MainWindowFixture other(30);
    other.window.show();
    // The root view leaves the first window and takes its observer along. The expected height
    // drops from the 56 of the first toolbar to the 30 of the second.
    fixture.root->setParent(&other.window);
    other.window.setCentralWidget(fixture.root);
    turnEventLoop();
    EXPECT_EQ(seen.back(), (WindowPresentation{false, 30.0 + other.titleBar()}));
    // The resize below would queue a new measurement if the first window were still followed.
    // Comparing the count catches a delivery even if its value equals the last one.
    const auto count = seen.size();
    fixture.window.resize(1000, 700);
    turnEventLoop();
    EXPECT_EQ(seen.size(), count);

    // A measurement still queued when the observer goes away is dropped.
    other.window.resize(1000, 700);
    // Deleting a child directly is fine in Qt: its destructor takes it off the parent's list, so
    // the root view does not delete it a second time.
    delete observer;
    turnEventLoop();
    EXPECT_EQ(seen.size(), count);
}

// With no frame and no toolbar there is nothing above the content to measure, so the height stays
// at the default of 52. A delivery is still required, although its value is that default.
TEST(WindowPresentationObserverTest, WindowWithoutTitleBarKeepsTheDefaultHeight) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto* root = new QWidget(&window);
    auto* observer = new WindowPresentationObserver(*root);
    std::vector<WindowPresentation> seen;
    QObject::connect(observer, &WindowPresentationObserver::changed,
                     [&](const WindowPresentation& presentation) { seen.push_back(presentation); });
    window.resize(400, 300);
    window.show();
    turnEventLoop();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (WindowPresentation{false, 52}));
}

// Walks one bar through windowed, full screen, revealed, hidden and windowed again, once per
// scheme, because the colour painted behind the bar depends on the scheme.
TEST(WindowToolbarPresentationTest, BackgroundAndHoverRevealInFullScreen) {
    for (const auto& [scheme, colour] :
         {std::pair{ColorScheme::light, QColor(231, 213, 202)}, std::pair{ColorScheme::dark, QColor(45, 45, 45)}}) {
        QMainWindow window;
        auto* toolbar = new QWidget;  // a plain bar, so the rendered pixel is the presentation's alone
        toolbar->setFixedHeight(40);
        // The menu widget spans the top of the main window, which puts the bar where the reveal
        // zone is expected.
        window.setMenuWidget(toolbar);
        window.setCentralWidget(new QWidget);
        window.resize(600, 400);
        auto* presentation = new WindowToolbarPresentation(*toolbar);  // owned by the toolbar
        presentation->setColorScheme(scheme);
        window.show();

        EXPECT_FALSE(toolbar->autoFillBackground()) << "no background of its own outside full screen";
        EXPECT_TRUE(toolbar->isVisible());

        presentation->setPresentation({true, 52});
        EXPECT_FALSE(toolbar->isVisible()) << "hidden until the pointer reaches the top";
        auto* zone = window.findChild<QWidget*>(QStringLiteral("toolbarRevealZone"));
        ASSERT_NE(zone, nullptr);
        // The zone is as wide as the 600 pixel window and starts at its top edge, so the pointer
        // can reach it while the bar itself is hidden.
        EXPECT_EQ(zone->geometry(), QRect(0, 0, 600, kToolbarRevealZoneHeight));

        QEnterEvent enter(QPointF(10, 1), QPointF(10, 1), QPointF(10, 1));
        // sendEvent delivers before it returns, so the reveal can be checked without turning the
        // event loop.
        QApplication::sendEvent(zone, &enter);
        ASSERT_TRUE(toolbar->isVisible());
        QImage image(toolbar->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps the window's own background off the transparent
        // image. The pixel at 300, 20, the middle of the 600 by 40 bar, then shows what was
        // painted for the bar.
        toolbar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(image.pixelColor(300, 20), colour);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(toolbar, &leave);
        EXPECT_FALSE(toolbar->isVisible());

        // The bar was hidden by the leave event just before, so leaving full screen has to show it
        // again. The zone is hidden but must still exist, as the test keeps using its pointer.
        presentation->setPresentation({false, 52});
        EXPECT_TRUE(toolbar->isVisible());
        EXPECT_FALSE(zone->isVisible());
        EXPECT_FALSE(toolbar->autoFillBackground());
    }
}

// Both forms centre the button in the row and keep it 12 from their edge; the row is the toolbar
// height unless the toggle shares the client header.
TEST(FullScreenSidebarToggleTest, CollapsedAndExpandedForms) {
    FullScreenSidebarToggle toggle;
    toggle.resize(300, 60);
    toggle.setWindowPresentation({true, 52});
    int clicks = 0;
    QObject::connect(&toggle, &FullScreenSidebarToggle::toggle, [&] { ++clicks; });

    // Alpha tells the two forms apart: the image starts transparent, so 0 means nothing was
    // painted at that spot. The button's position is read at call time, which lets the same lambda
    // serve both forms.
    const auto glassAlpha = [&] {
        QImage image(toggle.width(), toggle.height(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        toggle.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Inside the button, beside the glyph.
        return image.pixelColor(toggle.button().geometry().topLeft() + QPoint(3, toggle.button().height() / 2)).alpha();
    };

    toggle.setCollapsed(true);
    EXPECT_EQ(toggle.height(), 52);
    // The width of 39.5 is rounded up to 40 whole pixels, and the top is (52 - 36) / 2 = 8.
    EXPECT_EQ(toggle.button().geometry(), QRect(12, 8, 40, 36)) << "leading edge, 39.5 by 36 drawn inside";
    EXPECT_EQ(toggle.button().toolTip(), QStringLiteral("Show Sidebar"));
    EXPECT_EQ(toggle.button().accessibleName(), QStringLiteral("Show Sidebar"));
    EXPECT_GT(glassAlpha(), 100) << "glass capsule";

    toggle.setCollapsed(false);
    // The smaller button sits at (52 - 32) / 2 = 10 from the top and ends 12 before the right edge
    // of 300.
    EXPECT_EQ(toggle.button().geometry(), QRect(300 - 12 - 32, 10, 32, 32)) << "trailing edge";
    EXPECT_EQ(toggle.button().toolTip(), QStringLiteral("Hide Sidebar"));
    EXPECT_EQ(glassAlpha(), 0) << "plain button";

    toggle.setSharesClientHeader(true);
    // Sharing the header replaces the toolbar height of 52 with 24 of padding and a row of 38, 62
    // in total. The button is centred in that row: 24 + (38 - 32) / 2 = 27.
    EXPECT_EQ(toggle.height(), 24 + 38);
    EXPECT_EQ(toggle.button().geometry().top(), 24 + 3);

    toggle.button().click();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace rizi::ui_kit
