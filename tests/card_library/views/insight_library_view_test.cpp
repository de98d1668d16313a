// The card template library page over a real window and preferences store: the library in its
// default-board tints, editing and adding through the component sheet (the card stored, its look
// kept in the default board), deleting at once from a tile's menu, the reset with its
// confirmation, the purge when the page shows and a redraw when someone else stores. Then the
// page in the program's least window: every control whole and every text uncut, light and dark,
// driven by keyboard alone; CTest runs these also at scale 2.

#include "card_library/views/insight_library_view.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "card_library/card_library.hpp"
#include "card_library/views/insight_picker_tile.hpp"
#include "card_library/views/reset_session_defaults.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/preferences_store.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_tile_layout.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::card_library {
namespace {

using model::InsightTemplate;
using model::SessionHeaderTint;
using model::SessionInsightKind;
using rizi::testing::shownIn;

const std::optional<std::string> kAccount = std::string("Therapist-7");

model::SessionTileLayout storedDefaultBoard(const model::PreferencesStore& preferences) {
    return model::SessionTileLayout::decode(
        preferences.stringForKey(model::SessionTileLayout::defaultStorageKey(*kAccount)).value_or(""));
}

InsightTemplate ownCard(std::string title, const char* id) {
    auto made = InsightTemplate::makeNew();
    made.id = *Uuid::parse(id);
    made.title = std::move(title);
    made.prompt = "List what the client wants to work on.";
    return made;
}

class InsightLibraryViewTest : public ::testing::Test {
protected:
    InsightLibraryViewTest() {
        clock.drive(main);
        window.resize(1100, 800);
        window.show();
        // Under a display server without a window manager the window takes the keyboard only
        // when asked to.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }

    InsightLibraryView& open() {
        view.emplace(
            kAccount, preferences, animations, [this] { ++backs; }, &window);
        view->setGeometry(window.rect());
        view->show();
        QCoreApplication::processEvents();
        // The back button's appearance runs to its end.
        clock.advance(seconds(1.0));
        main.runUntilIdle();
        return *view;
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto* tile : view->tiles()) result.push_back(tile->insightTemplate().title);
        return result;
    }

    const InsightPickerTile* tileTitled(const std::string& title) const {
        for (const auto* tile : view->tiles())
            if (tile->insightTemplate().title == title) return tile;
        return nullptr;
    }

    static void chooseFromMenu(const InsightPickerTile& tile, const QString& item) {
        ASSERT_NE(tile.optionsButton(), nullptr);
        for (auto* action : tile.optionsButton()->menu()->actions()) {
            if (action->text() == item) {
                action->trigger();
                QCoreApplication::processEvents();
                return;
            }
        }
        FAIL() << "no menu item " << item.toStdString();
    }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    model::InMemoryPreferencesStore preferences;
    QWidget window;
    std::optional<InsightLibraryView> view;
    int backs = 0;
};

const std::vector<std::string>& freshTitles() {
    static const std::vector<std::string> titles = {model::defaultTitle(SessionInsightKind::clinicalNote),
                                                    model::defaultTitle(SessionInsightKind::summary),
                                                    model::defaultTitle(SessionInsightKind::actionItems), "Intake"};
    return titles;
}

TEST_F(InsightLibraryViewTest, AFreshAccountListsTheLibraryInTheDefaultBoardsTints) {
    auto& page = open();
    EXPECT_EQ(titles(), freshTitles());
    std::vector<SessionHeaderTint> tints;
    for (const auto* tile : page.tiles()) {
        tints.push_back(tile->tint());
        EXPECT_EQ(tile->accessibleDescription(), QString::fromUtf8(InsightLibraryView::kTileHint));
        // Every tile, built-in or own, offers its menu.
        EXPECT_NE(tile->optionsButton(), nullptr);
    }
    EXPECT_EQ(tints, (std::vector{SessionHeaderTint::blue, SessionHeaderTint::green, SessionHeaderTint::orange,
                                  SessionHeaderTint::purple}));
    page.backButton().click();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(page.backButton().accessibleName(), QString::fromUtf8(InsightLibraryView::kBackTitle));
}

TEST_F(InsightLibraryViewTest, SavingStoresTheCardAndKeepsItsLookInTheDefaultBoard) {
    auto& page = open();
    // Add Card closed without saving stores nothing.
    page.addCardButton().click();
    ASSERT_NE(page.editor(), nullptr);
    EXPECT_EQ(page.editor()->labelField().text(), "New Insight");
    EXPECT_EQ(page.editor()->tint(), SessionHeaderTint::purple);
    page.editor()->cancelButton().click();
    EXPECT_EQ(page.editor(), nullptr);
    EXPECT_FALSE(preferences.stringForKey(cardLibraryKey(*kAccount)));
    EXPECT_FALSE(preferences.stringForKey(model::SessionTileLayout::defaultStorageKey(*kAccount)));
    EXPECT_EQ(titles(), freshTitles());

    // A new card saved with a tint joins the library; its tint and title go into the default
    // board although no tile of it stands there.
    const int before = page.revision();
    page.addCardButton().click();
    QCoreApplication::processEvents();
    auto* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    editor->labelField().setText(QStringLiteral("  Goals  "));
    editor->promptField().setPlainText(QStringLiteral("List what the client wants to work on."));
    editor->swatches()[static_cast<std::size_t>(SessionHeaderTint::yellow)]->click();
    editor->saveButton().click();
    QCoreApplication::processEvents();
    EXPECT_GT(page.revision(), before);
    auto expected = freshTitles();
    expected.push_back("Goals");
    EXPECT_EQ(titles(), expected);
    const auto* goals = tileTitled("Goals");
    ASSERT_NE(goals, nullptr);
    EXPECT_EQ(goals->tint(), SessionHeaderTint::yellow);
    const auto goalsTile = insights::insightTileID(goals->insightTemplate());
    const auto board = storedDefaultBoard(preferences);
    EXPECT_EQ(board.headerTints.at(goalsTile), SessionHeaderTint::yellow);
    EXPECT_EQ(board.labels.at(goalsTile), "Goals");
    EXPECT_EQ(board.tiles, model::SessionTileLayout::defaultLayout().tiles);

    // Editing a built-in card opens it in its board tint and stores its new title and tint.
    const auto* summary = page.tiles()[1];
    const_cast<InsightPickerTile*>(summary)->click();
    editor = page.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->tint(), SessionHeaderTint::green);
    editor->labelField().setText(QStringLiteral("Brief summary"));
    editor->swatches()[static_cast<std::size_t>(SessionHeaderTint::red)]->click();
    editor->saveButton().click();
    QCoreApplication::processEvents();
    EXPECT_EQ(titles()[1], "Brief summary");
    EXPECT_EQ(page.tiles()[1]->tint(), SessionHeaderTint::red);
    EXPECT_EQ(model::resolvedTemplate(SessionInsightKind::summary, kAccount, preferences).title, "Brief summary");
    EXPECT_EQ(storedDefaultBoard(preferences).labels.at("summary"), "Brief summary");
}

