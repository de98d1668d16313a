// The recovery words setup, the library's backup strip and the settings' backup block over a real
// coordinator with an unlocked notebook key (no service: nothing starts on its own).

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "backup/views/notebook_backup_bar.hpp"
#include "backup/views/notebook_backup_settings.hpp"
#include "backup/views/notebook_onboarding.hpp"
#include "backup/views/notebook_restore_view.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "legal/practice_legal_documents.hpp"
#include "model/therapist_profile.hpp"
#include "settings/views/therapist_profile_settings.hpp"
#include "support/drawn_text.hpp"
#include "support/temp_dir.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "vault/memory_keychain.hpp"
#include "vault/recovery_phrase.hpp"
#include "vault/views/recovery_words_pdf.hpp"

namespace rizi::backup {
namespace {

// One account id serves the bound account, the signed-in account, the vault access and the
// receipt, so the coordinator sees a single consistent user.
const std::string kAccount = "8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14";
// The coordinator's legalResources answers with this text whatever name it is asked for, and
// acceptAgreement hashes the same text, so the stored receipt matches the document on offer.
// Changing one use without the other would break that match.
const std::string kAgreement = "Business Associate Agreement\n\nTerms.\n";

// Answers the backup screens from plain fields that a test sets directly. Nothing signals a change
// here, so after setting a field the tests call refresh() on the bar before they look at it.
class ScriptedWorkspace final : public BackupScreenWorkspace {
public:
    [[nodiscard]] LocalSaveNotice localSaveNotice() const override { return notice; }
    [[nodiscard]] bool isRetryingSave() const override { return retrying; }
    // Counts the calls instead of saving, which lets a test prove that a click on the retry button
    // arrived here exactly once.
    void retrySave() override { ++retries; }
    [[nodiscard]] bool isRecording() const override { return recording; }
    [[nodiscard]] bool isFinishingRecording() const override { return finishing; }
    [[nodiscard]] std::string section() const override { return currentSection; }
    [[nodiscard]] bool hasSelectedClient() const override { return client; }
    [[nodiscard]] bool hasSelectedSession() const override { return session; }
    [[nodiscard]] bool createdThisSession() const override { return created; }
    [[nodiscard]] std::string accountLine() const override { return "ana@example.com"; }

    LocalSaveNotice notice;
    // `created` is also written from outside the tests' bodies: the coordinator's setupCompleted
    // callback in the fixture sets it back to false.
    bool retrying = false, recording = false, finishing = false, client = false, session = false, created = false;
    int retries = 0;
    std::string currentSection = "sessions";
};

// The words of a saved recovery document, read back as a restore reads them; none when unreadable.
std::vector<std::string> wordsIn(const std::filesystem::path& pdf) {
    // A file that cannot be opened does not throw; it just leaves `bytes` empty. Callers therefore
    // assert the count of 24 before they index into the result.
    std::ifstream stream(pdf, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), {}};
    const auto phrase = vault::recoveryPhraseFromPDF(bytes);
    std::vector<std::string> words;
    if (!phrase) return words;
    // Splits on single spaces. For "a b" the first pass finds the space at 1 and stores "a", the
    // second starts at 2, finds no further space, stores "b" and ends the loop. An empty phrase
    // would give one empty word, not an empty list.
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = phrase->find(' ', start);
        words.push_back(phrase->substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return words;
}

// Holds everything the widgets point to: the parts built below carry raw pointers to these members
// and lambdas that capture the fixture. The widgets must go first, which holds because the tests
// create them as locals in the test body.
class BackupViewsTest : public ::testing::Test {
protected:
    // Loads the account's local state before a test body runs. The folder is created first, and
    // the task is driven to its end on the manual executor, so every test starts with the load
    // done.
    BackupViewsTest() {
        std::filesystem::create_directories(root);
        auto loaded = spawn(main, coordinator.loadLocalState(kAccount, root));
        main.runUntil([&] { return loaded.isDone(); });
    }

