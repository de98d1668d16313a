// The facts board's side of the fact analysis: the loading line while the client is analysed,
// the status row with "Retry", "Find facts" during the client's recording, and the review the
// board asks for when it opens.

#include "facts_board/views/facts_analysis_rows.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "facts_board/views/client_facts_fixture.hpp"
#include "model/transcription_session.hpp"
#include "support/temp_dir.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using rizi::testing::click;

// Drives a facts card against a scripted analysis and checks what the card shows and what it asks
// for. State reaches the card two ways: failed runs are stored in the client's review before the
// card is built, and live state is set on `analysis` and then announced with `publish`, whose
// arguments are the analysis's own failure and the client being analysed. Requests flow back as
// client ids recorded in `analysis`, such as `retried` and `found`. The card's height is checked
// along the way, because rows that come and go change it.
class FactsAnalysisRowsTest : public testing::ClientFactsFixture {
protected:
    // A session of the client, `minutesAgo` old, whose fact run failed with `error`.
    void failedSession(double minutesAgo, const std::string& error) {
        // The session is tied to the client only through the membership inserted below, and its
        // age is counted from the fixture's clock: 90 minutes becomes -5400 seconds.
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setCreatedDate(clock.now().addingSeconds(-60 * minutesAgo));
        context->insert(session);
        auto membership = std::make_shared<model::FolderMembership>();
        membership->setId(Uuid::random());
        membership->setFolder(client);
        membership->setSession(session);
        context->insert(membership);
        // The review is read, extended and written back whole, so runs added by earlier calls
        // survive. Runs are keyed by the session's id as text.
        auto review = client->clientFactReview();
        model::ClientFactRun run;
        run.error = error;
        review.runs[session->id().toString()] = run;
        EXPECT_TRUE(client->setClientFactReview(review));
    }
    // The card at its width, given the height it asks whenever that changes, as its hosts do.
    std::unique_ptr<ClientFactsView> hostedCard() {
        auto view = card(360, &analysis);
        // The slot holds a bare pointer to the card the caller will own, and `follow` has room for
        // one connection, so a test should host one card at a time.
        follow = view->heightChanged().connect(
            [shown = view.get()] { shown->resize(shown->width(), shown->heightForWidth(shown->width())); });
        return view;
    }
    static QString accessibleValue(QWidget& widget) {
        return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Value);
    }

    // Takes the base fixture's clock, which is constructed before this member. Cards receive a
    // pointer to it, so it has to outlive them; the tests' local cards are gone before the fixture
    // is.
    testing::ScriptedFactsAnalysis analysis{clock};
    Connection follow;
};

