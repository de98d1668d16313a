/*
 * Runs the lock screen against a real workspace and vault controller and checks its cards, its
 * buttons and the timing of unlock, confirmation and reveal. A test first brings the account and
 * notebook into the state it needs, then makes the root state if it has to prepare that too, and
 * then the view, which reports its reveal states into a list. Delays and animations run on the
 * fake clock and move with pass(), while work with no fixed duration is awaited with runUntil().
 * Widgets are found by object name among the visible ones, so a null result means that the part is
 * not on screen. Many tests repeat their checks in both colour schemes and render an image at each
 * stage.
 */
#include "vault/views/vault_view.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/root_state.hpp"
#include "app/workspace_fixture.hpp"
#include "base/files.hpp"
#include "sealing/envelope_fixture.hpp"
#include "store/account_storage_paths.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/rendering.hpp"
#include "vault/views/vault_controls.hpp"

namespace rizi::vault {
namespace {

using testing::renderToPng;
using ui_kit::ColorScheme;
using Phase = VaultController::Phase;

std::string named(ColorScheme scheme) {
    return scheme == ColorScheme::light ? "light" : "dark";
}
std::string words(const QString& text) {
    return text.toStdString();
}

// The lock screen over the real workspace and vault, on the fake clock.
class VaultViewTest : public ::testing::Test, public app::testing::WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    // The view holds references into the root state, and the root state into the rig's workspace,
    // vault and storage, so they are taken down in that order before the rig stops.
    void TearDown() override {
        view.reset();
        root.reset();
        // The setting is global to the process; a test that turned it on would otherwise change
        // the animations of the tests after it.
        ui_kit::setReduceMotion(false);
        stopRig();
    }

    // The window's state; made after the notebook is set up as a test needs it, so a lock made
    // to get there is not one of this window.
    void makeRoot() {
        root = std::make_unique<app::RootState>(*workspace, *vault, *storage, clock, main);
        main.runUntilIdle();
    }
    // Replaces the view but keeps an existing root state, so what a test prepared there, such as
    // automatic unlocking being off, also holds for the second colour scheme. The old view is
    // reset first because the assignment alone would build the new one while the old one still
    // lived.
    void makeView(ColorScheme scheme = ColorScheme::light) {
        if (!root) makeRoot();
        view.reset();
        view = std::make_unique<VaultView>(*workspace, *vault, *root, animation, main);
        view->setColorScheme(scheme);
        // Set before the view is shown, so that no reveal state is missed.
        view->setUnlockRevealHandler(
            [this](const std::optional<UnlockRevealState>& reveal) { reveals.push_back(reveal); });
        view->resize(1100, 720);
        view->show();
        // By the return the view has handled everything that needs no further time, including a
        // look-up whose answer takes zero seconds.
        main.runUntilIdle();
    }
    // A notebook made and locked again outside the window: the key waits in the keyring.
    void makeLockedNotebook() {
        signInAndOpen();
        workspace->notebook().lockNotebook();
        ASSERT_TRUE(main.runUntil([&] { return !isLocking() && vault->phase() == Phase::native; }));
    }
    // Moves the fake clock by one step. Queued work runs first, so a wait that it starts is
    // counted from before the step; what the step made due runs afterwards.
    void pass(double seconds) {
        main.runUntilIdle();
        clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
        main.runUntilIdle();
    }
    // Runs the confirmation from the unlock to the end of the reveal.
    void finishConfirmation() {
        // The check appears 0.45 s after the unlock and the workspace is asked 0.35 s later.
        // UnlocksByItselfOnceAndConfirmsBeforeTheReveal checks these steps one by one.
        pass(0.45 + 0.35);
        // Opening the notebook has no fixed duration, so it is awaited by its result. A
        // confirmation that was called off also ends the wait, and the caller's own checks then
        // fail.
        ASSERT_TRUE(main.runUntil([&] { return !reveals.empty() || !root->completingUnlock(); }));
        // The card stands still for 0.4 s before the reveal begins, and the reveal itself lasts
        // 0.8 s.
        pass(0.4);
        pass(0.8);
    }

