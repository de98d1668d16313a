// The import's sheet and alert over a window of the headless workspace: shown only while the
// notebook is open, "Import" saving the session and showing it selected on the sessions page, and
// the failure alert with "OK" alone while nothing can be retried.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include "../../sharing/session_fixtures.hpp"
#include "app/navigation.hpp"
#include "app/root_state.hpp"
#include "app/views/import_presenter.hpp"
#include "common/headless_workspace.hpp"
#include "support/event_wait.hpp"

namespace rizi::app {
namespace {

namespace fs = std::filesystem;

// Works as a user would: a file is opened through the workspace, and the sheet and alert are then
// found by object name among the window's children and clicked. The presenter is not called
// directly, so what is tested is its reaction to the workspace, the vault and the import
// coordinator.
class ImportPresenterTest : public ::testing::Test {
protected:
    ImportPresenterTest() {
        window.resize(900, 640);
        window.show();
    }

    // Runs the window's events and the workspace's work until `done` holds.
    bool settleUntil(const std::function<bool()>& done) {
        // The wait runs the window's events, and settle runs the workspace's own executor. An
        // import needs both by turns, so settling belongs inside the condition, where it is
        // repeated on every try.
        return rizi::testing::waitUntil([&] {
            headless.settle();
            return done();
        });
    }

    [[nodiscard]] QDialog* sheet() const {
        auto* found = window.findChild<QDialog*>(QStringLiteral("importSheet"));
        // A closed dialog can remain a child of the window until it is deleted, so only a visible
        // one counts as the sheet.
        return found != nullptr && found->isVisible() ? found : nullptr;
    }
    [[nodiscard]] QMessageBox* alert() const {
        // Goes through all the boxes, since an alert that was closed may still be among them
        // beside the one now shown.
        for (auto* box : window.findChildren<QMessageBox*>(QStringLiteral("importFailureAlert"))) {
            if (box->isVisible()) return box;
        }
        return nullptr;
    }

    // Writes the bytes to a file and opens it by its URL in text form, so the import runs through
    // the same entry as a file passed to the application.
    void pick(const std::vector<std::uint8_t>& bytes) {
        const auto file = headless.folder / "Shared session.dedo";
        sharing::testing::writeFile(file, bytes);
        headless.workspace->openURL(
            QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString());
    }

