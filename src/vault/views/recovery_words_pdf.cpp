/*
 * Paints the one-page recovery document into memory as PDF bytes, then either writes those bytes
 * to disk or turns part of them into a picture. Boxes are given in PDF points from the bottom of
 * the page, and onPage turns them over just before drawing. renderRecoveryPDF makes the page for
 * both uses: saveRecoveryPDF passes the caller's words and no highlight, while
 * renderRecoveryExcerpt passes placeholders and a cell to mark, then reads the result back through
 * poppler. A change to the word grid has to be carried into the highlight boxes and the excerpt's
 * crop.
 */
#include "vault/views/recovery_words_pdf.hpp"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <memory>

#include "base/files.hpp"
#include "ui_kit/views/letter_pdf.hpp"

namespace rizi::vault {
namespace {

// PDF points with the origin at the bottom-left corner; the writer runs at 72 dots per inch, so
// a point is a unit and only the y axis is turned over.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr std::size_t kWordCount = 24;
constexpr int kRowsPerColumn = 8;

// The interface face the install script puts on every machine, as the practice documents use.
constexpr const char* kFamily = "Liberation Sans";

const QColor kInk = Qt::black;
const QColor kHighlightFill = QColor::fromRgbF(0.88, 0.94, 1.0);
const QColor kHighlightStroke = QColor::fromRgbF(0.0, 0.478, 1.0);  // the interface's blue
const QColor kWarningFill = QColor::fromRgbF(1.0, 0.95, 0.81);
constexpr double kHighlightLineWidth = 1.5;
constexpr double kPanelRadius = 10;

// In PDF points with y at the bottom edge, so a box's top edge lies at y + height.
struct PageRect {
    double x, y, width, height;
};

// Only y changes, since the painter wants the top edge measured down from the top of the page. A
// box at y 520 that is 65 high starts at 792 - 520 - 65 = 207.
QRectF onPage(PageRect rect) {
    return {rect.x, kPageHeight - rect.y - rect.height, rect.width, rect.height};
}

QFont font(double size, bool bold) {
    QFont result(QString::fromLatin1(kFamily));
    result.setPointSizeF(size);
    result.setWeight(bold ? QFont::Bold : QFont::Normal);
    return result;
}

// Laid out from the rectangle's top edge down, wrapped at its width and cut at its bottom.
void drawText(QPainter& painter, const QString& text, double size, bool bold, PageRect rect) {
    const auto area = onPage(rect);
    // Without the save and restore pair, this box's clip would cut off whatever is drawn next.
    painter.save();
    painter.setClipRect(area);
    painter.setFont(font(size, bold));
    painter.setPen(kInk);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter.restore();
}

// Index 9 gives column 1, row 1, so x 223 and y 485. The boxes are 65 high but only 35 apart, so
// they overlap; text starts at the top edge, and a single line stays clear of the row below. A
// word that wrapped could run into it.
PageRect wordRect(int index) {
    const int column = index / kRowsPerColumn;
    const int row = index % kRowsPerColumn;
    return {48.0 + 175.0 * column, 520.0 - 35.0 * row, 165, 65};
}

// Has to move together with wordRect. For index 0 it spans y 561 to 586, one point above the top
// of the text at 585, and starts 5 points to its left.
PageRect highlightRect(int index) {
    const int column = index / kRowsPerColumn;
    const int row = index % kRowsPerColumn;
    return {43.0 + 175.0 * column, 561.0 - 35.0 * row, 166, 25};
}

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

namespace {

void paintPage(QPainter& painter, const std::vector<std::string>& words, const std::string& account, Date created,
               std::optional<int> highlight) {
    drawText(painter, QStringLiteral("Rizi Divirur\nNotebook recovery words"), 25, true, {48, 650, 516, 65});
    drawText(painter,
             QStringLiteral("Account: ") + text(account) + QStringLiteral("\nCreated: ") + text(longDateText(created)),
             11, false, {48, 585, 516, 65});

    for (int i = 0; i < static_cast<int>(kWordCount); ++i) {
        // An empty highlight equals no index, so it leaves the grid unmarked. The cell is painted
        // before its word because the opaque fill would cover it.
        if (highlight == i) {
            const auto area = onPage(highlightRect(i));
            painter.fillRect(area, kHighlightFill);
            painter.setPen(QPen(kHighlightStroke, kHighlightLineWidth));
            // drawRect also fills with the current brush, so clearing it leaves just the outline.
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(area);
        }
        drawText(painter, QString::number(i + 1) + QStringLiteral(".  ") + text(words[static_cast<std::size_t>(i)]), 14,
                 true, wordRect(i));
    }

    // Spans y 186 to 288 and is painted before the two texts that lie on it, whose top edges are
    // at 285 and 235.
    QPainterPath panel;
    panel.addRoundedRect(onPage({36, 186, 540, 102}), kPanelRadius, kPanelRadius);
    painter.fillPath(panel, kWarningFill);
    drawText(painter, QStringLiteral("\u26A0 Save securely, beyond this computer"), 13, true, {48, 220, 516, 65});
    drawText(painter,
             QStringLiteral("We recommend a private folder in a secured Google Drive, OneDrive, or similar cloud "
                            "account you can access if this computer is lost, stolen, or broken. Protect that "
                            "account with two-step verification. Do not share this PDF."),
             11, false, {48, 170, 516, 65});
    drawText(painter, QStringLiteral("To restore your notebook"), 13, true, {48, 100, 516, 65});
    drawText(painter,
             QStringLiteral("On a replacement computer, install Rizi Divirur, sign in, choose Recover Notebook, "
                            "and open this PDF. You can also enter these 24 words in order."),
             11, false, {48, 75, 516, 65});
    drawText(painter,
             QStringLiteral("These words are your secret key to recovery. Without this computer or these words, "
                            "Dedo cannot recover your notebook."),
             10, false, {48, 25, 516, 65});
}

}  // namespace

Result<QByteArray, sealing::VaultError> renderRecoveryPDF(const std::vector<std::string>& words,
                                                          const std::string& account, Date created,
                                                          std::optional<int> highlight) {
    // One error stands for both a wrong word count and a PDF that could not be produced.
    const auto refused = fail(sealing::VaultError::invalidEnvelope);
    // paintPage indexes the words from 0 to 23 unchecked, so the count has to be settled first.
    if (words.size() != kWordCount) return refused;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return refused;
    {
        // Scoped so that the painter goes before the writer it draws on, and both are gone before
        // the bytes are returned.
        QPdfWriter writer(&buffer);
        ui_kit::setUpLetterPdf(writer);
        QPainter painter;
        if (!painter.begin(&writer)) return refused;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintPage(painter, words, account, created, highlight);
        // Ended by hand because the destructor would end it too, but without reporting a failure.
        if (!painter.end()) return refused;
    }
    return bytes;
}

// A null image stands for a failure at any step. The placeholders pass the word count check like
// real words, and the account is left empty.
QImage renderRecoveryExcerpt(int position, Date created, double scale) {
    // Drawn from the document itself, so the picture is the page the clinician saved, cell for
    // cell, with only the words hidden.
    const auto bytes = renderRecoveryPDF(std::vector<std::string>(kWordCount, "________"), "", created, position);
    if (!bytes) return {};
    // This setting holds for the whole process: poppler's messages stay dropped after this call
    // returns.
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    // Poppler reads the data in place, so bytes must outlive document; being declared first, it is
    // destroyed last.
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes->constData(), static_cast<int>(bytes->size())));
    if (!document || document->pages() < 1) return {};
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page) return {};
    // Takes in the whole grid: the highlight boxes run from y 316 in the bottom row to 586 in the
    // top one, within 310 to 595. The warning panel stays out, ending at 288.
    const QRectF crop = onPage(PageRect{32, 310, 548, 285});
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    // At 72 dots per inch a point is one pixel, so resolution and crop grow by the same factor. At
    // scale 2 the page is rendered at 144, and the crop starts at pixel 64, 394 and measures 1096
    // by 570.
    const double dotsPerInch = 72.0 * scale;
    const poppler::image rendered = renderer.render_page(
        page.get(), dotsPerInch, dotsPerInch, static_cast<int>(std::lround(crop.x() * scale)),
        static_cast<int>(std::lround(crop.y() * scale)), static_cast<int>(std::lround(crop.width() * scale)),
        static_cast<int>(std::lround(crop.height() * scale)));
    // The QImage below reads the buffer as ARGB32, so pixels in another layout must not get that
    // far.
    if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32) return {};
    const QImage view(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                      rendered.bytes_per_row(), QImage::Format_ARGB32);
    return view.copy();  // the renderer's buffer goes with it
}

Result<void, std::string> saveRecoveryPDF(const QString& path, const std::vector<std::string>& words,
                                          const std::string& account, Date created) {
    // Rendered in full before the file is touched, so a page that cannot be made leaves an
    // existing file at the path as it was.
    const auto bytes = renderRecoveryPDF(words, account, created, std::nullopt);
    if (!bytes || path.isEmpty()) return fail(std::string(kRecoveryPdfSaveErrorText));
    const auto written = files::atomicReplace(std::filesystem::path(path.toStdString()),
                                              std::string_view(bytes->constData(), bytes->size()), 0600);
    if (!written) return fail(std::string(kRecoveryPdfSaveErrorText));
    return {};
}

}  // namespace rizi::vault