    // The shown widget of that name (both cards have their own).
    template <class T = QWidget>
    T* shown(const char* name) {
        // Hidden cards stay in the widget tree under the same names, so a plain findChild could
        // return the wrong one. Qt counts a widget as visible only when its ancestors are shown as
        // well.
        for (T* candidate : view->findChildren<T*>(QString::fromLatin1(name))) {
            if (candidate->isVisible()) return candidate;
        }
        return nullptr;
    }
    // A missing label gives "(none)", so a comparison fails with a readable value, and a test can
    // also expect that text to say that no such label is shown.
    std::string shownText(const char* name) {
        auto* label = shown<QLabel>(name);
        return label != nullptr ? words(label->text()) : std::string("(none)");
    }
    QAbstractButton* button(const char* name) { return shown<QAbstractButton>(name); }

    // Built on the rig's clock and executor, so animations advance with pass() and not with real
    // time.
    ui_kit::AnimationClock animation{clock, main};
    std::unique_ptr<app::RootState> root;
    std::unique_ptr<VaultView> view;
    // The states in the order they were reported: first one with revealing false, then one with
    // revealing true, then an empty one at the end. makeView() does not clear the list, so a test
    // with several unlocks has to.
    std::vector<std::optional<UnlockRevealState>> reveals;
};

TEST_F(VaultViewTest, SetupLooksForAStoredNotebookAndOffersWhatItFound) {
    account.signIn("account-1");
    main.runUntilIdle();
    ASSERT_EQ(vault->phase(), Phase::setup);
    // One answer to the look-up for a stored notebook, and the card it must lead to. An
    // answerSeconds above zero keeps the look-up running while the card is checked.
    struct Case {
        std::string name;
        Result<NotebookRemoteStatus, std::string> answer;
        double answerSeconds;
        std::string_view message;
        std::string_view primary;
        bool primaryEnabled;
        bool errorLine;
    };
    // In the first row the answer is 30 s away, so its value does not matter to the card. The
    // other three answer at once and are already in when makeView() returns.
    const std::vector<Case> cases{
        {"checking", NotebookRemoteStatus{}, 30, texts::kCheckingMessage, texts::kCheckingButton, false, false},
        {"no-backup", NotebookRemoteStatus{false}, 0, texts::kSetUpMessage, texts::kContinueButton, true, false},
        {"unreachable", fail(std::string("offline")), 0, texts::kConnectMessage, texts::kTryAgainButton, true, true},
        {"stored", NotebookRemoteStatus{true}, 0, texts::kRecoverMessage, texts::kRecoverButton, true, false},
    };
    for (const auto& step : cases) {
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            const std::string label = step.name + "-" + named(scheme);
            standIns.statusAnswer = step.answer;
            standIns.statusTime =
                std::chrono::duration_cast<Duration>(std::chrono::duration<double>(step.answerSeconds));
            // The counter runs on through all eight rounds, so the check is made against its value
            // just before this view.
            const int asked = standIns.statusRequests;
            makeView(scheme);
            EXPECT_EQ(standIns.statusRequests, asked + 1) << label << ": asked once when shown";
            EXPECT_EQ(shownText("vaultTitle"), texts::kSetupTitle) << label;
            EXPECT_EQ(shownText("vaultMessage"), step.message) << label;
            ASSERT_NE(button("vaultPrimaryButton"), nullptr) << label;
            EXPECT_EQ(words(button("vaultPrimaryButton")->text()), step.primary) << label;
            EXPECT_EQ(button("vaultPrimaryButton")->isEnabled(), step.primaryEnabled) << label;
            EXPECT_EQ(shown("vaultError") != nullptr, step.errorLine) << label;
            if (step.errorLine) {
                EXPECT_EQ(shownText("vaultError"), texts::kLookUpFailed) << label;
            }
            // Zero seconds means that the look-up has ended by now, so the button must be enabled
            // in three rows and disabled in "checking".
            EXPECT_EQ(button("vaultSignOutButton")->isEnabled(), step.answerSeconds == 0)
                << label << ": no sign-out while the look-up runs";
            EXPECT_EQ(button("vaultRecoverButton"), nullptr) << label << ": recovery is the main button here";
            EXPECT_EQ(shown("vaultUnlockButton"), nullptr) << label;
            auto* message = shown<QLabel>("vaultMessage");
            // heightForWidth is the height the wrapped text needs at the label's present width; a
            // smaller label would lose its last lines.
            EXPECT_EQ(message->height(), message->heightForWidth(message->width())) << label << ": never cut short";
            renderToPng(*view, "screen-setup-" + label);
            view.reset();
            pass(step.answerSeconds);  // a look-up still waiting ends with nobody to hear it
        }
    }
}

