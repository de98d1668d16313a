#include "facts_board/views/client_facts_view.hpp"

#include "facts_board/views/client_facts_fixture.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "facts_board/fact_flow_layout.hpp"
#include "facts_board/views/fact_action_buttons.hpp"
#include "facts_board/views/fact_chip.hpp"
#include "model/folder.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"
#include "support/temp_dir.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using Kind = model::ClientFactSuggestion::Kind;

class ClientFactsViewTest : public testing::ClientFactsFixture {
protected:
    static const std::vector<FactChip*>& chipsOf(const ClientFactsView& view) { return view.chips(); }
    static std::vector<QString> accessibleNames(const ClientFactsView& view) {
        std::vector<QString> names;
        for (auto* chip : chipsOf(view)) {
            names.push_back(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name));
        }
        return names;
    }
};

TEST_F(ClientFactsViewTest, AClientWithoutFactsIsToldWhatTheCardIsFor) {
    const auto view = card();
    auto* empty = view->findChild<QLabel*>(QStringLiteral("factsEmptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isHidden());
    EXPECT_EQ(empty->text(), QStringLiteral("Keep quick details about this client here."));
    EXPECT_TRUE(chipsOf(*view).empty());
    EXPECT_EQ(view->findChild<QScrollArea*>(QStringLiteral("factsArea"))->height(), 36);

    // A heading for assistive technologies, whose text is the card's title.
    const auto headings = view->findChildren<QLabel*>();
    const auto heading = std::find_if(headings.begin(), headings.end(),
                                      [](QLabel* label) { return label->text() == QStringLiteral("Facts"); });
    ASSERT_NE(heading, headings.end());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(*heading)->role(), QAccessible::Heading);

    // A pending removal alone adds nothing to show.
    model::ClientFactReview review;
    review.suggestions = {suggestion(Kind::remove, fact("🐕", "Has a dog"))};
    EXPECT_TRUE(client->setClientFactReview(review));
    view->refresh();
    EXPECT_FALSE(empty->isHidden());

    // Facts stored in a form this program cannot read are kept, and the card says so.
    const std::string newer = R"({"version":2,"facts":"elsewhere"})";
    client->setClientFactsData(model::Bytes(newer.begin(), newer.end()));
    view->refresh();
    EXPECT_FALSE(empty->isHidden());
    EXPECT_TRUE(empty->text().contains(QStringLiteral("can\u2019t be read")));
}

TEST_F(ClientFactsViewTest, ChipsShowTheSavedFactsThenThePendingAdditions) {
    const auto dog = fact("🐕", "Has a dog");
    const auto runs = fact("🏃", "Runs on weekends");
    const auto violin = fact("🎻", "Plays the violin");
    const auto untitled = fact("", "Moved in March");
    model::ClientFactReview review;
    review.facts = {dog, runs};
    auto update = suggestion(Kind::update, {dog.id, "🐈", "Has a cat"});
    update.originalFact = dog;
    review.suggestions = {suggestion(Kind::add, violin), update, suggestion(Kind::add, untitled)};
    EXPECT_TRUE(client->setClientFactReview(review));

    const auto view = card();
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("factsEmptyState"))->isHidden());
    // The update shows its proposal at the saved fact's place.
    const std::vector<QString> expected = {QStringLiteral("🐈 Has a cat"), QStringLiteral("🏃 Runs on weekends"),
                                           QStringLiteral("🎻 Plays the violin"), QStringLiteral("Moved in March")};
    EXPECT_EQ(accessibleNames(*view), expected);
    // Placed in reading order: each chip right of the one before, or on a lower row.
    const auto chips = chipsOf(*view);
    for (std::size_t index = 1; index < chips.size(); ++index) {
        const QRect before = chips[index - 1]->geometry();
        const QRect now = chips[index]->geometry();
        EXPECT_TRUE(now.top() > before.top() || (now.top() == before.top() && now.left() > before.right())) << index;
    }

    // Refreshing rereads the client: a fact saved since shows, the answered suggestions are gone.
    review.facts.push_back(violin);
    review.suggestions.clear();
    EXPECT_TRUE(client->setClientFactReview(review));
    view->refresh();
    const std::vector<QString> afterwards = {QStringLiteral("🐕 Has a dog"), QStringLiteral("🏃 Runs on weekends"),
                                             QStringLiteral("🎻 Plays the violin")};
    EXPECT_EQ(accessibleNames(*view), afterwards);
}