    // The order of these members matters: the root state is built over the workspace, and the
    // presenter over both and the window. Being last, the presenter is destroyed first, while all
    // that it points to still exists.
    tools::HeadlessWorkspace headless;
    RootState root{*headless.workspace, *headless.vault, *headless.storage, headless.clock, headless.main};
    QWidget window;
    ImportPresenter presenter{{.workspace = headless.workspace.get(),
                               .rootState = &root,
                               .vault = headless.vault.get(),
                               .storage = headless.storage.get(),
                               .coordinator = &headless.imports,
                               .main = &headless.main},
                              window};
};

TEST_F(ImportPresenterTest, ImportSavesTheSessionAndShowsItSelectedOnTheSessionsPage) {
    ASSERT_TRUE(headless.signInAndOpen("import-account"));
    // Signing in returns before the unlock has been completed, and the sheet is shown only over an
    // open notebook, so each test waits here before it picks a file.
    ASSERT_TRUE(settleUntil([&] { return !root.completingUnlock(); }));
    pick(sharing::testing::goodBundle(sharing::testing::someAudio()));
    ASSERT_TRUE(settleUntil([&] { return sheet() != nullptr; })) << headless.imports.errorMessage().value_or("");
    auto* import = sheet()->findChild<QPushButton*>(QStringLiteral("importConfirmButton"));
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(import->isDefault());

    import->click();
    // The sheet's closing and the end of the save are both awaited, because the store and the
    // selection are read straight afterwards.
    ASSERT_TRUE(settleUntil([&] { return sheet() == nullptr && !headless.imports.isSaving(); }));
    auto& navigation = headless.workspace->navigation();
    EXPECT_EQ(navigation.section(), kSessionsSection);
    const auto sessions = headless.storage->mainContext()->fetch<model::TranscriptionSession>().value();
    ASSERT_EQ(sessions.size(), 1U);
    EXPECT_EQ(navigation.selectedSessionID(), std::optional(sessions[0]->id()));
    // Taking hands the session over once. Nothing is left for the test, which shows that the
    // selection came by way of the presenter.
    EXPECT_FALSE(headless.imports.takeImportedSession()) << "the presenter took it";
    EXPECT_FALSE(headless.imports.pendingImport());
}

TEST_F(ImportPresenterTest, TheSheetLeavesALockedNotebookWhileTheImportWaits) {
    ASSERT_TRUE(headless.signInAndOpen("import-account"));
    ASSERT_TRUE(settleUntil([&] { return !root.completingUnlock(); }));
    pick(sharing::testing::goodBundle(sharing::testing::someAudio()));
    ASSERT_TRUE(settleUntil([&] { return sheet() != nullptr; }));
    // Noted before the lock, so the same files can be looked for on the disk afterwards.
    const auto staged = headless.imports.stagedFiles();

    // Locking hides the sheet but must not cancel: the pending import and its staged files stay,
    // in contrast to Escape, which removes both.
    headless.vault->lock();
    ASSERT_TRUE(settleUntil([&] { return sheet() == nullptr; })) << "no sheet over a locked notebook";
    EXPECT_TRUE(headless.imports.pendingImport()) << "the import waits for the notebook to open again";
    for (const auto& file : staged) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(ImportPresenterTest, AFailureShowsUnableToImportWithOKAloneAndClosingClearsIt) {
    ASSERT_TRUE(headless.signInAndOpen("import-account"));
    ASSERT_TRUE(settleUntil([&] { return !root.completingUnlock(); }));
    auto damaged = sharing::testing::goodBundle(sharing::testing::someAudio());
    // A single missing byte at the end has to be enough for the file to be refused; all the rest
    // of the bundle is as in the good one.
    damaged.resize(damaged.size() - 1);
    pick(damaged);
    ASSERT_TRUE(settleUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->windowTitle(), QStringLiteral("Unable to Import"));
    EXPECT_EQ(alert()->text(), QStringLiteral("This Dedo file is damaged or incomplete."));
    const auto buttons = alert()->buttons();
    ASSERT_EQ(buttons.size(), 1) << "no Retry while nothing can be retried";
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK"));
    EXPECT_EQ(sheet(), nullptr);

    // Closing the alert has to clear the coordinator's error as well, as the alert is shown for
    // that error.
    buttons[0]->click();
    ASSERT_TRUE(settleUntil([&] { return alert() == nullptr; }));
    EXPECT_FALSE(headless.imports.errorMessage());
}

TEST_F(ImportPresenterTest, AFailedSaveShowsItsSentenceOverTheSheetAndStillShowsTheSessions) {
    ASSERT_TRUE(headless.signInAndOpen("import-account"));
    ASSERT_TRUE(settleUntil([&] { return !root.completingUnlock(); }));
    pick(sharing::testing::goodBundle(sharing::testing::someAudio()));
    ASSERT_TRUE(settleUntil([&] { return sheet() != nullptr; }));
    // Something that is no folder stands where the recordings go.
    const auto recordings = headless.storage->paths()->recordingsDirectory;
    // The folder is removed and a plain file of three bytes takes its path, so no recording can be
    // written beneath it and the save fails. The path is known only once the notebook is open.
    fs::remove_all(recordings);
    sharing::testing::writeFile(recordings, {1, 2, 3});

    sheet()->findChild<QPushButton*>(QStringLiteral("importConfirmButton"))->click();
    ASSERT_TRUE(settleUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->text(),
              QStringLiteral("Dedo couldn\u2019t save the imported session. No partial copy was kept."));
    // The sheet stays under the alert, with its import still pending, so both are visible at once
    // here.
    EXPECT_NE(sheet(), nullptr) << "the import stays for another try";
    EXPECT_TRUE(headless.imports.pendingImport());
    auto& navigation = headless.workspace->navigation();
    // The page changes to the sessions even though the save failed, but with nothing selected, as
    // no session reached the store.
    EXPECT_EQ(navigation.section(), kSessionsSection);
    EXPECT_FALSE(navigation.selectedSessionID());
    EXPECT_TRUE(headless.storage->mainContext()->fetch<model::TranscriptionSession>().value().empty());
}

TEST_F(ImportPresenterTest, EscapeOnTheSheetCancelsTheImport) {
    ASSERT_TRUE(headless.signInAndOpen("import-account"));
    ASSERT_TRUE(settleUntil([&] { return !root.completingUnlock(); }));
    pick(sharing::testing::goodBundle(sharing::testing::someAudio()));
    ASSERT_TRUE(settleUntil([&] { return sheet() != nullptr; }));
    // Read before the cancellation, after which the coordinator has no pending import to list
    // files for.
    const auto staged = headless.imports.stagedFiles();
    // Escape in a dialog ends in reject, so calling it stands for the key without depending on
    // keyboard focus.
    sheet()->reject();
    ASSERT_TRUE(settleUntil([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(headless.imports.pendingImport());
    for (const auto& file : staged) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(headless.imports.errorMessage()) << "a cancellation is no failure";
}

}  // namespace
}  // namespace rizi::app
