// The tiles' header rows on a drawn board over a notebook in memory: the buttons and menu items
// each tile shows, the move actions for assistive technology, the copy texts, the retention
// choice through the board, and the pill's countdown as the fake clock runs.

#include "tile_board/views/session_tile_header.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "model/session_insight_kind.hpp"
#include "model/session_store_fixture.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/copy_text_button.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using Tile = Layout::Tile;
using model::TranscriptionSession;
using model::TranscriptRetentionPolicy;

// The visible items of a menu: title, and whether enabled.
std::vector<std::pair<QString, bool>> menuItems(const QMenu& menu) {
    std::vector<std::pair<QString, bool>> items;
    for (auto* action : menu.actions()) {
        if (action->isSeparator()) continue;
        items.emplace_back(action->text(), action->isEnabled());
    }
    return items;
}

class SessionTileHeaderTest : public model::session_store_testing::SessionStoreTest {
protected:
    std::shared_ptr<TranscriptionSession> settledSession() {
        auto session = newSession(false, 2, 0, kOwner);
        session->setTranscriptionProcessingStateRawValue("completed");
        EXPECT_TRUE(context.save());
        return session;
    }

    std::unique_ptr<SessionTileBoard> board(const std::shared_ptr<TranscriptionSession>& session,
                                            bool preview = false) {
        auto made = std::make_unique<SessionTileBoard>(
            TileBoardState::Inputs{session, preview ? nullptr : &context, std::nullopt, preview}, preferences,
            animations, SessionTileBoard::Actions{});
        made->resize(900, 600);
        made->show();
        return made;
    }

    std::string sessionKey(const std::shared_ptr<TranscriptionSession>& session) const {
        return Layout::sessionStorageKey(session->id(), session->ownerUserID());
    }
    Layout storedLayout(const std::shared_ptr<TranscriptionSession>& session) const {
        return Layout::decode(preferences.stringForKey(sessionKey(session)).value_or(""));
    }

    void waitFor(const TaskHandle<void>& task) {
        runToEnd(task);
        ASSERT_FALSE(task.failure());
    }

    ui_kit::AnimationClock animations{clock, main};
};

TEST_F(SessionTileHeaderTest, ButtonsAndItemsFollowTheBoard) {
    auto session = settledSession();
    auto card = model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::clinicalNote));
    model::InsightContent content;
    content.text = "Slept better this week.";
    card.content = content;
    session->updateInsightEnvelope(2, {card});
    auto shown = board(session);

    auto& note = shown->tileBody("clinicalNote")->header();
    EXPECT_EQ(note.titleLabel().text(), QString::fromStdString(shown->tileBody("clinicalNote")->title()));
    EXPECT_EQ(note.titleLabel().toolTip(), "Drag to move to another grid block; click to expand.");
    EXPECT_EQ(note.titleLabel().cursor().shape(), Qt::OpenHandCursor);
    EXPECT_FALSE(note.builtInCopyButton().isHidden());
    EXPECT_TRUE(note.cardCopyButton().isHidden());
    EXPECT_EQ(note.builtInCopyButton().copyText().toStdString(), content.plainText());
    EXPECT_TRUE(note.builtInCopyButton().isEnabled());
    EXPECT_EQ(note.optionsButton().accessibleName(), note.titleLabel().text() + " options");
    // The board deletes its own cards; an item without its action stays disabled.
    using Items = std::vector<std::pair<QString, bool>>;
    shown->headerActions().editComponent = nullptr;
    shown->refresh();
    EXPECT_EQ(menuItems(note.optionsMenu()), (Items{{"Edit Component", false}, {"Delete", true}}));

    // A card without content cannot be copied.
    auto& summary = shown->tileBody("summary")->header();
    EXPECT_FALSE(summary.builtInCopyButton().isHidden());
    EXPECT_FALSE(summary.builtInCopyButton().isEnabled());

    // Wired actions enable their items and receive the tile's id; a card edit disables the menu.
    std::vector<std::string> deleted;
    bool editingText = false;
    // The deletion redraws the board while its menu entry is still running.
    shown->headerActions().deleteTile = [&](const std::string& id) {
        deleted.push_back(id);
        shown->refresh();
    };
    shown->headerActions().isEditingCardText = [&] { return editingText; };
    shown->refresh();
    EXPECT_EQ(menuItems(note.optionsMenu()), (Items{{"Edit Component", false}, {"Delete", true}}));
    note.optionsMenu().actions().back()->trigger();
    EXPECT_EQ(deleted, std::vector<std::string>{"clinicalNote"});
    EXPECT_TRUE(note.optionsButton().isEnabled());
    editingText = true;
    shown->refresh();
    EXPECT_FALSE(note.optionsButton().isEnabled());
    EXPECT_TRUE(note.builtInCopyButton().isEnabled());

    // Busy while the recording is being finished: no copy button and no menu on cards.
    shown->state().setStoppingRecording(true);
    shown->refresh();
    EXPECT_TRUE(note.builtInCopyButton().isHidden());
    EXPECT_TRUE(note.optionsButton().isHidden());
    EXPECT_TRUE(note.titleLabel().cursor().shape() != Qt::OpenHandCursor);
}

TEST_F(SessionTileHeaderTest, EditorCopiesTheSamples) {
    auto session = settledSession();
    auto shown = board(session, true);
    auto& summary = shown->tileBody("summary")->header();
    EXPECT_EQ(summary.titleLabel().toolTip(), "Drag to arrange the default session layout.");
    EXPECT_EQ(summary.builtInCopyButton().copyText().toStdString(),
              layoutEditorSampleText(model::SessionInsightKind::summary));
    EXPECT_TRUE(summary.builtInCopyButton().isEnabled());
}