TEST_F(ClientFactsViewTest, FourRowsShowThreeAndScrollTheRest) {
    model::ClientFactReview review;
    for (int index = 0; index < 14; ++index) review.facts.push_back(fact("⭐", "Fact number " + std::to_string(index)));
    EXPECT_TRUE(client->setClientFactReview(review));
    const auto view = card(300);

    std::map<int, int> bottomOfRowAt;  // row top → lowest chip bottom of the row
    for (auto* chip : chipsOf(*view)) {
        auto& bottom = bottomOfRowAt[chip->geometry().top()];
        bottom = std::max(bottom, chip->geometry().bottom() + 1);
    }
    ASSERT_GE(bottomOfRowAt.size(), 4u) << "the fixture needs four rows";
    const int firstTop = bottomOfRowAt.begin()->first;
    const int thirdBottom = std::next(bottomOfRowAt.begin(), 2)->second;

    auto* area = view->findChild<QScrollArea*>(QStringLiteral("factsArea"));
    EXPECT_EQ(area->height(), thirdBottom - firstTop + 11);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The content below the third row is reached by scrolling inside the card.
    const int contentBottom = std::prev(bottomOfRowAt.end())->second + 3;
    EXPECT_EQ(area->verticalScrollBar()->maximum(), contentBottom - area->viewport()->height());
    EXPECT_EQ(view->height(), view->heightForWidth(300));
    // The chips fade out at the bottom, behind which more lie; scrolled to the end, at the top.
    EXPECT_EQ(view->fadeStops().front().opacity, 1);
    EXPECT_EQ(view->fadeStops().back().opacity, 0);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_EQ(view->fadeStops().front().opacity, 0);
    EXPECT_EQ(view->fadeStops().back().opacity, 1);

    // Two rows need no scrolling: the area is as high as the rows with their padding.
    review.facts.resize(3);
    EXPECT_TRUE(client->setClientFactReview(review));
    view->refresh();
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view->fadeStops().size(), 2u) << "no fades";
    std::vector<FlowFrame> frames;
    for (auto* chip : chipsOf(*view)) {
        const QRect g = chip->geometry();
        frames.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
    }
    EXPECT_EQ(area->height(), static_cast<int>(rowsHeight(frames, 3)));
}

// A host short of height (a low window's page, which keeps its session whole) gives the board
// less than it asks: it shows fewer rows, down to one, and scrolls and fades the rest.
TEST_F(ClientFactsViewTest, AShortHostGetsAtLeastOneRowAndTheRestScrolls) {
    model::ClientFactReview review;
    for (int index = 0; index < 8; ++index) review.facts.push_back(fact("⭐", "Fact number " + std::to_string(index)));
    EXPECT_TRUE(client->setClientFactReview(review));
    const auto view = card(300);
    auto* area = view->findChild<QScrollArea*>(QStringLiteral("factsArea"));
    const auto frames = [&] {
        std::vector<FlowFrame> shown;
        for (auto* chip : chipsOf(*view)) {
            const QRect g = chip->geometry();
            shown.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
        }
        return shown;
    };
    const int natural = view->heightForWidth(300);
    const int least = view->leastHeightForWidth(300);
    ASSERT_LT(least, natural);

    for (const int given : {least, (least + natural) / 2, least - 40}) {
        SCOPED_TRACE(given);
        view->resize(300, given);
        // Never less than the first row with the flow's padding, never beyond what it was given.
        EXPECT_GE(area->height(), static_cast<int>(rowsHeight(frames(), 1)));
        EXPECT_LE(area->geometry().bottom() + 1, std::max(given, least));
        EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        const auto all = frames();
        EXPECT_EQ(area->verticalScrollBar()->maximum(),
                  static_cast<int>(rowsHeight(all, static_cast<int>(all.size()))) - area->viewport()->height());
        EXPECT_EQ(view->fadeStops().back().opacity, 0) << "the chips below fade out";
    }
    // Given what it asks, it shows its three rows again.
    view->resize(300, natural);
    EXPECT_EQ(area->height(), static_cast<int>(rowsHeight(frames(), 3)));
}