    // Puts an accepted agreement and a named practice into the preferences, which lets a setup
    // sheet opened afterwards start at the recovery words (step 2). A sheet that is already open
    // is told separately, through existingAcceptance.
    void acceptAgreement() {
        const legal::BAAReceipt receipt{.accountId = kAccount,
                                        .receiptId = "1F0E2D3C-4B5A-4968-8776-655443322110",
                                        .version = std::string(legal::kAgreementVersion),
                                        .documentHash = legal::practiceDocumentHash(kAgreement),
                                        .documentText = kAgreement,
                                        .signerName = "Ana Ruiz",
                                        .practiceName = "Ruiz Therapy",
                                        .appVersion = "1.0",
                                        .acceptedAt = "2026-10-09T14:03:00Z"};
        // The preferences store takes bytes, so the encoded receipt text is copied over character
        // by character.
        const auto text = *legal::encodeReceipt(receipt);
        preferences.setData(legal::kReceiptKey, std::vector<std::uint8_t>(text.begin(), text.end()));
        // A failed ASSERT in a helper returns from the helper alone; the calling test would go on
        // and fail later at the step it expects.
        ASSERT_TRUE(model::TherapistProfile::store(preferences, {"Ana Ruiz", "Ruiz Therapy"}));
    }

    NotebookOnboarding::Parts onboardingParts() {
        NotebookOnboarding::Parts parts;
        parts.backup = &coordinator;
        parts.workspace = &workspace;
        parts.preferences = &preferences;
        parts.main = &main;
        // A plain label takes the agreement's place. The callback the sheet hands over is kept in
        // the fixture, so a test can report an existing acceptance by calling it; a later sheet
        // that asks for an agreement overwrites it.
        parts.makeAgreement = [this](QWidget* parent, std::function<void()> onExisting) {
            existingAcceptance = std::move(onExisting);
            return new QLabel(QStringLiteral("agreement"), parent);
        };
        // Answers at once, inside the click, without opening a dialog. savePath is read at that
        // moment, so a test may change it between clicks on the same sheet; no value means the
        // dialog was cancelled.
        parts.chooseSavePath = [this](QWidget*, std::function<void(std::optional<QString>)> chosen) {
            chosen(savePath);
        };
        parts.now = [this] { return clock.now(); };
        parts.animations = &animations;
        // Fixes which word the sheet asks for. It counts from zero, so the tests answer with
        // words[4], the fifth word; change both together.
        parts.position = 4;
        return parts;
    }

    // The same arrangement as onboardingParts for the restore sheet: openPath is read when the
    // button is clicked, and no value stands for a cancelled dialog.
    NotebookRestoreView::Parts restoreParts(ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light) {
        NotebookRestoreView::Parts parts;
        parts.backup = &coordinator;
        parts.main = &main;
        parts.animations = &animations;
        parts.scheme = scheme;
        parts.chooseOpenPath = [this](QWidget*, std::function<void(std::optional<QString>)> chosen) {
            chosen(openPath);
        };
        return parts;
    }

    // A file at `name` holding `bytes`, grown with spaces after the document to `size` bytes.
    QString writeFile(const std::string& name, QByteArray bytes, std::optional<qsizetype> size = std::nullopt) {
        // `size` must be at least the length of `bytes`, since this can pad but not cut. A
        // document of 1,500 bytes grown to 2,000,000 gets 1,998,500 spaces.
        if (size) bytes.append(QByteArray(*size - bytes.size(), ' '));
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the caller can open the returned path.
        std::ofstream(folder / name, std::ios::binary).write(bytes.constData(), bytes.size());
        return QString::fromStdString((folder / name).string());
    }

