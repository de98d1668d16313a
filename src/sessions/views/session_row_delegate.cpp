/*
 * Measures, lays out and paints one session row directly onto a QPainter. layout() turns a row and
 * a content rectangle into the positions of its parts, and paint() draws from that same geometry,
 * so drawn parts and computed parts agree. height() reaches the same total by a shortcut, so the
 * two sums have to change together. Both rely on font metrics taken once in the constructor. Title
 * wrapping sits in elidedLines(), and the recording mark's shape in sessionWaveformPath().
 */
#include "sessions/views/session_row_delegate.hpp"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <array>

#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::sessions {

namespace {

// The recording mark: a few bars of a sound wave, as tall as the caption font.
constexpr double kSessionRowMarkHeight = 10;
constexpr double kSessionRowMarkWidth = 12;

// Three dots, as the semibold ellipsis of the button's 14-point label.
QPainterPath rowEllipsisPath(const QRectF& box) {
    constexpr double diameter = 2.6;
    // Measured from centre to centre: dots at -4.6, 0 and 4.6 span 9.2 + 2.6 = 11.8, about half of
    // the 24-wide options box.
    constexpr double gap = 4.6;
    QPainterPath dots;
    for (int i = -1; i <= 1; ++i) {
        const QPointF centre = box.center() + QPointF(gap * i, 0);
        dots.addEllipse(centre, diameter / 2, diameter / 2);
    }
    return dots;
}

}  // namespace

// Wraps through QTextLayout and puts whatever remains on the last allowed line. At least one entry
// comes back, even for empty text, so a row keeps room for a title line. With `maxLines` at zero
// or below, the text is returned unwrapped.
QStringList elidedLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0) return QStringList{text};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The line has no length until it gets a width, so this comes before textLength() is read.
        // The floor of 1 avoids a zero or negative width in a very narrow row.
        line.setLineWidth(std::max(1.0, width));
        // With `maxLines` 2, the first pass goes on (0 + 1 is not 2) and the second stops here (1
        // + 1). A shorter text leaves through the isValid() check instead.
        if (lines.size() + 1 == maxLines) {
            // The last allowed line takes the rest of the text, elided.
            const QString rest = text.mid(line.textStart()).simplified();
            // elidedText() returns text that fits unchanged, so the ellipsis appears only when
            // something is cut.
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty()) lines << QString();
    return lines;
}

// The font functions are static, so they can be called while members are still being initialised.
// Measuring fonts needs a running QGuiApplication, so a painter cannot be built before it.
SessionRowPainter::SessionRowPainter(LocalCalendar calendar, std::string localeName)
    : calendar_(std::move(calendar)),
      localeName_(std::move(localeName)),
      titleMetrics_(titleFont()),
      calloutLine_(QFontMetricsF(calloutFont()).lineSpacing()),
      captionLine_(QFontMetricsF(captionFont()).lineSpacing()) {}

QFont SessionRowPainter::titleFont() {
    return ui_kit::systemFont(SessionRowStyle::kTitleSize, QFont::Medium);
}

QFont SessionRowPainter::calloutFont() {
    return ui_kit::systemFont(SessionRowStyle::kCalloutSize);
}

QFont SessionRowPainter::captionFont() {
    return ui_kit::systemFont(SessionRowStyle::kCaptionSize);
}

QString SessionRowPainter::dateText(Date date) const {
    return QString::fromStdString(calendar_.format(date, kRowDateSkeleton, localeName_));
}

// Works from top to bottom with a running `y`. Text column and options button are each centred in
// the taller of the two. With line spacings of 16, 15 and 12, a two-line title and a client line
// give 32 + 6 + 12 + 15 + 6 = 71, and a row height of 71 + 16 = 87.
SessionRowGeometry SessionRowPainter::layout(const SessionListRow& row, const QRectF& content) const {
    using S = SessionRowStyle;
    SessionRowGeometry geometry;
    const double textWidth = std::max(1.0, content.width() - S::kSpacing - S::kOptionsBox);
    // The mark takes its room from the title alone: at a content width of 300 the text column is
    // 268, and an active row's title gets 248.
    const double titleWidth = row.active ? std::max(1.0, textWidth - S::kSpacing - kSessionRowMarkWidth) : textWidth;

    const QFontMetricsF& titleMetrics = titleMetrics_;
    geometry.titleLines =
        elidedLines(QString::fromStdString(row.title), titleFont(), titleWidth, SessionRowStyle::kTitleMaxLines);
    // The mark follows the end of the widest title line, not the column's edge, so the real text
    // width is needed.
    double usedTitleWidth = 0;
    for (const QString& line : geometry.titleLines)
        usedTitleWidth = std::max(usedTitleWidth, titleMetrics.horizontalAdvance(line));
    const double titleHeight = titleMetrics.lineSpacing() * static_cast<double>(geometry.titleLines.size());

    const double calloutHeight = calloutLine_;
    const double captionHeight = captionLine_;
    double textHeight = titleHeight + S::kLineSpacing + captionHeight;
    if (row.clientName) textHeight += calloutHeight + S::kLineSpacing;
    const double inner = std::max(textHeight, S::kOptionsBox);
    geometry.height = inner + 2 * S::kVerticalPadding;

    double y = content.top() + S::kVerticalPadding + (inner - textHeight) / 2;
    geometry.title = QRectF(content.left(), y, std::min(usedTitleWidth, titleWidth), titleHeight);
    if (row.active) {
        geometry.activeMark =
            QRectF(geometry.title.right() + S::kSpacing, y + (titleHeight - kSessionRowMarkHeight) / 2,
                   kSessionRowMarkWidth, kSessionRowMarkHeight);
    }
    y += titleHeight + S::kLineSpacing;
    if (row.clientName) {
        geometry.client = QRectF(content.left(), y, textWidth, calloutHeight);
        y += calloutHeight + S::kLineSpacing;
    }
    geometry.date = QRectF(content.left(), y, textWidth, captionHeight);
    geometry.options =
        QRectF(content.right() - S::kOptionsBox, content.top() + S::kVerticalPadding + (inner - S::kOptionsBox) / 2,
               S::kOptionsBox, S::kOptionsBox);
    // The dot ends 3 above the options box, as it is lifted by 10 and is 7 tall. Without
    // suggestions the rectangle stays empty, which paint() takes as no dot.
    if (row.hasPendingFactSuggestions) {
        geometry.dot = QRectF(geometry.options.center().x() - S::kDotDiameter / 2, geometry.options.top() - S::kDotLift,
                              S::kDotDiameter, S::kDotDiameter);
    }
    return geometry;
}

