/*
 * Renders a practice document as a paginated PDF in memory and saves it to a path, which download
 * asks the user for. The opening words of the text choose a style; the text is then split into
 * styled paragraphs, wrapped into lines, and cut into pages by pageEnd, which drawPage paints one
 * at a time. Headings, kept-together ranges and lines are all located by UTF-16 offsets into one
 * styled text, so those offsets must stay in step. Page breaking and drawing also have to add up
 * spacing in the same way.
 */
#include "legal/views/practice_legal_pdf.hpp"

#include <QBuffer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "base/files.hpp"
#include "base/unicode.hpp"
#include "legal/legal_paper.hpp"
#include "ui_kit/views/letter_pdf.hpp"

namespace rizi::legal::practice_legal_pdf {
namespace {

// All sizes in points; the writer runs at 72 dots per inch, so a point is a unit. Page
// coordinates below count from the bottom edge, as the printed numbers do.
constexpr double kPageWidth = 612;
// Painter coordinates grow downwards, so drawing subtracts these heights from the page height: the
// header baseline at 754 lands at 792 - 754 = 38 from the top.
constexpr double kPageHeight = 792;
constexpr double kMarginLeft = 54;
constexpr double kHeaderBaseline = 754;
constexpr double kFooterBaseline = 34;
constexpr double kTitleSize = 21;
constexpr double kConsentTitleSize = 27;
constexpr double kTitleDetailSize = 10;
constexpr double kBodySize = 10.5;
constexpr double kHeadingSize = 11;
constexpr double kHeaderSize = 9;
constexpr double kFooterSize = 8;
constexpr double kTitleSpacingAfter = 4;
constexpr double kHeadingSpacingBefore = 3;
constexpr double kHeadingSpacingAfter = 5;
constexpr double kMultiLineSpacingAfter = 4;

// The interface font and the serif of the consent form's title. Both come from the fonts the
// install script puts on every machine, so the same text gives the same pages everywhere.
constexpr const char* kSystemFamily = "Liberation Sans";
constexpr const char* kSerifFamily = "Liberation Serif";

const QColor kInk = Qt::black;
const QColor kDarkGrey = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
const QColor kConsentHeading = QColor::fromRgbF(0.22, 0.35, 0.29);

// What differs between document types: the space added under each line, the space after
// paragraphs, the look of titles and headings, and the text rectangle, whose bottom is counted up
// from the page's lower edge.
struct Style {
    double lineSpacing;
    double titleDetailAfter;
    double headingDetailAfter;
    double singleLineBodyAfter;
    bool serifTitle;
    bool colouredHeadings;
    double rectBottom, rectHeight;
    bool runningHeader;
};

// The rectangle's top follows from its bottom and height: 792 - (64 + 660) = 68, which leaves room
// for the running header at 38. The consent form starts at 792 - (48 + 708) = 36, where that
// header would run into the text, so it has none.
constexpr Style kAgreementStyle{1, 6, 6, 6, false, false, 64, 660, true};
constexpr Style kConsentStyle{1, 5, 5, 5, true, true, 48, 708, false};
constexpr Style kPlainStyle{2, 16, 8, 8, false, false, 64, 660, true};
// The page width less the left margin on both sides: 612 - 2 * 54 = 504.
constexpr double kRectWidth = 504;

// Compares the very first characters, before render trims the text, so leading white space leads
// to the plain style. The consent title has to fill its whole line: "Client Consent Form" also
// gets the plain style.
const Style& styleFor(std::string_view text) {
    if (text.starts_with("Business Associate Agreement")) return kAgreementStyle;
    if (text.starts_with("Client Consent\n") || text.starts_with("Client Consent\r\n")) return kConsentStyle;
    return kPlainStyle;
}

QFont font(const char* family, double size, QFont::Weight weight) {
    QFont result(QString::fromLatin1(family));
    result.setPointSizeF(size);
    result.setWeight(weight);
    result.setKerning(true);
    return result;
}

QFont systemFont(double size, QFont::Weight weight = QFont::Normal) {
    return font(kSystemFamily, size, weight);
}

// Without the serif installed, the title falls back to the interface family at the same size and
// weight, rather than to whatever substitute Qt would choose.
QFont consentTitleFont() {
    if (QFontDatabase::hasFamily(QString::fromLatin1(kSerifFamily)))
        return font(kSerifFamily, kConsentTitleSize, QFont::Bold);
    return systemFont(kConsentTitleSize, QFont::Bold);
}

// One line of the styled text with its paragraph style: every line feed ends a paragraph.
struct Paragraph {
    QString text;   // without its line feed
    int start = 0;  // in the styled text, UTF-16 code units
    QFont font;
    QColor colour = kInk;
    double spacingBefore = 0;
    double spacingAfter = 0;
};

// Half-open: `end` is the offset just after the last line feed covered.
struct Range {
    int start = 0;
    int end = 0;
};

struct StyledText {
    std::vector<Paragraph> paragraphs;
    std::vector<int> headingStarts;
    std::vector<Range> keepTogether;
    int length = 0;
};

// Collects paragraphs while keeping the running offset. Call markHeading before adding the
// heading, since it records the offset where the next paragraph will start; call keepTogether
// after adding the block, since it closes the range at the current offset. finish moves the text
// out, so the builder is spent afterwards.
class Builder {
public:
    // Each of the block's lines becomes a paragraph of that look.
    void add(std::string_view lines, const QFont& font, QColor colour, double before, double after) {
        std::size_t from = 0;
        while (true) {
            const auto end = lines.find('\n', from);
            const auto line = lines.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
            Paragraph paragraph{QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())),
                                text_.length,
                                font,
                                colour,
                                before,
                                after};
            // Counts the converted QString, not the UTF-8 bytes, because QTextLayout reports
            // positions in UTF-16 units. The extra 1 stands for the line feed: "ab\ncd" gives
            // starts 0 and 3 and a length of 6. An empty line still takes one unit, so no two
            // paragraphs share a start.
            text_.length += static_cast<int>(paragraph.text.size()) + 1;
            text_.paragraphs.push_back(std::move(paragraph));
            if (end == std::string_view::npos) return;
            from = end + 1;
        }
    }
    [[nodiscard]] int position() const { return text_.length; }
    void markHeading() { text_.headingStarts.push_back(text_.length); }
    void keepTogether(int start) { text_.keepTogether.push_back({start, text_.length}); }
    [[nodiscard]] StyledText finish() { return std::move(text_); }

private:
    StyledText text_;
};

