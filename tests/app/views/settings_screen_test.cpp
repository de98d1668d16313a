/*
 * Drives SettingsScreen over the workspace rig and checks what it shows, disables and deletes as
 * the account, the notebook and a recording change. A test usually signs in, calls show() to build
 * a screen from the rig's objects, acts on its widgets and then reads the result back from those
 * same objects. Work that needs turns of the queues is awaited with settle() or main.runUntil(),
 * and page slides move as the test advances the clock. A reference returned by show() is good
 * until the next show().
 */
#include "app/views/settings_screen.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/views/session_layout_settings.hpp"
#include "app/workspace_fixture.hpp"
#include "card_library/views/insight_library_view.hpp"
#include "card_library/views/reset_session_defaults.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "model/session_insight_kind.hpp"
#include "room/views/client_detail_background.hpp"
#include "room/views/settings_room_background.hpp"
#include "settings/views/permanent_deletion_confirmation.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/client_detail_room_values.hpp"

namespace rizi::app {
namespace {

using namespace testing;
using Titles = std::vector<std::string>;

// The screen over a real workspace, its notebook's files and keyring items on disk and in memory.
class SettingsScreenTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    // The screen goes first because it holds plain pointers into the rig. Widgets given to
    // deleteLater() are then deleted while the rig still stands, since no event loop is running
    // here to do it. GoogleTest calls this even when SetUp() skipped, so it can run without a
    // startRig() before it.
    void TearDown() override {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stopRig();
    }

    // The old screen is destroyed before the new one is built, so two never share the rig. adjust
    // runs after the defaults are filled in, so a test can replace any of them or add factories.
    // Draining the queue at the end lets the microphone list arrive before the caller looks at the
    // picker.
    SettingsScreen& show(bool standalone, const std::function<void(SettingsScreen::Parts&)>& adjust = {}) {
        screen.reset();
        SettingsScreen::Parts parts;
        parts.workspace = workspace.get();
        parts.vault = vault.get();
        parts.settings = &settings;
        parts.preferences = &preferences;
        parts.animations = &animation;
        parts.main = &main;
        parts.updates = &standIns.updates;
        parts.standalone = standalone;
        // Looks the account up when called, so the text follows a later sign-in or sign-out
        // instead of keeping the state the screen was built in.
        parts.signedInEmail = [this] { return account.userID ? *account.userID + "@example.com" : std::string(); };
        parts.audioInputs = [this]() -> Task<std::vector<audio::AudioInput>> { co_return microphones; };
        parts.stopAllSounds = [this] { ++silenced; };
        if (adjust) adjust(parts);
        screen = std::make_unique<SettingsScreen>(std::move(parts));
        screen->resize(1000, 760);
        screen->show();
        main.runUntilIdle();
        return *screen;
    }
    // Locking may go on after lockNotebook() returns, so the wait covers both the rig's locking
    // flag and the vault's phase. The account stays signed in.
    void lock() {
        workspace->notebook().lockNotebook();
        EXPECT_TRUE(main.runUntil([&] { return !isLocking() && vault->phase() != Phase::unlocked; }));
    }
    // The main queue and Qt's event loop can each post work to the other, so they are drained in
    // turn. Three rounds is a fixed number, not a wait for a condition: work that takes longer or
    // runs elsewhere needs main.runUntil().
    void settle() {
        for (int round = 0; round < 3; ++round) {
            main.runUntilIdle();
            QApplication::processEvents();
        }
    }
    // The account ID is part of the path, so this is good for tests signed in as account-1.
    std::filesystem::path accountFolder() const {
        return folder.path() / "support" / "ViviRudadavEzuzivir" / "account-1";
    }

