// The template and prompt sheets over a real window: the broken rule shown as the content is
// typed, trimmed results handed on once, nothing handed on by Cancel, and the swatches and the
// preview drawn in the chosen tint.

#include "card_library/views/session_component_editor.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace rizi::card_library {
namespace {

using model::InsightTemplate;
using model::SessionHeaderTint;

// Drives the two editing sheets over a shown window by setting text, clicking and pressing a key,
// then checks the rule text, the save button and what the callbacks received. The fixture holds
// the window, at most one component sheet and one list of saved results shared by the sheets a
// test opens in turn. The drawing tests grab widgets as images and judge pixels, so they check
// what is painted as well as the state behind it. The prompt sheet's test builds its own editor
// and collects its results in a local list.
struct Saved {
    InsightTemplate card;
    SessionHeaderTint tint;
};

class TemplateEditorsTest : public ::testing::Test {
protected:
    TemplateEditorsTest() {
        window.resize(900, 640);
        window.show();
    }

    // Builds and presents a sheet in the fixture's single slot. Each call destroys the sheet made
    // before it, so a reference returned earlier must not be used after the next call.
    SessionComponentEditor& component(InsightTemplate card, SessionHeaderTint tint = SessionHeaderTint::purple,
                                      bool regenerates = false) {
        componentSheet.emplace(window, std::move(card), tint, regenerates,
                               [this](const InsightTemplate& made, SessionHeaderTint chosen) {
                                   // `made` is only a reference, so the card is copied into the
                                   // list and can still be compared once the sheet has closed or
                                   // been replaced.
                                   saved.push_back({made, chosen});
                               });
        componentSheet->present();
        return *componentSheet;
    }