TEST_F(InsightLibraryViewTest, DeleteTakesACardOutAtOnceAndTheKeyboardMovesOn) {
    preferences.setString(cardLibraryKey(*kAccount),
                          R"([{"id":"0A0A0A0A-0000-4000-8000-000000000001","title":"Goals",)"
                          R"("prompt":"List goals.","format":"text","color":"purple","runsByDefault":false}])");
    auto& page = open();
    ASSERT_EQ(titles().back(), "Goals");
    // A built-in card and an own one alike, without a question.
    for (const std::string title : {model::defaultTitle(SessionInsightKind::clinicalNote), std::string("Goals")}) {
        SCOPED_TRACE(title);
        const auto* tile = tileTitled(title);
        ASSERT_NE(tile, nullptr);
        const auto index =
            static_cast<std::size_t>(std::find(page.tiles().begin(), page.tiles().end(), tile) - page.tiles().begin());
        const auto count = page.tiles().size();
        // As after the menu closed: the keyboard on the tile's menu button.
        tile->optionsButton()->setFocus(Qt::TabFocusReason);
        chooseFromMenu(*tile, QStringLiteral("Delete"));
        EXPECT_EQ(tileTitled(title), nullptr);
        EXPECT_EQ(page.tiles().size(), count - 1);
        EXPECT_EQ(QApplication::focusWidget(), page.tiles()[std::min(index, page.tiles().size() - 1)]);
    }
    EXPECT_FALSE(storedDefaultBoard(preferences).tiles.empty());
    EXPECT_TRUE(storedDefaultBoard(preferences).deletedTileIDs.contains("clinicalNote"));
    EXPECT_EQ(page.failureText(), QString());

    // "Edit Component" in the menu opens the editor like a click on the tile.
    chooseFromMenu(*page.tiles().front(), QStringLiteral("Edit Component"));
    ASSERT_NE(page.editor(), nullptr);
    EXPECT_EQ(page.editor()->labelField().text().toStdString(), titles().front());
}

