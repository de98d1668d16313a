#include "account/views/sign_in_backdrop.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "room/room_floor.hpp"
#include "support/event_wait.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::account {
namespace {

using ui_kit::ColorScheme;

std::string describe(const QColor& color) {
    return "(" + std::to_string(color.red()) + ", " + std::to_string(color.green()) + ", " +
           std::to_string(color.blue()) + ")";
}

// Within `tolerance` on each channel.
::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 2) {
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << describe(actual) << " is not " << describe(expected);
}

QColor mix(const QColor& under, const QColor& over, double opacity) {
    const auto blend = [&](int a, int b) { return static_cast<int>(std::lround(a * (1 - opacity) + b * opacity)); };
    return QColor(blend(under.red(), over.red()), blend(under.green(), over.green()), blend(under.blue(), over.blue()));
}

QColor scaled(const ui_kit::Rgba& color, double factor) {
    return QColor::fromRgbF(static_cast<float>(color.red * factor), static_cast<float>(color.green * factor),
                            static_cast<float>(color.blue * factor));
}

// Shows `window` and waits until each backdrop in it has its picture.
QImage grabWhenPainted(QWidget& window) {
    window.show();
    const auto backdrops = window.findChildren<SignInBackdrop*>();
    EXPECT_TRUE(rizi::testing::waitUntil([&] {
        return std::all_of(backdrops.begin(), backdrops.end(), [](auto* backdrop) { return backdrop->hasPicture(); });
    })) << "the room's picture never arrived";
    return window.grab().toImage();
}

// The backdrop alone in a window of `size`, as the screen would show it.
QImage render(QSize size, ColorScheme scheme) {
    SignInRoomPictures pictures;
    QWidget window;
    window.resize(size);
    auto* backdrop = new SignInBackdrop(&window, pictures);
    backdrop->setColorScheme(scheme);
    return grabWhenPainted(window);
}

// The screen's two layers in `window`, the floor in front of the wall; returns them.
std::pair<SignInBackdrop*, SignInBackdrop*> addWallAndFloor(QWidget& window, SignInRoomPictures& pictures,
                                                            ColorScheme scheme) {
    auto* wall = new SignInBackdrop(&window, pictures, SignInBackdrop::Layer::wall);
    auto* floor = new SignInBackdrop(&window, pictures, SignInBackdrop::Layer::floor);
    floor->raise();
    for (auto* layer : {wall, floor}) layer->setColorScheme(scheme);
    return {wall, floor};
}