    // Runs on the rig's clock, so a transition stays where it is until the test advances that
    // clock. Declared before the screen, which keeps a pointer to it.
    ui_kit::AnimationClock animation{clock, main};
    std::vector<audio::AudioInput> microphones{{"usb-mic", "USB Microphone", false, "PulseAudio"}};
    int silenced = 0;
    std::unique_ptr<SettingsScreen> screen;
};

// The same screen class is built in three states, and the lists are compared in order, so a
// section in the wrong place fails as a missing one does. They grow from 2 titles signed out to 4
// with the notebook locked and 11 with it open.
TEST_F(SettingsScreenTest, TheSectionsShowInTheirOrderAsTheAccountAndTheNotebookAllow) {
    EXPECT_EQ(show(true).shownSectionTitles(), (Titles{"Software Updates", "Legal and Compliance"})) << "signed out";

    signInAndOpen();
    lock();
    EXPECT_EQ(show(true).shownSectionTitles(),
              (Titles{"Software Updates", "Account", "Legal and Compliance", "Delete data"}))
        << "signed in, notebook locked";

    run(vault->unlock());
    ASSERT_TRUE(completeUnlock());
    auto& open = show(false);
    EXPECT_EQ(open.shownSectionTitles(), (Titles{"Software Updates", "Account", "Your Practice", "Security and Privacy",
                                                 "Appearance", "Sound Effects", "Microphone", "Sessions and Cards",
                                                 "Transcripts", "Legal and Compliance", "Delete data"}));
    // The microphones were asked for once the screen showed.
    ASSERT_NE(open.microphonePicker(), nullptr);
    // The rig's one microphone plus the leading "System Default" entry make two, so index 1 is the
    // USB microphone.
    ASSERT_EQ(open.microphonePicker()->count(), 2);
    EXPECT_EQ(open.microphonePicker()->itemText(0), "System Default");
    open.microphonePicker()->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the test sends the signal itself.
    Q_EMIT open.microphonePicker()->activated(1);
    EXPECT_EQ(settings.preferredAudioInputUID(), "usb-mic");
    open.microphonePicker()->setCurrentIndex(0);
    Q_EMIT open.microphonePicker()->activated(0);
    EXPECT_EQ(settings.preferredAudioInputUID(), "");

    // Sound effects off silences what still plays; on does nothing more.
    auto* sound = open.findChild<QAbstractButton*>();
    for (auto* button : open.findChildren<QAbstractButton*>())
        if (button->text() == "Sound Effects") sound = button;
    // The first click must be the one that turns sound off, or the counts below would be checked
    // against the wrong direction.
    ASSERT_TRUE(sound->isChecked());
    sound->click();
    EXPECT_FALSE(settings.soundEnabled());
    EXPECT_EQ(silenced, 1);
    sound->click();
    EXPECT_EQ(silenced, 1);

    // The column takes a larger share of a narrow window than of a wide one: 390 of 600 is 65%,
    // 520 of 1000 is 52% and 620 of 1400 about 44%.
    EXPECT_EQ(SettingsScreen::columnWidth(1000, 1.0), 520);
    EXPECT_EQ(SettingsScreen::columnWidth(600, 1.0), 390);
    EXPECT_EQ(SettingsScreen::columnWidth(1400, 1.0), 620);
}

// The main page stands in the settings room: the room keeps its furniture where the window puts
// it, and the column's glass frosts it in the light scheme and leaves it bare in the dark one.
TEST_F(SettingsScreenTest, TheMainPageStandsInTheSettingsRoomBehindItsGlass) {
    signInAndOpen();
    auto& open = show(false);
    auto& room = open.roomBackground();
    EXPECT_TRUE(room.testAttribute(Qt::WA_TransparentForMouseEvents)) << "scenery takes no clicks";
    EXPECT_EQ(room.geometry(), QRect(QPoint(0, 0), open.size())) << "alone in its window the room is the page";
    open.setSidebarCollapsed(true);
    // No shown sidebar has been measured yet, so the room uses 228. The 220 measured below
    // replaces it and then outlives the sidebar.
    EXPECT_DOUBLE_EQ(room.room().originX, 228) << "a hidden sidebar before any measurement";

    // Beside a shown sidebar 220 points wide the room reaches under it and latches its origin.
    QWidget window;
    // The window is 220 for the sidebar plus 1000 for the screen.
    window.resize(1220, 760);
    // Changing the parent hides the screen; window.show() below brings it back with the window.
    // Until the parent is cleared at the end, the window counts the screen among the children it
    // would delete.
    screen->setParent(&window);
    screen->setGeometry(220, 0, 1000, 760);
    open.setSidebarCollapsed(false);
    window.show();
    settle();
    // In the screen's own coordinates the window's left edge lies at -220, so the room starts
    // there and spans the full 1220.
    EXPECT_EQ(room.geometry(), QRect(-220, 0, 1220, 760));
    EXPECT_DOUBLE_EQ(room.room().overflow, 220);
    EXPECT_DOUBLE_EQ(room.room().originX, 220);
    open.setSidebarCollapsed(true);
    // The screen now fills the window from x 0, so nothing is left to reach under and the overflow
    // falls to 0.
    screen->setGeometry(0, 0, 1220, 760);
    settle();
    EXPECT_DOUBLE_EQ(room.room().overflow, 0);
    EXPECT_DOUBLE_EQ(room.room().originX, 220) << "hiding the sidebar leaves the furniture in place";

    // A point of the column's top padding, above the first section: glass over the room in the
    // light scheme, the room itself in the dark one.
    const auto pixelAt = [&](QWidget& widget, QPoint at) { return widget.grab().toImage().pixelColor(at); };
    // The screen is 1220 wide by now, which puts the point at x 152.
    const QPoint inColumn(open.width() / 8, 36);
    // The two grabs have different origins, so the point goes through window coordinates to land
    // on the same spot of the scenery in both.
    const auto roomPoint = inColumn + open.mapTo(&window, QPoint()) - room.mapTo(&window, QPoint());
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        open.setColorScheme(scheme);
        settle();
        const QColor shown = pixelAt(open, inColumn);
        const QColor bare = pixelAt(room, roomPoint);
        if (scheme == ui_kit::ColorScheme::dark) {
            EXPECT_EQ(shown.rgb(), bare.rgb()) << "the dark column has no face";
        } else {
            // Lightness runs from 0 to 255; a margin of 20 asks for a veil that can be seen, not a
            // rounding difference.
            EXPECT_GT(shown.lightness(), bare.lightness() + 20) << "the light column is frosted glass";
        }
    }
    // The window is a local and would delete the screen as its child, and the fixture's unique_ptr
    // would then delete it a second time. Taking it out leaves one owner.
    screen->setParent(nullptr);
}

