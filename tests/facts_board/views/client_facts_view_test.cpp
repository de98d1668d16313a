#include "facts_board/views/client_facts_view.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "facts_board/fact_flow_layout.hpp"
#include "facts_board/views/fact_chip.hpp"
#include "model/folder.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"

namespace rizi::facts_board {
namespace {

using Kind = model::ClientFactSuggestion::Kind;

// A client of a real notebook in memory, its facts written through the folder record.
class ClientFactsViewTest : public ::testing::Test {
protected:
    ClientFactsViewTest() {
        model::setModelClock(&clock);
        client->setId(Uuid::random());
        client->setOwnerUserID(std::string("account-1"));
        client->setName("Robin");
        context->insert(client);
    }
    ~ClientFactsViewTest() override { model::setModelClock(nullptr); }

    static model::ClientFact fact(const std::string& emoji, const std::string& text) {
        return {Uuid::random(), emoji, text};
    }
    static model::ClientFactSuggestion suggestion(Kind kind, model::ClientFact proposed) {
        model::ClientFactSuggestion made;
        made.id = Uuid::random();
        made.kind = kind;
        made.fact = std::move(proposed);
        return made;
    }

    // The card at `width`, laid out as a host would lay it out.
    std::unique_ptr<ClientFactsView> card(int width = 360) {
        auto view = std::make_unique<ClientFactsView>(client);
        view->resize(width, view->heightForWidth(width));
        view->show();
        return view;
    }
    static const std::vector<FactChip*>& chipsOf(const ClientFactsView& view) { return view.chips(); }
    static std::vector<QString> accessibleNames(const ClientFactsView& view) {
        std::vector<QString> names;
        for (auto* chip : chipsOf(view)) {
            names.push_back(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name));
        }
        return names;
    }

    FakeClock clock;
    std::shared_ptr<model::InMemoryDataStore> store =
        std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), "Notebook-1");
    std::shared_ptr<model::ModelContainer> container =
        std::make_shared<model::ModelContainer>(model::appSchemaV1(), store);
    std::unique_ptr<model::ModelContext> context = std::make_unique<model::ModelContext>(container);
    std::shared_ptr<model::Folder> client = std::make_shared<model::Folder>();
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

    // Two rows need no scrolling: the area is as high as the rows with their padding.
    review.facts.resize(3);
    EXPECT_TRUE(client->setClientFactReview(review));
    view->refresh();
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    std::vector<FlowFrame> frames;
    for (auto* chip : chipsOf(*view)) {
        const QRect g = chip->geometry();
        frames.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
    }
    EXPECT_EQ(area->height(), static_cast<int>(rowsHeight(frames, 3)));
}

}  // namespace
}  // namespace rizi::facts_board