// Suggestions below the visible rows are scrolled into view once per showing of the board: the
// chip whose bottom then meets the visible area's bottom shows the most of them.
TEST_F(ClientFactsViewTest, NewSuggestionsBelowTheVisibleRowsAreScrolledIntoViewOnce) {
    model::ClientFactReview review;
    for (int index = 0; index < 14; ++index) review.facts.push_back(fact("⭐", "Fact number " + std::to_string(index)));
    review.suggestions = {suggestion(model::ClientFactSuggestion::Kind::add, fact("🎻", "Plays the violin")),
                          suggestion(model::ClientFactSuggestion::Kind::add, fact("🎨", "Paints"))};
    EXPECT_TRUE(client->setClientFactReview(review));
    const auto view = card(300);
    auto* area = view->findChild<QScrollArea*>(QStringLiteral("factsArea"));
    auto* scroller = area->verticalScrollBar();
    ASSERT_GT(scroller->maximum(), 0) << "the fixture needs more rows than show";
    const auto bottomInView = [&](const std::string& text) {
        return chipShowing(*view, text)->geometry().bottom() + 1 - scroller->value();
    };
    EXPECT_GT(scroller->value(), 0);
    EXPECT_EQ(std::max(bottomInView("Plays the violin"), bottomInView("Paints")), area->viewport()->height());

    // Scrolled back by the clinician, later suggestions leave the scroll alone.
    scroller->setValue(0);
    review.suggestions.push_back(suggestion(model::ClientFactSuggestion::Kind::add, fact("🎹", "Plays the piano")));
    EXPECT_TRUE(client->setClientFactReview(review));
    main.runUntilIdle();
    ASSERT_NE(chipShowing(*view, "Plays the piano"), nullptr);
    EXPECT_EQ(scroller->value(), 0);
    // Shown again, the board reveals them again.
    view->hide();
    view->show();
    EXPECT_EQ(bottomInView("Plays the piano"), area->viewport()->height());
}

// A saved fact, a suggested addition, an update and a removal of saved facts.
class SuggestionReviewTest : public ClientFactsViewTest {
protected:
    SuggestionReviewTest() {
        review.facts = {dog, runs, tea};
        update = suggestion(Kind::update, {dog.id, "🐈", "Has a cat"});
        update.originalFact = dog;
        update.reason = "Mentioned the new cat twice.";
        removal = suggestion(Kind::remove, tea);
        review.suggestions = {suggestion(Kind::add, violin), update, removal};
        EXPECT_TRUE(client->setClientFactReview(review));
        EXPECT_TRUE(context->save().hasValue());
    }

    model::ClientFact dog = fact("🐕", "Has a dog");
    model::ClientFact runs = fact("🏃", "Runs on weekends");
    model::ClientFact tea = fact("🍵", "Drinks green tea");
    model::ClientFact violin = fact("🎻", "Plays the violin");
    model::ClientFactSuggestion update;
    model::ClientFactSuggestion removal;
    model::ClientFactReview review;
};

TEST_F(SuggestionReviewTest, AChipsButtonsDecideItsSuggestionAndTheStoredDocumentFollows) {
    const auto view = card(420);
    auto* addition = chipShowing(*view, "Plays the violin");
    ASSERT_NE(addition, nullptr);
    ASSERT_NE(addition->acceptButton(), nullptr);
    EXPECT_EQ(chipShowing(*view, "Runs on weekends")->acceptButton(), nullptr) << "a plain fact has no buttons";

    // The buttons rise only while the pointer is over the chip.
    EXPECT_FALSE(addition->controlsVisible());
    QEnterEvent enter(QPointF(4, 20), QPointF(4, 20), QPointF(4, 20));
    QApplication::sendEvent(addition, &enter);
    EXPECT_TRUE(addition->controlsVisible());
    EXPECT_TRUE(addition->acceptButton()->isVisible());
    EXPECT_EQ(addition->acceptButton()->accessibleName(), QStringLiteral("Add fact: Plays the violin"));
    EXPECT_EQ(addition->rejectButton()->accessibleName(), QStringLiteral("Ignore fact: Plays the violin"));
    EXPECT_LT(addition->rejectButton()->x(), addition->acceptButton()->x());
    EXPECT_EQ(addition->acceptButton()->y(), 0) << "over the chip's top edge";

    const std::size_t savesBefore = store->saveCount();
    rizi::testing::click(*addition->acceptButton());
    // The board shows the decision at once; the save follows in the background.
    EXPECT_EQ(savedTexts(client->clientFactReview()),
              (std::vector<std::string>{"Has a dog", "Runs on weekends", "Drinks green tea", "Plays the violin"}));
    main.runUntilIdle();
    EXPECT_GT(store->saveCount(), savesBefore);
    const auto stored = storedReview();
    EXPECT_EQ(savedTexts(stored), savedTexts(client->clientFactReview()));
    EXPECT_EQ(stored.suggestions.size(), 2u);
    EXPECT_EQ(stored.decisions.size(), 1u) << "the decision is recorded, so it is not offered again";
    EXPECT_EQ(view->saveError(), std::nullopt);

    // Rejecting the update keeps the saved fact; accepting the removal deletes its fact.
    const struct {
        const char* shown;
        bool accept;
        std::vector<std::string> facts;
    } decisions[] = {
        {"Has a cat", false, {"Has a dog", "Runs on weekends", "Drinks green tea", "Plays the violin"}},
        {"Drinks green tea", true, {"Has a dog", "Runs on weekends", "Plays the violin"}},
    };
    for (const auto& decision : decisions) {
        SCOPED_TRACE(decision.shown);
        auto* chip = chipShowing(*view, decision.shown);
        ASSERT_NE(chip, nullptr);
        chip->setFocus();  // the keyboard raises the buttons as the pointer does
        ASSERT_TRUE(chip->controlsVisible());
        rizi::testing::click(decision.accept ? *chip->acceptButton() : *chip->rejectButton());
        main.runUntilIdle();
        EXPECT_EQ(savedTexts(storedReview()), decision.facts);
    }
    EXPECT_TRUE(storedReview().suggestions.empty());
    EXPECT_EQ(storedReview().decisions.size(), 3u);
    for (auto* chip : view->chips()) EXPECT_EQ(chip->acceptButton(), nullptr);
}