// The first look-up fails, which turns the main button into "try again". One click then has to do
// the whole rest: look up again, find nothing stored, create the notebook and unlock it.
TEST_F(VaultViewTest, TryAgainAsksAgainThenCreatesConfirmsAndOpensTheNotebook) {
    account.signIn("account-1");
    main.runUntilIdle();
    standIns.statusAnswer = fail(std::string("offline"));
    makeView();
    ASSERT_EQ(words(button("vaultPrimaryButton")->text()), texts::kTryAgainButton);

    standIns.statusAnswer = NotebookRemoteStatus{false};
    button("vaultPrimaryButton")->click();
    ASSERT_TRUE(main.runUntil([&] { return vault->phase() == Phase::unlocked; })) << vault->error().value_or("");
    EXPECT_EQ(standIns.statusRequests, 2) << "asked again before the notebook was made";
    EXPECT_TRUE(root->completingUnlock());
    EXPECT_TRUE(shown("vaultNativeCard")) << "the unlock card holds the screen during the confirmation";
    EXPECT_FALSE(isOpen()) << "the screen asks the workspace only after its check";

    finishConfirmation();
    EXPECT_TRUE(isOpen());
    EXPECT_FALSE(root->completingUnlock()) << "handed over to the library";
    // The three states are the card at rest, the running reveal and the empty one that ends it.
    ASSERT_EQ(reveals.size(), 3u);
    EXPECT_FALSE(reveals[0]->revealing);
    EXPECT_TRUE(reveals[1]->revealing);
    EXPECT_FALSE(reveals[2].has_value());
}