TEST_F(InsightLibraryViewTest, ResetAsksFirstAndOnlyConfirmChangesAnything) {
    ASSERT_TRUE(saveTemplate(ownCard("Goals", "0A0A0A0A-0000-4000-8000-000000000001"), kAccount, preferences));
    ASSERT_TRUE(deleteTemplate(model::defaultTemplate(SessionInsightKind::actionItems).id, kAccount, preferences));
    auto& page = open();
    const auto before = titles();
    const auto storedBefore = preferences.stringForKey(cardLibraryKey(*kAccount));

    // Cancel, Escape and a click beside the sheet each close it without a change.
    auto& reset = page.resetButton();
    const std::vector<std::function<void(ResetSessionDefaultsConfirmation&)>> closings = {
        [](ResetSessionDefaultsConfirmation& sheet) { sheet.cancelButton().click(); },
        [](ResetSessionDefaultsConfirmation& sheet) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            (void)sheet;
        },
        [this](ResetSessionDefaultsConfirmation& /*sheet*/) {
            QTest::mouseClick(window.childAt(QPoint(4, window.height() - 4)), Qt::LeftButton, {}, QPoint(1, 1));
        },
    };
    for (std::size_t index = 0; index < closings.size(); ++index) {
        SCOPED_TRACE(index);
        reset.click();
        auto* sheet = reset.confirmation();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->isPresented());
        EXPECT_EQ(QApplication::focusWidget(), &sheet->cancelButton());
        // Return reaches no default button: it never resets.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), storedBefore);
        closings[index](*sheet);
        QCoreApplication::processEvents();
        EXPECT_EQ(reset.confirmation(), nullptr);
        EXPECT_EQ(titles(), before);
        EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), storedBefore);
    }

    // Confirm: a fresh account's library, Action Items listed again, the default board reset.
    const int revision = page.revision();
    reset.click();
    reset.confirmation()->confirmButton().click();
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(), freshTitles());
    EXPECT_GT(page.revision(), revision);
    EXPECT_EQ(storedDefaultBoard(preferences), model::SessionTileLayout::defaultLayout());
}

TEST_F(InsightLibraryViewTest, ConfirmStoresTheResetBeforeTellingItsOwner) {
    ASSERT_TRUE(saveTemplate(ownCard("Goals", "0A0A0A0A-0000-4000-8000-000000000001"), kAccount, preferences));
    std::vector<std::string> seenByOwner;
    ResetSessionDefaultsButton button(kAccount, preferences, animations, [&] {
        for (const auto& entry : loadTemplates(kAccount, std::nullopt, preferences)) seenByOwner.push_back(entry.title);
    });
    button.setParent(&window);
    button.show();
    button.click();
    button.confirmation()->confirmButton().click();
    EXPECT_EQ(seenByOwner, freshTitles());
}

TEST_F(InsightLibraryViewTest, UnderReducedTransparencyTheResetSheetIsSolidWindowColour) {
    auto& page = open();
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced transparency" : "glass");
        page.setReduceTransparency(reduced);
        page.resetButton().click();
        QCoreApplication::processEvents();
        auto& sheet = *page.resetButton().confirmation();
        const QImage picture = window.grab().toImage();
        const double ratio = picture.devicePixelRatio();
        // Inside the rounded edge, in the padding above the title.
        const QPoint at = sheet.panel().mapTo(&window, QPoint(sheet.panel().width() / 2, 8));
        const QColor shown = picture.pixelColor(qRound(at.x() * ratio), qRound(at.y() * ratio));
        EXPECT_EQ(shown == sheet.panel().palette().color(QPalette::Window), reduced);
        sheet.cancel();
        QCoreApplication::processEvents();
    }
}

TEST_F(InsightLibraryViewTest, ThePageFollowsTheStoreAndPurgesRetiredCardsWhenShown) {
    // A retired sample card stored with its tile on the default board.
    preferences.setString(cardLibraryKey(*kAccount),
                          R"([{"id":"CB000000-0000-0000-0000-000000000003","title":"Old sample",)"
                          R"("prompt":"Old.","format":"text","color":"purple","runsByDefault":false}])");
    const auto board = *model::SessionTileLayout::defaultLayout().removingTile("summary").addingTile(
        "CB000000-0000-0000-0000-000000000003", 1);
    ASSERT_TRUE(board.store(preferences, model::SessionTileLayout::defaultStorageKey(*kAccount)));
    auto& page = open();
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), "[]");
    EXPECT_EQ(storedDefaultBoard(preferences), board.removingTile("CB000000-0000-0000-0000-000000000003"));

    // A card stored elsewhere (the board's picker) shows without any action here.
    const int revision = page.revision();
    ASSERT_TRUE(saveTemplate(ownCard("Sleep", "0A0A0A0A-0000-4000-8000-000000000002"), kAccount, preferences));
    EXPECT_EQ(titles().back(), "Sleep");
    EXPECT_EQ(page.revision(), revision);
}

TEST_F(InsightLibraryViewTest, ASaveThatCannotBeStoredIsNamed) {
    // An unreadable stored list already kept aside with other text: nothing may be overwritten.
    preferences.setString(unreadableCardLibraryKey(*kAccount), "kept earlier");
    preferences.setString(cardLibraryKey(*kAccount), "garbled");
    auto& page = open();
    page.addCardButton().click();
    page.editor()->promptField().setPlainText(QStringLiteral("Ask."));
    page.editor()->saveButton().click();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.failureText(), QStringLiteral("The card couldn\u2019t be saved."));
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), "garbled");
    EXPECT_EQ(titles(), freshTitles());
}

