/*
 * Walks the settings panel through idle, busy, finished and failed in both colour schemes,
 * checking what is visible and where it stands. The controller's keyring work goes to an executor
 * that only the test runs, which holds the busy state for as long as the checks need it. Between
 * the stages the test runs the executors and then the event loop, so controller and layout have
 * both caught up before anything is read.
 */
#include "vault/views/vault_settings.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/workspace_fixture.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/rendering.hpp"
#include "vault/views/vault_controls.hpp"

namespace rizi::vault {
namespace {

using ui_kit::ColorScheme;

// A vault whose keyring work waits on an executor of the test's, so the
// controller stays busy until the test lets the work run.
class VaultSettingsTest : public ::testing::Test, public app::testing::WorkspaceRig {
public:
    // The rig comes first, since the controller is built from its keychain, folder and clock. An
    // account is loaded so that a notebook can be created for it.
    void SetUp() override {
        startRig();
        held = std::make_unique<VaultController>(VaultController::Dependencies{
            keychain, store::UserDirectories(folder / "held", folder / "documents"), &clock, &keyringWork});
        held->load("account-1");
    }
    // The reverse of the set-up: the panel refers to the controller, and the controller uses what
    // the rig provides.
    void TearDown() override {
        panel.reset();
        held.reset();
        stopRig();
    }

    // Lets the panel's layout follow what changed.
    static void settle() { QCoreApplication::processEvents(); }

    ManualExecutor keyringWork;
    std::unique_ptr<VaultController> held;
    ui_kit::AnimationClock animation{clock, main};
    std::unique_ptr<QWidget> panel;
};

TEST_F(VaultSettingsTest, ProgressStandsBeforeLockNowWhileBusyAndTheErrorUnder) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string suffix = scheme == ColorScheme::light ? "light" : "dark";
        int locks = 0;
        // As a settings screen holds it: its own height at the top of a taller column.
        panel = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(panel.get());
        auto* settings = new VaultSettings(
            *held, [&] { ++locks; }, animation);
        settings->setColorScheme(scheme);
        column->addWidget(settings);
        // The stretch takes up the spare height, so the settings keep their natural height and the
        // button's position depends on their own rows alone.
        column->addStretch(1);
        ui_kit::applyWarmAppearance(*panel, scheme);
        panel->resize(480, 320);
        panel->show();
        settle();
        auto* progress = panel->findChild<VaultProgressIndicator*>();
        auto* lockNow = panel->findChild<QAbstractButton*>(QStringLiteral("vaultLockNowButton"));
        auto* error = panel->findChild<QLabel*>(QStringLiteral("vaultSettingsError"));
        ASSERT_TRUE(progress && lockNow && error);
        EXPECT_EQ(lockNow->text().toStdString(), texts::kLockNow);
        EXPECT_FALSE(progress->isVisible());
        const int idleButtonTop = lockNow->y();
        testing::renderToPng(*panel, "settings-" + suffix);

        auto creation = spawn(main, held->createNotebook());
        // Runs the creation as far as it gets without the keyring, which leaves the controller
        // busy.
        main.runUntilIdle();
        ASSERT_TRUE(held->busy());
        settle();
        EXPECT_TRUE(progress->isVisible());
        QLabel* recovery = nullptr;
        // This label is found by its text, as the indicator's place is checked against it.
        for (auto* label : panel->findChildren<QLabel*>()) {
            if (label->text().toStdString() == texts::kSettingsRecovery) recovery = label;
        }
        ASSERT_NE(recovery, nullptr);
        EXPECT_GT(progress->y(), recovery->geometry().bottom());
        EXPECT_LT(progress->geometry().bottom(), lockNow->y());
        lockNow->click();
        // The callback here only counts, so the click leaves the creation under way.
        EXPECT_EQ(locks, 1) << "always enabled";
        testing::renderToPng(*panel, "settings-busy-" + suffix);

        // Two steps: the keyring work finishes on its own executor, then the creation resumes and
        // ends on the main one.
        keyringWork.runUntilIdle();
        ASSERT_TRUE(main.runUntil([&] { return creation.isDone(); }));
        settle();
        EXPECT_FALSE(progress->isVisible());
        // Unlike on the card, no room is kept for the hidden indicator, so the button moves back
        // up.
        EXPECT_EQ(lockNow->y(), idleButtonTop) << "the indicator's room goes with it";

        held->setError(std::string("The notebook key was not found."));
        settle();
        EXPECT_TRUE(error->isVisible());
        EXPECT_GT(error->y(), lockNow->geometry().bottom());
        testing::renderToPng(*panel, "settings-error-" + suffix);
        held->setError(std::nullopt);
        EXPECT_FALSE(error->isVisible());

        // The next scheme repeats the creation with the same controller. Locking, removing the
        // account's items and loading it again by way of no account undo what this round left
        // behind.
        held->lock();
        (void)VaultController::removeAccountItems("account-1", *keychain);
        held->load(std::nullopt);
        held->load("account-1");
    }
}

}  // namespace
}  // namespace rizi::vault
