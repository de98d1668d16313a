// The facts board's loading state, its sidebar change, the motion of its decisions (the pulse, the
// decision buttons rising, the burst of a chip that leaves) and the prompt editor.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "base/executor.hpp"
#include "base/work_limiter.hpp"
#include "facts_board/views/client_facts_fixture.hpp"
#include "facts_board/views/client_facts_view.hpp"
#include "facts_board/views/fact_action_buttons.hpp"
#include "facts_board/views/fact_chip.hpp"
#include "facts_board/views/fact_dismissal.hpp"
#include "facts_board/views/facts_component_editor.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::facts_board {
namespace {

using Kind = model::ClientFactSuggestion::Kind;

class FactsBoardMotionTest : public testing::ClientFactsFixture {
protected:
    FactsBoardMotionTest() { ui_kit::setReduceMotion(false); }
    ~FactsBoardMotionTest() override { ui_kit::setReduceMotion(false); }

    // Runs the board's turns and the decoding worker's until neither has work left.
    void settleDecoding() {
        for (int turn = 0; turn < 20 && (main.pendingCount() > 0 || worker.pendingCount() > 0); ++turn) {
            main.runUntilIdle();
            worker.runUntilIdle();
        }
        main.runUntilIdle();
    }
    // Widgets deleted later go now.
    static void collectDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ManualExecutor worker;
    WorkLimiter limiter{1};
};

// Facts the board has not read yet show "Loading facts…" instead of the card until the worker has
// decoded them; facts written later by someone else load the same way.
TEST_F(FactsBoardMotionTest, StoredFactsLoadAwayFromTheBoardBeforeTheyShow) {
    model::ClientFactReview review;
    review.facts = {fact("🐕", "Has a dog"), fact("🎻", "Plays the violin")};
    client->setClientFactsData(review.encode().value());

    auto view =
        std::make_unique<ClientFactsView>(client, animations, nullptr, nullptr, FactsDecoding{&worker, &limiter});
    view->resize(360, view->heightForWidth(360));
    show(*view);
    auto* loading = view->findChild<QWidget*>(QStringLiteral("factsLoading"));
    ASSERT_NE(loading, nullptr);
    EXPECT_FALSE(view->isPrepared());
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->accessibleName(), QStringLiteral("Loading facts\u2026"));
    EXPECT_TRUE(view->chips().empty());
    EXPECT_FALSE(view->addButton().isVisible()) << "the loading row stands in for the whole card";
    EXPECT_LT(view->heightForWidth(360), 40);

    settleDecoding();
    EXPECT_TRUE(view->isPrepared());
    EXPECT_FALSE(loading->isVisible());
    EXPECT_TRUE(view->addButton().isVisible());
    ASSERT_EQ(view->chips().size(), 2u);
    EXPECT_EQ(view->chips()[1]->fact().fact.text, "Plays the violin");

    // Another writer's bytes: loading again, then the new facts.
    review.facts.push_back(fact("☕", "Drinks coffee"));
    client->setClientFactsData(review.encode().value());
    main.runUntilIdle();
    EXPECT_TRUE(loading->isVisible());
    settleDecoding();
    EXPECT_EQ(view->chips().size(), 3u);
    EXPECT_FALSE(loading->isVisible());

    // The board's own writes are read at once.
    ASSERT_TRUE(view->removeFact(review.facts[0].id));
    EXPECT_TRUE(view->isPrepared());
    EXPECT_EQ(view->chips().size(), 2u);
}

// The sidebar folding hides the chips at once and keeps them hidden until 0.35 s after the last
// change; a board's first word about the sidebar changes nothing.
TEST_F(FactsBoardMotionTest, ASidebarChangeHidesTheChipsUntilTheHostHasMoved) {
    model::ClientFactReview review;
    review.facts = {fact("🐕", "Has a dog")};
    ASSERT_TRUE(client->setClientFactReview(review));
    const auto view = card();
    auto* area = view->findChild<QScrollArea*>(QStringLiteral("factsArea"));
    ASSERT_NE(area, nullptr);

    view->setSidebarCollapsed(false);
    EXPECT_TRUE(view->factsAreVisible());
    view->setSidebarCollapsed(true);
    EXPECT_FALSE(view->factsAreVisible());
    EXPECT_TRUE(area->testAttribute(Qt::WA_TransparentForMouseEvents)) << "hidden chips take no clicks";
    advance(0.2);
    view->setSidebarCollapsed(false);  // folded back within 0.3 s
    advance(0.3);
    EXPECT_FALSE(view->factsAreVisible()) << "0.3 s after the second change";
    advance(0.1);
    EXPECT_TRUE(view->factsAreVisible());
    EXPECT_FALSE(area->testAttribute(Qt::WA_TransparentForMouseEvents));
}