// Gives each block its fonts and spacing by kind; whatever is neither title nor body is treated as
// a heading. Blocks opening with one of two fixed phrases are also marked to stay on one page,
// detail included.
StyledText styledText(std::string_view trimmed, const Style& style) {
    Builder builder;
    for (const auto& block : legalPaperParagraphs(trimmed)) {
        const int start = builder.position();
        const auto& lead = block.text;
        using Kind = LegalPaperParagraph::Kind;
        if (block.kind == Kind::title) {
            builder.add(lead, style.serifTitle ? consentTitleFont() : systemFont(kTitleSize, QFont::DemiBold), kInk, 0,
                        kTitleSpacingAfter);
            if (block.detail) builder.add(*block.detail, systemFont(kTitleDetailSize), kInk, 0, style.titleDetailAfter);
        } else if (block.kind == Kind::body) {
            // The spacing applies after every line of the block, so a body of several lines uses
            // the tighter 4 points instead of the style's 5, 6 or 8.
            const bool multiLine = lead.find('\n') != std::string::npos;
            builder.add(lead, systemFont(kBodySize), kInk, 0,
                        multiLine ? kMultiLineSpacingAfter : style.singleLineBodyAfter);
        } else {
            builder.markHeading();
            builder.add(lead, systemFont(kHeadingSize, QFont::DemiBold),
                        style.colouredHeadings ? kConsentHeading : kInk, kHeadingSpacingBefore, kHeadingSpacingAfter);
            if (block.detail) builder.add(*block.detail, systemFont(kBodySize), kInk, 0, style.headingDetailAfter);
        }
        const std::string_view whole = lead;
        if (whole.starts_with("Electronic acceptance record") || whole.starts_with("Client name:"))
            builder.keepTogether(start);
    }
    return builder.finish();
}

// A laid-out line: where it starts and ends in the styled text and the room it takes.
struct Line {
    const Paragraph* paragraph = nullptr;
    QTextLayout* layout = nullptr;
    int index = 0;  // within its layout
    int start = 0;
    int end = 0;
    double before = 0;  // the paragraph's spacing, on its first line
    double height = 0;  // the line with its spacing
    double after = 0;   // the paragraph's spacing, on its last line
};

// Owns the text layouts that the lines point into. Growing the vector moves the unique_ptrs but
// not the layouts themselves, so the pointers in `lines` stay valid.
struct Layout {
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<Line> lines;
};

