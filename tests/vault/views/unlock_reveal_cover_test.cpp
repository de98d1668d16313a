/*
 * Checks the cover that hides the window while unlocking and the toolbar items hidden with it.
 * UnlockWindowEffects takes two inputs, whether items are hidden and an optional reveal state: a
 * state brings up a cover with a hole over the card, its revealing flag starts the growth or the
 * fade, and clearing it removes the cover. The fixture paints the window in one loud colour, so a
 * pixel of that colour means the hole or a faded backdrop lets it through. Time comes from a
 * FakeClock, so each frame can be worked out. UnlockToolbarVisibility is also tested alone.
 */
#include "vault/views/unlock_reveal_cover.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <memory>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "rendering.hpp"
#include "vault/views/unlock_toolbar_visibility.hpp"
#include "vault/views/unlock_window_effects.hpp"

namespace rizi::vault {
namespace {

using testing::near;
using testing::renderToPng;

// Everything beneath the cover (window, toolbar, content) in one colour the backdrop never has.
const QColor kBeneath(255, 0, 255);
// Half of it, 220 by 180, is the distance from the hole's centre to its edges before it grows.
constexpr CardSize kCard{440, 360};

// With revealing false the hole waits at the card's size. A second update with true then starts
// the animation.
UnlockRevealState revealState(bool revealing, bool reduceMotion = false,
                              ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light) {
    return {kCard, revealing, reduceMotion, scheme};
}

class UnlockRevealTest : public ::testing::Test {
protected:
    UnlockRevealTest() {
        clock.drive(executor);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kBeneath);
        palette.setColor(QPalette::Button, kBeneath);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(1200, 800);
        toolbar = window.addToolBar(QStringLiteral("Toolbar"));
        sidebar = toolbar->addAction(QStringLiteral("Sidebar"));
        search = toolbar->addAction(QStringLiteral("Search"));
        content = new QWidget(&window);
        button = new QPushButton(QStringLiteral("Open"), content);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setCentralWidget(content);
        window.show();
        // Lays the window out first, because the button is placed by the content's final size. It
        // ends 130 below the middle, inside the card's half height of 180.
        QApplication::processEvents();
        // Under the card's lower half, so the hole lies over it.
        button->setGeometry(content->width() / 2 - 50, content->height() / 2 + 100, 100, 30);
        effects = new UnlockWindowEffects(animations, *content);
    }
    // Leaves reduced motion off for whichever test comes next.
    ~UnlockRevealTest() override { ui_kit::setReduceMotion(false); }

    // Moving the clock alone draws nothing; the executor then runs what has fallen due.
    void advance(double s) {
        clock.advance(seconds(s));
        executor.runUntilIdle();
    }
    void update(bool hidesToolbarItems, const std::optional<UnlockRevealState>& reveal) {
        effects->update(hidesToolbarItems, reveal);
        QApplication::processEvents();
    }
    [[nodiscard]] UnlockHostingView* cover() const { return effects->cover().hostingView(); }
    [[nodiscard]] QImage shot() { return window.grab().toImage(); }
    // The middle of the content in window coordinates. It lies below the window's own middle,
    // because the toolbar takes a row at the top.
    [[nodiscard]] QPointF holeCenter() const { return content->mapTo(&window, QRectF(content->rect()).center()); }

    ManualExecutor executor;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, executor};
    QMainWindow window;
    QToolBar* toolbar = nullptr;
    QAction* sidebar = nullptr;
    QAction* search = nullptr;
    QWidget* content = nullptr;
    QPushButton* button = nullptr;
    // Deleted with the content unless a test deletes it sooner, in which case Qt takes it off its
    // parent's list.
    UnlockWindowEffects* effects = nullptr;  // owned by the content
    int clicks = 0;
};