    // Members are built in the order they are declared: `root` needs `folder`, while `access` and
    // `animations` need the clock. Moving a line up past what it uses would read an unbuilt
    // member.
    rizi::testing::TempDir folder;
    std::filesystem::path root = folder / "account";
    ManualExecutor main;
    FakeClock clock;
    vault::MemoryKeychain keychain;
    model::InMemoryPreferencesStore preferences;
    ScriptedWorkspace workspace;
    // The date handed over is 86,400 seconds, one day, after the fake clock's start. The tests
    // move that clock by less than a minute.
    std::shared_ptr<sealing::VaultAccess> access = std::make_shared<sealing::VaultAccess>(
        kAccount, crypto::SymmetricKey::generate(), clock.now().addingSeconds(86'400), clock);
    std::function<void()> existingAcceptance;
    std::optional<QString> savePath;
    std::optional<QString> openPath;
    ui_kit::AnimationClock animations{clock, main};
    // Declared last, so it is built after everything its callbacks reach and destroyed before any
    // of it. The token callback fails every time, so a restore started by a test ends in an error
    // instead of signing in.
    NotebookBackupCoordinator coordinator{NotebookBackupCoordinator::Dependencies{
        .service = {.baseURL = "https://127.0.0.1:9/"},
        .boundAccount = [] { return std::optional(kAccount); },
        .tokens = [](std::string) -> Task<Result<std::string, std::string>> { co_return fail(std::string("none")); },
        .keychain = keychain,
        .clock = clock,
        .settleLocalWrites = {},
        .preferences = [this] { return &preferences; },
        .legalResources = [](std::string_view) { return std::optional(kAgreement); },
        .signedInAccount = [] { return std::optional(kAccount); },
        .access = [this] { return access; },
        .accountFolder = [this](const std::string&) { return std::optional(root); },
        .createdThisSession = [this] { return workspace.created; },
        .setupCompleted = [this] { workspace.created = false; },
        .main = nullptr}};
};

TEST_F(BackupViewsTest, TheSetupWalksThePracticeTheAgreementAndTheWords) {
    // Spaces alone are stored as the name to show that they count as blank: the sheet still opens
    // at the practice step.
    ASSERT_TRUE(model::TherapistProfile::store(preferences, {"   ", ""}));
    NotebookOnboarding sheet(onboardingParts());
    EXPECT_EQ(sheet.step(), 0) << "a blank name starts with the practice";
    EXPECT_FALSE(sheet.continueButton()->isEnabled());
    sheet.profileFields()->nameField()->setText(QStringLiteral("Ana Ruiz"));
    EXPECT_TRUE(sheet.continueButton()->isEnabled());
    sheet.continueButton()->click();
    EXPECT_EQ(sheet.step(), 1) << "no agreement accepted yet";
    EXPECT_FALSE(sheet.continueButton()->isEnabled());

    acceptAgreement();
    // Calling an empty std::function throws, so the test first checks that the sheet really handed
    // its callback over. The receipt must already be in the preferences when the callback runs.
    ASSERT_TRUE(existingAcceptance);
    existingAcceptance();
    EXPECT_EQ(sheet.step(), 2);
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    // The sheet is never shown here, so isVisible() would be false for any child. isVisibleTo asks
    // whether the button would appear if the sheet did.
    EXPECT_TRUE(sheet.laterButton()->isVisibleTo(&sheet));

    // A cancelled dialog changes nothing; a folder that is there cannot become the file.
    sheet.saveButton()->click();
    EXPECT_FALSE(sheet.isVerifying());
    EXPECT_FALSE(sheet.error());
    // A folder under the chosen name makes the write fail without relying on file permissions. The
    // sheet must report it and stay out of the word check, as no document exists to read the word
    // from.
    std::filesystem::create_directory(folder / "taken.pdf");
    savePath = QString::fromStdString((folder / "taken.pdf").string());
    sheet.saveButton()->click();
    EXPECT_EQ(sheet.error(), "The PDF could not be saved. Try another location.");
    EXPECT_FALSE(sheet.isVerifying());

    const auto pdf = folder / "words.pdf";
    savePath = QString::fromStdString(pdf.string());
    sheet.saveButton()->click();
    ASSERT_TRUE(sheet.isVerifying());
    EXPECT_FALSE(sheet.error());
    // The words are taken from the saved file, not from the sheet, so this also proves that the
    // document can be read back by the code a restore uses.
    const auto words = wordsIn(pdf);
    ASSERT_EQ(words.size(), 24U);

    // The word check: trimmed and any case; the checkbox is needed too.
    sheet.answerField()->setText(QStringLiteral("zzz"));
    EXPECT_FALSE(sheet.answerMatches());
    EXPECT_FALSE(sheet.finishButton()->isEnabled());
    // Takes the word at the fixed position 4, in capitals with spaces around it. The answer then
    // matches, which leaves the checkbox as the one reason the finish button is still disabled.
    sheet.answerField()->setText(QStringLiteral("  ") + QString::fromStdString(words[4]).toUpper() +
                                 QStringLiteral(" "));
    EXPECT_TRUE(sheet.answerMatches());
    EXPECT_FALSE(sheet.finishButton()->isEnabled()) << "not before the checkbox";
    sheet.acknowledgement()->setChecked(true);
    ASSERT_TRUE(sheet.finishButton()->isEnabled());

    // Raised on purpose before finishing. Otherwise showsSetup() could be false from the start,
    // and the check below would not prove that finishing closes the setup.
    coordinator.setShowsSetup(true);
    bool finished = false;
    QObject::connect(&sheet, &NotebookOnboarding::finished, [&] { finished = true; });
    sheet.finishButton()->click();
    // Waits for success or an error, so a failed setup stops the wait early and the next line
    // prints the sheet's own message.
    ASSERT_TRUE(main.runUntil([&] { return finished || sheet.error().has_value(); }));
    ASSERT_TRUE(finished) << sheet.error().value_or("");
    EXPECT_FALSE(coordinator.needsSetup());
    EXPECT_FALSE(coordinator.showsSetup());
    ASSERT_TRUE(coordinator.local());
    EXPECT_TRUE(coordinator.local()->completedSetup);
}

TEST_F(BackupViewsTest, TheWordCheckNeedsASavedDocumentAndANewNotebookCannotPutTheSetupOff) {
    acceptAgreement();
    // A notebook created in this session is the one difference that hides the "later" button; in
    // the walk through the setup above the flag is false and the button is offered.
    workspace.created = true;
    NotebookOnboarding sheet(onboardingParts());
    EXPECT_EQ(sheet.step(), 2) << "a named practice with an accepted agreement starts at the words";
    EXPECT_FALSE(sheet.laterButton()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.answerMatches()) << "nothing saved yet";
}

TEST_F(BackupViewsTest, TheStripSaysWhatMattersMostAndOpensTheSetup) {
    QWidget host;
    host.resize(900, 640);
    NotebookBackupBar bar(onboardingParts(), host);
    host.show();
    ASSERT_TRUE(coordinator.needsSetup());
    EXPECT_TRUE(bar.isShowingStatus()) << "while setup is owed, in every section";
    EXPECT_TRUE(bar.statusText().contains(QStringLiteral("Protect your notebook with recovery words")));
    EXPECT_TRUE(bar.setUpButton()->isEnabled());
    // The workspace sends no signal, so the strip learns of the recording through refresh(). The
    // same holds for the notice below.
    workspace.recording = true;
    bar.refresh();
    EXPECT_FALSE(bar.setUpButton()->isEnabled()) << "not during a recording";
    workspace.recording = false;

    workspace.notice = {"The disk is full.", true};
    bar.refresh();
    EXPECT_TRUE(bar.isShowingNotice());
    EXPECT_FALSE(bar.isShowingStatus()) << "the save notice comes first";
    EXPECT_EQ(bar.retryButton()->text(), QStringLiteral("Retry Save"));
    bar.retryButton()->click();
    EXPECT_EQ(workspace.retries, 1);
    // The notice hides the setup status, so it has to be cleared before the setup button can be
    // used again.
    workspace.notice = {};
    bar.refresh();

    bar.setUpButton()->click();
    EXPECT_TRUE(coordinator.showsSetup());
    ASSERT_NE(bar.onboarding(), nullptr);
    EXPECT_TRUE(bar.onboarding()->isVisible());
    // No refresh() follows: the bar must react to the coordinator by itself and let go of the
    // sheet at once.
    coordinator.setShowsSetup(false);
    EXPECT_EQ(bar.onboarding(), nullptr);
}

// Time moves on by `seconds`, with every frame due on the way drawn.
void stepTime(FakeClock& clock, ManualExecutor& main, double seconds) {
    // The sum of 0.05 steps is rounded, so a wait can run one step long: ten additions stay just
    // under 0.5, so 0.5 takes eleven steps (550 ms), while 0.15 takes three (150 ms). Choose
    // expected values with room for that.
    for (double gone = 0; gone < seconds; gone += 0.05) {
        // Time moves in small steps with the executor run after each, so animations pass through
        // values in between instead of jumping to the end.
        clock.advance(std::chrono::milliseconds(50));
        main.runUntilIdle();
    }
}

TEST_F(BackupViewsTest, TheStripMovesEachChangeAndStandsStillWithReducedMotion) {
    clock.drive(main);
    workspace.currentSection = "sessions";
    workspace.session = true;
    // The same changes run twice, first with motion and then without; `!still` in the checks means
    // that a change should still be under way.
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still ? "reduced motion" : "motion");
        ui_kit::setReduceMotion(still);
        // The coordinator outlives each pass. Without this reset the second bar would start out
        // already set up and backed up, and there would be no change to observe.
        coordinator.applyLastCommitted(std::nullopt);
        coordinator.setNeedsSetup(true);
        QWidget host;
        host.resize(900, 640);
        NotebookBackupBar bar(onboardingParts(), host);
        host.show();
        EXPECT_EQ(bar.setupShade(), 1.0);

        // Set up and backed up: the amber gives way to the window's colour, the words change.
        coordinator.setNeedsSetup(false);
        // Stamped with the fake clock's present time, so the age is zero and the wording is fixed.
        coordinator.applyLastCommitted(iso8601(clock.now()));
        bar.refresh();
        EXPECT_EQ(bar.statusText(), QStringLiteral("Backed up just now"));
        // No time has passed since the refresh. With motion the shade must still be exactly 1.0;
        // with reduced motion it must already have moved on.
        EXPECT_EQ(bar.setupShade() == 1.0, !still) << "the colours change over time, or at once";
        EXPECT_EQ(bar.statusWords().progress() < 1.0, !still);
        EXPECT_FALSE(bar.statusWords().isMoving()) << "the setup's line cross-fades into the status";
        EXPECT_TRUE(bar.showsCheckmark());
        stepTime(clock, main, 0.5);
        EXPECT_EQ(bar.setupShade(), 0.0);
        EXPECT_EQ(bar.checkmark().presence(), 1.0);
        EXPECT_TRUE(bar.statusWords().leavingText().isEmpty());

        // Twenty seconds on: the next tick's line moves in and the checkmark leaves.
        clock.advance(std::chrono::seconds(20));
        bar.refresh();
        EXPECT_EQ(bar.statusText(), QStringLiteral("Backed up less than a minute ago"));
        EXPECT_TRUE(bar.statusWords().isMoving());
        EXPECT_FALSE(bar.showsCheckmark());
        if (!still) {
            EXPECT_EQ(bar.statusWords().leavingText(), QStringLiteral("Backed up just now"));
            // Long enough for the change to have begun and short enough that it has not ended, so
            // the progress lies strictly between 0 and 1.
            stepTime(clock, main, 0.15);
            EXPECT_GT(bar.statusWords().progress(), 0.0);
            EXPECT_LT(bar.statusWords().progress(), 1.0);
            EXPECT_GT(bar.checkmark().presence(), 0.0) << "it leaves over time";
            EXPECT_TRUE(bar.checkmark().isVisible());
        } else {
            EXPECT_TRUE(bar.statusWords().leavingText().isEmpty()) << "no change moves";
            EXPECT_EQ(bar.checkmark().presence(), 0.0);
        }
        stepTime(clock, main, 0.5);
        EXPECT_EQ(bar.statusWords().progress(), 1.0);
        EXPECT_TRUE(bar.statusWords().leavingText().isEmpty());
        EXPECT_FALSE(bar.checkmark().isVisible()) << "gone once it has left";
    }
    // The setting belongs to the whole process, not to this bar, so it is put back for the tests
    // that run afterwards.
    ui_kit::setReduceMotion(false);
}

TEST_F(BackupViewsTest, TheSettingsBlockNamesTheButtonByTheSetupAndShowsTheError) {
    NotebookBackupSettings block(coordinator, [this] { return clock.now(); });
    EXPECT_EQ(block.setupButton()->text(), QStringLiteral("Set up recovery"));
    EXPECT_TRUE(block.statusLine()->text().contains(QStringLiteral("Not backed up yet")));
    // The block is never shown, so isVisible() would be false whatever its state. isHidden() tells
    // whether the line itself was hidden.
    EXPECT_TRUE(block.errorLine()->isHidden());
    block.setupButton()->click();
    EXPECT_TRUE(coordinator.showsSetup());
    // The button's wording must follow the coordinator at once; the block gets no refresh call
    // here.
    coordinator.setNeedsSetup(false);
    EXPECT_EQ(block.setupButton()->text(), QStringLiteral("Replace recovery words"));
}

}  // namespace
}  // namespace rizi::backup