TEST_F(SuggestionReviewTest, TheSparkleWaveSweepsTheSuggestionsTogetherAndRestsBetween) {
    const auto view = card(420);
    auto* addition = chipShowing(*view, "Plays the violin");
    auto* plain = chipShowing(*view, "Runs on weekends");
    EXPECT_EQ(addition->waveProgress(), -1);
    advance(0.016 + 1.9);
    const double sweeping = addition->waveProgress();
    EXPECT_GT(sweeping, 0);
    EXPECT_LT(sweeping, 2);
    EXPECT_EQ(chipShowing(*view, "Drinks green tea")->waveProgress(), sweeping) << "the chips sweep together";
    EXPECT_EQ(plain->waveProgress(), -1) << "a plain fact has no wave";
    advance(3);
    EXPECT_EQ(addition->waveProgress(), -1) << "at rest between sweeps";
    advance(6.5);
    EXPECT_GT(chipShowing(*view, "Plays the violin")->waveProgress(), -1) << "the next sweep";

    // Reduced motion stops it at rest; every suggestion settled stops it too.
    ui_kit::setReduceMotion(true);
    EXPECT_EQ(chipShowing(*view, "Plays the violin")->waveProgress(), -1);
    advance(11);
    EXPECT_EQ(chipShowing(*view, "Plays the violin")->waveProgress(), -1);
    ui_kit::setReduceMotion(false);
    view->resolveAllSuggestions(true);
    advance(11);
    for (auto* chip : view->chips()) EXPECT_EQ(chip->waveProgress(), -1);
}

TEST_F(SuggestionReviewTest, TheBulkRowSettlesEverySuggestionAndShowsFromTwoOn) {
    const auto view = card(420);
    auto* row = view->findChild<QWidget*>(QStringLiteral("factsBulkRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    const auto buttons = row->findChildren<FactBulkButton*>();
    ASSERT_EQ(buttons.size(), 2);
    auto* reject = buttons[0]->text() == QStringLiteral("Reject all") ? buttons[0] : buttons[1];
    auto* accept = reject == buttons[0] ? buttons[1] : buttons[0];
    EXPECT_LT(reject->x(), accept->x()) << "Reject all comes first";
    EXPECT_EQ(accept->accessibleName(), QStringLiteral("Accept all suggested changes"));
    EXPECT_EQ(reject->accessibleName(), QStringLiteral("Reject all suggested changes"));
    EXPECT_EQ(view->heightForWidth(420), view->height());

    rizi::testing::click(*reject);
    main.runUntilIdle();
    const auto stored = storedReview();
    EXPECT_EQ(savedTexts(stored), (std::vector<std::string>{"Has a dog", "Runs on weekends", "Drinks green tea"}));
    EXPECT_TRUE(stored.suggestions.empty());
    EXPECT_EQ(stored.decisions.size(), 3u);
    EXPECT_FALSE(row->isVisible());
    EXPECT_LT(view->heightForWidth(420), view->height()) << "the card gives the row's room back";

    // One suggestion alone is decided on its chip.
    auto again = storedReview();
    again.suggestions = {suggestion(Kind::add, fact("🎹", "Plays the piano"))};
    EXPECT_TRUE(client->setClientFactReview(again));
    main.runUntilIdle();  // the board follows the record
    EXPECT_NE(chipShowing(*view, "Plays the piano"), nullptr);
    EXPECT_FALSE(row->isVisible());
    again.suggestions.push_back(suggestion(Kind::add, fact("🎨", "Paints")));
    EXPECT_TRUE(client->setClientFactReview(again));
    main.runUntilIdle();
    EXPECT_TRUE(row->isVisible());
    rizi::testing::click(*accept);
    main.runUntilIdle();
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Has a dog", "Runs on weekends", "Drinks green tea",
                                                                    "Plays the piano", "Paints"}));
}