// Wraps each paragraph to the text width and flattens the result into one list of lines. The lines
// keep pointers to the paragraphs, so `text` must outlive the returned layout. Passing the device
// makes the font metrics those of the PDF writer instead of the screen.
Layout layOut(const StyledText& text, const Style& style, QPaintDevice* device) {
    Layout result;
    for (const auto& paragraph : text.paragraphs) {
        auto layout = std::make_unique<QTextLayout>(paragraph.text, paragraph.font, device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        std::vector<Line> lines;
        while (true) {
            auto line = layout->createLine();
            if (!line.isValid()) break;
            // The width has to be set before the line's length and height are read, since that is
            // what breaks the text and fills the line.
            line.setLineWidth(kRectWidth);
            lines.push_back({&paragraph, layout.get(), line.lineNumber(), paragraph.start + line.textStart(),
                             paragraph.start + line.textStart() + line.textLength(), 0,
                             line.height() + style.lineSpacing, 0});
        }
        layout->endLayout();
        // The line feed belongs to the paragraph's last line.
        lines.back().end = paragraph.start + static_cast<int>(paragraph.text.size()) + 1;
        // QTextLayout yields one line even for empty text, so front() and back() exist and a blank
        // line keeps its height. In a one-line paragraph both spacings land on the same line.
        lines.front().before = paragraph.spacingBefore;
        lines.back().after = paragraph.spacingAfter;
        result.lines.insert(result.lines.end(), lines.begin(), lines.end());
        result.layouts.push_back(std::move(layout));
    }
    return result;
}

// The lines of one page from `first`: as many as the text rectangle holds, then moved back so
// that a kept-together range that would be cut begins the next page, and so that a heading is
// never the page's last line.
std::size_t pageEnd(const Layout& layout, const StyledText& text, const Style& style, std::size_t first) {
    double used = 0;
    std::size_t end = first;
    while (end < layout.lines.size()) {
        const auto& line = layout.lines[end];
        // Spacing before a paragraph is dropped at the top of a page; drawPage skips it in the
        // same way.
        const double needed = (end == first ? 0 : line.before) + line.height;
        if (used + needed > style.rectHeight) break;
        // Spacing after a line is added once the line has been accepted, so it may run past the
        // rectangle. With 640 of 660 used, a line of 18 with 6 after it fits at 658; the total
        // becomes 664 and the next line goes to a new page.
        used += needed + line.after;
        ++end;
    }
    // Not even one line fits. Returning `first` tells render that no progress is possible, and it
    // fails instead of looping forever.
    if (end == first) return first;
    const int position = layout.lines[first].start;
    // Finds the first line on this page that starts at or after the given offset; that line then
    // opens the next page.
    const auto cutAt = [&](int at) {
        auto cut = first;
        while (cut < end && layout.lines[cut].start < at) ++cut;
        return cut;
    };
    const int frameEnd = layout.lines[end - 1].end;
    for (const auto& range : text.keepTogether) {
        // With a page covering offsets 0 to 900, a range from 850 to 1000 is cut, so the page ends
        // before 850. A range that already starts at the top of the page is left to split: moving
        // it would leave the page empty and stop progress. One that ends exactly at `frameEnd`
        // fits.
        if (range.start > position && range.start < frameEnd && range.end > frameEnd) {
            end = cutAt(range.start);
            break;
        }
    }
    // A heading that closes the whole text has nothing to stay with: it keeps its place.
    if (end == layout.lines.size()) return end;
    // Read after the range check, so a heading left at the bottom by moving a range is caught as
    // well. The line exists because any cut so far lies beyond the page's first line.
    const auto& last = layout.lines[end - 1];
    for (auto heading = text.headingStarts.rbegin(); heading != text.headingStarts.rend(); ++heading) {
        if (*heading >= last.start && *heading < last.end) {
            // A heading that is itself the page's first line stays, since moving it would leave
            // nothing on the page.
            if (*heading > position) end = cutAt(*heading);
            break;
        }
    }
    return end;
}

// Paints the lines from `first` up to but not including `end`, then the footer with the page
// number. The vertical steps mirror the sums in pageEnd; changing one without the other would let
// text leave the rectangle.
void drawPage(QPainter& painter, const Layout& layout, const Style& style, std::size_t first, std::size_t end,
              int pageNumber) {
    const double top = kPageHeight - (style.rectBottom + style.rectHeight);
    if (style.runningHeader) {
        painter.setFont(systemFont(kHeaderSize));
        painter.setPen(kDarkGrey);
        painter.drawText(QPointF(kMarginLeft, kPageHeight - kHeaderBaseline), QStringLiteral("RIZI DIVIRUR"));
    }
    double y = top;
    for (auto index = first; index < end; ++index) {
        const auto& line = layout.lines[index];
        if (index != first) y += line.before;
        painter.setPen(line.paragraph->colour);
        const auto textLine = line.layout->lineAt(line.index);
        // Subtracting the line's own offset within its layout places it purely by `y`, so lines of
        // one paragraph can fall on different pages.
        textLine.draw(&painter, QPointF(kMarginLeft - textLine.x(), y - textLine.y()));
        y += line.height + line.after;
    }
    painter.setFont(systemFont(kFooterSize));
    painter.setPen(kDarkGrey);
    painter.drawText(QPointF(kMarginLeft, kPageHeight - kFooterBaseline),
                     QStringLiteral("Rizi Divirur  \u2022  %1").arg(pageNumber));
}

PracticeLegalError creationError() {
    return {std::string(kPdfCreationErrorText)};
}

}  // namespace