// --- In the program's least window ---------------------------------------------------------------

class InsightLibraryWindowTest : public InsightLibraryViewTest {
protected:
    InsightLibraryWindowTest() { window.resize(900, 640); }
};

TEST_F(InsightLibraryWindowTest, EveryControlIsWholeAndEveryTextUncutInBothSchemes) {
    ASSERT_TRUE(
        saveTemplate(ownCard("Sleep and appetite over the last fortnight", "0A0A0A0A-0000-4000-8000-000000000001"),
                     kAccount, preferences));
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ui_kit::ColorScheme::dark ? "dark" : "light");
        window.setPalette(ui_kit::schemePalette(scheme, QColor(48, 140, 198)));
        auto& page = open();
        page.setColorScheme(scheme);
        QCoreApplication::processEvents();
        for (QWidget* control : std::vector<QWidget*>{&page.backButton(), &page.resetButton(), &page.addCardButton(),
                                                      page.tiles().front()}) {
            SCOPED_TRACE(control->accessibleName().toStdString());
            EXPECT_EQ(shownIn(*control, window), QRect(control->mapTo(&window, QPoint(0, 0)), control->size()));
            EXPECT_GE(control->width(), control->minimumSizeHint().width());
        }
        EXPECT_GE(page.tiles().front()->width(), InsightPickerTileStyle::kMinimumWidth);
        // The tile's menu dots are drawn in the title's colour, not the buttons' own.
        const auto* dots = page.tiles().front()->optionsButton();
        EXPECT_EQ(dots->palette().color(QPalette::ButtonText), window.palette().color(QPalette::WindowText));

        // Drawn: the page's background in the scheme, the Intake tile's band purple.
        const QImage picture = window.grab().toImage();
        ASSERT_FALSE(picture.isNull());
        const double ratio = picture.devicePixelRatio();
        const auto colourAt = [&](const QWidget& widget, QPoint at) {
            const QPoint point = widget.mapTo(&window, at);
            return picture.pixelColor(qRound(point.x() * ratio), qRound(point.y() * ratio));
        };
        const QColor background = colourAt(window, QPoint(window.width() / 2, 8));
        EXPECT_EQ(background.lightness() < 128, scheme == ui_kit::ColorScheme::dark);
        const auto* summary = page.tiles()[1];
        const QColor band = colourAt(*summary, QPoint(summary->width() - 60, 6));
        EXPECT_GT(band.green(), band.red());  // Summary's band is green

        // The reset sheet: whole, its texts uncut.
        page.resetButton().click();
        QCoreApplication::processEvents();
        auto& sheet = *page.resetButton().confirmation();
        EXPECT_TRUE(window.rect().contains(shownIn(sheet.panel(), window)));
        for (auto* label : sheet.panel().findChildren<QLabel*>()) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        }
        for (QWidget* button : std::vector<QWidget*>{&sheet.cancelButton(), &sheet.confirmButton()})
            EXPECT_EQ(shownIn(*button, window), QRect(button->mapTo(&window, QPoint(0, 0)), button->size()));
        sheet.cancel();
        view.reset();
    }
}

TEST_F(InsightLibraryWindowTest, KeyboardAloneAddsACardAndResets) {
    auto& page = open();
    page.addCardButton().setFocus(Qt::TabFocusReason);
    // Tab goes on from "Add Card" to the first tile; Space on a tile opens its editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page.tiles().front());
    QTest::keyClick(page.tiles().front(), Qt::Key_Space);
    ASSERT_NE(page.editor(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.editor(), nullptr);

    // A new card typed and saved with Return.
    page.addCardButton().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&page.addCardButton(), Qt::Key_Space);
    auto* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    editor->labelField().setFocus(Qt::TabFocusReason);
    editor->labelField().selectAll();
    QTest::keyClicks(&editor->labelField(), QStringLiteral("Goals"));
    editor->promptField().setFocus(Qt::TabFocusReason);
    QTest::keyClicks(&editor->promptField(), QStringLiteral("List goals."));
    editor->labelField().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&editor->labelField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.editor(), nullptr);
    EXPECT_EQ(titles().back(), "Goals");

    // The reset button opens its sheet from the keyboard; Space on Confirm resets.
    page.resetButton().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&page.resetButton(), Qt::Key_Space);
    auto* sheet = page.resetButton().confirmation();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &sheet->confirmButton());
    QTest::keyClick(&sheet->confirmButton(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(), freshTitles());
}

}  // namespace
}  // namespace rizi::card_library