    // Declared before the sheet, and so destroyed after it: the sheet is built over this window.
    QWidget window;
    std::optional<SessionComponentEditor> componentSheet;
    std::vector<Saved> saved;
};

TEST_F(TemplateEditorsTest, TheComponentSheetNamesTheFirstBrokenRuleAsItIsTyped) {
    auto& sheet = component(InsightTemplate::makeNew());
    // A new card has no prompt yet.
    EXPECT_EQ(sheet.labelField().text(), "New Insight");
    EXPECT_EQ(sheet.validationText(), "Enter an analysis prompt.");
    EXPECT_FALSE(sheet.saveButton().isEnabled());

    // The pair takes four UTF-16 units in a QString but shows as one symbol. With 79 letters it
    // makes 81 scalars and is refused, though it would pass if symbols were counted. With 78 it
    // makes 80 and is accepted, though its 82 units would fail. The two cases together pin the
    // limit to scalars.
    const QString thumbs = QString::fromUtf8("\U0001F44D\U0001F3FD");  // two Unicode scalars
    const struct {
        QString label, prompt, rule;
    } cases[] = {
        {"", "Summarise.", "Enter a card title."},
        {" \n", "Summarise.", "Enter a card title."},
        {QString(81, 'x'), "Summarise.", "Use a label of 80 characters or fewer."},
        {QString(79, 'x') + thumbs, "Summarise.", "Use a label of 80 characters or fewer."},
        // Too long only with its surrounding blanks: the rule reads what is typed.
        {" " + QString(80, 'x'), "Summarise.", "Use a label of 80 characters or fewer."},
        {"Goals", "  \n ", "Enter an analysis prompt."},
        {"Goals", QString(4001, 'p'), "Use a prompt of 4,000 characters or fewer."},
        {QString(80, 'x'), QString(4000, 'p'), ""},
        {QString(78, 'x') + thumbs, "Summarise.", ""},
    };
    // One sheet serves the whole table, so each case sets both fields and nothing typed for the
    // case before can decide the result.
    for (const auto& c : cases) {
        // Cut to 12 characters because some cases hold thousands.
        SCOPED_TRACE(c.label.left(12).toStdString() + " / " + c.prompt.left(12).toStdString());
        sheet.labelField().setText(c.label);
        sheet.promptField().setPlainText(c.prompt);
        EXPECT_EQ(sheet.validationText(), c.rule);
        EXPECT_EQ(sheet.saveButton().isEnabled(), c.rule.isEmpty());
    }
    // A built-in card keeps its format whatever is typed.
    auto summary = InsightTemplate::builtin(model::InsightBuiltin::summary);
    summary.format = model::InsightFormat::checklist;
    // Opening this sheet destroys the one `sheet` refers to, so the step has to follow the loop.
    EXPECT_EQ(component(summary).validationText(), "Built-in card formats cannot change.");
}

TEST_F(TemplateEditorsTest, SavingHandsOnTheTrimmedCardAndTheChosenTintOnceAndCancelHandsOnNothing) {
    auto card = InsightTemplate::makeNew();
    card.format = model::InsightFormat::checklist;
    card.color = model::InsightColor::coral;
    for (const bool regenerates : {false, true}) {
        auto& sheet = component(card, SessionHeaderTint::purple, regenerates);
        EXPECT_EQ(sheet.saveButton().text(), regenerates ? "Save Template and Regenerate" : "Save");
    }
    // The card is valid and a swatch has been clicked, so there is something to save when Escape
    // comes. The key goes to the prompt field, which shows that the sheet closes even when a text
    // field receives it.
    auto& cancelled = component(card);
    cancelled.labelField().setText("Goals");
    cancelled.promptField().setPlainText("What are the goals?");
    cancelled.swatches().at(1)->click();
    QTest::keyClick(&cancelled.promptField(), Qt::Key_Escape);
    EXPECT_FALSE(cancelled.isPresented());
    // This also covers the two sheets opened in the loop above, which were replaced while still
    // presented: destroying a sheet saves nothing either.
    EXPECT_TRUE(saved.empty());

    auto& sheet = component(card);
    sheet.labelField().setText("  Goals \n");
    sheet.promptField().setPlainText("\n What are the goals?  ");
    sheet.swatches().at(4)->click();  // green
    EXPECT_EQ(sheet.tint(), SessionHeaderTint::green);
    sheet.saveButton().click();
    // The closed sheet still lives in the fixture's slot, so its button can be clicked again.
    sheet.saveButton().click();  // closed: nothing more
    ASSERT_EQ(saved.size(), 1u);
    auto expected = card;
    expected.title = "Goals";
    expected.prompt = "What are the goals?";
    EXPECT_EQ(saved[0].card, expected);  // format, colour and identifier carried through
    EXPECT_EQ(saved[0].tint, SessionHeaderTint::green);
    EXPECT_FALSE(sheet.isPresented());
}

TEST_F(TemplateEditorsTest, TheChosenSwatchCarriesTheCheckmarkAndThePreviewTakesItsTint) {
    auto& sheet = component(InsightTemplate::makeNew(), SessionHeaderTint::clear);
    const auto& swatches = sheet.swatches();
    // An assertion that stops the test, because the loop uses one index for both the swatches and
    // the tints.
    ASSERT_EQ(swatches.size(), model::kAllSessionHeaderTints.size());
    for (std::size_t index = 0; index < swatches.size(); ++index) {
        const auto tint = model::kAllSessionHeaderTints[index];
        SCOPED_TRACE(model::sessionHeaderTintTitle(tint));
        EXPECT_EQ(swatches[index]->accessibleName().toStdString(), model::sessionHeaderTintTitle(tint));
        EXPECT_EQ(swatches[index]->toolTip(), swatches[index]->accessibleName());
        // Choosing the next swatch first leaves this one unchecked for the bare picture; the
        // remainder wraps the last index round to 0. The second grab then differs from the first
        // by what the selection draws.
        swatches[(index + 1) % swatches.size()]->click();
        const QImage bare = swatches[index]->grab().toImage();
        swatches[index]->click();
        for (std::size_t other = 0; other < swatches.size(); ++other)
            EXPECT_EQ(swatches[other]->isChecked(), other == index);
        // The checkmark: the pixels that changed are dark on clear and yellow, light elsewhere.
        const QImage checked = swatches[index]->grab().toImage();
        // Lightness runs from 0 to 255 and is averaged over the changed pixels, since blended edge
        // pixels can fall on either side of the middle. Changed pixels of 0, 30 and 60 average 30,
        // below 128, and count as a dark mark.
        double lightness = 0;
        int changed = 0;
        for (int y = 0; y < checked.height(); ++y) {
            for (int x = 0; x < checked.width(); ++x) {
                if (checked.pixel(x, y) == bare.pixel(x, y)) continue;
                lightness += checked.pixelColor(x, y).lightness();
                ++changed;
            }
        }
        // Fails if selecting draws nothing, and keeps the division below from having a zero
        // divisor.
        ASSERT_GT(changed, 0);
        const bool black = tint == SessionHeaderTint::clear || tint == SessionHeaderTint::yellow;
        EXPECT_EQ(lightness / changed < 128, black);
    }
    // The preview's header band follows the last choice (purple): red and blue over green.
    const QImage preview = sheet.preview().grab().toImage();
    // The grabbed image is measured in device pixels and the widget in logical ones, so positions
    // are scaled: at a ratio of 1.5, 6 logical pixels down is image row 9.
    const double ratio = preview.devicePixelRatio();
    const QColor band = preview.pixelColor(qRound((sheet.preview().width() - 6) * ratio), qRound(6 * ratio));
    EXPECT_GT(band.blue(), band.green());
    EXPECT_GT(band.red(), band.green());
}

// Under Reduce Transparency the preview is the flat tile the board will show: an opaque white
// body instead of glass over the sheet.
TEST_F(TemplateEditorsTest, UnderReducedTransparencyThePreviewTileIsSolid) {
    auto& sheet = component(InsightTemplate::makeNew());
    // Both settings are applied to the same presented sheet, so the preview has to change its
    // drawing after it is already on show.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced transparency" : "glass");
        sheet.setReduceTransparency(reduced);
        const QImage preview = sheet.preview().grab().toImage();
        const double ratio = preview.devicePixelRatio();
        // Below the placeholder bars, inside the rounded edge.
        const QColor body = preview.pixelColor(qRound(sheet.preview().width() / 2.0 * ratio),
                                               qRound((sheet.preview().height() - 4) * ratio));
        // The comparison includes alpha, so translucent white does not pass for the solid tile.
        // With transparency allowed, the body must be anything but opaque white.
        EXPECT_EQ(body == QColor(Qt::white), reduced) << body.name().toStdString();
    }
}

