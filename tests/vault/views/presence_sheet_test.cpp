/*
 * Opens the presence sheet through QtPresencePrompt over a real main window and answers it with
 * key events. An asking object stands for one round of questions: nextPassword gives a task that
 * ends with the typed text or with none, refuse puts the sheet back to typing, and destroying the
 * asking takes the sheet down. Tasks run on a ManualExecutor, so a result shows only after
 * runUntilIdle. The tests cover looks, keys, blocked window shortcuts, and a sheet or window that
 * is gone.
 */
#include "vault/views/presence_sheet.hpp"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

#include "base/task_handle.hpp"
#include "ui_kit/views/focus_ring.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/rendering.hpp"

namespace rizi::vault {
namespace {

using ui_kit::ColorScheme;

// The program's window with the prompt over it, answered through the keyboard as a person would.
class PresenceSheetTest : public ::testing::Test {
protected:
    // Key events go to QApplication::focusWidget(), which is null while no window is active, so
    // activation is waited for. The wait is bounded to 100 turns, and the assertion then stops the
    // test instead of letting it hang.
    void SetUp() override {
        window.resize(1100, 720);
        window.show();
        window.activateWindow();
        for (int turn = 0; turn < 100 && !window.isActiveWindow(); ++turn) QApplication::processEvents();
        ASSERT_TRUE(window.isActiveWindow());
    }
    // The new sheet is opened before the assignment lets go of an older asking, so a test that
    // opens several resets asking in between. The returned reference is good only while that sheet
    // exists.
    PresenceSheet& open(PresenceReason reason = PresenceReason::unlocking) {
        asking = prompt.open(PasswordQuestion{reason, "Dana Reyes"});
        EXPECT_NE(prompt.openSheet(), nullptr);
        return *prompt.openSheet();
    }
    // The next answer as the asking task gets it: the typed text, or none.
    TaskHandle<std::optional<SecureBytes>> awaitAnswer() {
        // Running the executor takes the task as far as its wait for the person, so the keys
        // pressed next find it listening.
        auto next = spawn(main, asking->nextPassword());
        main.runUntilIdle();
        return next;
    }
    // Call it only once the answer is done. nullopt means cancelled, which differs from an empty
    // text.
    static std::optional<std::string> text(const TaskHandle<std::optional<SecureBytes>>& answer) {
        const auto& typed = answer.value();
        if (!typed) return std::nullopt;
        return std::string(typed->span().begin(), typed->span().end());
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Looks the focus up anew on each press, so after Tab the next key goes to the newly
        // focused widget.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    static void type(const QString& typed) { QTest::keyClicks(QApplication::focusWidget(), typed); }

    // Members are destroyed from the last to the first: asking goes before the prompt and the
    // window, and the animation clock before the clock and executor it was built from.
    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animation{clock, main};
    QMainWindow window;
    QtPresencePrompt prompt{animation};
    std::unique_ptr<PasswordPrompt::Asking> asking;
};

TEST_F(PresenceSheetTest, EachMomentSaysWhyAndWhoseOverTheMiddleOfTheWindowInItsScheme) {
    struct Case {
        PresenceReason reason;
        const char* name;
        std::string_view said;
        std::string_view confirm;
    };
    const Case cases[] = {
        {PresenceReason::creating, "creating", texts::kCreatingReason, texts::kCreateConfirm},
        {PresenceReason::unlocking, "unlocking", texts::kUnlockingReason, texts::kUnlockConfirm},
        {PresenceReason::restoring, "restoring", texts::kRestoringReason, texts::kRestoreConfirm},
    };
    // Six rounds, three reasons in two schemes, each with a sheet of its own.
    for (const auto& moment : cases) {
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            const std::string label = std::string(moment.name) + (scheme == ColorScheme::light ? "-light" : "-dark");
            SCOPED_TRACE(label);
            ui_kit::applyWarmAppearance(window, scheme);
            prompt.setColorScheme(scheme);
            PresenceSheet& sheet = open(moment.reason);
            EXPECT_EQ(sheet.reasonText().toStdString(), moment.said);
            EXPECT_EQ(sheet.accountText().toStdString(), "Enter the password of Dana Reyes on this computer.");
            EXPECT_EQ(sheet.confirmButton().text().toStdString(), moment.confirm);
            EXPECT_FALSE(sheet.confirmButton().isEnabled()) << "nothing typed yet";

            // A sheet inside the window, over all of it, its panel in the middle: no window of its own.
            auto* overlay = qobject_cast<ui_kit::SheetOverlay*>(sheet.parentWidget());
            ASSERT_NE(overlay, nullptr);
            EXPECT_EQ(overlay->parentWidget(), &window);
            EXPECT_FALSE(overlay->isWindow());
            EXPECT_FALSE(sheet.isWindow());
            EXPECT_EQ(overlay->geometry(), window.rect());
            // Both rectangles can be compared because the overlay starts at the window's origin.
            // One pixel of difference is allowed for whole-number centres.
            EXPECT_LE((sheet.geometry().center() - window.rect().center()).manhattanLength(), 1);
            EXPECT_EQ(sheet.width(), static_cast<int>(VaultCardStyle::width));
            EXPECT_EQ(QApplication::focusWidget(), sheet.passwordField()) << "the keyboard starts in the field";
            EXPECT_EQ(sheet.passwordField()->echoMode(), QLineEdit::Password);

            const QImage image = testing::renderToPng(window, "sheet-presence-" + label);
            // Half a margin in from the panel's left edge and halfway down, where only the plate
            // is painted.
            const QPoint plate =
                sheet.geometry().topLeft() + QPoint(static_cast<int>(VaultCardStyle::margin / 2), sheet.height() / 2);
            EXPECT_TRUE(testing::near(image.pixelColor(plate),
                                      ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme)), 2))
                << "the panel is the scheme's own plate: " << testing::describe(image.pixelColor(plate));

