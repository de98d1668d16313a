#include "ui_kit/views/sheet_overlay.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace rizi::ui_kit {
namespace {

void pressKey(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
}

TEST(SheetOverlayTest, TheSheetKeepsTheKeyboardAndFitsItsHost) {
    QWidget host;
    host.resize(800, 600);
    auto* beneath = new QPushButton(QStringLiteral("Beneath"), &host);
    SheetOverlay overlay(host);
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    auto* first = new QPushButton(QStringLiteral("First"), panel);
    auto* second = new QPushButton(QStringLiteral("Second"), panel);
    layout->addWidget(first);
    layout->addWidget(second);
    overlay.setPanel(panel, {500, 400});
    host.show();
    host.activateWindow();
    for (int turn = 0; turn < 50 && !host.isActiveWindow(); ++turn) QApplication::processEvents();
    beneath->setFocus();

    overlay.present();
    EXPECT_FALSE(overlay.isWindow());
    EXPECT_EQ(overlay.geometry(), host.rect());
    EXPECT_EQ(panel->geometry(), QRect(150, 100, 500, 400));
    EXPECT_EQ(QApplication::focusWidget(), first);
    // Tab goes round the sheet's own controls, never to the screen beneath.
    for (QWidget* expected : {second, first, second}) {
        pressKey(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
    int escapes = 0;
    QObject::connect(&overlay, &SheetOverlay::escapePressed, [&] { ++escapes; });
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(overlay.isPresented()) << "Escape is announced; the owner closes the sheet";

    // A click on the backdrop is announced and goes no further; one on the panel is the panel's.
    int backdrop = 0;
    int beneathClicks = 0;
    QObject::connect(&overlay, &SheetOverlay::backdropClicked, [&] { ++backdrop; });
    QObject::connect(beneath, &QPushButton::clicked, [&] { ++beneathClicks; });
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, beneath->geometry().center());
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(790, 590));
    EXPECT_EQ(backdrop, 2);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(250, 390));
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(backdrop, 2);
    EXPECT_EQ(beneathClicks, 0);
    EXPECT_TRUE(overlay.isPresented());

    // A host smaller than the panel gets a panel that still fits.
    host.resize(400, 300);
    EXPECT_EQ(panel->geometry(), QRect(SheetStyle::kMinimumMargin, SheetStyle::kMinimumMargin,
                                       400 - 2 * SheetStyle::kMinimumMargin, 300 - 2 * SheetStyle::kMinimumMargin));

    overlay.dismiss();
    EXPECT_FALSE(overlay.isPresented());
    EXPECT_FALSE(overlay.isAncestorOf(QApplication::focusWidget())) << "the focus leaves with the sheet";
    EXPECT_TRUE(beneath->hasFocus()) << "back to what had it before";

    // An owner that deletes its dismissed panel leaves a sheet that still follows its host.
    delete panel;
    EXPECT_EQ(overlay.panel(), nullptr);
    host.resize(640, 480);
    EXPECT_EQ(overlay.geometry(), host.rect());
}

}  // namespace
}  // namespace rizi::ui_kit