TEST_F(SessionTileHeaderTest, MoveActionsForAssistiveTechnology) {
    auto session = settledSession();
    auto shown = board(session);
    const auto before = storedLayout(session);
    ASSERT_EQ(before.tiles.at(0), (Tile{"clinicalNote", 0, 0, 1, 1}));

    auto* title = QAccessible::queryAccessibleInterface(&shown->tileBody("clinicalNote")->header().titleLabel());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    ASSERT_NE(title->actionInterface(), nullptr);
    EXPECT_EQ(title->actionInterface()->actionNames(),
              (QStringList{"Move right", "Move left", "Move down", "Move up"}));

    // Against the left edge: the same layout is stored again.
    preferences.setString(sessionKey(session), "");
    title->actionInterface()->doAction("Move left");
    EXPECT_FALSE(preferences.stringForKey(sessionKey(session)).value_or("").empty());
    EXPECT_EQ(storedLayout(session).tiles, before.tiles);

    title->actionInterface()->doAction("Move down");
    EXPECT_EQ(storedLayout(session).tiles.at(0), (Tile{"clinicalNote", 0, 1, 1, 1}));

    // While a tile is expanded the moves do nothing.
    shown->state().expandedID = "summary";
    const auto stored = preferences.stringForKey(sessionKey(session));
    shown->tileBody("clinicalNote")->header().triggerMoveAction("Move up");
    EXPECT_EQ(preferences.stringForKey(sessionKey(session)), stored);
}

TEST_F(SessionTileHeaderTest, RetentionPickerAndChoice) {
    // The pill's menu: the picker with the session's period checked, not disabled by a card edit.
    auto session = settledSession();
    session->setTranscriptRetentionPolicy(TranscriptRetentionPolicy::oneDay);
    auto shown = board(session);
    shown->headerActions().isEditingCardText = [] { return true; };
    const auto pill = transcriptPillHeaderState(*shown);
    EXPECT_TRUE(pill.accessory.optionsMenuEnabled);
    EXPECT_EQ(pill.menu.helpText, "Delete after: 1 day. Changes apply to this transcript and future sessions.");

    // The picker lists the five periods in order and hands on the choice.
    SessionTileHeader::Actions actions;
    std::vector<TranscriptRetentionPolicy> chosen;
    actions.setTranscriptRetention = [&](TranscriptRetentionPolicy policy) { chosen.push_back(policy); };
    SessionTileHeader header(animations, actions, nullptr);
    header.setState(pill);
    EXPECT_TRUE(header.optionsButton().isEnabled());
    auto* picker = header.optionsMenu().actions().at(0)->menu();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(header.optionsMenu().actions().at(0)->text(), "Delete after");
    QStringList labels;
    for (auto* choice : picker->actions()) {
        labels.push_back(choice->text());
        EXPECT_EQ(choice->isChecked(), choice->text() == "1 day");
    }
    EXPECT_EQ(labels, (QStringList{"30 days", "14 days", "7 days", "1 day", "1 hr"}));
    picker->actions().at(4)->trigger();
    EXPECT_EQ(chosen, std::vector<TranscriptRetentionPolicy>{TranscriptRetentionPolicy::oneHour});
    // "Delete transcript" waits for the board's deletion to be wired in.
    EXPECT_EQ(header.optionsMenu().actions().at(1)->text(), "Delete transcript");
    EXPECT_FALSE(header.optionsMenu().actions().at(1)->isEnabled());

    // Through the board: the session keeps the period and it becomes the account default; a
    // failed save lands in retentionError and the default stays.
    shown->retention().setPolicy(TranscriptRetentionPolicy::sevenDays);
    waitFor(shown->retention().task());
    EXPECT_EQ(session->transcriptRetentionPolicy(), TranscriptRetentionPolicy::sevenDays);
    EXPECT_EQ(preferences.stringForKey(shown->state().transcriptRetentionKey()), "sevenDays");
    EXPECT_FALSE(shown->state().retentionError);

    store->failNextSaves(1, "The disk is full.");
    shown->retention().setPolicy(TranscriptRetentionPolicy::oneDay);
    waitFor(shown->retention().task());
    EXPECT_EQ(shown->state().retentionError, "The disk is full.");
    EXPECT_EQ(preferences.stringForKey(shown->state().transcriptRetentionKey()), "sevenDays");
}

TEST_F(SessionTileHeaderTest, CountdownRedrawsEveryThirtySeconds) {
    const Date deadline = clock.now().addingSeconds(3600 + 10);
    RetentionCountdownLabel countdown(animations,
                                      [&](Date date) { return retentionCountdownText(deadline.secondsSince(date)); });
    countdown.show();
    EXPECT_EQ(countdown.text(), "Deleting in 2 hours");
    clock.advance(std::chrono::seconds(30));
    main.runUntilIdle();
    EXPECT_EQ(countdown.text(), "Deleting in 1 hour");
    clock.advance(std::chrono::seconds(3600));
    main.runUntilIdle();
    EXPECT_EQ(countdown.text(), "");
    EXPECT_EQ(countdown.maximumWidth(), 0);

    // Off screen it stops asking.
    int asked = 0;
    RetentionCountdownLabel counted(animations, [&](Date) {
        ++asked;
        return std::optional<std::string>("Deleting in 1 day");
    });
    counted.show();
    counted.hide();
    const int whileShown = asked;
    clock.advance(std::chrono::minutes(5));
    main.runUntilIdle();
    EXPECT_EQ(asked, whileShown);
}

}  // namespace
}  // namespace rizi::tile_board
