/*
 * Runs real weather window widgets inside plain host widgets and checks the frame style they wear,
 * what they paint, how the picker opens and closes, and how a changed visible region affects
 * clicks. The style is stored as text in the user defaults. A click on a picker tile writes it
 * there, and windows built on the same WindowFrameStyleChoice then wear it. Results are read
 * through getters, the accessibility interface and rendered pixels, so state and appearance are
 * both covered.
 */
#include "room/views/interactive_weather_window.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "support/widget_input.hpp"

namespace rizi::room {
namespace {

// One window fills the host under a clear sky, with nothing stored in the defaults. The
// declaration order matters: `animations` needs `clock` and `main`, `choice` needs `defaults`, and
// the window needs both. In reverse, `host` is destroyed first and deletes its child window while
// the objects the window uses are still alive.
class InteractiveWeatherWindowTest : public ::testing::Test {
protected:
    InteractiveWeatherWindowTest() {
        clock.drive(main);
        host.resize(400, 300);
        window->setGeometry(0, 0, 400, 300);
        WindowConditions clearDay;
        // The pixel test tells glass from wood by its blue, so the sky must have no cloud.
        clearDay.cloud = 0;
        window->setConditions(clearDay);
        host.show();
    }

    // Only the children are drawn, without the widget's own background, onto a transparent image.
    // A pixel that no child painted therefore keeps alpha 0. The cast is needed because
    // QWidget::render() is not const.
    [[nodiscard]] QImage shot(const QWidget& widget) const {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const_cast<QWidget&>(widget).render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    [[nodiscard]] QString accessible(QAccessible::Text kind) const {
        return QAccessible::queryAccessibleInterface(window)->text(kind);
    }
    // Assistive tools pass over an element whose state is invisible, so this flag stands for being
    // announced.
    [[nodiscard]] bool announced() const { return !QAccessible::queryAccessibleInterface(window)->state().invisible; }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    store::InMemoryUserDefaults defaults;
    WindowFrameStyleChoice choice{defaults};
    QWidget host;
    InteractiveWeatherWindow* window = new InteractiveWeatherWindow(animations, choice, &host);
};

TEST(WindowFrameStyleTest, OnlyTheExactNamesChooseAFrameAndAnythingElseWearsOak) {
    struct Case {
        std::optional<std::string> stored;
        RoomWindowFrameStyle worn;
    };
    // The match is exact, case included: "Walnut" and the empty string fall back to oak just as
    // "teak" and a missing entry do.
    for (const auto& [stored, worn] : std::vector<Case>{{std::nullopt, RoomWindowFrameStyle::oak},
                                                        {"walnut", RoomWindowFrameStyle::walnut},
                                                        {"ivory", RoomWindowFrameStyle::ivory},
                                                        {"charcoal", RoomWindowFrameStyle::charcoal},
                                                        {"Walnut", RoomWindowFrameStyle::oak},
                                                        {"", RoomWindowFrameStyle::oak},
                                                        {"teak", RoomWindowFrameStyle::oak}}) {
        SCOPED_TRACE(stored.value_or("(nothing)"));
        EXPECT_EQ(effectiveFrameStyle(stored), worn);
    }
    // Each style's raw value must read back as the same style and its artwork name must find a
    // picture, so a style added to the list without artwork fails here.
    for (const auto style : kRoomWindowFrameStyles) {
        EXPECT_EQ(roomWindowFrameStyle(rawValue(style)), style);
        EXPECT_TRUE(roomPicture(frameArtwork(style)).has_value()) << frameArtwork(style);
    }
    EXPECT_EQ(label(RoomWindowFrameStyle::walnut), "Dark Walnut");
    EXPECT_EQ(frameArtwork(RoomWindowFrameStyle::oak), "RoomWindowFrame");
}

TEST_F(InteractiveWeatherWindowTest, WithNothingStoredTheWindowWearsOakAndItsPictureOpensOnTheGlass) {
    EXPECT_EQ(window->frameStyle(), RoomWindowFrameStyle::oak);
    EXPECT_EQ(accessible(QAccessible::Name), "Choose window frame");
    EXPECT_EQ(accessible(QAccessible::Value), "Natural Oak");
    EXPECT_EQ(window->toolTip(), "Choose window frame");

    const QImage picture = shot(host);
    // Wood is opaque with red above green above blue. The alpha check also rules out places where
    // nothing was painted.
    const auto isWood = [&](QPoint at) {
        const QColor color = picture.pixelColor(at);
        return color.alpha() == 255 && color.red() > color.green() && color.green() > color.blue();
    };
    // The frame round the glass, the mullion and the sill are oak; both openings show the sky.
    for (const QPoint wood : {QPoint(22, 150), QPoint(378, 150), QPoint(200, 150), QPoint(200, 32), QPoint(200, 268)})
        EXPECT_TRUE(isWood(wood)) << wood.x() << "," << wood.y();
    // The two points lie on either side of the mullion at x 200, one in each opening.
    for (const QPoint sky : {QPoint(60, 60), QPoint(340, 60)}) {
        const QColor color = picture.pixelColor(sky);
        EXPECT_GT(color.blue(), color.red()) << sky.x() << "," << sky.y();
    }

    // Another stored spelling wears oak as well.
    defaults.setString(WindowFrameStyleChoice::kKey, "Walnut");
    EXPECT_EQ(window->frameStyle(), RoomWindowFrameStyle::oak);
    window->togglePicker();
    ASSERT_TRUE(window->isPickerOpen());
    // The tile is marked from the style in effect, not from the stored text: "Walnut" marks oak
    // and leaves walnut unmarked.
    EXPECT_TRUE(window->picker()->tile(RoomWindowFrameStyle::oak)->isSelected());
    EXPECT_TRUE(window->picker()->tile(RoomWindowFrameStyle::oak)->isChecked());
    EXPECT_FALSE(window->picker()->tile(RoomWindowFrameStyle::walnut)->isSelected());
}

TEST_F(InteractiveWeatherWindowTest, AClickOpensThePickerAndATileRestylesEveryWindowAtOnce) {
    QWidget otherHost;
    otherHost.resize(400, 300);
    auto* other = new InteractiveWeatherWindow(animations, choice, &otherHost);
    other->setGeometry(0, 0, 400, 300);
    // Taken before the choice changes, on the left side of the frame, as the measure for the
    // restyled edge. The other host is never shown; rendering it into an image works all the same.
    const QColor oakEdge = shot(otherHost).pixelColor(22, 150);

    testing::click(*window);
    ASSERT_TRUE(window->isPickerOpen());
    auto* picker = window->picker();
    // Under the window (over it where the screen ends), centred on it.
    const int below = window->mapToGlobal(QPoint(0, 300)).y();
    // QRect::bottom() is the last row inside, top + height - 1, so a picker standing above the
    // window touches it at bottom() + 1.
    const int above = window->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_TRUE(picker->geometry().top() == below || picker->geometry().bottom() + 1 == above)
        << picker->geometry().top() << " " << picker->geometry().bottom();
    // A picker 372 wide centred on x 200 covers columns 14 to 385, whose whole-number centre is
    // 199. Hence the tolerance of 1.
    EXPECT_NEAR(picker->geometry().center().x(), window->mapToGlobal(QPoint(200, 0)).x(), 1);
    EXPECT_EQ(picker->width(), 316 + 2 * 28);

    testing::click(*picker->tile(RoomWindowFrameStyle::walnut));
    EXPECT_EQ(defaults.string(WindowFrameStyleChoice::kKey), "walnut");
    EXPECT_TRUE(window->isPickerOpen()) << "the picker stays open";
    EXPECT_TRUE(picker->tile(RoomWindowFrameStyle::walnut)->isSelected());
    EXPECT_FALSE(picker->tile(RoomWindowFrameStyle::oak)->isSelected());
    EXPECT_EQ(accessible(QAccessible::Value), "Dark Walnut");
    const QColor walnutEdge = shot(otherHost).pixelColor(22, 150);
    EXPECT_LT(walnutEdge.lightness(), oakEdge.lightness() - 40) << "the other window wears walnut too";

    // A second click on the window closes what the first one opened.
    testing::click(*window);
    EXPECT_FALSE(window->isPickerOpen());
}

TEST_F(InteractiveWeatherWindowTest, AWindowOutOfSightTakesNoClicksAndANewVisiblePartClosesThePicker) {
    EXPECT_EQ(host.childAt(200, 150), window);
    EXPECT_TRUE(announced());

    // A region of zero width counts as out of sight even though it is 300 high.
    window->setVisibleRegion(QRectF(0, 0, 0, 300));
    EXPECT_EQ(host.childAt(200, 150), nullptr) << "clicks pass through";
    EXPECT_FALSE(announced());
    // Asking for the picker directly is refused as well, not just the click.
    window->togglePicker();
    EXPECT_FALSE(window->isPickerOpen());

    window->setVisibleRegion(QRectF(0, 100, 400, 200));
    EXPECT_EQ(host.childAt(200, 150), window);
    EXPECT_TRUE(announced());
    window->togglePicker();
    ASSERT_TRUE(window->isPickerOpen());
    // The picker hangs from the visible part's bottom edge.
    EXPECT_EQ(window->pickerAnchor(), QRectF(0, 100, 400, 200));

    // The window is still visible and its region has merely lost 20 points at the top, yet that is
    // enough to close the picker.
    window->setVisibleRegion(QRectF(0, 120, 400, 180));
    EXPECT_FALSE(window->isPickerOpen()) << "the room scrolled under the open picker";
    // Without a region the whole window counts as visible, so the anchor is the full 400 by 300
    // again.
    window->setVisibleRegion(std::nullopt);
    EXPECT_TRUE(announced());
    EXPECT_EQ(window->pickerAnchor(), QRectF(0, 0, 400, 300));
}

}  // namespace
}  // namespace rizi::room
