/*
 * Renders legal texts to PDF and reads the result back with the command-line tools pdfinfo,
 * pdftotext and pdffonts, which must be installed. A PrintedDocument does the main work in its
 * constructor: it renders, writes the file, counts the pages and takes the text of each; the tests
 * then query it. They check page size, page breaks, running header and footer, and fonts, so what
 * a reader would see counts and not how the renderer works.
 */
#include "legal/views/practice_legal_pdf.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "../practice_legal_texts.hpp"
#include "legal/legal_paper.hpp"
#include "legal/practice_legal_documents.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace rizi::legal {
namespace {

using rizi::testing::runShell;
using rizi::testing::shellQuoted;

std::string resource(const char* name) {
    // Within rizi::legal, the name testing means rizi::legal::testing. It hides gtest's namespace
    // and rizi::testing, which is why those are written ::testing and rizi::testing here.
    return testing::shippedResource(name).value_or("");
}

// The pages of a rendered PDF as poppler reads them (pdftotext prints runs of spaces as one).
class PrintedDocument {
public:
    PrintedDocument(const std::filesystem::path& folder, std::string_view text, const std::string& name)
        : path_((folder / (name + ".pdf")).string()) {
        const auto bytes = practice_legal_pdf::render(text);
        EXPECT_TRUE(bytes);
        // After a failed render there are no pages and the count stays 0; tests check the number
        // of pages before they index into them.
        if (!bytes) return;
        std::ofstream(path_, std::ios::binary).write(bytes->constData(), bytes->size());
        const auto info = runShell("pdfinfo " + shellQuoted(path_));
        EXPECT_EQ(info.exitCode, 0);
        info_ = info.text;
        const auto pagesAt = info_.find("Pages:");
        // Six characters skip "Pages:" and stoi skips the spaces after it, so "Pages:    3" gives
        // 3.
        pageCount_ = pagesAt == std::string::npos ? 0 : std::stoi(info_.substr(pagesAt + 6));
        for (int page = 1; page <= pageCount_; ++page) {
            // The same number as -f and -l takes one page alone. The tool counts from 1, so page 1
            // lands in pages_[0].
            pages_.push_back(runShell("pdftotext -enc UTF-8 -f " + std::to_string(page) + " -l " +
                                      std::to_string(page) + " " + shellQuoted(path_) + " -")
                                 .text);
        }
    }
    [[nodiscard]] const std::string& info() const { return info_; }
    [[nodiscard]] const std::vector<std::string>& pages() const { return pages_; }
    [[nodiscard]] std::string fonts() const { return runShell("pdffonts " + shellQuoted(path_)).text; }
    // The page's text lines, empty ones and the running header and footer left out.
    [[nodiscard]] std::vector<std::string> bodyLines(std::size_t page) const {
        std::vector<std::string> lines;
        std::istringstream stream(pages_[page]);
        for (std::string line; std::getline(stream, line);) {
            if (line.empty() || line == "\f" || line == "RIZI DIVIRUR" || line.starts_with("Rizi Divirur ")) continue;
            // pdftotext ends a page with a form feed, which getline can leave at the front of the
            // next line.
            if (line.front() == '\f') line.erase(0, 1);
            lines.push_back(line);
        }
        return lines;
    }
    // The page that holds `first`, which must hold `last` too.
    [[nodiscard]] bool onOnePage(const std::string& first, const std::string& last) const {
        for (const auto& page : pages_) {
            // The first page with `first` decides; a later page with both does not count. A text
            // found nowhere gives false.
            if (page.find(first) != std::string::npos) return page.find(last) != std::string::npos;
        }
        return false;
    }

private:
    std::string path_;
    std::string info_;
    int pageCount_ = 0;
    std::vector<std::string> pages_;
};

std::set<std::string> headingsOf(std::string_view text) {
    std::set<std::string> headings;
    for (const auto& paragraph : legalPaperParagraphs(text))
        if (paragraph.kind == LegalPaperParagraph::Kind::heading) headings.insert(paragraph.text);
    return headings;
}

class PracticeLegalPdfTest : public ::testing::Test {
public:
    ~PracticeLegalPdfTest() override {
        // RIZI_KEEP_LEGAL_PDFS=<folder> keeps the PDFs made here, to look at or picture them.
        if (const char* keep = std::getenv("RIZI_KEEP_LEGAL_PDFS"))
            std::filesystem::copy(
                folder.path(), keep,
                std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    }
    rizi::testing::TempDir folder;
};

TEST_F(PracticeLegalPdfTest, TheAcceptedAgreementKeepsItsRecordWholeAndNoHeadingEndsAPage) {
    // Paragraphs of filler push the record and the headings over every point of a page's foot.
    const auto agreement = resource("BusinessAssociateAgreement");
    const auto headings = headingsOf(agreement);
    for (int filler = 0; filler < 12; ++filler) {
        SCOPED_TRACE(filler);
        std::string text = agreement;
        // Each filler starts and ends with a newline, so two in a row have a blank line between
        // them and form separate paragraphs.
        for (int line = 0; line < filler; ++line)
            text +=
                "\nA further line that the practice added to this section of the agreement: " + std::to_string(line) +
                "\n";
        // The receipt is made from the lengthened text, so its hash fits the document it accepts.
        const PrintedDocument printed(folder.path(), testing::receiptFor(text).acceptedDocument().text,
                                      "accepted-" + std::to_string(filler));
        // 612 by 792 points at 72 to the inch is 8.5 by 11 inches.
        EXPECT_NE(printed.info().find("612 x 792 pts (letter)"), std::string::npos) << printed.info();
        ASSERT_GE(printed.pages().size(), 2u);
        EXPECT_TRUE(printed.onOnePage("Electronic acceptance record", "Document SHA-256: "));
        for (std::size_t page = 0; page < printed.pages().size(); ++page) {
            const auto lines = printed.bodyLines(page);
            ASSERT_FALSE(lines.empty());
            // A heading in a page's last body line would be parted from its text on the next page.
            EXPECT_FALSE(headings.contains(lines.back())) << "page " << page + 1 << " ends in " << lines.back();
            EXPECT_NE(printed.pages()[page].find("RIZI DIVIRUR"), std::string::npos);
            EXPECT_NE(printed.pages()[page].find("Rizi Divirur \u2022 " + std::to_string(page + 1)), std::string::npos);
        }
    }
}

TEST_F(PracticeLegalPdfTest, TheConsentFormHasItsOwnLookAndKeepsItsSignatureBlockTogether) {
    const auto consent = PracticeLegalDocument::clientConsentForm(
        [](std::string_view name) -> std::optional<std::string> { return resource(std::string(name).c_str()); },
        "Ana Ruiz", "Ruiz Therapy");
    ASSERT_TRUE(consent);
    const PrintedDocument printed(folder.path(), consent->text, "consent");
    EXPECT_NE(printed.info().find("612 x 792 pts (letter)"), std::string::npos);
    EXPECT_TRUE(printed.onOnePage("Client name:", "Practice: Ruiz Therapy"));
    for (const auto& page : printed.pages()) EXPECT_EQ(page.find("RIZI DIVIRUR"), std::string::npos);
    const auto fonts = printed.fonts();
    // Searched for inside the output, since an embedded subset's name carries a prefix, as in
    // ABCDEF+LiberationSerif-Bold.
    EXPECT_NE(fonts.find("LiberationSerif-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    // Every font is embedded: the "emb" column, fifth from the end of each font's line.
    std::istringstream rows(fonts);
    std::string row;
    std::getline(rows, row);
    std::getline(rows, row);
    while (std::getline(rows, row)) {
        // Counted from the end because a font type such as "CID TrueType" holds a space and shifts
        // the columns counted from the front. The last five are emb, sub, uni and the two numbers
        // of the object ID.
        std::vector<std::string> columns;
        std::istringstream words(row);
        for (std::string word; words >> word;) columns.push_back(word);
        ASSERT_GE(columns.size(), 5u) << row;
        EXPECT_EQ(columns[columns.size() - 5], "yes") << row;
    }
}

TEST_F(PracticeLegalPdfTest, ShortAndOddTextsStillMakeTheirPages) {
    const PrintedDocument empty(folder.path(), "", "empty");
    ASSERT_EQ(empty.pages().size(), 1u);
    EXPECT_NE(empty.pages()[0].find("RIZI DIVIRUR"), std::string::npos);
    EXPECT_NE(empty.pages()[0].find("Rizi Divirur \u2022 1"), std::string::npos);

    // No blank line: one title block. A line of 85 characters, or one with a colon, is no heading.
    const std::string longLine(85, 'x');
    // The run of three blank lines before the last word must neither lose it nor push it to a
    // second page.
    const PrintedDocument odd(folder.path(), "Notes\nsecond line\n\n" + longLine + "\n\nSee: this\n\n\n\nAfter", "odd");
    ASSERT_EQ(odd.pages().size(), 1u);
    const auto lines = odd.bodyLines(0);
    EXPECT_EQ(lines.front(), "Notes");
    EXPECT_EQ(lines.back(), "After");
}

}  // namespace
}  // namespace rizi::legal