namespace rizi::backup {
namespace {

// At the window's least size the setup's longest step fits inside the library, light and dark.
TEST_F(BackupViewsTest, TheRestoreSheetTakesTheWordsFromTheirPdfOrTheFieldAndNothingElse) {
    const auto made = coordinator.makeRecoveryWords();
    ASSERT_TRUE(made);
    std::string phrase;
    // Joins the words with single spaces and none at the ends, the same form that the sheet puts
    // into its field after reading a PDF.
    for (const auto& word : made->words) phrase += (phrase.empty() ? "" : " ") + word;
    const auto document = vault::renderRecoveryPDF(made->words, "ana@example.com", clock.now(), std::nullopt);
    ASSERT_TRUE(document);
    NotebookRestoreView sheet(restoreParts());
    EXPECT_FALSE(sheet.isReady());
    EXPECT_FALSE(sheet.recoverButton()->isEnabled());

    // No file chosen: nothing happens.
    sheet.openButton()->click();
    EXPECT_FALSE(sheet.error());

    // A document at the size limit is read; one byte more, another PDF or no PDF at all are
    // refused with the one sentence, and the field is emptied.
    const auto refused = std::string(kRestorePdfErrorText);
    struct Case {
        QString path;
        bool reads;
    };
    // A well-formed PDF from the same renderer with underscores where the words belong. It shows
    // that being a PDF is not enough: the words must be readable in it.
    const auto other = vault::renderRecoveryPDF(std::vector<std::string>(24, "________"), "", clock.now(), 3);
    // The order matters. The first file fills the field, so the refusal after it proves that the
    // field is emptied; the last one reads again, which proves that the error clears and leaves
    // the recover button enabled.
    const Case cases[] = {
        {writeFile("exact.pdf", *document, 2'000'000), true},
        {writeFile("over.pdf", *document, 2'000'001), false},
        {writeFile("other.pdf", *other), false},
        {writeFile("text.pdf", QByteArray::fromStdString(phrase)), false},
        {QString::fromStdString((folder / "missing.pdf").string()), false},
        {writeFile("words.pdf", *document), true},
    };
    for (const auto& [path, reads] : cases) {
        openPath = path;
        sheet.openButton()->click();
        EXPECT_EQ(sheet.isReady(), reads) << path.toStdString();
        EXPECT_EQ(sheet.error(), reads ? std::nullopt : std::optional(refused)) << path.toStdString();
        EXPECT_EQ(sheet.phraseField()->text().toStdString(), reads ? phrase : "") << path.toStdString();
    }
    EXPECT_TRUE(sheet.recoverButton()->isEnabled());

    // Typed: capitals and extra spaces are fine; a wrong word says nothing and cannot recover.
    sheet.phraseField()->setText(QStringLiteral("  ") + QString::fromStdString(phrase).toUpper().replace(' ', "   "));
    EXPECT_TRUE(sheet.isReady());
    // The added word makes 25 where a phrase has 24, so the text is refused even though its first
    // 24 words are right.
    sheet.phraseField()->setText(QString::fromStdString(phrase + " abandon"));
    EXPECT_FALSE(sheet.isReady());
    EXPECT_FALSE(sheet.recoverButton()->isEnabled());
}

TEST_F(BackupViewsTest, AFailedRestoreKeepsTheWordsAndCancelClosesTheSheet) {
    const auto made = coordinator.makeRecoveryWords();
    ASSERT_TRUE(made);
    QString phrase;
    for (const auto& word : made->words) phrase += (phrase.isEmpty() ? "" : " ") + QString::fromStdString(word);
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        NotebookRestoreView sheet(restoreParts(scheme));
        sheet.show();
        sheet.phraseField()->setText(phrase);
        ASSERT_TRUE(sheet.recoverButton()->isEnabled());
        sheet.recoverButton()->click();
        // The restore cannot finish before the executor is driven below, so the locked state can
        // be checked here without a race.
        EXPECT_FALSE(sheet.recoverButton()->isEnabled());
        EXPECT_FALSE(sheet.cancelButton()->isEnabled());
        EXPECT_FALSE(sheet.openButton()->isEnabled());
        EXPECT_FALSE(sheet.phraseField()->isEnabled());
        // reject() is what a dialog runs on Escape, so this covers leaving by the keyboard as well
        // as by the disabled button.
        sheet.reject();
        EXPECT_TRUE(sheet.isVisible()) << "no way out while the restore runs";
        // No service answers here: the restore fails, and the words stay for a retry.
        ASSERT_TRUE(main.runUntil([&] { return !coordinator.busy() && sheet.error().has_value(); }));
        EXPECT_EQ(sheet.error(), std::string(kRestoreFailedText));
        EXPECT_EQ(sheet.phraseField()->text(), phrase);
        EXPECT_TRUE(sheet.recoverButton()->isEnabled());

        // Twice the pixels with a device pixel ratio of 2 draws the sheet at its normal layout in
        // double sharpness: 500 by 400 becomes 1000 by 800 pixels. The ratio must be set before
        // rendering.
        QImage image(sheet.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        sheet.render(&image);
        QDir pictures(QStringLiteral(RIZI_TEST_PICTURES_DIR "/backup"));
        ASSERT_TRUE(pictures.mkpath(QStringLiteral(".")));
        EXPECT_TRUE(image.save(pictures.filePath(
            scheme == ui_kit::ColorScheme::dark ? QStringLiteral("restore-dark.png") : QStringLiteral("restore.png"))));

        // Cancelling must also empty the field, so the recovery words do not stay behind in a
        // closed sheet.
        sheet.cancelButton()->click();
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_TRUE(sheet.phraseField()->text().isEmpty());
    }
}

TEST(RestoreProgressText, NamesEachStageAndCountsTheObjects) {
    using Stage = RestoreProgress::Stage;
    // The counts are left out for this stage and for installing; their sentences must not show
    // any. Downloading takes the finished count first, then the total.
    EXPECT_EQ(restoreProgressText({Stage::checking}), "Checking your backup\u2026");
    EXPECT_EQ(restoreProgressText({Stage::downloading, 3, 12}), "Downloading your notebook\u2026 3 of 12");
    EXPECT_EQ(restoreProgressText({Stage::installing}), "Installing your notebook\u2026");
}

// The controls Tab meets going round from `start` once (at most `limit` presses), in order.
std::vector<QWidget*> tabRound(QWidget& start, int limit = 30) {
    // QApplication::focusWidget() is null unless the window is active, so callers activate it
    // first; otherwise the round ends with `start` alone. If Tab never comes back to `start`, the
    // limit ends the walk, with at most 31 entries by default.
    std::vector<QWidget*> met{&start};
    start.setFocus(Qt::TabFocusReason);
    for (int press = 0; press < limit; ++press) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) break;
        // The key goes to the control that has the focus now, not to `start`, since that is the
        // one that passes the focus on.
        rizi::testing::pressKey(*focused, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        if (next == nullptr || next == &start) break;
        met.push_back(next);
    }
    return met;
}

std::string names(const std::vector<QWidget*>& round) {
    std::string all;
    for (const QWidget* control : round) {
        // The cast gives null for anything that is not a button, such as a text field, which is
        // then named by its accessible name.
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        all +=
            (all.empty() ? "" : ", ") + (button != nullptr ? button->text() : control->accessibleName()).toStdString();
    }
    return all;
}

bool meets(const std::vector<QWidget*>& round, const QWidget* control) {
    return std::find(round.begin(), round.end(), control) != round.end();
}

// The least window, in either scheme: the setup's word check and the recover sheet lie whole in
// it, every word on them reads at 4.5:1 or better, and Tab goes round each sheet's controls
// without leaving it.
TEST_F(BackupViewsTest, TheSheetsFitTheLeastWindowReadInBothSchemesAndTakeTheKeyboard) {
    // With the agreement accepted the setup opens at the words, and since `created` stays false it
    // keeps the "later" button that the Tab round expects.
    acceptAgreement();
    const auto pdf = folder / "words.pdf";
    savePath = QString::fromStdString(pdf.string());
    QDir pictures(QStringLiteral(RIZI_TEST_PICTURES_DIR "/backup"));
    ASSERT_TRUE(pictures.mkpath(QStringLiteral(".")));
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        const bool dark = scheme == ui_kit::ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        // Changes the whole application's colours, not just these widgets, which is why the
        // palette is set back after the loop.
        ui_kit::applyApplicationColorScheme(scheme);
        {
            QWidget host;
            host.resize(900, 640);  // the main window's least size
            NotebookBackupBar bar(onboardingParts(), host);
            bar.setColorScheme(scheme);
            host.show();
            QApplication::setActiveWindow(&host);
            coordinator.setShowsSetup(true);
            NotebookOnboarding* sheet = bar.onboarding();
            ASSERT_NE(sheet, nullptr);
            sheet->saveButton()->click();
            ASSERT_TRUE(sheet->isVerifying());
            // Asks for the focus inside the sheet, which does not depend on which window the
            // system treats as active.
            EXPECT_EQ(sheet->focusWidget(), sheet->answerField()) << "the keyboard goes to the word";
            // The sheet's position is relative to its parent, so its corner is mapped into the
            // host before comparing it with the host's rectangle.
            const auto area = QRect(sheet->mapTo(&host, QPoint(0, 0)), sheet->size());
            EXPECT_TRUE(host.rect().contains(area))
                << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
            rizi::testing::expectReadable(rizi::testing::textsOf(host, sheet));

            // Tab skips disabled controls, so the finish button is not expected in this round. It
            // is looked for in a second round, once the word and the checkbox are in place.
            const auto round = tabRound(*sheet->answerField());
            for (QWidget* control : round) EXPECT_TRUE(sheet->isAncestorOf(control)) << "Tab left the sheet";
            for (QWidget* control : std::initializer_list<QWidget*>{sheet->acknowledgement(), sheet->laterButton(),
                                                                    sheet->saveAnotherButton()})
                EXPECT_TRUE(meets(round, control))
                    << qobject_cast<QAbstractButton*>(control)->text().toStdString() << " not among " << names(round);
            // Read anew in each pass, because saving wrote the document again under the same name.
            const auto words = wordsIn(pdf);
            ASSERT_EQ(words.size(), 24U);
            rizi::testing::type(*sheet->answerField(), QString::fromStdString(words[4]));
            sheet->acknowledgement()->setChecked(true);
            EXPECT_TRUE(meets(tabRound(*sheet->answerField()), sheet->finishButton())) << "once it can be pressed";

            QImage image(host.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            host.render(&image);
            EXPECT_TRUE(
                image.save(pictures.filePath(dark ? QStringLiteral("setup-dark.png") : QStringLiteral("setup.png"))));
            // The coordinator is shared by both passes, so the setup is closed here; the next pass
            // can then open a fresh sheet on its own bar.
            coordinator.setShowsSetup(false);
        }
        {
            NotebookRestoreView sheet(restoreParts(scheme));
            sheet.show();
            QApplication::setActiveWindow(&sheet);
            // This sheet is shown as a window of its own, so its size is compared with the least
            // window's 900 by 640 directly.
            EXPECT_LE(sheet.width(), 900);
            EXPECT_LE(sheet.height(), 640);
            rizi::testing::expectReadable(rizi::testing::textsOf(sheet));
            const auto round = tabRound(*sheet.phraseField());
            // The field is empty, so the recover button is disabled and left out of the expected
            // controls.
            for (QWidget* control : std::initializer_list<QWidget*>{sheet.openButton(), sheet.cancelButton()})
                EXPECT_TRUE(meets(round, control)) << " not among " << names(round);
            sheet.cancelButton()->click();
        }
    }
    QApplication::setPalette(ui_kit::desktopPalette());
}

}  // namespace
}  // namespace rizi::backup
