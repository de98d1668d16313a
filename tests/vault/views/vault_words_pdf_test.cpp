/*
 * Checks the PDF page with the notebook's recovery words: how it is written, how it is read back,
 * and which documents the reader refuses. Pages are made with the program's own renderer and then
 * examined with command-line tools (pdfinfo, pdftotext, pdftoppm, qpdf), so an error shared by the
 * program's writer and reader would still show. The highlighted table cell is checked by pixel
 * colour, in the full page and in the excerpt image. Files live in a temporary folder that belongs
 * to the running test.
 */
#include "vault/views/recovery_words_pdf.hpp"

#include <sys/stat.h>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "rendering.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"
#include "vault/recovery_phrase.hpp"
#include "vault/recovery_words.hpp"

namespace rizi::vault {
namespace {

using rizi::testing::runShell;
using rizi::testing::shellQuoted;

// 32 fixed bytes give the same 24 words in each run. The cast keeps the low eight bits: at i = 7
// the sum is 270, which becomes 14.
std::vector<std::string> someWords() {
    std::vector<std::uint8_t> entropy(32);
    for (std::size_t i = 0; i < entropy.size(); ++i) entropy[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return *NotebookRecoveryEnvelope::recoveryWords(entropy);
}

// Single spaces between the words and none at the ends, the form in which the phrase readers
// return them.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::string path(const std::filesystem::path& file) {
    return shellQuoted(file.string());
}

void write(const std::filesystem::path& file, const QByteArray& bytes) {
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before a command-line tool opens it.
    std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
}

std::vector<std::uint8_t> read(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

const auto kCreated = Date::fromUnixSeconds(1'781'611'200);  // 2026-06-16

class RecoveryWordsPdfTest : public ::testing::Test {
protected:
    // New for each test, which lets a test count the folder's entries to find leftovers.
    rizi::testing::TempDir folder;
};

TEST_F(RecoveryWordsPdfTest, IsOneLetterPageWhoseTextReadsBackAsTheWords) {
    const auto words = someWords();
    const auto file = folder / "words.pdf";
    ASSERT_TRUE(saveRecoveryPDF(QString::fromStdString(file.string()), words, "clinician@example.com", kCreated));

    const auto info = runShell("pdfinfo " + path(file));
    ASSERT_EQ(info.exitCode, 0);
    EXPECT_NE(info.text.find("Pages:           1\n"), std::string::npos) << info.text;
    // US Letter in PDF points: 8.5 by 11 inches at 72 points an inch.
    EXPECT_NE(info.text.find("Page size:       612 x 792 pts"), std::string::npos) << info.text;

    // Another reader of the page finds the 24 numbered words, and so does ours.
    const auto text = runShell("pdftotext -enc UTF-8 " + path(file) + " -");
    ASSERT_EQ(text.exitCode, 0);
    // The tool's output also holds the headings, the account and the cell numbers; the phrase must
    // be found among them.
    const auto fromOtherReader = recoveryPhraseFromText(text.text);
    ASSERT_TRUE(fromOtherReader) << text.text;
    EXPECT_EQ(*fromOtherReader, joined(words));
    for (const char* line : {"Notebook recovery words", "Account: clinician@example.com",
                             "Created: ", "Save securely, beyond this computer", "To restore your notebook"}) {
        EXPECT_NE(text.text.find(line), std::string::npos) << line << "\n" << text.text;
    }
    const auto fromOurs = recoveryPhraseFromPDF(read(file));
    ASSERT_TRUE(fromOurs);
    EXPECT_EQ(*fromOurs, joined(words));

    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits: the owner may read and write,
    // nobody else may do anything.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(RecoveryWordsPdfTest, RendersOnlyTwentyFourWords) {
    auto words = someWords();
    auto fewer = words;
    fewer.pop_back();
    auto more = words;
    more.push_back(words.front());
    // One word short and one too many, 23 and 25, so the count must match exactly.
    for (const auto& list : {fewer, more}) {
        const auto bytes = renderRecoveryPDF(list, "", kCreated, std::nullopt);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error(), sealing::VaultError::invalidEnvelope);
    }
    const auto file = folder / "fewer.pdf";
    EXPECT_FALSE(saveRecoveryPDF(QString::fromStdString(file.string()), fewer, "", kCreated));
    // The refusal comes before a file appears under the name.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(RecoveryWordsPdfTest, AFailedSaveLeavesNothingBehind) {
    // The document is written whole before it takes the name, so a name it cannot take (a folder
    // is there) leaves no copy of the words beside it.
    const auto taken = folder / "words.pdf";
    std::filesystem::create_directory(taken);
    const auto saved = saveRecoveryPDF(QString::fromStdString(taken.string()), someWords(), "", kCreated);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), kRecoveryPdfSaveErrorText);
    // The one entry is the folder that holds the name; a temporary file left beside it would make
    // the count two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    EXPECT_TRUE(std::filesystem::is_empty(taken));
}

// Cells are counted from 0, so 8 is the ninth and 23 the last. An index of 24 lies past the table:
// the page is still rendered, with no cell highlighted.
TEST_F(RecoveryWordsPdfTest, HighlightsTheAskedCellOnly) {
    // A point inside the highlight rectangle right of the word, in PDF points from the bottom left.
    struct Case {
        std::optional<int> highlight;
        int cellX, cellY;  // the highlight rectangle's lower-left corner for the cell looked at
        bool filled;
    };
    const Case cases[] = {
        {8, 218, 561, true},
        {23, 393, 316, true},
        {std::nullopt, 218, 561, false},
        {24, 393, 316, false},
    };
    // The renderer asks for 24 entries but does not require them to be real recovery words.
    std::vector<std::string> placeholders(24, "________");
    for (const auto& item : cases) {
        const auto bytes = renderRecoveryPDF(placeholders, "", kCreated, item.highlight);
        ASSERT_TRUE(bytes);
        const auto file = folder / "excerpt.pdf";
        write(file, *bytes);
        // At 72 dots an inch one pixel is one PDF point, so page positions can be used as pixel
        // positions.
        ASSERT_EQ(runShell("pdftoppm -r 72 -png -singlefile " + path(file) + " " + path(folder / "excerpt")).exitCode,
                  0);
        const QImage page(QString::fromStdString((folder / "excerpt.png").string()));
        ASSERT_EQ(page.size(), QSize(612, 792));
        // PDF counts y from the bottom and the image from the top. For cell 8 the point (368, 565)
        // becomes pixel (368, 227), since 792 - 565 = 227.
        const QColor inside = page.pixelColor(item.cellX + 150, 792 - (item.cellY + 4));
        const QColor expected = item.filled ? QColor(224, 240, 255) : QColor(Qt::white);
        EXPECT_TRUE(testing::near(inside, expected, 4)) << testing::describe(inside);
    }
}

TEST_F(RecoveryWordsPdfTest, TheExcerptIsTheDocumentsWordTableWithTheAskedCellHighlighted) {
    // Cells 9 and 24 (0-based 8 and 23) as in the document, at two pixels a point of the table
    // cut out at 32, 310 (548 by 285 points, from the bottom left).
    const QImage excerpt = renderRecoveryExcerpt(8, kCreated, 2);
    ASSERT_EQ(excerpt.size(), QSize(1096, 570));
    // Turns a page point into an excerpt pixel. The cut's top edge is at 310 + 285 = 595, so (368,
    // 565) becomes ((368 - 32) * 2, (595 - 565) * 2) = (672, 60).
    const auto at = [&](int pageX, int pageY) { return excerpt.pixelColor((pageX - 32) * 2, (595 - pageY) * 2); };
    EXPECT_TRUE(testing::near(at(218 + 150, 561 + 4), QColor(224, 240, 255), 4)) << testing::describe(at(368, 565));
    EXPECT_TRUE(testing::near(at(393 + 150, 316 + 4), QColor(Qt::white), 4)) << testing::describe(at(543, 320));
}

TEST_F(RecoveryWordsPdfTest, RefusesEncryptedTwoPageAndOversizedDocuments) {
    const auto words = someWords();
    const auto bytes = renderRecoveryPDF(words, "", kCreated, std::nullopt);
    ASSERT_TRUE(bytes);
    const auto original = folder / "words.pdf";
    write(original, *bytes);
    const auto encrypted = folder / "encrypted.pdf";
    const auto twoPages = folder / "two-pages.pdf";
    const auto oversized = folder / "oversized.pdf";
    // qpdf exits with 3 for warnings, which still writes the file.
    ASSERT_LE(runShell("qpdf --encrypt secret owner 256 -- " + path(original) + " " + path(encrypted)).exitCode, 3);
    ASSERT_LE(
        runShell("qpdf --empty --pages " + path(original) + " " + path(original) + " -- " + path(twoPages)).exitCode,
        3);
    // Still a readable one-page document, padded past the limit after its end.
    {
        std::ofstream stream(oversized, std::ios::binary);
        stream.write(bytes->constData(), bytes->size());
        stream << std::string(kRecoveryPdfSizeLimit, '\n');
    }
    // The other tool still reads the padded file, so the refusal below is due to its size and not
    // to damage.
    ASSERT_NE(runShell("pdftotext " + path(oversized) + " -").text.find(words.front()), std::string::npos);
    for (const auto& file : {encrypted, twoPages, oversized}) {
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        const auto phrase = recoveryPhraseFromPDF(read(file));
        ASSERT_FALSE(phrase) << file;
        // The three causes give the same error, so a caller cannot tell them apart by it.
        EXPECT_EQ(phrase.error(), sealing::VaultError::invalidEnvelope);
        EXPECT_EQ(sealing::description(phrase.error()),
                  "The encrypted data could not be verified. It has not been replaced or reset.");
    }
    // The unchanged document is accepted, which ties the refusals above to what was done to the
    // copies.
    EXPECT_TRUE(recoveryPhraseFromPDF(read(original)));
}

}  // namespace
}  // namespace rizi::vault