TEST_F(UnlockRevealTest, TheHoleGrowsFromTheCardPastTheWindowAndTheCoverGoesWithTheState) {
    update(true, std::nullopt);
    EXPECT_FALSE(sidebar->isVisible());
    // Taken with no cover up; its corners are compared with the fully grown hole at the end.
    const QImage uncovered = shot();
    update(true, revealState(false));
    ASSERT_NE(cover(), nullptr);
    EXPECT_EQ(cover()->geometry(), window.rect()) << "over the toolbar row too";
    EXPECT_TRUE(sidebar->isVisible()) << "the items come back under the cover, for the hole to uncover";

    // The hole sits exactly over the card.
    const QPointF center = holeCenter();
    EXPECT_EQ(cover()->holeCenter(), center);
    QImage image = shot();
    EXPECT_TRUE(near(image.pixelColor(center.toPoint()), kBeneath));
    // The card's left edge is 220 left of the centre: 4 pixels inside it the window shows, 4
    // pixels outside it the backdrop does.
    EXPECT_TRUE(near(image.pixelColor(static_cast<int>(center.x() - 220 + 4), static_cast<int>(center.y())), kBeneath));
    EXPECT_FALSE(
        near(image.pixelColor(static_cast<int>(center.x() - 220 - 4), static_cast<int>(center.y())), kBeneath));
    EXPECT_FALSE(near(image.pixelColor(toolbar->geometry().center()), kBeneath)) << "the toolbar row is covered";

    // Nothing takes input, not even through the hole.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);

    update(true, revealState(true));
    const double grown = unlockRevealScaleAround(QSizeF(window.size()), center, QSizeF(440, 360));
    const ui_kit::CubicBezier curve(0.4, 0, 0.2, 1);
    // Half of the 0.8 seconds the growth takes, so the curve is read at 0.5.
    advance(0.4);
    // The eased share of the way from 1 to the full scale. This curve is already at about 0.78 at
    // half time.
    const double scale = 1 + (grown - 1) * curve.value(0.5);
    EXPECT_NEAR(cover()->holeScale(), scale, 1e-6);
    image = shot();
    // The edge is cut to a whole pixel, so the checks keep 6 pixels away from it on either side.
    const int halfWidth = static_cast<int>(220 * scale);
    EXPECT_TRUE(
        near(image.pixelColor(static_cast<int>(center.x()) - halfWidth + 6, static_cast<int>(center.y())), kBeneath));
    EXPECT_FALSE(
        near(image.pixelColor(static_cast<int>(center.x()) - halfWidth - 6, static_cast<int>(center.y())), kBeneath));

    advance(0.4);
    // Compared exactly: at 0.8 seconds the growth has to land on its target, not merely near it.
    EXPECT_EQ(cover()->holeScale(), grown);
    image = shot();
    for (const QPoint corner : {QPoint(0, 0), QPoint(1199, 0), QPoint(0, 799), QPoint(1199, 799)}) {
        EXPECT_EQ(image.pixelColor(corner), uncovered.pixelColor(corner)) << corner.x() << "," << corner.y();
    }

    // The state is cleared: the cover goes at once and the window takes input again.
    update(false, std::nullopt);
    EXPECT_EQ(cover(), nullptr);
    EXPECT_TRUE(sidebar->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    // Exactly one, so none of the clicks made under the cover was kept and delivered later.
    EXPECT_EQ(clicks, 1);
}

TEST_F(UnlockRevealTest, WithReducedMotionTheHoleKeepsTheCardsSizeAndTheBackdropFades) {
    update(true, revealState(false, true));
    update(true, revealState(true, true));
    const auto easeOut = ui_kit::CubicBezier::easeOut();
    for (const double at : {0.1, 0.2}) {
        // Each round adds 0.1 seconds, so at is the whole time since the reveal began. The fade
        // lasts 0.3 seconds, which puts the first round a third of the way along the curve.
        advance(0.1);
        EXPECT_EQ(cover()->holeScale(), 1) << at;
        EXPECT_NEAR(cover()->backdropOpacity(), 1 - easeOut.value(at / 0.3), 1e-6) << at;
    }
    advance(0.1);
    EXPECT_EQ(cover()->backdropOpacity(), 0);
    // A point near the bottom left corner, far outside a hole of the card's size, so only the
    // vanished backdrop can let the colour through.
    EXPECT_TRUE(near(shot().pixelColor(5, 795), kBeneath));
}

TEST_F(UnlockRevealTest, TheHoleGrowsUntilItsCornersPassTheWindowsFarthestCorners) {
    struct Case {
        QSizeF window;
        QPointF center;
        double scale;
    };
    // The larger ratio of farthest distance to half card side wins, times 1.15. For 1200 by 800
    // that is 600/220, about 2.73, against 400/180, about 2.22, so the width decides. In the last
    // case the top edge is 460 away and the bottom 340; 460/180 is about 2.56 and beats 500/220,
    // about 2.27, giving about 2.94.
    for (const auto& c : {Case{{1200, 800}, {600, 400}, 1.15 * 1200.0 / 440.0},  // about 3.14 times the card
                          Case{{2000, 500}, {1000, 250}, 1.15 * 2000.0 / 440.0},
                          // A card below the window's middle reaches for the top edge.
                          Case{{1000, 800}, {500, 460}, 1.15 * 920.0 / 360.0}}) {
        EXPECT_NEAR(unlockRevealScaleAround(c.window, c.center, QSizeF(440, 360)), c.scale, 1e-9)
            << c.window.width() << "x" << c.window.height();
    }
}

TEST_F(UnlockRevealTest, RendersTheRevealMidWayInBothSchemes) {
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        update(true, revealState(false, false, scheme));
        update(true, revealState(true, false, scheme));
        // Less than half of the 0.8 seconds, so the hole has grown but is still short of the
        // corners.
        advance(0.3);
        const QImage image = renderToPng(
            window, std::string("reveal-mid-way-") + (scheme == ui_kit::ColorScheme::light ? "light" : "dark"));
        EXPECT_TRUE(near(image.pixelColor(holeCenter().toPoint()), kBeneath));
        EXPECT_FALSE(near(image.pixelColor(3, 3), kBeneath)) << "the corners are not reached yet";
        // Removes the cover, so the next scheme starts again from a hole of the card's size.
        update(true, std::nullopt);
    }
}