            asking.reset();
            // The overlay is still read after its asking is gone, so it has to be hidden at once
            // but not deleted at once.
            EXPECT_EQ(prompt.openSheet(), nullptr) << "taken down with its asking";
            EXPECT_FALSE(overlay->isVisible());
        }
    }
}

TEST_F(PresenceSheetTest, ReturnConfirmsEscapeCancelsAndARefusalKeepsItOpenWithPamsWords) {
    PresenceSheet& sheet = open();
    // This one request outlasts the Return on an empty field and is then answered by the password
    // typed below.
    auto empty = awaitAnswer();
    press(Qt::Key_Return);
    main.runUntilIdle();
    EXPECT_FALSE(empty.isDone()) << "Return with nothing typed does nothing";

    type(QStringLiteral("p"));
    // The umlaut is sent with its key and text spelled out, between two runs of plain ASCII that
    // keyClicks can type.
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_Adiaeresis, QStringLiteral("ä"),
                        Qt::NoModifier);
    type(QStringLiteral("sswort"));
    EXPECT_TRUE(sheet.confirmButton().isEnabled());
    press(Qt::Key_Return);
    main.runUntilIdle();
    ASSERT_TRUE(empty.isDone());
    // The answer is UTF-8: "ä" is the two bytes c3 a4, so eight typed characters give nine bytes.
    EXPECT_EQ(text(empty), std::optional<std::string>("p\xc3\xa4sswort"));
    EXPECT_TRUE(sheet.passwordField()->text().isEmpty()) << "taken out of the field";

    // While PAM checks, the sheet waits: no second answer, no cancelling.
    EXPECT_TRUE(sheet.isChecking());
    EXPECT_FALSE(sheet.cancelButton().isEnabled());
    // Asked while the check still runs. Escape must not end it now, but the same request is ended
    // by Escape after the refusal.
    auto during = awaitAnswer();
    press(Qt::Key_Escape);
    main.runUntilIdle();
    EXPECT_FALSE(during.isDone());

    asking->refuse("Sorry, try again.");
    // Comparing addresses shows that it is the same sheet, not a new one opened in its place.
    EXPECT_EQ(prompt.openSheet(), &sheet) << "still open";
    EXPECT_EQ(sheet.refusalText().toStdString(), "Sorry, try again.");
    EXPECT_FALSE(sheet.isChecking());
    EXPECT_FALSE(sheet.passwordField()->isReadOnly());
    EXPECT_EQ(QApplication::focusWidget(), sheet.passwordField());
    // The kit's ring goes round the field's whole rounded frame, not round the text inside it.
    const auto outline = ui_kit::focusOutlineOf(*sheet.passwordField());
    ASSERT_TRUE(outline.has_value());
    const QWidget& frame = *sheet.passwordField()->parentWidget();
    // The outline is given in the field's own coordinates. Adding the field's position moves it
    // into those of the frame, whose rect starts at 0,0.
    EXPECT_EQ(outline->rect.translated(sheet.passwordField()->pos()), QRectF(frame.rect()));
    EXPECT_EQ(outline->cornerRadius, PresenceSheetStyle::fieldCornerRadius);
    testing::renderToPng(window, "sheet-presence-refused-light");

    press(Qt::Key_Escape);
    main.runUntilIdle();
    ASSERT_TRUE(during.isDone());
    EXPECT_EQ(text(during), std::nullopt) << "Escape cancels";

    // Return on a focused Cancel cancels too; Tab goes from the field to Cancel.
    auto onCancel = awaitAnswer();
    // With text in the field confirming would be possible, so the empty answer below shows that
    // Return went to Cancel and the text was not handed over.
    type(QStringLiteral("typed but cancelled"));
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &sheet.cancelButton());
    press(Qt::Key_Return);
    main.runUntilIdle();
    ASSERT_TRUE(onCancel.isDone());
    EXPECT_EQ(text(onCancel), std::nullopt);
}