double SessionRowPainter::height(const SessionListRow& row, double width) const {
    // The same sum as the layout's, without laying the title out: a title that does not fit one
    // line takes two (the second elided when needed).
    using S = SessionRowStyle;
    const double textWidth = std::max(1.0, width - S::kSpacing - S::kOptionsBox);
    const double titleWidth = row.active ? std::max(1.0, textWidth - S::kSpacing - kSessionRowMarkWidth) : textWidth;
    const QString title = QString::fromStdString(row.title);
    // A 260-wide title at row width 300 fits the 268 of an inactive row, but counts as two lines
    // in an active one, which leaves 248. An empty title counts as one line, as in elidedLines().
    const int lines = title.isEmpty() || titleMetrics_.horizontalAdvance(title) <= titleWidth ? 1 : S::kTitleMaxLines;
    double textHeight = titleMetrics_.lineSpacing() * lines + S::kLineSpacing + captionLine_;
    if (row.clientName) textHeight += calloutLine_ + S::kLineSpacing;
    return std::max(textHeight, S::kOptionsBox) + 2 * S::kVerticalPadding;
}

void SessionRowPainter::paint(QPainter& painter, const SessionListRow& row, const QRectF& content,
                              const SessionRowColors& colors) const {
    const SessionRowGeometry geometry = layout(row, content);
    // Pairs with restore() at the end, so fonts, pens, brush and hints set here do not leak into
    // what the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setFont(titleFont());
    painter.setPen(colors.primary);
    const double lineHeight = QFontMetricsF(titleFont()).lineSpacing();
    for (qsizetype i = 0; i < geometry.titleLines.size(); ++i) {
        const QRectF line(geometry.title.left(), geometry.title.top() + lineHeight * static_cast<double>(i),
                          content.width(), lineHeight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, geometry.titleLines[i]);
    }
    if (row.active) painter.fillPath(sessionWaveformPath(geometry.activeMark, 1.4), colors.primary);

    if (row.clientName) {
        QColor client = colors.primary;
        // Multiplies the alpha instead of replacing it, so a translucent primary colour stays in
        // proportion: 0.8 becomes 0.56.
        client.setAlphaF(client.alphaF() * SessionRowStyle::kClientOpacity);
        painter.setFont(calloutFont());
        painter.setPen(client);
        const QString name =
            QFontMetricsF(calloutFont())
                .elidedText(QString::fromStdString(*row.clientName), Qt::ElideRight, geometry.client.width());
        painter.drawText(geometry.client, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    }

    painter.setFont(captionFont());
    painter.setPen(colors.secondary);
    painter.drawText(
        geometry.date, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(captionFont()).elidedText(dateText(row.date), Qt::ElideRight, geometry.date.width()));

    painter.fillPath(rowEllipsisPath(geometry.options), colors.secondary);
    if (!geometry.dot.isEmpty()) {
        // The pen still holds the caption colour and would outline the dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.dot);
        painter.drawEllipse(geometry.dot);
    }
    painter.restore();
}

QPainterPath sessionWaveformPath(const QRectF& box, double lineWidth) {
    constexpr std::array<double, 5> heights{0.4, 0.8, 1.0, 0.65, 0.35};
    const double step = box.width() / static_cast<double>(heights.size());
    QPainterPath bars;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // The half step centres each bar in its fifth of the box. At a width of 12 the step is 2.4
        // and the bars stand at 1.2, 3.6, 6, 8.4 and 10.8.
        const double x = box.left() + step * (static_cast<double>(i) + 0.5);
        const double half = box.height() * heights[i] / 2;
        bars.moveTo(x, box.center().y() - half);
        bars.lineTo(x, box.center().y() + half);
    }
    // paint() fills the returned path, so the bars' thickness has to be part of the shape.
    return ui_kit::roundStroke(bars, lineWidth);
}

}  // namespace rizi::sessions