// A standalone screen has no sidebar beside it, so the collapsed flag must not bring in the 228
// that the embedded screen starts from.
TEST_F(SettingsScreenTest, StandingAloneTheRoomBeginsAtTheScreensEdge) {
    auto& alone = show(true);
    EXPECT_DOUBLE_EQ(alone.roomBackground().room().originX, 0);
    alone.setSidebarCollapsed(true);
    EXPECT_DOUBLE_EQ(alone.roomBackground().room().originX, 0);
}

TEST_F(SettingsScreenTest, TheUpdatersSectionAndTheWeatherRowComeFromTheirFactories) {
    signInAndOpen();
    // A QPointer turns null when its widget is deleted, so the check after show() covers both that
    // the factory was called and that its widget is still alive.
    QPointer<QWidget> updater;
    QPointer<QWidget> weather;
    auto& shown = show(false, [&](SettingsScreen::Parts& parts) {
        parts.makeSoftwareUpdateSettings = [&](QWidget* parent) { return updater = new QLabel("Updater", parent); };
        parts.makeWeatherSettings = [&](QWidget* parent) { return weather = new QLabel("Weather", parent); };
    });
    ASSERT_TRUE(updater && weather);
    EXPECT_TRUE(shown.isAncestorOf(updater) && updater->isVisible());
    EXPECT_TRUE(shown.isAncestorOf(weather) && weather->isVisible());
    // The built-in check button belongs to the fallback, so it must be absent once a factory has
    // supplied the section.
    EXPECT_EQ(shown.findChild<QWidget*>(QStringLiteral("checkForUpdatesButton")), nullptr);

    // A factory with nothing to give: the version and a check that stays off in this build.
    auto& fallback = show(false, [](SettingsScreen::Parts& parts) {
        parts.makeSoftwareUpdateSettings = [](QWidget*) -> QWidget* { return nullptr; };
        parts.makeWeatherSettings = [](QWidget*) -> QWidget* { return nullptr; };
    });
    auto* check = fallback.findChild<QAbstractButton*>(QStringLiteral("checkForUpdatesButton"));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isEnabled());
    const auto labels = fallback.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        // fromUtf8() gets a pointer without a length here, so the constant has to end in a null
        // character.
        return label->isVisible() && label->text() == QString::fromUtf8(kUpdatesNotConfiguredText.data());
    }));
}