TEST_F(PresenceSheetTest, TheWindowsShortcutsWaitWhileTheSheetIsUp) {
    QAction lock(QStringLiteral("Lock Notebook"), &window);
    // A shortcut of the window itself, which would normally fire whichever of its widgets has the
    // focus.
    lock.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    window.addAction(&lock);
    int locked = 0;
    QObject::connect(&lock, &QAction::triggered, [&] { ++locked; });

    open();
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(locked, 0) << "nothing beneath the sheet acts";
    asking.reset();
    // The same keys work once the sheet is gone, which shows that the shortcut was sound and the
    // sheet had held it back.
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(locked, 1);
}

TEST_F(PresenceSheetTest, ASheetGoneWithItsWindowAnswersAsCancelled) {
    open();
    auto answer = awaitAnswer();
    // The parent is the overlay, and deleting it deletes the sheet while the asking and its
    // waiting task live on. The task must end with none instead of waiting for a widget that no
    // longer exists.
    delete prompt.openSheet()->parentWidget();  // the window took its children with it
    main.runUntilIdle();
    ASSERT_TRUE(answer.isDone());
    EXPECT_EQ(text(answer), std::nullopt);
    // Letting go of the asking after its sheet must work too, without reaching for the deleted
    // widget.
    asking.reset();
}

TEST(PresenceSheetWithoutWindowTest, NobodyToAskIsACancel) {
    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animation(clock, main);
    QtPresencePrompt prompt(animation);
    // Without a window open still returns an asking, so the caller can ask as usual and gets none
    // as its first answer.
    const auto asking = prompt.open(PasswordQuestion{PresenceReason::unlocking, "clinician"});
    EXPECT_EQ(prompt.openSheet(), nullptr) << "never a dialog of its own in the middle of the screen";
    auto answer = spawn(main, asking->nextPassword());
    main.runUntilIdle();
    ASSERT_TRUE(answer.isDone());
    EXPECT_FALSE(answer.value().has_value());
}

}  // namespace
}  // namespace rizi::vault