TEST_F(TemplateEditorsTest, ThePromptSheetChecksOnlyThePromptAndHandsItOnTrimmed) {
    // Declared before the sheet because the callback keeps a reference to it.
    std::vector<std::string> prompts;
    auto naming = InsightTemplate::makeNew();
    naming.title = "Session name";
    naming.prompt = "Name the session.";
    SessionPromptEditor sheet(window, naming, true, naming.prompt,
                              [&](const std::string& prompt) { prompts.push_back(prompt); });
    sheet.present();
    EXPECT_EQ(sheet.panel().accessibleName(), "Edit Session name prompt");
    EXPECT_EQ(sheet.promptField().accessibleName(), "Session name prompt");
    // Labels are searched at every depth of the panel, and visibility is asked relative to the
    // panel, so a label that holds the note but is hidden does not count.
    bool noteShown = false;
    for (auto* label : sheet.panel().findChildren<QLabel*>())
        noteShown |= label->isVisibleTo(&sheet.panel()) && label->text() == SessionPromptEditor::kDefaultNote;
    EXPECT_TRUE(noteShown);
    EXPECT_EQ(sheet.validationText(), "");
    EXPECT_EQ(sheet.saveButton().text(), "Save prompt");

    // The valid prompt must stay last: its text is still in the field when Save is clicked after
    // the loop.
    const struct {
        QString prompt, rule;
    } cases[] = {{"", "Enter an analysis prompt."},
                 {" \n\t", "Enter an analysis prompt."},
                 {QString(4001, 'p'), "Use a prompt of 4,000 characters or fewer."},
                 {"  Name it by its main theme.\n", ""}};
    for (const auto& c : cases) {
        sheet.promptField().setPlainText(c.prompt);
        EXPECT_EQ(sheet.validationText(), c.rule);
        EXPECT_EQ(sheet.saveButton().isEnabled(), c.rule.isEmpty());
    }
    sheet.saveButton().click();
    // Comparing the whole list checks the trimming and also that the callback ran exactly once.
    EXPECT_EQ(prompts, std::vector<std::string>{"Name it by its main theme."});
    EXPECT_FALSE(sheet.isPresented());
}

}  // namespace
}  // namespace rizi::card_library