// How many pixels of two images of one size differ by more than `tolerance` on some channel.
int differingPixels(const QImage& first, const QImage& second, int tolerance) {
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// The wall with nothing on it, for comparing places of the backdrop that only the wall reaches.
QImage bareWall(QSize size) {
    QImage wall(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&wall);
    ui_kit::paintWallMaterial(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return wall;
}

TEST(SignInBackdropTest, WallWashAndLampWhereTheWindowPutsThem) {
    const QSize size(1200, 800);  // the lamp hangs at x 905, its centre 290 down
    const QColor cord = ui_kit::toQColor(LoginBackgroundLayout::kCordColor);
    const QColor washColor = ui_kit::toQColor(LoginBackgroundLayout::kWashColor);
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        const QImage image = render(size, scheme);
        const QImage wall = scheme == ColorScheme::light ? bareWall(size) : QImage();
        const auto wallAt = [&](int x, int y) {
            return scheme == ColorScheme::light ? wall.pixelColor(x, y)
                                                : ui_kit::toQColor(ui_kit::systemWindowBackground(scheme));
        };
        // Far from the wash, the lamp and the furniture: the bare wall.
        EXPECT_TRUE(near(image.pixelColor(20, 300), wallAt(20, 300)));
        // In the top-trailing corner the wash is at its strongest.
        const double wash = scheme == ColorScheme::light ? 0.1 : 0.055;
        EXPECT_TRUE(near(image.pixelColor(1199, 0), mix(wallAt(1199, 0), washColor, wash)));
        // The cord hangs from the top edge (the column right of its lit leading edge).
        EXPECT_TRUE(near(image.pixelColor(905, 2), cord));
        EXPECT_TRUE(near(image.pixelColor(905, 200), cord));
        EXPECT_FALSE(near(image.pixelColor(908, 100), cord, 10));
        // The lit opening of the shade, below the lamp's centre.
        const QColor opening = image.pixelColor(905, 327);
        EXPECT_GT(opening.red(), 240);
        EXPECT_GT(opening.green(), 225);
    }
}

TEST(SignInBackdropTest, NarrowAndLowWindowsMoveTheLampAndTheTree) {
    const QImage image = render({700, 500}, ColorScheme::dark);
    // 110 in from the trailing edge; the lamp's top at the window's top (a cord of 0 plus 8).
    const QColor cordOrCap = image.pixelColor(590, 1);
    EXPECT_LT(cordOrCap.red(), 60);
    EXPECT_FALSE(
        near(image.pixelColor(590, 30), ui_kit::toQColor(ui_kit::systemWindowBackground(ColorScheme::dark)), 10))
        << "the shade hangs from the top edge";
    // The olive tree's crown stays around x 90.
    const QColor crown = image.pixelColor(90, 500 - 104 - 300);
    EXPECT_GT(crown.green(), crown.red());
    EXPECT_GT(crown.green(), crown.blue());
}

TEST(SignInBackdropTest, FloorBandBaseboardAndFurniture) {
    const QSize size(1600, 700);
    const int band = 700 - 104;
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        const QImage image = render(size, scheme);
        // Bare floor, left of the rug and the tree's shadow: its colour under the room tint,
        // darkened by 0.06 black, then multiplied by 0.8.
        const auto floor = room::solidFloorColor(scheme);
        EXPECT_TRUE(near(image.pixelColor(60, band + 30), scaled(floor, 0.94 * 0.8)));
        // The seam shadow darkens the floor's top edge.
        EXPECT_LT(image.pixelColor(60, band).red(), image.pixelColor(60, band + 30).red() - 5);
        // The baseboard on the band's top, 24 tall: grey, bleached to the wall's warm surface
        // colour in light (then multiplied by 0.9).
        const QColor board = image.pixelColor(60, band - 12);
        if (scheme == ColorScheme::light) {
            EXPECT_TRUE(near(board, scaled(ui_kit::WarmPalette::surfaceColor, 0.9)));
        } else {
            EXPECT_NEAR(board.red(), board.green(), 2);
            EXPECT_NEAR(board.green(), board.blue(), 2);
            EXPECT_GT(board.red(), 50);
            EXPECT_LT(board.red(), 110);
        }
        const QColor wall = scheme == ColorScheme::light ? bareWall(size).pixelColor(60, band - 30)
                                                         : ui_kit::toQColor(ui_kit::systemWindowBackground(scheme));
        EXPECT_TRUE(near(image.pixelColor(60, band - 30), wall)) << "above the baseboard only the wall";
        // The rug lies between its far edge (5) and near edge (100) at the centre.
        EXPECT_FALSE(near(image.pixelColor(800, band + 50), scaled(floor, 0.94 * 0.8), 12));
        // The couch stands centred, its seat 100 above the band; the tree 370 left of the centre.
        const QColor couch = image.pixelColor(800, band - 100);
        EXPECT_GT(couch.blue(), couch.red());
        const QColor crown = image.pixelColor(430, band - 300);
        EXPECT_GT(crown.green(), crown.red());
    }
}

TEST(SignInBackdropTest, TheWallAndTheFloorLayersMakeUpTheWholeRoom) {
    const QSize size(1100, 720);
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        const QImage whole = render(size, scheme);
        SignInRoomPictures pictures;
        QWidget window;
        window.resize(size);
        auto* floor = addWallAndFloor(window, pictures, scheme).second;
        const QImage layered = grabWhenPainted(window);
        // The floor layer alone leaves the wall (and its lamp) to what lies behind it.
        QImage floorOnly(size, QImage::Format_ARGB32_Premultiplied);
        floorOnly.fill(Qt::transparent);
        floor->render(&floorOnly, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(floorOnly.pixelColor(550, 40).alpha(), 0) << "nothing of its own above the furniture";
        EXPECT_EQ(floorOnly.pixelColor(550, 700).alpha(), 255) << "the band is opaque";
        for (const QPoint point : {QPoint(20, 20), QPoint(905, 200), QPoint(550, 500), QPoint(180, 400),
                                   QPoint(550, 700), QPoint(1090, 650)}) {
            EXPECT_TRUE(near(layered.pixelColor(point), whole.pixelColor(point))) << point.x() << "," << point.y();
        }
    }
}

TEST(SignInBackdropTest, AScaledFloorKeepsToTheBottomAcrossTheWholeWidth) {
    const QSize size(1100, 600);
    const int band = static_cast<int>(SignInBackdrop::floorDepth());
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        const QImage floor = paintSignInRoom({SignInRoomLayer::floor, size, 1, ColorScheme::light, scale});
        const int top = size.height() - static_cast<int>(band * scale);
        // The band is opaque from its (scaled) top to the bottom, at both ends of the window.
        for (const int x : {5, size.width() - 5}) {
            EXPECT_EQ(floor.pixelColor(x, size.height() - 2).alpha(), 255) << x;
            EXPECT_EQ(floor.pixelColor(x, top + 4).alpha(), 255) << x;
        }
        // Above the baseboard of the half-size floor only the full-size floor has its band.
        EXPECT_EQ(floor.pixelColor(5, size.height() - band + 4).alpha(), scale == 1.0 ? 255 : 0);
    }
    // The furniture shrinks with it: the couch (centred) is lower at half its size.
    const auto couchTop = [&](double scale) {
        const QImage floor = paintSignInRoom({SignInRoomLayer::floor, size, 1, ColorScheme::light, scale});
        for (int y = 0; y < size.height(); ++y)
            if (floor.pixelColor(size.width() / 2, y).alpha() == 255) return y;
        return size.height();
    };
    EXPECT_GT(couchTop(0.5) - couchTop(1.0), 100);
}