class DecisionMotionTest : public FactsBoardMotionTest {
protected:
    DecisionMotionTest() {
        review.facts = {dog, tea};
        review.suggestions = {suggestion(Kind::add, violin), suggestion(Kind::remove, tea)};
        EXPECT_TRUE(client->setClientFactReview(review));
    }
    static std::vector<FactDismissal*> dismissals(const ClientFactsView& view) {
        const auto found = view.findChildren<FactDismissal*>();
        return {found.begin(), found.end()};
    }

    model::ClientFact dog = fact("🐕", "Has a dog");
    model::ClientFact tea = fact("🍵", "Drinks green tea");
    model::ClientFact violin = fact("🎻", "Plays the violin");
    model::ClientFactReview review;
};

// Raised, the reject button comes first and the accept button 45 ms later, both springing up from
// a smaller size; lowered, both fade and are then hidden. Under Reduce Motion they only fade.
TEST_F(DecisionMotionTest, TheDecisionButtonsRiseOneAfterTheOther) {
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still ? "reduce motion" : "motion");
        ui_kit::setReduceMotion(still);
        const auto view = card(420);
        auto* chip = chipShowing(*view, "Plays the violin");
        ASSERT_NE(chip, nullptr);
        auto& reject = *chip->rejectButton();
        auto& accept = *chip->acceptButton();
        EXPECT_TRUE(reject.isHidden());

        QEnterEvent enter(QPointF(4, 20), QPointF(4, 20), QPointF(4, 20));
        QApplication::sendEvent(chip, &enter);
        advance(0.03);
        EXPECT_GT(reject.shownOpacity(), 0);
        if (still) {
            EXPECT_GT(accept.shownOpacity(), 0) << "no delay without motion";
            EXPECT_DOUBLE_EQ(reject.shownScale(), 1);
        } else {
            EXPECT_DOUBLE_EQ(accept.shownOpacity(), 0) << "the accept button follows";
            EXPECT_LT(reject.shownScale(), 1);
            EXPECT_GT(reject.shownScale(), 0.45);
        }
        advance(1);
        EXPECT_DOUBLE_EQ(accept.shownOpacity(), 1);
        EXPECT_NEAR(accept.shownScale(), 1, 1e-3);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chip, &leave);
        EXPECT_TRUE(accept.testAttribute(Qt::WA_TransparentForMouseEvents)) << "a lowered button takes no clicks";
        advance(0.05);
        EXPECT_TRUE(accept.isVisible()) << "still fading";
        advance(0.2);
        EXPECT_TRUE(accept.isHidden());
        EXPECT_TRUE(reject.isHidden());
    }
}

// A decision pulses the decided chip (not under Reduce Motion); a chip whose fact leaves bursts
// away in its place, and the burst is gone after its 0.26 s.
TEST_F(DecisionMotionTest, ADecisionPulsesItsChipAndALeavingChipBurstsAway) {
    const auto view = card(420);
    view->resolveSuggestion(violin.id, true);
    auto* accepted = chipShowing(*view, "Plays the violin");
    ASSERT_NE(accepted, nullptr);
    advance(0.08);
    EXPECT_GT(accepted->pulseScale(), 1.01);
    EXPECT_LE(accepted->pulseScale(), 1.035 + 1e-9);
    advance(1);
    EXPECT_NEAR(accepted->pulseScale(), 1, 1e-3);
    EXPECT_TRUE(dismissals(*view).empty()) << "an accepted addition stays";

    // Accepting the removal deletes the saved fact: its chip bursts away.
    view->resolveSuggestion(tea.id, true);
    EXPECT_EQ(chipShowing(*view, "Drinks green tea"), nullptr);
    ASSERT_EQ(dismissals(*view).size(), 1u);
    auto* burst = dismissals(*view).front();
    EXPECT_TRUE(burst->testAttribute(Qt::WA_TransparentForMouseEvents));
    advance(0.1);
    EXPECT_GT(burst->progress(), 0);
    EXPECT_LT(burst->progress(), 1);
    advance(0.3);
    collectDeleted();
    EXPECT_TRUE(dismissals(*view).empty());

    ui_kit::setReduceMotion(true);
    ASSERT_TRUE(client->setClientFactReview(review));
    view->refresh();
    view->resolveSuggestion(violin.id, true);
    advance(0.08);
    EXPECT_DOUBLE_EQ(chipShowing(*view, "Plays the violin")->pulseScale(), 1);
}

