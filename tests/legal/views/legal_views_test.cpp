/*
 * Drives the agreement panel and the pair of document links with clicks and key presses, and
 * checks the text, widget state, signals and pixels that follow. By default the shipped documents
 * are read; a test that needs fixed text writes its own files to a temporary folder and passes it
 * to setDocumentsRoot() before it looks. Clicking a link selects a document and opens its sheet,
 * and closing the sheet clears both again. No test moves the fake clock, so what is checked must
 * take effect without time passing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <fstream>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "legal/views/legal_agreement_view.hpp"
#include "legal/views/legal_document_text.hpp"
#include "legal/views/legal_links.hpp"
#include "legal/views/legal_style.hpp"
#include "support/temp_dir.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::legal {
namespace {

using rizi::testing::click;
using rizi::testing::pressKey;
using ui_kit::ColorScheme;

// Reads the formatted document, not its source, so "# Privacy Policy" comes back as "Privacy
// Policy".
QString firstLine(const LegalDocumentText& text) {
    return text.document()->firstBlock().text();
}

class LegalViewsTest : public ::testing::Test {
public:
    LegalViewsTest() { clock.drive(main); }
    ~LegalViewsTest() override { main.runUntilIdle(); }

    // A folder holding only the documents given, to stand in for the program's resources.
    QString documents(std::initializer_list<std::pair<const char*, const char*>> files) {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before any view reads them. Files from an earlier call in the same test stay in
        // the folder unless written again.
        for (const auto& [name, text] : files) std::ofstream(folder / name) << text;
        return QString::fromStdString(folder.path().string());
    }
    QImage render(QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        widget.render(&image);
        return image;
    }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    rizi::testing::TempDir folder;
};

TEST_F(LegalViewsTest, TheProgramShipsBothDocuments) {
    for (const auto document : kLegalDocuments) {
        const auto text = loadLegalDocumentText(document);
        EXPECT_TRUE(text.starts_with("# " + std::string(title(document)))) << text.substr(0, 40);
    }
}

TEST_F(LegalViewsTest, TheAgreementRendersItsStatesInBothSchemes) {
    LegalAgreementView view(animations);
    view.resize(LegalStyle::kPanelSize);
    view.show();
    int cancels = 0;
    int accepts = 0;
    QObject::connect(&view, &LegalAgreementView::cancelRequested, [&] { ++cancels; });
    QObject::connect(&view, &LegalAgreementView::acceptRequested, [&] { ++accepts; });
    // Keys go to the document text and not to the panel, so these checks also show that the text
    // lets Escape and Return through.
    const auto escape = [&] { pressKey(view.documentText(), Qt::Key_Escape); };
    struct State {
        const char* name;
        bool loading;
        std::optional<std::string> error;
    };
    // The order matters: the error state follows saving, so the buttons must become usable again,
    // and the second scheme's idle follows an error, so the line must vanish again.
    const State states[] = {{"idle", false, std::nullopt},
                            {"saving", true, std::nullopt},
                            {"error", false, "We couldn\u2019t record your agreement. Please try again."}};
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        view.setColorScheme(scheme);
        for (const auto& state : states) {
            SCOPED_TRACE(state.name);
            view.setLoading(state.loading);
            view.setError(state.error);
            QApplication::processEvents();
            EXPECT_EQ(view.acceptButton().text(), state.loading ? "Saving\u2026" : "Agree and Continue");
            EXPECT_EQ(view.acceptButton().accessibleName(), view.acceptButton().text()) << "read as it is shown";
            EXPECT_EQ(view.acceptButton().isEnabled(), !state.loading);
            EXPECT_EQ(view.cancelButton().isEnabled(), !state.loading);
            EXPECT_EQ(view.errorLabel().isVisible(), state.error.has_value());
            // The counters run on through all six rounds, so each check compares with the count
            // just before its key. Escape adds one in the four rounds that are not saving.
            const int before = cancels;
            escape();
            EXPECT_EQ(cancels, before + (state.loading ? 0 : 1)) << "Escape cancels unless it is saving";
            const int acceptedBefore = accepts;
            pressKey(view.documentText(), Qt::Key_Return);
            EXPECT_EQ(accepts, acceptedBefore + (state.loading ? 0 : 1))
                << "Return from the document is Agree and Continue's, unless it is saving";

            const QImage image = render(view);
            const auto file = folder / ("agreement-" + std::string(state.name) +
                                        (scheme == ColorScheme::light ? "-light" : "-dark") + ".png");
            ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
            // The accept button wears the agreement's accent; the error line is red.
            const QPoint accept = view.acceptButton().geometry().center() + QPoint(0, 12);
            const QColor fill = image.pixelColor(accept);
            if (!state.loading) {
                EXPECT_GT(fill.blue(), fill.red() + 80) << fill.name().toStdString();
            }
            if (state.error) {
                const QRect line = view.errorLabel().geometry();
                bool red = false;
                // Glyphs leave gaps, so the label's middle row is searched until one pixel is red
                // enough: above 180 in red and below 120 in green.
                for (int x = line.left(); x < line.right() && !red; ++x) {
                    const QColor ink = image.pixelColor(x, line.center().y());
                    red = ink.red() > 180 && ink.green() < 120;
                }
                EXPECT_TRUE(red) << "the error line is drawn in red";
            }
        }
    }
}

TEST_F(LegalViewsTest, TabsShowEachDocumentFromItsTop) {
    std::string terms = "# Terms of Service";
    // Sixty paragraphs make the text taller than the panel, which gives the scroll bar a range to
    // come back from.
    for (int paragraph = 0; paragraph < 60; ++paragraph) terms += "\n\nParagraph " + std::to_string(paragraph);
    LegalAgreementView view(animations);
    view.setDocumentsRoot(documents(
        {{"TERMS_OF_USE.md", terms.c_str()}, {"PRIVACY_POLICY.md", "# Privacy Policy\n\nWe keep **little**."}}));
    view.resize(LegalStyle::kPanelSize);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(firstLine(view.documentText()), "Terms of Service");
    EXPECT_TRUE(view.tab(LegalDocument::terms).isChecked());
    // The view keeps one scroll bar for both documents, so this reference still serves after the
    // switch.
    auto& scroll = *view.documentText().verticalScrollBar();
    ASSERT_GT(scroll.maximum(), 0);
    // Scrolled to the end first; otherwise the value would be 0 both before and after the switch.
    scroll.setValue(scroll.maximum());

    click(view.tab(LegalDocument::privacy));
    EXPECT_EQ(view.selected(), LegalDocument::privacy);
    EXPECT_TRUE(view.tab(LegalDocument::privacy).isChecked());
    EXPECT_FALSE(view.tab(LegalDocument::terms).isChecked());
    EXPECT_EQ(firstLine(view.documentText()), "Privacy Policy");
    EXPECT_EQ(scroll.value(), 0);

    // The body's strong text is bold, its asterisks gone; the title is the bold title style.
    const QTextBlock body = view.documentText().document()->firstBlock().next();
    EXPECT_EQ(body.text(), "We keep little.");
    // The sentence splits into three fragments, "We keep ", "little" and ".", and only the middle
    // one may be bold.
    for (auto fragment = body.begin(); !fragment.atEnd(); ++fragment) {
        const bool strong = fragment.fragment().text() == "little";
        EXPECT_EQ(fragment.fragment().charFormat().fontWeight() >= QFont::Bold, strong);
    }
    const QFont title = view.documentText().document()->firstBlock().charFormat().font();
    EXPECT_EQ(title.pixelSize(), LegalStyle::kTitleFontSize);
}

TEST_F(LegalViewsTest, AMissingDocumentReadsAsTheUnavailableSentence) {
    LegalAgreementView view(animations, LegalDocument::terms);
    view.setDocumentsRoot(documents({{"TERMS_OF_USE.md", "# Terms of Service\n\nOnly these."}}));
    EXPECT_EQ(firstLine(view.documentText()), "Terms of Service");
    // The folder holds no privacy file, so this choice takes the fallback path.
    view.setSelected(LegalDocument::privacy);
    ASSERT_EQ(view.documentText().paragraphs().size(), 1U);
    EXPECT_EQ(view.documentText().paragraphs()[0].kind, LegalParagraph::Kind::body);
    EXPECT_EQ(view.documentText().toPlainText().toStdString(), unavailableDocumentText());
    EXPECT_TRUE(view.acceptButton().isEnabled()) << "the agreement can still be answered";
}

TEST_F(LegalViewsTest, ALinkOpensItsDocumentInASheetInsideTheWindow) {
    QWidget window;
    window.resize(900, 700);
    // The links are a child of the window but declared after it, so they are destroyed first and
    // take themselves off its list of children; the window then does not delete them a second
    // time.
    LegalLinks links(animations, false, &window);
    links.setDocumentsRoot(
        documents({{"TERMS_OF_USE.md", "# Terms of Service\n\nT."}, {"PRIVACY_POLICY.md", "# Privacy Policy\n\nP."}}));
    links.move(20, 20);
    window.show();
    QApplication::processEvents();
    auto& terms = links.link(LegalDocument::terms);
    auto& privacy = links.link(LegalDocument::privacy);
    EXPECT_LT(terms.geometry().right(), privacy.geometry().left()) << "side by side";
    EXPECT_EQ(terms.geometry().center().y(), privacy.geometry().center().y());

    // Round one closes the sheet with Done, round two with Escape. The second round also shows
    // that a link clicked before opens its document again.
    for (int round = 0; round < 2; ++round) {
        click(privacy);
        ASSERT_EQ(links.selected(), LegalDocument::privacy);
        // The pointer is good only while this sheet is open, so each round asks for it again.
        auto* sheet = links.sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(sheet->isWindow());
        EXPECT_EQ(sheet->window(), &window) << "the sheet lies inside the window";
        EXPECT_EQ(sheet->size(), LegalStyle::kDocumentSheetSize);
        EXPECT_TRUE(sheet->findChild<QLabel*>()->text() == "Privacy Policy");
        EXPECT_EQ(firstLine(sheet->documentText()), "Privacy Policy");
        if (round == 0) {
            click(sheet->doneButton());
        } else {
            // Escape goes to whatever holds the focus, as a real key would, so opening the sheet
            // must leave the focus where the key can reach it.
            pressKey(*QApplication::focusWidget(), Qt::Key_Escape);
        }
        EXPECT_EQ(links.selected(), std::nullopt);
        EXPECT_EQ(links.sheet(), nullptr);
    }

    // A smaller window gets a smaller sheet that still fits.
    window.resize(600, 500);
    click(terms);
    ASSERT_NE(links.sheet(), nullptr);
    EXPECT_LE(links.sheet()->height(), 500 - 2 * ui_kit::SheetStyle::kMinimumMargin);
    EXPECT_EQ(firstLine(links.sheet()->documentText()), "Terms of Service");
    // The open sheet turns dark with the window.
    const auto headingColor = [&] {
        return links.sheet()->findChild<QLabel*>()->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(headingColor(), ui_kit::toQColor(ui_kit::primaryForeground(ui_kit::ColorScheme::light)));
    links.setColorScheme(ui_kit::ColorScheme::dark);
    EXPECT_EQ(headingColor(), ui_kit::toQColor(ui_kit::primaryForeground(ui_kit::ColorScheme::dark)));
    QImage image(window.size(), QImage::Format_ARGB32);
    window.render(&image);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / "legal-document-sheet.png").string())));
}

}  // namespace
}  // namespace rizi::legal