TEST_F(VaultViewTest, AStoredNotebookOpensTheRecoverySheetWithoutAskingAgain) {
    account.signIn("account-1");
    main.runUntilIdle();
    standIns.statusAnswer = NotebookRemoteStatus{true};
    makeView();
    int made = 0;
    // A plain dialog stands in for the real sheet, and the counter shows that one click makes
    // exactly one.
    view->setRecoverySheetFactory([&made](QWidget* parent) {
        ++made;
        return new QDialog(parent);
    });
    button("vaultPrimaryButton")->click();
    main.runUntilIdle();
    EXPECT_EQ(standIns.statusRequests, 1);
    EXPECT_EQ(vault->phase(), Phase::setup) << "nothing was created";
    ASSERT_NE(view->recoverySheet(), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(view->recoverySheet()->isVisible());

    view->recoverySheet()->reject();
    // Carries out pending deferred deletions now; otherwise they would wait for control to return
    // to an event loop, and the sheet could still exist at the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.runUntilIdle();
    EXPECT_FALSE(view->model().showsRecovery());
    EXPECT_EQ(view->recoverySheet(), nullptr);
}

// With answers taking 1 s, the first account asks at 0 s and is due at 1.0 s; the second asks at
// 0.5 s and is due at 1.5 s. The checks at 1.1 s and 1.6 s fall just after each answer.
TEST_F(VaultViewTest, AnotherAccountsLookUpReplacesTheOldOne) {
    account.signIn("account-1");
    main.runUntilIdle();
    standIns.statusAnswer = NotebookRemoteStatus{true};
    standIns.statusTime = std::chrono::seconds(1);
    makeView();
    pass(0.5);
    account.signIn("account-2");
    main.runUntilIdle();
    ASSERT_EQ(vault->accountID(), "account-2");
    EXPECT_EQ(standIns.statusRequests, 2) << "the new account asks for itself at once";
    pass(0.6);  // the first account's answer arrives and is dropped
    EXPECT_FALSE(view->model().remoteNotebook().has_value());
    EXPECT_TRUE(view->model().checkingBackup());
    // Now at 1.6 s, the second account's own answer has arrived.
    pass(0.5);
    ASSERT_TRUE(view->model().remoteNotebook().has_value());
    EXPECT_TRUE(view->model().remoteNotebook()->exists);
    EXPECT_FALSE(view->model().checkingBackup());
}

TEST_F(VaultViewTest, UnlocksByItselfOnceAndConfirmsBeforeTheReveal) {
    makeLockedNotebook();
    makeView();
    EXPECT_EQ(view->cardGeometry().size(), measuredCardSize().toSize());
    ASSERT_TRUE(main.runUntil([&] { return vault->phase() == Phase::unlocked; })) << "no click needed";
    EXPECT_TRUE(root->completingUnlock());
    // The card's height is held from the unlock on, so the card does not change size while its
    // content gives way to the check.
    ASSERT_TRUE(view->model().frozenPanelSize().has_value());
    EXPECT_EQ(view->model().frozenPanelSize()->height, measuredCardSize().height());

    // 0.44 s and then 0.01 s enclose the moment the check is due, 0.45 s after the unlock, so a
    // check that comes too early fails as well as one that comes too late.
    pass(0.44);
    EXPECT_FALSE(view->model().showsUnlockCheckmark());
    pass(0.01);
    EXPECT_TRUE(view->model().showsUnlockCheckmark());
    auto* confirmation = view->findChild<QWidget*>(QStringLiteral("vaultUnlockConfirmation"));
    ASSERT_TRUE(confirmation && confirmation->isVisible());
    EXPECT_EQ(words(confirmation->accessibleName()), texts::kNotebookUnlocked);
    pass(0.3);
    EXPECT_FALSE(shown("vaultNativeCard")) << "the faded content is not announced beside the check";
    renderToPng(*view, "screen-unlock-confirmed-light");

    // Together 0.8 s since the unlock: 0.45 s up to the check and 0.35 s of showing it. Only then
    // is the notebook opened.
    pass(0.05);
    ASSERT_TRUE(main.runUntil([&] { return !reveals.empty(); }));
    EXPECT_TRUE(isOpen());
    const CardSize card{measuredCardSize().width(), measuredCardSize().height()};
    // The first state carries the card's size and the colour scheme, with the reveal not yet
    // started.
    EXPECT_EQ(reveals[0], (UnlockRevealState{card, false, false, ColorScheme::light}));
    pass(0.4);
    ASSERT_EQ(reveals.size(), 2u);
    EXPECT_TRUE(reveals[1]->revealing);
    EXPECT_TRUE(view->model().revealingNotebook());
    // 0.79 s and 0.01 s enclose the end of the 0.8 s reveal in the same way.
    pass(0.79);
    EXPECT_TRUE(root->completingUnlock());
    pass(0.01);
    EXPECT_FALSE(root->completingUnlock());
    EXPECT_FALSE(reveals.back().has_value());

    // Locked again under the same account: the screen does not unlock by itself a second time.
    vault->lock();
    pass(2.0);
    EXPECT_EQ(vault->phase(), Phase::native);
    EXPECT_FALSE(root->completingUnlock());
}

// The lock falls 0.5 s after the unlock, when the check is showing (from 0.45 s) but the notebook
// has not been asked for (at 0.8 s).
TEST_F(VaultViewTest, ALockDuringTheConfirmationEndsItWithoutAReveal) {
    makeLockedNotebook();
    makeView();
    ASSERT_TRUE(main.runUntil([&] { return vault->phase() == Phase::unlocked; }));
    pass(0.5);
    ASSERT_TRUE(view->model().showsUnlockCheckmark());
    vault->lock();  // the screen locked between the check and the reveal
    // Longer than the rest of an undisturbed sequence, 0.3 + 0.4 + 0.8 = 1.5 s, so a reveal that
    // was not called off would have shown up by now.
    pass(2.0);
    EXPECT_FALSE(root->completingUnlock());
    EXPECT_FALSE(view->model().showsUnlockCheckmark());
    EXPECT_FALSE(view->model().frozenPanelSize().has_value());
    EXPECT_TRUE(reveals.empty()) << "no reveal for a locked vault";
    EXPECT_TRUE(shown("vaultNativeCard"));
}

TEST_F(VaultViewTest, AWindowLockedByHandWaitsForTheUnlockButton) {
    makeLockedNotebook();
    // The root state has to exist before the view, because the visit to the settings must have
    // turned automatic unlocking off by the time the view is shown.
    makeRoot();
    root->pressToolbarItem();  // the person went to the settings of the locked notebook
    workspace->navigation().setShowsLockedSettings(false);
    ASSERT_FALSE(root->automaticallyUnlock());
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        makeView(scheme);
        pass(1.0);
        EXPECT_EQ(vault->phase(), Phase::native);
        EXPECT_EQ(shownText("vaultTitle"), "(none)") << "the native card's words are its own";
        ASSERT_NE(button("vaultUnlockButton"), nullptr);
        EXPECT_EQ(words(button("vaultUnlockButton")->text()), texts::kUnlockButton);
        const QImage image = renderToPng(*view, "screen-native-" + named(scheme));
        // The card's surface at its left margin, the backdrop at the window's edge.
        const QRect card = view->cardGeometry();
        EXPECT_EQ(card.size(), measuredCardSize().toSize());
        const QColor window = ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme));
        // A point at the lower left edge of the window, well away from the card, must show the
        // plain backdrop.
        EXPECT_TRUE(testing::near(image.pixelColor(4, image.height() - 2), window, 2))
            << testing::describe(image.pixelColor(4, image.height() - 2));
        // 12 pixels inside the card's left edge, halfway down. The tolerance is 1 here, so even a
        // faint tint counts as different from the backdrop.
        EXPECT_FALSE(testing::near(image.pixelColor(card.left() + 12, card.center().y()), window, 1))
            << "glass lies over the backdrop";
    }

    button("vaultUnlockButton")->click();
    ASSERT_TRUE(main.runUntil([&] { return vault->phase() == Phase::unlocked; }));
    EXPECT_TRUE(root->completingUnlock());
    finishConfirmation();
    EXPECT_TRUE(isOpen());
}