// The screen is built before the recording starts, so this also checks that an existing screen
// follows the change. The states are taken in order: idle, recording, finishing, finished.
TEST_F(SettingsScreenTest, ARecordingHoldsSignOutTheMicrophoneAndDeletionUntilItHasFinished) {
    signInAndOpen();
    auto& shown = show(false);
    // A hold is four disabled controls and a visible caption, checked together. isHidden() reads
    // the caption's own flag, so the result does not depend on whether its ancestors are showing.
    const auto expectHeld = [&](bool held, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(shown.signOutButton()->isEnabled(), !held);
        EXPECT_EQ(shown.microphonePicker()->isEnabled(), !held);
        EXPECT_EQ(shown.deleteLocalButton().isEnabled(), !held);
        EXPECT_EQ(shown.deleteWithoutRecoveryButton().isEnabled(), !held);
        EXPECT_EQ(shown.deletionBlockedCaption().isHidden(), !held);
    };
    expectHeld(false, "no recording");
    auto [client, ignored] = addClient(0);
    auto session = addSession(true);
    link(client, session);
    workspace->recordingRoad().setRecording(session);
    settle();
    expectHeld(true, "recording");

    // Finishing now takes one second of the rig's clock, which keeps the state between recording
    // and finished open long enough to look at. It has to be set before the stop begins.
    standIns.captureFinishTime = std::chrono::seconds(1);
    // Spawned rather than run to its end, because the clock that lets it finish is advanced
    // further down.
    auto stopped = spawn(main, workspace->recordingRoad().stopRecording());
    main.runUntilIdle();
    ASSERT_TRUE(isFinishing());
    settle();
    EXPECT_FALSE(shown.signOutButton()->isEnabled()) << "finishing";
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(main.runUntil([&] { return stopped.isDone(); }));
    settle();
    expectHeld(false, "finished");
}

// Collects the controls that should be reachable, walks the focus chain with real Tab presses, and
// reports by name the ones the walk did not meet.
TEST_F(SettingsScreenTest, TabReachesEveryControlOfTheOpenNotebooksSettings) {
    signInAndOpen();
    auto& shown = show(false);
    shown.activateWindow();
    // Keyboard focus needs an active window; without one focusWidget() could be null and the key
    // presses would have no target.
    QApplication::setActiveWindow(&shown);
    settle();
    std::set<QWidget*> controls;
    for (auto* widget : shown.findChildren<QWidget*>()) {
        // Strong and wheel focus contain the TabFocus bit and click focus does not, so the mask
        // picks what Tab may stop at.
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
            controls.insert(widget);
    }
    // Without a lower bound, a screen that showed no controls would pass with nothing missed.
    ASSERT_GE(controls.size(), 15U);
    shown.signOutButton()->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached;
    // Each turn notes the focused widget before pressing Tab. With 15 controls there are 16 turns,
    // enough to go round the chain once and come back to the start.
    for (std::size_t step = 0; step <= controls.size(); ++step) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    std::vector<std::string> missed;
    for (auto* control : controls) {
        if (!reached.contains(control))
            missed.push_back(control->accessibleName().toStdString() + " (" + control->metaObject()->className() + ")");
    }
    EXPECT_THAT(missed, ::testing::IsEmpty());
}

// The notebook's keys in the session's real keyring (with_keyring.sh or scripts/test gives one).
class SettingsScreenKeyringTest : public SettingsScreenTest {
public:
    // Skipping returns before the rig is started. The flag is set ahead of startRig(), so the rig
    // comes up with it already on.
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
        }
        realKeyring = true;
        startRig();
    }
};

TEST_F(SettingsScreenKeyringTest, LocalDeletionAsksFirstThenRemovesTheNotebookFolderAndKeyringItems) {
    signInAndOpen();
    // The folder and both keys must be there beforehand, or finding them gone at the end would
    // show nothing.
    ASSERT_TRUE(std::filesystem::exists(accountFolder()));
    ASSERT_TRUE(keychain->contains("root/account-1").value());
    ASSERT_TRUE(keychain->contains("storage/account-1").value());
    auto& shown = show(false);

    // "... and log out", then cancelled: nothing happens.
    shown.deleteLocalAndSignOutButton().click();
    auto* dialog = shown.localDeletionDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), "Delete this computer\u2019s notebook and private key?");
    EXPECT_TRUE(dialog->informativeText().endsWith("You\u2019ll be signed out."))
        << dialog->informativeText().toStdString();
    EXPECT_NE(dialog->findChild<QAbstractButton*>(QStringLiteral("confirmLocalDeletion")), nullptr);
    EXPECT_EQ(dialog->findChild<QAbstractButton*>(QStringLiteral("confirmLocalDeletion"))->text(),
              "Delete local data and log out");
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_EQ(shown.localDeletionDialog(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(accountFolder()));

    // "Delete local data", confirmed: the folder and the key go, the account stays signed in.
    shown.deleteLocalButton().click();
    dialog = shown.localDeletionDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->informativeText().endsWith("You\u2019ll stay signed in."));
    auto* confirm = dialog->findChild<QAbstractButton*>(QStringLiteral("confirmLocalDeletion"));
    EXPECT_EQ(confirm->text(), "Delete local data");
    confirm->click();
    // While it runs every deletion button is off and the caption says why.
    EXPECT_TRUE(main.runUntil(
        [&] { return workspace->account().isDeletingNotebook() || !std::filesystem::exists(accountFolder()); }));
    // The wait above ends on either the running flag or the missing folder, since the deletion may
    // be over before the test sees it running. The buttons are checked if it was caught in
    // progress.
    if (workspace->account().isDeletingNotebook() && screen) {
        EXPECT_FALSE(shown.deleteLocalButton().isEnabled());
        EXPECT_FALSE(shown.deleteWithoutRecoveryButton().isEnabled());
        EXPECT_FALSE(shown.deletionBlockedCaption().isHidden());
    }
    EXPECT_TRUE(main.runUntil([&] { return !workspace->account().isDeletingNotebook(); }));
    EXPECT_FALSE(std::filesystem::exists(accountFolder()));
    EXPECT_FALSE(keychain->contains("root/account-1").value());
    EXPECT_FALSE(keychain->contains("storage/account-1").value());
    EXPECT_EQ(account.userID, std::optional<std::string>("account-1"));
    // Stays 0 for a local deletion; the permanent one below brings it to 1.
    EXPECT_EQ(account.erasures, 0);
    EXPECT_FALSE(workspace->error());
}