TEST_F(FactsAnalysisRowsTest, TheStatusRowShowsTheAnalysisFailureFirstAndRetries) {
    // The newest session is inserted second of three, so picking simply the first or the last one
    // inserted would fail the check.
    failedSession(90, "The older session failed.");
    failedSession(10, "The transcript changed. Retry facts analysis.");
    failedSession(200, "The oldest session failed.");
    const auto view = hostedCard();
    // Baseline from a card for a fresh folder without sessions, measured at the same 360 width so
    // that the two heights compare.
    const int plainHeight = [&] {
        ClientFactsView other(std::make_shared<model::Folder>(), animations, &analysis);
        return other.heightForWidth(360);
    }();
    auto& row = view->statusRow();
    ASSERT_TRUE(row.isVisible());
    EXPECT_EQ(row.message(), QStringLiteral("The transcript changed. Retry facts analysis.")) << "the newest session's";
    EXPECT_GT(view->heightForWidth(360), plainHeight) << "the card makes room for the row";
    EXPECT_EQ(view->height(), view->heightForWidth(360));

    // The analysis's own failed save comes first.
    analysis.publish(std::string("The disk is full."), std::nullopt);
    EXPECT_EQ(row.message(), QStringLiteral("The disk is full."));
    click(row.retryButton());
    // Comparing the whole vector also proves that one click asks for exactly one retry.
    EXPECT_EQ(analysis.retried, std::vector<Uuid>{client->id()});

    // While the analysis works on this client: no row, no empty text, the line runs round the
    // card and assistive technologies hear it.
    auto* empty = view->findChild<QLabel*>(QStringLiteral("factsEmptyState"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(view->loadingBorder().isLoading());
    EXPECT_EQ(accessibleValue(*view), QString());
    // The failure is published again together with the client, which shows that running work hides
    // the row even while there is an error to report.
    analysis.publish(std::string("The disk is full."), client->id());
    EXPECT_FALSE(row.isVisible());
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(view->loadingBorder().isLoading());
    EXPECT_EQ(accessibleValue(*view), QStringLiteral("Reviewing facts"));
    EXPECT_EQ(view->height(), view->heightForWidth(360));

    // Another client's analysis is not this board's.
    analysis.publish(std::nullopt, Uuid::random());
    EXPECT_FALSE(view->loadingBorder().isLoading());
    EXPECT_TRUE(row.isVisible());
    // With the analysis's own failure cleared, the message falls back to the newest session's
    // stored error, which the retry click did not erase.
    EXPECT_EQ(row.message(), QStringLiteral("The transcript changed. Retry facts analysis."));
}

TEST_F(FactsAnalysisRowsTest, FindFactsIsOfferedWhileTheClientsRecordingRuns) {
    const auto view = hostedCard();
    auto& find = view->findFactsButton();
    EXPECT_FALSE(find.isVisible()) << "no recording of this client";

    // The field is set before `publish`, so the card finds the new value when it is told of the
    // change.
    analysis.liveClient = client->id();
    analysis.publish(std::nullopt, std::nullopt);
    ASSERT_TRUE(find.isVisible());
    EXPECT_EQ(view->height(), view->heightForWidth(360));
    // `QRect::right()` is left + width - 1, hence the extra 1: at width 360 with a padding of 10
    // it would be 349.
    EXPECT_EQ(find.geometry().right(), view->width() - 1 - ClientFactsStyle::kPadding) << "at the trailing edge";
    EXPECT_EQ(find.text(), QStringLiteral("Find facts"));
    EXPECT_EQ(find.toolTip(),
              QStringLiteral("Find important client details, with attention to the recent conversation."));
    EXPECT_TRUE(find.isEnabled());
    find.setFocus();
    rizi::testing::pressKey(find, Qt::Key_Space, QStringLiteral(" "));
    rizi::testing::pressKey(find, Qt::Key_Space, QStringLiteral(" "));  // released on the second event
    click(find);
    // A lower bound, since the key presses and the click may each add a request; the check below
    // pins the client.
    EXPECT_GE(analysis.found.size(), 1u);
    EXPECT_EQ(analysis.found.back(), client->id());

    // Busy elsewhere it waits; on this client it says so.
    analysis.busy = true;
    analysis.publish(std::nullopt, std::nullopt);
    EXPECT_FALSE(find.isEnabled());
    EXPECT_EQ(find.text(), QStringLiteral("Find facts"));
    // Busy is cleared first, so the disabled button and its new text can only come from the client
    // being analysed.
    analysis.busy = false;
    analysis.publish(std::nullopt, client->id());
    EXPECT_FALSE(find.isEnabled());
    EXPECT_EQ(find.text(), QStringLiteral("Finding facts\u2026"));

    analysis.liveClient.reset();
    analysis.publish(std::nullopt, std::nullopt);
    EXPECT_FALSE(find.isVisible());
    EXPECT_EQ(view->height(), view->heightForWidth(360));
}

TEST_F(FactsAnalysisRowsTest, OpeningTheBoardReviewsTheClientAndLeavingGivesItUp) {
    auto view = card(360, &analysis);
    EXPECT_EQ(analysis.opened, std::vector<Uuid>{client->id()});
    view->hide();
    EXPECT_EQ(analysis.left, std::vector<Uuid>{client->id()});
    view->show();
    EXPECT_EQ(analysis.opened.size(), 2u);
    // Destroying a card that is still shown counts as leaving too, so the second opening is also
    // matched by a leave.
    view.reset();
    EXPECT_EQ(analysis.left.size(), 2u);
}

// The board with both rows as a person sees it, light and dark; the messages keep 4.5:1.
TEST_F(FactsAnalysisRowsTest, RendersBothRowsReadablyInBothAppearances) {
    // Both conditions are in place before either card is built, so both rows belong to its first
    // state and no `publish` is needed.
    failedSession(10, "Suggestions could not be saved. Please retry.");
    analysis.liveClient = client->id();
    rizi::testing::TempDir folder;
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        const auto view = card(360, &analysis);
        view->setColorScheme(scheme);
        // Lets posted layout and style events run before the picture is taken.
        QApplication::processEvents();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        // `DrawChildren` alone leaves out the view's own window background, so the image is filled
        // with the window colour first.
        image.fill(ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme)));
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const std::string name =
            std::string("facts-analysis-rows-") + (scheme == ui_kit::ColorScheme::dark ? "dark" : "light") + ".png";
        ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string())));
        // Pictures are kept only when the variable names a directory; otherwise they stay in the
        // temporary folder. Overwriting lets repeated runs use the same directory.
        if (const char* keep = std::getenv("RIZI_KEEP_PICTURES")) {
            std::filesystem::copy_file(folder / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const QRect row = view->statusRow().geometry();
        // One pixel in from the row's corner samples its painted background, away from the text.
        const QColor pixel = image.pixelColor(row.left() + 1, row.top() + 1);
        const ui_kit::Rgba background{pixel.redF(), pixel.greenF(), pixel.blueF(), 1};
        const auto text = ui_kit::secondaryForeground(scheme);
        // The text colour is blended over the sampled background before measuring, because
        // translucent text looks fainter than its raw colour: half-transparent black on white
        // counts as mid grey.
        EXPECT_GE(ui_kit::contrastRatio(ui_kit::composited(text, background), background),
                  ui_kit::kTextContrastMinimum);
    }
}

}  // namespace
}  // namespace rizi::facts_board
