#include "settings/views/settings_focus_dismissal.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "support/widget_input.hpp"

namespace rizi::settings {
namespace {

void showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    for (int turn = 0; turn < 100 && !window.isActiveWindow(); ++turn) QApplication::processEvents();
}

TEST(SettingsFocusDismissalTest, AClickOutsideATextFieldEndsTheEditingAndOneIntoAnotherFieldMovesIt) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    // A button that takes no focus of its own, as the painted action buttons do: without the
    // dismissal the field would go on being edited under it.
    auto* button = new QPushButton(QStringLiteral("Save"), &window);
    button->setFocusPolicy(Qt::NoFocus);
    auto* space = new QWidget(&window);
    space->setMinimumHeight(40);
    for (auto* widget : std::initializer_list<QWidget*>{first, second, button, space}) column->addWidget(widget);
    new SettingsFocusDismissal(window);
    window.resize(300, 200);
    showActive(window);

    first->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), first);
    // Through the window, as the desktop delivers a click, so the click gives focus as usual.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), second) << "another text field takes the editing";

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(second->hasFocus()) << "a button ends the editing";
    EXPECT_EQ(QApplication::focusWidget(), nullptr);

    first->setFocus();
    QTest::mouseClick(space, Qt::LeftButton);
    EXPECT_FALSE(first->hasFocus()) << "empty space ends the editing";

    first->setFocus();
    QWidget elsewhere;
    auto* other = new QPushButton(&elsewhere);
    other->setFocusPolicy(Qt::NoFocus);
    testing::click(*other);
    EXPECT_EQ(QApplication::focusWidget(), first) << "a click in another window is not this window's";
}

}  // namespace
}  // namespace rizi::settings