TEST_F(VaultViewTest, AFailedUnlockShowsItsErrorAndReleasesTheCardsHeight) {
    makeLockedNotebook();
    // With the key gone from the keyring the notebook still shows as locked, but the unlock that
    // the view starts by itself has to fail.
    ASSERT_TRUE(vault::VaultController::removeAccountItems("account-1", *keychain));
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        makeView(scheme);
        // The light round clears the error at its end, so in the dark round this wait ends only
        // after the new view has tried and failed again.
        ASSERT_TRUE(main.runUntil([&] { return !vault->busy() && vault->error().has_value(); }));
        main.runUntilIdle();
        EXPECT_EQ(vault->phase(), Phase::native);
        EXPECT_FALSE(root->completingUnlock());
        EXPECT_FALSE(view->model().frozenPanelSize().has_value());
        EXPECT_EQ(shownText("vaultError"), *vault->error());
        EXPECT_GT(view->cardGeometry().height(), measuredCardSize().height()) << "the card grows for the error";
        renderToPng(*view, "screen-native-error-" + named(scheme));
        // It grows downwards: its top and its button stay where they are without the error.
        const QRect withError = view->cardGeometry();
        // Taken in the view's coordinates, so the position can be compared even if the card that
        // contains the button changes its size.
        const QPoint unlockWithError = button("vaultUnlockButton")->mapTo(view.get(), QPoint());
        vault->setError(std::nullopt);
        main.runUntilIdle();
        EXPECT_EQ(view->cardGeometry().top(), withError.top());
        EXPECT_EQ(view->cardGeometry().height(), measuredCardSize().height());
        EXPECT_EQ(button("vaultUnlockButton")->mapTo(view.get(), QPoint()), unlockWithError);
    }
}