// Returns the finished PDF bytes, or the creation error if the buffer or painter cannot start or
// finish, or if a line is taller than the text rectangle.
Result<QByteArray, PracticeLegalError> render(std::string_view text) {
    const auto& style = styleFor(text);
    const auto trimmed = unicode::trimmingWhitespaceAndNewlines(text);
    const auto styled = styledText(trimmed, style);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return fail(creationError());
    QPdfWriter writer(&buffer);
    ui_kit::setUpLetterPdf(writer);
    QPainter painter;
    if (!painter.begin(&writer)) return fail(creationError());
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The lines are measured against the writer, so its page setup must already be done. `styled`
    // stays alive through the loop because the lines point into it.
    const auto layout = layOut(styled, style, &writer);
    std::size_t first = 0;
    int pageNumber = 1;
    while (first < layout.lines.size()) {
        const auto end = pageEnd(layout, styled, style, first);
        if (end == first) {
            painter.end();
            return fail(creationError());
        }
        // The writer already has its first page once painting begins, so a new one is requested
        // from the second page on.
        if (pageNumber > 1) writer.newPage();
        drawPage(painter, layout, style, first, end, pageNumber);
        first = end;
        ++pageNumber;
    }
    // Ending the painter writes the closing part of the PDF into the buffer, so `bytes` is
    // complete only after this.
    if (!painter.end()) return fail(creationError());
    return bytes;
}

QString suggestedFileName(PracticeLegalDocument::Kind kind) {
    return kind == PracticeLegalDocument::Kind::baa ? QStringLiteral("Rizi Divirur - BAA.pdf")
                                                    : QStringLiteral("Rizi Divirur - Client Consent.pdf");
}

// A rendering error is returned unchanged, while a file error is wrapped with its own description
// as `passedOn`. Mode 0600 lets only the file's owner read and write it.
Result<void, PracticeLegalError> save(const PracticeLegalDocument& document, const QString& path) {
    auto bytes = render(document.text);
    if (!bytes) return fail(std::move(bytes).error());
    auto written = files::atomicReplace(path.toStdString(), std::string_view(bytes->constData(), bytes->size()), 0600);
    if (!written) return fail(PracticeLegalError{written.error().description(), PracticeLegalError::Kind::passedOn});
    return {};
}

// Returns at once and reports through `done` later, so whatever `done` captures must still be
// valid when the dialog closes. Cancelling counts as success with nothing saved, the same result
// as an empty path.
void download(QWidget* parent, const PracticeLegalDocument& document,
              std::function<void(Result<void, PracticeLegalError>)> done) {
    auto* dialog = new QFileDialog(parent);  // deletes itself when closed
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const auto title = PracticeLegalDocument::title(document.kind);
    dialog->setWindowTitle(QStringLiteral("Download ") +
                           QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    dialog->setNameFilter(QStringLiteral("PDF (*.pdf)"));
    // A name typed without an extension gets ".pdf" added.
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(suggestedFileName(document.kind));
    // Shared by both handlers: after a file has been chosen, the `finished` handler sees the flag
    // and does not call `done` a second time.
    auto answered = std::make_shared<bool>(false);
    // The document is captured by value because the caller's reference may be gone by the time the
    // user answers.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [document, done, answered](const QString& path) {
        *answered = true;
        done(path.isEmpty() ? Result<void, PracticeLegalError>() : save(document, path));
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
        if (!*answered) done({});
    });
    dialog->open();
}

}  // namespace rizi::legal::practice_legal_pdf
