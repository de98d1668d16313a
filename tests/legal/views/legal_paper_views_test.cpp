/*
 * Checks the paper page and the paper card through what they report (text blocks, pose,
 * accessibility), what they paint and how they answer events. Time stands still until a test moves
 * it: it sends an event, calls pass() to advance the fake clock and run the queued work, then
 * reads pose(). The fixture owns the executor and both clocks, and each card is a local of its
 * test, so a card is gone before the animation clock it uses. Reduced motion is a process-wide
 * setting, which the fixture turns off again. Rendered images are also saved as PNG files in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "legal/views/legal_document_paper.hpp"
#include "legal/views/legal_paper_preview.hpp"
#include "legal/views/legal_paper_style.hpp"
#include "support/temp_dir.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::legal {
namespace {

using PaperStyle = LegalPaperStyle;
using ui_kit::ColorScheme;

// Each group between blank lines tries one case: a title with a detail line under it, a numbered
// heading, a body with a line break, a heading with its body right below, and a signature rule.
// Five groups become seven blocks, as the first and the fourth split in two.
constexpr char kAgreement[] =
    "Business Associate Agreement\nBetween the practice and the maker\n\n"
    "1. Definitions\n\n"
    "Terms used here:\nas in the regulations.\n\n"
    "Term and Termination\nThis agreement runs\nuntil either party ends it.\n\n"
    "______________________\nSignature";

// Whether `color` is `expected` within `tolerance` on each channel (0 to 1).
bool near(const QColor& color, ui_kit::Rgba expected, double tolerance) {
    // Alpha is left out, so a faded ink still matches; the page test compares the opacity on its
    // own. A tolerance of 0.01 allows about 2.5 steps of an 8-bit channel, 0.03 about 7.
    return std::abs(color.redF() - expected.red) <= tolerance &&
           std::abs(color.greenF() - expected.green) <= tolerance &&
           std::abs(color.blueF() - expected.blue) <= tolerance;
}

std::string describe(const QColor& color) {
    return color.name(QColor::HexArgb).toStdString();
}

// The members are destroyed in reverse order, so the animation clock goes before the clock and the
// executor it refers to. Keep that order when adding members.
class LegalPaperViewsTest : public ::testing::Test {
public:
    LegalPaperViewsTest() { clock.drive(main); }
    ~LegalPaperViewsTest() override {
        // The destructor runs even when an assertion ended the test early, so the setting does not
        // leak into the next test.
        ui_kit::setReduceMotion(false);
        main.runUntilIdle();
    }

    QImage render(QWidget& widget, const std::string& name) {
        QImage image(widget.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. The transparent fill gives unpainted places an
        // alpha of 0, which the page test reads beside the paper.
        image.fill(Qt::transparent);
        // Without the window's background: only what the widget paints.
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        EXPECT_TRUE(image.save(QString::fromStdString((folder / (name + ".png")).string())));
        return image;
    }
    void pass(double seconds) {
        // The duration in seconds is fractional, so it is cast to the clock's tick: 0.05 becomes
        // 50 ms. The clock moves before the executor runs, so that work that has come due is run.
        clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
        main.runUntilIdle();
    }
    // sendEvent delivers at once, so the widget's handler has finished when this returns. Enter
    // and Leave have event classes of their own; other types are sent as left-button mouse events.
    static void send(QWidget& widget, QEvent::Type type, QPointF at) {
        if (type == QEvent::Enter) {
            QEnterEvent enter(at, widget.mapToGlobal(at), widget.mapToGlobal(at));
            QApplication::sendEvent(&widget, &enter);
        } else if (type == QEvent::Leave) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&widget, &leave);
        } else {
            const bool press = type == QEvent::MouseButtonPress;
            // The last button argument is the set held after the event: the left button on a
            // press, none on a release.
            QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, press ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&widget, &event);
        }
    }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    rizi::testing::TempDir folder;
};

TEST_F(LegalPaperViewsTest, ThePageSetsEachParagraphInItsStyleAsSelectableText) {
    LegalDocumentPaper page(kAgreement);
    page.resize(page.sizeHint());
    page.show();
    QApplication::processEvents();

    const QFont body = ui_kit::systemFont(PaperStyle::kBodyFontSize);
    struct Block {
        QString text;
        int pixelSize;
        bool serif;
        bool semibold;
        double opacity;
    };
    // QTextBlock::text() returns a line break inside a block as U+2028, not as a newline.
    const QChar lineBreak(QChar::LineSeparator);
    const std::vector<Block> expected = {
        {"Business Associate Agreement", 30, true, false, 1.0},
        {"Between the practice and the maker", 13, false, false, PaperStyle::kTitleDetailOpacity},
        {"1. Definitions", 14, false, true, 1.0},
        {QString("Terms used here:") + lineBreak + "as in the regulations.", 13, false, false, 1.0},
        {"Term and Termination", 14, false, true, 1.0},
        {QString("This agreement runs") + lineBreak + "until either party ends it.", 13, false, false, 1.0},
        {QString("______________________") + lineBreak + "Signature", 13, false, false, 1.0},
    };
    const QTextDocument& document = *page.textView().document();
    // The loop steps through both lists together, so the counts must agree before a block is read.
    ASSERT_EQ(document.blockCount(), static_cast<int>(expected.size()));
    QTextBlock block = document.firstBlock();
    for (const auto& want : expected) {
        SCOPED_TRACE(want.text.toStdString());
        EXPECT_EQ(block.text(), want.text);
        const QTextCharFormat format = block.begin().fragment().charFormat();
        EXPECT_EQ(format.font().pixelSize(), want.pixelSize);
        EXPECT_EQ(format.font().weight() == QFont::DemiBold, want.semibold);
        // QFontInfo gives the family really used, after any substitution. Serif here means only
        // that it differs from the body font's family.
        EXPECT_EQ(QFontInfo(format.font()).family() != QFontInfo(body).family(), want.serif);
        const QColor color = format.foreground().color();
        EXPECT_TRUE(near(color, PaperStyle::kInk, 0.01)) << describe(color);
        EXPECT_NEAR(color.alphaF(), want.opacity, 0.01);
        block = block.next();
    }

    // Selected and copied, the text reads as written (a block per line group).
    ASSERT_TRUE(page.textView().textInteractionFlags() & Qt::TextSelectableByMouse);
    QApplication::clipboard()->clear();
    for (const auto key : {Qt::Key_A, Qt::Key_C}) {
        QKeyEvent shortcut(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(page.textView().viewport(), &shortcut);
    }
    EXPECT_TRUE(QApplication::clipboard()->text().contains("Terms used here:\nas in the regulations."))
        << QApplication::clipboard()->text().toStdString();

    // The paper is 700 points wide at most, at the leading edge, and as tall as its text.
    page.resize(1200, page.heightForWidth(1200));
    QApplication::processEvents();
    const QRectF paper = page.paperRect();
    EXPECT_EQ(paper.width(), PaperStyle::kPageMaxWidth);
    EXPECT_EQ(paper.left(), LegalDocumentPaper::shadowRoom().left());
    EXPECT_LE(page.textView().geometry().bottom(), paper.bottom());
    EXPECT_EQ(page.textView().verticalScrollBar()->maximum(), 0) << "the text never scrolls inside the page";
    EXPECT_GT(page.heightForWidth(400), page.heightForWidth(1200)) << "a narrower page is taller";

    const QImage image = render(page, "legal-paper-page");
    const QColor stock = image.pixelColor(paper.topLeft().toPoint() + QPoint(12, 12));
    EXPECT_TRUE(near(stock, PaperStyle::kStockTopLeading, 0.02)) << describe(stock);
    // The widget is 1200 wide and the paper 700, so this column lies far to the right of the sheet
    // and its shadow.
    EXPECT_EQ(image.pixelColor(page.width() - 2, 2).alpha(), 0) << "nothing beside the paper";
    const QColor shadow = image.pixelColor(paper.center().toPoint().x(), static_cast<int>(paper.bottom()) + 6);
    EXPECT_GT(shadow.alpha(), 0) << "the shadow falls below the page";
}

TEST_F(LegalPaperViewsTest, TheSheetsStayLightOnEitherSchemesDesk) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        LegalPaperPreview card(animations, "Client Consent", "Client Consent\n\nShort.", {});
        card.setColorScheme(scheme);
        card.resize(360, static_cast<int>(PaperStyle::kCardHeight));
        card.show();
        const QImage image = render(card, dark ? "legal-paper-card-dark" : "legal-paper-card-light");

        // The desk, between the card's edge and the sheets, half way down.
        const QColor desk = image.pixelColor(12, 100);
        EXPECT_TRUE(near(desk, PaperStyle::desk(scheme), 0.03)) << describe(desk);
        // The front sheet, right of its short text.
        const QColor sheet = image.pixelColor(card.width() - 45, 150);
        EXPECT_GT(sheet.lightnessF(), 0.85) << describe(sheet);
        // The bar's text: white in the dark, dark in the light.
        int lightest = 0;
        int darkest = 255;
        // Where the glyphs fall depends on the font, so the scan takes the extremes of a region
        // instead of one pixel. Each scheme tests the extreme its text must reach: above 180 for
        // light text, below 130 for dark text.
        for (int x = 18; x < 110; ++x) {
            for (int y = card.height() - 32; y < card.height() - 10; ++y) {
                const int lightness = image.pixelColor(x, y).lightness();
                lightest = std::max(lightest, lightness);
                darkest = std::min(darkest, lightness);
            }
        }
        if (dark) {
            EXPECT_GT(lightest, 180);
        } else {
            EXPECT_LT(darkest, 130);
        }
    }
}

// Hovering takes the drop from 24 to 15, so the sheet rises 9 points, straightens and gains
// shadow. With reduced motion the drop stays at 24 and the arrow at 0; only the shadow radius
// still goes from 7 to 12.
TEST_F(LegalPaperViewsTest, HoverLiftsTheSheetUnlessMotionIsReduced) {
    struct Case {
        bool reduceMotion;
        LegalPaperPreview::Pose hovered;
    };
    const Case cases[] = {
        {false,
         {.frontSheetAngle = 0, .frontSheetDrop = 15, .frontSheetShadowRadius = 12, .arrowShift = 2, .scale = 1}},
        {true, {.frontSheetAngle = 0, .frontSheetDrop = 24, .frontSheetShadowRadius = 12, .arrowShift = 0, .scale = 1}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.reduceMotion ? "reduced motion" : "full motion");
        ui_kit::setReduceMotion(testCase.reduceMotion);
        LegalPaperPreview card(animations, "Client Consent", "Client Consent\n\nShort.", {});
        card.resize(360, static_cast<int>(PaperStyle::kCardHeight));
        card.show();
        const auto expectPose = [&](const LegalPaperPreview::Pose& want) {
            const auto pose = card.pose();
            EXPECT_NEAR(pose.frontSheetAngle, want.frontSheetAngle, 1e-3);
            EXPECT_NEAR(pose.frontSheetDrop, want.frontSheetDrop, 1e-3);
            EXPECT_NEAR(pose.frontSheetShadowRadius, want.frontSheetShadowRadius, 1e-3);
            EXPECT_NEAR(pose.arrowShift, want.arrowShift, 1e-3);
        };
        const double restingAngle = testCase.reduceMotion ? 0 : PaperStyle::kFrontSheetAngle;
        expectPose({restingAngle, 24, 7, 0, 1});
        // Half way up the sheet's rise, a little below the top edge of the sheet at rest.
        const QPoint aboveSheet(card.width() / 2, 7);
        const auto sheetShows = [&](const std::string& name) {
            return render(card, name).pixelColor(aboveSheet).lightnessF() > 0.9;
        };
        EXPECT_FALSE(sheetShows("legal-paper-card-rest"));

        send(card, QEvent::Enter, {180, 100});
        EXPECT_TRUE(card.isHovering());
        if (!testCase.reduceMotion) {
            // A short step lands inside the animation. Without it a jump straight to the final
            // pose would pass too.
            pass(0.05);
            const auto moving = card.pose();
            EXPECT_GT(moving.frontSheetAngle, 0);
            EXPECT_LT(moving.frontSheetAngle, PaperStyle::kFrontSheetAngle) << "on its way";
        }
        // Two seconds outlast the animation, so the pose has settled to within 0.001.
        pass(2);
        expectPose(testCase.hovered);
        EXPECT_EQ(sheetShows(testCase.reduceMotion ? "legal-paper-card-hover-still" : "legal-paper-card-hover"),
                  !testCase.reduceMotion)
            << "the sheet rises out of the folder";

        send(card, QEvent::Leave, {});
        pass(2);
        expectPose({restingAngle, 24, 7, 0, 1});
    }
}

TEST_F(LegalPaperViewsTest, PressingShrinksTheCardAndAClickRunsTheAction) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "full motion");
        ui_kit::setReduceMotion(reduce);
        int opened = 0;
        LegalPaperPreview card(animations, "Client Consent", "Client Consent", [&] { ++opened; });
        card.resize(360, static_cast<int>(PaperStyle::kCardHeight));
        card.show();
        EXPECT_TRUE(card.excerpt().isEmpty()) << "one paragraph leaves no excerpt";

        // The rounded corner is not part of the card.
        send(card, QEvent::MouseButtonPress, {1, 1});
        send(card, QEvent::MouseButtonRelease, {1, 1});
        EXPECT_EQ(opened, 0);

        send(card, QEvent::MouseButtonPress, {180, 110});
        if (!reduce) {
            pass(0.08);
            EXPECT_GT(card.pose().scale, PaperStyle::kPressedScale);
            EXPECT_LT(card.pose().scale, 1.0) << "shrinking";
        }
        pass(1);
        // With reduced motion the press leaves the scale at 1. Exact equality asks the animation
        // to end on its target, not merely near it.
        EXPECT_DOUBLE_EQ(card.pose().scale, reduce ? 1.0 : PaperStyle::kPressedScale);
        EXPECT_EQ(opened, 0) << "a press alone opens nothing";
        send(card, QEvent::MouseButtonRelease, {180, 110});
        // No time has passed since the release, so the action runs in the release itself and not
        // after the card has grown back.
        EXPECT_EQ(opened, 1);
        pass(1);
        EXPECT_DOUBLE_EQ(card.pose().scale, 1.0);
    }
}

TEST_F(LegalPaperViewsTest, TheCardIsOneButtonNamedAfterItsDocument) {
    LegalPaperPreview card(animations, "Business Associate Agreement", kAgreement, {});
    card.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Open Business Associate Agreement");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Read the full document");
    EXPECT_EQ(accessible->childCount(), 0) << "the paper's texts are not announced on their own";
    // The title is left out along with its detail line, and the excerpt stops after two further
    // paragraphs, before "Term and Termination".
    EXPECT_EQ(card.excerpt(), "1. Definitions\n\nTerms used here:\nas in the regulations.");
}

}  // namespace
}  // namespace rizi::legal