TEST_F(VaultViewTest, RestorePhaseRestoresWithTheSecurityKeyAndShowsWhyNot) {
    // A recovery envelope on disk with no key in the keyring is what leads to the restore phase.
    // The file is written before the sign-in, because the phase is already expected right after
    // it.
    const auto paths =
        store::AccountStoragePaths::make("account-1", store::UserDirectories(folder / "support", folder / "documents"));
    ASSERT_TRUE(paths);
    ASSERT_TRUE(files::ensureDirectory(paths->rootDirectory));
    ASSERT_TRUE(files::atomicReplace(
        paths->rootDirectory / "notebook-key.vault",
        json::Codec<sealing::VaultRecoveryEnvelope>::encode(sealing::testing::sampleEnvelope("account-1")).dump()));
    account.signIn("account-1");
    main.runUntilIdle();
    ASSERT_EQ(vault->phase(), Phase::restore);
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        makeView(scheme);
        EXPECT_EQ(shownText("vaultTitle"), texts::kRestoreTitle);
        EXPECT_EQ(shownText("vaultMessage"), texts::kRestoreMessage);
        EXPECT_EQ(words(button("vaultPrimaryButton")->text()), texts::kRestoreButton);
        EXPECT_NE(button("vaultRecoverButton"), nullptr);
        renderToPng(*view, "screen-restore-" + named(scheme));
    }
    // This rig's vault has no passkey service: the restore fails with the controller's sentence.
    button("vaultPrimaryButton")->click();
    // The click went to the view of the loop's last round, the dark one, which is why the image
    // below carries that name.
    ASSERT_TRUE(main.runUntil([&] { return !vault->busy() && vault->error().has_value(); }));
    main.runUntilIdle();
    EXPECT_EQ(shownText("vaultError"), *vault->error());
    EXPECT_FALSE(view->model().frozenPanelSize().has_value());
    EXPECT_FALSE(root->completingUnlock());
    renderToPng(*view, "screen-restore-error-dark");
}

TEST_F(VaultViewTest, UnlockedAndSignedOutCardsOfferWhatIsLeft) {
    // The notebook is opened before the root state and the view exist, so the view meets a vault
    // that is already unlocked and offers to open it, without a confirmation.
    signInAndOpen();
    makeRoot();
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        makeView(scheme);
        EXPECT_EQ(shownText("vaultTitle"), texts::kUnlockTitle);
        EXPECT_EQ(words(button("vaultPrimaryButton")->text()), texts::kOpenButton);
        renderToPng(*view, "screen-unlocked-" + named(scheme));
    }
    button("vaultPrimaryButton")->click();  // the notebook is open already: nothing changes
    main.runUntilIdle();
    EXPECT_TRUE(isOpen());

    // Takes the account away from the vault controller alone. The view stays as it is and has to
    // change its card in response.
    vault->load(std::nullopt);
    main.runUntilIdle();
    ASSERT_EQ(vault->phase(), Phase::signedOut);
    EXPECT_EQ(shownText("vaultTitle"), texts::kUnlockTitle);
    EXPECT_EQ(button("vaultPrimaryButton"), nullptr);
    EXPECT_NE(button("vaultRecoverButton"), nullptr);
    EXPECT_NE(button("vaultSignOutButton"), nullptr);
    renderToPng(*view, "screen-signed-out-dark");
}

TEST_F(VaultViewTest, SignOutGoesThroughTheWorkspace) {
    makeLockedNotebook();
    makeRoot();
    // Visiting the settings and leaving them again turns automatic unlocking off, so no unlock
    // runs into the sign-out.
    root->pressToolbarItem();
    workspace->navigation().setShowsLockedSettings(false);
    makeView();
    button("vaultSignOutButton")->click();
    ASSERT_TRUE(main.runUntil([&] { return account.signOuts == 1; }));
    main.runUntilIdle();
    EXPECT_EQ(workspace->currentAccountID(), std::nullopt);
    EXPECT_EQ(vault->phase(), Phase::signedOut);
}