TEST_F(SettingsScreenTest, PermanentDeletionNeedsTheTypedPhraseAndFollowsTheAccount) {
    signInAndOpen();
    auto& shown = show(false);
    shown.deleteWithoutRecoveryButton().click();
    auto* sheet = shown.permanentDeletion();
    ASSERT_NE(sheet, nullptr);
    // The texts name this computer, never another platform's machine.
    const auto shows = [](const QWidget& widget, const QString& words) {
        const auto labels = widget.findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(),
                           [&](const QLabel* label) { return label->text().contains(words); });
    };
    EXPECT_TRUE(shows(*sheet, QStringLiteral("and data on this computer. Your recovery PDF")));
    EXPECT_TRUE(shows(shown, QStringLiteral("Remove this computer\u2019s notebook and private key.")));
    // These words are not accepted as the phrase. The button stays disabled, and a click on a
    // disabled button does nothing, so no erasure is counted.
    QTest::keyClicks(&sheet->field(), QStringLiteral("delete without recovery"));
    EXPECT_FALSE(sheet->deleteButton().isEnabled());
    sheet->deleteButton().click();
    settle();
    EXPECT_EQ(account.erasures, 0);

    // Another account signs in while the sheet is open: it closes.
    // The workspace takes up an account over a few turns of the main queue and work of its own, so
    // the test waits for the sheet to go rather than for a number of turns.
    account.signIn("account-2");
    EXPECT_TRUE(
        main.runUntil([&] { return workspace->currentAccountID() == std::optional<std::string>("account-2"); }));
    EXPECT_TRUE(main.runUntil([&] { return shown.permanentDeletion() == nullptr; }));
    account.signIn("account-1");
    EXPECT_TRUE(
        main.runUntil([&] { return workspace->currentAccountID() == std::optional<std::string>("account-1"); }));
    settle();

    shown.deleteWithoutRecoveryButton().click();
    // The earlier pointer belongs to the sheet that closed, so it is fetched again. The new field
    // is empty: what was typed under one account does not carry over.
    sheet = shown.permanentDeletion();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->field().text().isEmpty());
    QTest::keyClicks(&sheet->field(), QString::fromUtf8(settings::PermanentDeletionConfirmation::kRequiredPhrase));
    ASSERT_TRUE(sheet->deleteButton().isEnabled());
    sheet->deleteButton().click();
    // Both conditions are needed, so that the checks below see the state after the whole deletion
    // and not between the erasure and its end.
    EXPECT_TRUE(main.runUntil([&] { return account.erasures == 1 && !workspace->account().isDeletingNotebook(); }));
    EXPECT_FALSE(account.userID) << "deleting the account ends the sign-in";
    EXPECT_FALSE(workspace->error());
}