TEST_F(SuggestionReviewTest, AFailedBackgroundSaveKeepsTheDecisionAndSaysSo) {
    const auto view = card(420);
    store->failNextSaves(1);
    rizi::testing::click(
        *view->findChild<QWidget*>(QStringLiteral("factsBulkRow"))->findChildren<FactBulkButton*>()[0]);
    main.runUntilIdle();
    ASSERT_TRUE(view->saveError().has_value());
    EXPECT_EQ(*view->saveError(),
              "Your changes are still pending. Keep the notebook open and retry saving. The disk is full.");
    auto* alert = view->window()->findChild<QMessageBox*>(QStringLiteral("factsSaveAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Couldn\u2019t Save Fact"));
    EXPECT_EQ(alert->text().toStdString(), *view->saveError());
    EXPECT_TRUE(client->clientFactReview().suggestions.empty()) << "the decision stays in memory";
    EXPECT_EQ(storedReview().suggestions.size(), 3u) << "and has not reached the disk";

    alert->button(QMessageBox::Ok)->click();
    EXPECT_EQ(view->saveError(), std::nullopt);
    // A later save stores what stayed in memory.
    EXPECT_TRUE(context->save().hasValue());
    EXPECT_TRUE(storedReview().suggestions.empty());
}

// The board as a person sees it, with no facts, two rows, and more rows than fit, every chip
// kind on it, in both appearances. Text keeps a contrast of 4.5:1 on every chip's background.
TEST_F(SuggestionReviewTest, RendersKeepTheirTextReadableInBothAppearances) {
    rizi::testing::TempDir folder;
    const auto plain = review;
    auto many = review;
    for (int index = 0; index < 12; ++index) many.facts.push_back(fact("⭐", "Another fact " + std::to_string(index)));
    const struct {
        const char* name;
        model::ClientFactReview shown;
    } boards[] = {{"empty", {}}, {"two-rows", plain}, {"many-rows", many}};
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        for (const auto& board : boards) {
            SCOPED_TRACE(std::string(board.name) + (scheme == ui_kit::ColorScheme::dark ? " dark" : " light"));
            EXPECT_TRUE(client->setClientFactReview(board.shown));
            auto view = card(420);
            view->setColorScheme(scheme);
            QApplication::processEvents();
            QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
            // The room behind the card, as the window shows it.
            image.fill(ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme)));
            // Drawn as a child of the window draws it: over the room, not the test window's grey.
            view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            const auto file = folder / (std::string("facts-board-") + board.name +
                                        (scheme == ui_kit::ColorScheme::dark ? "-dark" : "-light") + ".png");
            ASSERT_TRUE(image.save(QString::fromStdString(file.string())));

            std::set<int> tops;
            for (auto* chip : view->chips()) tops.insert(chip->geometry().top());
            if (std::string(board.name) == "two-rows") {
                EXPECT_EQ(tops.size(), 2u);
            } else if (std::string(board.name) == "many-rows") {
                EXPECT_GE(tops.size(), 4u);
            }
            // Each visible chip's background, beside its text, against the text colours.
            for (auto* chip : view->chips()) {
                const QPoint inChip(chip->width() - 3, (chip->height() + FactChipStyle::kTopRoom) / 2);
                const QPoint at = chip->mapTo(view.get(), inChip);
                if (!view->rect().contains(at) || !chip->visibleRegion().contains(inChip)) continue;
                const QColor pixel = image.pixelColor(at);
                const ui_kit::Rgba background{pixel.redF(), pixel.greenF(), pixel.blueF(), 1};
                for (const auto text : {ui_kit::primaryForeground(scheme), chipSecondaryText(scheme)}) {
                    EXPECT_GE(ui_kit::contrastRatio(ui_kit::composited(text, background), background),
                              ui_kit::kTextContrastMinimum)
                        << chip->accessibleName().toStdString();
                }
            }
        }
    }
}

}  // namespace
}  // namespace rizi::facts_board