class PromptEditorTest : public FactsBoardMotionTest {
protected:
    PromptEditorTest() { analysis.answerDelay = 0; }
    testing::ScriptedFactsAnalysis analysis{clock};
};

// "Edit Component" in the options menu opens the prompt editor with the account's default for a
// client without a prompt of its own; Save stores the trimmed text as the client's prompt, and the
// next opening shows it. Blank text cannot be saved and says why.
TEST_F(PromptEditorTest, TheOptionsMenuEditsTheClientsOwnPrompt) {
    const auto view = card(360, &analysis);
    auto* options = qobject_cast<QToolButton*>(&view->optionsButton());
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    EXPECT_EQ(options->accessibleName(), QStringLiteral("Facts options"));
    ASSERT_NE(options->menu(), nullptr);
    ASSERT_EQ(options->menu()->actions().size(), 1);
    EXPECT_EQ(options->menu()->actions().front()->text(), QStringLiteral("Edit Component"));
    options->menu()->actions().front()->trigger();
    QApplication::processEvents();  // the menu's choice runs once it has closed

    auto* editor = view->promptEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isPresented());
    EXPECT_EQ(editor->promptField().toPlainText(), QStringLiteral("Note pets."));
    EXPECT_EQ(editor->scopeLabel().text().toStdString(), kFactsPromptForClient);

    editor->promptField().setPlainText(QStringLiteral("  \n "));
    EXPECT_EQ(editor->validationMessage(), std::optional<std::string>("Enter an analysis prompt."));
    EXPECT_FALSE(editor->saveButton().isEnabled());
    editor->promptField().setPlainText(QStringLiteral("\n Name pets\nand kids \n"));
    EXPECT_EQ(editor->validationMessage(), std::nullopt);
    ASSERT_TRUE(editor->saveButton().isEnabled());
    rizi::testing::click(editor->saveButton());
    EXPECT_FALSE(editor->saveButton().isEnabled()) << "one save at a time";
    main.runUntilIdle();
    collectDeleted();
    EXPECT_EQ(view->promptEditor(), nullptr) << "closed once stored";
    EXPECT_EQ(storedReview().prompt, std::optional<std::string>("Name pets\nand kids"));

    view->editPrompt();
    ASSERT_NE(view->promptEditor(), nullptr);
    EXPECT_EQ(view->promptEditor()->promptField().toPlainText(), QStringLiteral("Name pets\nand kids"));
    view->promptEditor()->cancelButton().click();
    collectDeleted();
    EXPECT_EQ(view->promptEditor(), nullptr);
}

// The sheet on its own, as the settings screen opens it for the account's default: a failed store
// keeps the sheet and the text, says so, and lets Save try again; the message stays until a store
// succeeds.
TEST_F(PromptEditorTest, AFailedStoreKeepsTheSheetOpenWithTheText) {
    QWidget window;
    window.resize(700, 600);
    show(window);
    std::vector<std::string> stored;
    bool accept = false;
    bool closed = false;
    auto* editor = new FactsComponentEditor(
        window, animations, "Keep it short", true, [](std::string_view) { return std::optional<std::string>(); },
        [&](std::string prompt) -> Task<bool> {
            stored.push_back(prompt);
            co_return accept;
        },
        [&] { closed = true; });
    editor->present();
    EXPECT_EQ(editor->scopeLabel().text().toStdString(), kFactsPromptForAccount);

    rizi::testing::click(editor->saveButton());
    main.runUntilIdle();
    EXPECT_EQ(stored, std::vector<std::string>{"Keep it short"});
    EXPECT_TRUE(editor->isPresented());
    EXPECT_TRUE(editor->saveFailed());
    EXPECT_TRUE(editor->saveButton().isEnabled());
    EXPECT_EQ(editor->promptField().toPlainText(), QStringLiteral("Keep it short"));
    editor->promptField().setPlainText(QStringLiteral("Keep it shorter"));
    EXPECT_TRUE(editor->saveFailed()) << "editing leaves the failure shown";

    accept = true;
    rizi::testing::click(editor->saveButton());
    main.runUntilIdle();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(editor->isPresented());
    EXPECT_EQ(stored.back(), "Keep it shorter");
    delete editor;
}

}  // namespace
}  // namespace rizi::facts_board
