// The free-cell layer on its own: the picker's notes and entries, a pick handed on with its
// cell, and the create sheet that refuses what a template may not be.

#include "card_library/views/insight_empty_cells.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include "insights/insight_generation_coordinator.hpp"

namespace rizi::card_library {
namespace {

using model::InsightTemplate;

InsightTemplate pickerCard(std::string title) {
    auto made = InsightTemplate::makeNew();
    made.title = std::move(title);
    made.prompt = "Prompt.";
    return made;
}

std::vector<CardTintChoice> pickerTints() {
    return {{"clear", "Clear", std::nullopt},
            {"green", "Green", ui_kit::Rgba{0, 1, 0, 1}},
            {"purple", "Purple", ui_kit::Rgba{0.5, 0, 0.5, 1}}};
}

struct Picked {
    std::string title;
    std::string tint;
    int cell = -1;
};

class InsightEmptyCellsTest : public ::testing::Test {
protected:
    InsightEmptyCellsTest() {
        cells.resize(600, 400);
        cells.show();
    }

    std::vector<QString> entries(QMenu& menu) {
        std::vector<QString> texts;
        for (auto* action : menu.actions()) {
            if (!action->isSeparator()) texts.push_back(action->text());
        }
        return texts;
    }
    QAction* entry(QMenu& menu, const QString& text) {
        for (auto* action : menu.actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }

    std::vector<Picked> picked;
    InsightEmptyCells cells{pickerTints(),
                            "purple",
                            {[this](const InsightTemplate& chosen, int cell) {
                                 picked.push_back({chosen.title, "", cell});
                             },
                             [this](const InsightTemplate& made, const std::string& tint, int cell) {
                                 picked.push_back({made.title, tint, cell});
                             }}};
};

TEST_F(InsightEmptyCellsTest, PickerNotes) {
    const QString needsTranscript = "A completed transcript is needed to run an insight card.";
    const QString nothingLeft = "All available cards have already been added. Create a card to add another.";
    struct Case {
        bool canRun, hasTemplates;
        std::vector<QString> notes;
    };
    const Case cases[] = {{true, true, {}},
                          {false, true, {needsTranscript}},
                          {true, false, {nothingLeft}},
                          {false, false, {needsTranscript, nothingLeft}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.canRun << c.hasTemplates);
        EXPECT_EQ(InsightEmptyCells::pickerNotes(c.canRun, c.hasTemplates), c.notes);
        cells.setInputs({{{4, QRectF(200, 200, 190, 190)}},
                         c.hasTemplates ? std::vector{pickerCard("Goals")} : std::vector<InsightTemplate>{},
                         {},
                         c.canRun});
        auto* menu = cells.picker(4);
        ASSERT_NE(menu, nullptr);
        auto expected = c.notes;
        if (c.hasTemplates) expected.push_back("Goals");
        expected.push_back(QString::fromUtf8("Create Card…"));
        EXPECT_EQ(entries(*menu), expected);
        for (const auto& note : c.notes) EXPECT_FALSE(entry(*menu, note)->isEnabled());
    }
}

TEST_F(InsightEmptyCellsTest, PickingAddsIntoThatCell) {
    const auto goals = pickerCard("Goals");
    cells.setInputs({{{3, QRectF(0, 200, 190, 190)}, {5, QRectF(400, 200, 190, 190)}},
                     {pickerCard("Sleep"), goals},
                     {{insights::insightTileID(goals), ui_kit::Rgba{0, 1, 0, 1}}},
                     true});
    EXPECT_EQ(cells.picker(0), nullptr);  // a taken cell offers nothing
    auto* menu = cells.picker(5);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(*menu), (std::vector<QString>{"Sleep", "Goals", QString::fromUtf8("Create Card…")}));
    // The tint the card would get shows beside it; a card without one shows none.
    EXPECT_NE(entry(*menu, "Goals")->icon().pixmap(12).toImage().pixelColor(6, 6),
              entry(*menu, "Sleep")->icon().pixmap(12).toImage().pixelColor(6, 6));
    entry(*menu, "Goals")->trigger();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].title, "Goals");
    EXPECT_EQ(picked[0].cell, 5);
}

TEST_F(InsightEmptyCellsTest, CreateSheetRefusesAnInvalidCard) {
    cells.setInputs({{{2, QRectF(400, 0, 190, 190)}}, {}, {}, true});
    entry(*cells.picker(2), QString::fromUtf8("Create Card…"))->trigger();
    auto* creator = cells.creator();
    ASSERT_NE(creator, nullptr);
    ASSERT_TRUE(creator->isPresented());
    // A fresh card has no prompt yet.
    EXPECT_FALSE(creator->confirmButton().isEnabled());
    EXPECT_EQ(creator->messageLabel().text(), "Enter an analysis prompt.");
    creator->promptField().setPlainText("What did the client ask for?");
    creator->labelField().setText("   ");
    EXPECT_FALSE(creator->confirmButton().isEnabled());
    EXPECT_EQ(creator->messageLabel().text(), "Enter a card title.");
    creator->confirm();
    EXPECT_TRUE(picked.empty());

    creator->labelField().setText("  Requests ");
    creator->tintField().setCurrentIndex(1);
    EXPECT_TRUE(creator->confirmButton().isEnabled());
    creator->confirmButton().click();
    EXPECT_FALSE(creator->isPresented());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].title, "Requests");
    EXPECT_EQ(picked[0].tint, "green");
    EXPECT_EQ(picked[0].cell, 2);

    // Cancelling hands nothing on; the next sheet starts afresh with the default tint.
    creator->present();
    EXPECT_EQ(creator->tintField().currentText(), "Purple");
    EXPECT_TRUE(creator->promptField().toPlainText().isEmpty());
    creator->cancel();
    EXPECT_EQ(picked.size(), 1u);
}

}  // namespace
}  // namespace rizi::card_library