TEST(SignInBackdropTest, TheRoomPaintedOnAWorkerIsTheRoomPaintedOnTheMainThread) {
    struct Case {
        SignInRoomLayer layer;
        ColorScheme scheme;
        QSize size;
        qreal ratio;
    };
    const Case cases[] = {
        {SignInRoomLayer::wall, ColorScheme::light, {1000, 700}, 1},
        {SignInRoomLayer::floor, ColorScheme::dark, {1000, 700}, 1},
        {SignInRoomLayer::wholeRoom, ColorScheme::light, {700, 500}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
        QImage worker;
        std::thread painter([&] { worker = paintSignInRoom({c.layer, c.size, c.ratio, c.scheme}); });
        painter.join();
        const QImage main = paintSignInRoom({c.layer, c.size, c.ratio, c.scheme});
        ASSERT_EQ(worker.size(), (QSizeF(c.size) * c.ratio).toSize());
        EXPECT_EQ(worker.devicePixelRatio(), c.ratio);
        EXPECT_EQ(differingPixels(worker, main, 2), 0);
    }
}

TEST(SignInBackdropTest, TheWallIsItsFlatColourUntilThePictureArrivesWhichIsThenKeptForTheSession) {
    const QSize size(1013, 677);
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        SignInRoomPictures pictures;
        const QColor flat = ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme));
        QWidget window;
        window.resize(size);
        auto* wall = addWallAndFloor(window, pictures, scheme).first;
        window.show();
        // Before the event loop has run, no worker's picture can have been taken in.
        const QImage waiting = window.grab().toImage();
        EXPECT_FALSE(wall->hasPicture());
        for (const QPoint point : {QPoint(5, 5), QPoint(905, 300), QPoint(500, 650), QPoint(1000, 670)}) {
            EXPECT_TRUE(near(waiting.pixelColor(point), flat, 0)) << point.x() << "," << point.y();
        }

        const QImage painted = grabWhenPainted(window);
        EXPECT_GT(differingPixels(painted, waiting, 10), size.width() * 20) << "the room arrived";

        // Another screen of the same size and scheme shows the kept picture at once.
        QWidget again;
        again.resize(size);
        (void)addWallAndFloor(again, pictures, scheme);
        again.show();
        EXPECT_EQ(differingPixels(again.grab().toImage(), painted, 0), 0);
    }
}

TEST(SignInBackdropTest, ANewSizeKeepsTheLastPictureUntilItsOwnArrives) {
    SignInRoomPictures pictures;
    QWidget window;
    window.resize(QSize(1031, 655));
    auto* backdrop = new SignInBackdrop(&window, pictures, SignInBackdrop::Layer::wall);
    const QImage before = grabWhenPainted(window);
    window.resize(QSize(1063, 689));
    const QImage meanwhile = window.grab().toImage();
    EXPECT_FALSE(backdrop->hasPicture());
    EXPECT_EQ(differingPixels(meanwhile.copy(0, 0, 1031, 655), before, 0), 0) << "the last picture, at the top";
    const QImage after = grabWhenPainted(window);
    EXPECT_EQ(after.size(), QSize(1063, 689));
    EXPECT_GT(differingPixels(after.copy(0, 0, 1031, 655), before, 10), 1000) << "the lamp moved with the width";
}

TEST(SignInBackdropTest, CoversItsParentBehindTheControlsWithoutTakingClicksOrBeingRead) {
    SignInRoomPictures pictures;
    QWidget screen;
    screen.resize(500, 400);
    auto* button = new QPushButton(QStringLiteral("Continue"), &screen);
    button->setGeometry(200, 150, 100, 40);
    auto* backdrop = new SignInBackdrop(&screen, pictures);
    screen.show();

    screen.resize(640, 480);
    QApplication::processEvents();
    EXPECT_EQ(backdrop->geometry(), screen.rect());
    EXPECT_EQ(screen.childAt(250, 170), button) << "below the screen's controls";
    EXPECT_EQ(screen.childAt(20, 20), nullptr) << "clicks fall through the decoration";

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(backdrop);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_EQ(backdrop->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace rizi::account