TEST_F(SettingsScreenTest, TheLayoutPageRefusesAnOverLongNamingPromptVisiblyAndGoesBack) {
    signInAndOpen();
    auto& shown = show(false);
    shown.openLayoutEditor();
    settle();
    EXPECT_EQ(shown.pageIdentity(), "layout");
    auto* page = shown.layoutEditor();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->sampleBoard(), nullptr);
    EXPECT_EQ(page->sample()->customName(), std::optional<std::string>("Sample session"));
    // The sample belongs to the signed-in account, the same owner whose stored prompt is read
    // further down.
    EXPECT_EQ(page->sample()->ownerUserID(), std::optional<std::string>("account-1"));
    // The page stands in the client room, so its board's cards are that room's glass.
    EXPECT_TRUE(ui_kit::hasClientDetailPlant(*page->sampleBoard()));
    // Paints the client room alone at the page's size, to compare one pixel near the bottom left
    // corner, where no card covers the floor.
    QImage room(page->size(), QImage::Format_ARGB32_Premultiplied);
    room.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&room);
        room::ClientDetailBackground{}.paint(painter, QSizeF(page->size()), ui_kit::ColorScheme::light);
    }
    const QPoint onTheFloor(4, page->height() - 4);
    EXPECT_EQ(page->grab().toImage().pixelColor(onTheFloor).rgb(), room.pixelColor(onTheFloor).rgb());

    page->editNamingPrompt();
    settle();
    auto* editor = page->namingEditor();
    ASSERT_NE(editor, nullptr);
    // 2,500 characters against a limit of 2,000.
    editor->promptField().setPlainText(QString(2500, QLatin1Char('a')));
    EXPECT_EQ(editor->validationText(), "Use a prompt of 2,000 characters or fewer.");
    EXPECT_FALSE(editor->saveButton().isEnabled());
    // Calls save() directly, past the disabled button, to check that saving itself refuses the
    // text: the editor stays open and the stored prompt is still the default.
    editor->save();
    settle();
    ASSERT_EQ(page->namingEditor(), editor) << "the editor stays open with its text";
    const std::optional<std::string> owner("account-1");
    EXPECT_EQ(model::sessionNameTemplate(owner, preferences).prompt, model::defaultSessionNameTemplate().prompt);
    editor->promptField().setPlainText(QStringLiteral("Name the session after its main theme."));
    EXPECT_TRUE(editor->validationText().isEmpty());
    editor->save();
    settle();
    EXPECT_EQ(model::sessionNameTemplate(owner, preferences).prompt, "Name the session after its main theme.");

    // "Reset to Default", confirmed: the prompt is the default again and the board is rebuilt.
    auto* reset = page->findChild<card_library::ResetSessionDefaultsButton*>();
    ASSERT_NE(reset, nullptr);
    // The click opens a confirmation; the prompt changes after confirm().
    reset->click();
    settle();
    ASSERT_NE(reset->confirmation(), nullptr);
    reset->confirmation()->confirm();
    settle();
    EXPECT_EQ(model::sessionNameTemplate(owner, preferences).prompt, model::defaultSessionNameTemplate().prompt);
    EXPECT_EQ(page->layoutRevision(), 1) << "the board is built afresh";
    EXPECT_NE(page->sampleBoard(), nullptr);

    page->backButton().click();
    settle();
    EXPECT_EQ(shown.pageIdentity(), "settings");

    // The pages slide in from the trailing edge and back from the leading one; with motion
    // reduced they only fade.
    const auto enteringPage = [&] { return shown.findChild<QStackedWidget*>()->currentWidget(); };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "motion reduced" : "motion");
        ui_kit::setReduceMotion(reduced);
        shown.openCardLibrary();
        auto* library = enteringPage();
        // Read before the clock moves, so this is the first frame. With motion the page starts
        // right of 0 without an effect; with motion reduced it has an effect and no offset to the
        // right.
        const bool fading = library->graphicsEffect() != nullptr;
        EXPECT_EQ(fading, reduced);
        EXPECT_EQ(library->x() > 0, !reduced) << library->x();
        // Two seconds must outlast the transition; after it the page rests at 0 and the fading
        // effect is gone.
        clock.advance(std::chrono::seconds(2));
        settle();
        EXPECT_EQ(library->x(), 0);
        EXPECT_EQ(library->graphicsEffect(), nullptr);
        shown.showMainPage();
        EXPECT_EQ(enteringPage()->x() < 0, !reduced) << enteringPage()->x();
        clock.advance(std::chrono::seconds(2));
        settle();
        EXPECT_EQ(enteringPage()->x(), 0);
    }
    // The setting is not tied to this screen, so it is put back for the tests that follow.
    ui_kit::setReduceMotion(false);
    shown.openCardLibrary();
    EXPECT_EQ(shown.pageIdentity(), "cards");
    EXPECT_NE(shown.findChild<card_library::InsightLibraryView*>(), nullptr);
}

}  // namespace
}  // namespace rizi::app