// A toolbar as the program fills it: items, one someone else hid, a separator and a spacer.
TEST(UnlockToolbarVisibilityTest, HidesOnlyItsOwnItemsOnceAndBringsBackExactlyThose) {
    QMainWindow window;
    QToolBar* toolbar = window.addToolBar(QStringLiteral("Toolbar"));
    QAction* sidebar = toolbar->addAction(QStringLiteral("Sidebar"));
    QAction* hiddenByOthers = toolbar->addAction(QStringLiteral("Import"));
    // Hidden before the visibility object exists, so it must be neither recorded nor brought back
    // later.
    hiddenByOthers->setVisible(false);
    QAction* separator = toolbar->addSeparator();
    auto* spacerWidget = new QWidget();
    spacerWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A toolbar holds a widget through an action too, so the spacer has to be told apart from the
    // real items.
    QAction* spacer = toolbar->addWidget(spacerWidget);
    QAction* settings = toolbar->addAction(QStringLiteral("Settings"));
    window.show();

    // hidesItems is left as it is made, so a new object hides items without being told to.
    auto visibility = std::make_unique<UnlockToolbarVisibility>();
    visibility->setWindow(&window);
    // Setting the window has already hidden the items, as the change to the other window below
    // shows.
    visibility->apply();  // twice: nothing is recorded twice
    ASSERT_EQ(visibility->hiddenItems().size(), 2u);
    EXPECT_EQ(visibility->hiddenItems()[0], sidebar);
    EXPECT_EQ(visibility->hiddenItems()[1], settings);
    EXPECT_TRUE(separator->isVisible());
    EXPECT_TRUE(spacer->isVisible());

    // Items added while hidden are hidden as they arrive, in this window only.
    QAction* added = toolbar->addAction(QStringLiteral("Back"));
    // Checked without turning the event loop: a new item is hidden while it is being added.
    EXPECT_FALSE(added->isVisible());
    QMainWindow other;
    QAction* elsewhere = other.addToolBar(QStringLiteral("Other"))->addAction(QStringLiteral("Other"));
    EXPECT_TRUE(elsewhere->isVisible());
    // So is a toolbar put in the window later, once it is made.
    QToolBar* replacement = window.addToolBar(QStringLiteral("Replacement"));
    QAction* replaced = replacement->addAction(QStringLiteral("Share"));
    // A new toolbar, unlike a new item, is only taken in once events have run.
    QApplication::processEvents();
    EXPECT_FALSE(replaced->isVisible());

    // Setting the field is not enough; apply carries it out.
    visibility->hidesItems = false;
    visibility->apply();
    for (QAction* item : {sidebar, settings, added, replaced})
        EXPECT_TRUE(item->isVisible()) << item->text().toStdString();
    EXPECT_FALSE(hiddenByOthers->isVisible()) << "someone else's choice stays";

    // Another window: what was hidden in the old one comes back first.
    visibility->hidesItems = true;
    visibility->apply();
    visibility->setWindow(&other);
    EXPECT_TRUE(sidebar->isVisible());
    // No apply call here: setWindow hides the new window's items by itself.
    EXPECT_FALSE(elsewhere->isVisible());
    // Going away, it leaves the items as they are; its owner restores them (see below).
    visibility.reset();
    EXPECT_FALSE(elsewhere->isVisible());
}

TEST_F(UnlockRevealTest, ItemsHiddenDuringTheRevealComeBackWhenItsOwnerGoes) {
    update(true, std::nullopt);
    EXPECT_FALSE(search->isVisible());
    update(true, revealState(false));
    // Still asked to hide the items, but a reveal state takes precedence, since the cover now
    // conceals them.
    EXPECT_TRUE(search->isVisible());
    update(true, std::nullopt);  // the reveal was cut short; still locked
    EXPECT_FALSE(search->isVisible());
    // Deleted at a moment when the items are hidden, while the window and toolbar live on, so
    // bringing them back can be seen.
    delete effects;
    EXPECT_TRUE(search->isVisible());
    EXPECT_TRUE(sidebar->isVisible());
}

}  // namespace
}  // namespace rizi::vault