TEST_F(VaultViewTest, ClosingHidesTheContentAndSetsTheCardInTheSteel) {
    signInAndOpen();
    makeRoot();
    makeView();
    const QRect card = view->cardGeometry();
    const QPoint margin(card.left() + 12, card.center().y());
    const QColor window = ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(ColorScheme::light));
    // Shows first that the card's surface differs from the backdrop at this point; without that,
    // the later checks for an equal colour would prove nothing.
    EXPECT_FALSE(testing::near(renderToPng(*view, "screen-before-closing-light").pixelColor(margin), window, 1));

    workspace->notebook().beginManualLock();
    main.runUntilIdle();
    ASSERT_TRUE(workspace->notebook().isClosingNotebook());
    EXPECT_FALSE(shown("vaultStandardCard")) << "invisible and not announced while the doors close";
    // 0.75 s into the closing, the card's surface can no longer be told from the backdrop,
    // although the doors have not locked the notebook yet.
    pass(0.75);
    const QImage steel = renderToPng(*view, "screen-closing-light");
    EXPECT_TRUE(testing::near(steel.pixelColor(margin), window, 1)) << testing::describe(steel.pixelColor(margin));
    // A screen made during the closing (as the window makes it) starts in the steel.
    makeView();
    const QImage fresh = renderToPng(*view, "screen-made-while-closing-light");
    EXPECT_TRUE(testing::near(fresh.pixelColor(margin), window, 1)) << testing::describe(fresh.pixelColor(margin));

    // The doors lock the notebook, then fade while the card's content comes back with them.
    pass(0.35);
    ASSERT_TRUE(main.runUntil([&] { return vault->phase() == Phase::native; }));
    pass(0.4);
    ASSERT_TRUE(root->fadingDoorArtwork());
    auto* content = shown("vaultNativeCard");
    ASSERT_TRUE(content);
    // How far the content has faded in, read from the opacity effect on its parent. No effect
    // means that it is drawn directly, which counts as fully in.
    const auto entering = [&] {
        auto* layer = qobject_cast<QGraphicsOpacityEffect*>(content->parentWidget()->graphicsEffect());
        return layer != nullptr ? layer->opacity() : 1.0;
    };
    EXPECT_LT(entering(), 0.1);
    // After another 0.35 s the content is about half in, and 0.35 s later it is fully in; the wide
    // bounds leave room for the curve.
    pass(0.35);
    EXPECT_GT(entering(), 0.3);
    EXPECT_LT(entering(), 0.7);
    pass(0.35);
    EXPECT_EQ(entering(), 1.0);
    // An effect left in place at full opacity would pass the check above, so its removal is
    // checked separately.
    EXPECT_EQ(content->parentWidget()->graphicsEffect(), nullptr) << "drawn directly once it is in";
}

TEST_F(VaultViewTest, TheRevealCutsAGrowingHoleOrWithReducedMotionFadesTheBackdrop) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        if (reduced) {
            // The second round uses the notebook that the first one opened. It needs a new view,
            // since a view that has unlocked by itself once does not do so again after a lock.
            view.reset();
            vault->lock();
            main.runUntilIdle();
            // Set before the view is made, so that the whole sequence runs with reduced motion.
            ui_kit::setReduceMotion(true);
        } else {
            makeLockedNotebook();
        }
        // States left from the first round would end the wait for the reveal below at once.
        reveals.clear();
        makeView();
        ASSERT_TRUE(main.runUntil([&] { return vault->phase() == Phase::unlocked; }));
        pass(0.8);
        ASSERT_TRUE(main.runUntil([&] { return !reveals.empty(); }));
        const QRect card = view->cardGeometry();
        // One point 40 pixels beside the card, which a growing hole reaches early, and one in the
        // window's corner, which it reaches late. Their alpha tells the two kinds of reveal apart.
        const QPoint outside(card.left() - 40, card.center().y());
        const QPoint corner(6, 6);
        const QImage before = renderToPng(*view, reduced ? "reveal-reduced-start" : "reveal-start", false);
        EXPECT_EQ(before.pixelColor(outside).alpha(), 255);
        EXPECT_EQ(before.pixelColor(corner).alpha(), 255);

        // After the 0.4 s at rest, this looks 0.4 s into the 0.8 s reveal, or 0.15 s into the fade
        // with reduced motion.
        pass(0.4 + (reduced ? 0.15 : 0.4));
        const QImage during = renderToPng(*view, reduced ? "reveal-reduced-middle" : "reveal-middle", false);
        if (reduced) {
            EXPECT_LT(during.pixelColor(corner).alpha(), 255) << "the whole backdrop fades";
            EXPECT_EQ(during.pixelColor(corner).alpha(), during.pixelColor(outside).alpha()) << "no hole";
        } else {
            EXPECT_EQ(during.pixelColor(corner).alpha(), 255) << "the hole has not reached the corner yet";
            EXPECT_LT(during.pixelColor(outside).alpha(), 128) << "the hole has grown past the card";
        }
        pass(1.0);
        EXPECT_FALSE(root->completingUnlock());
    }
}

}  // namespace
}  // namespace rizi::vault
