#pragma once

// What the page and the card of a practice document share: the paper stock, the desk's soft
// gradient, the serif face of titles, the letterhead, our own leaf and arrow glyphs, text set
// as paper blocks, and a soft shadow under a rounded shape.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui_kit/color.hpp"

class QPainter;
class QTextCursor;
class QTextDocument;

namespace rizi::legal {

inline constexpr char kLegalLetterhead[] = "RIZI DIVIRUR";

// The paper's ink at `opacity`.
[[nodiscard]] QColor paperInk(double opacity = 1.0);
// The paper stock across `bounds`, from its top-leading to its bottom-trailing corner.
[[nodiscard]] QLinearGradient paperStockGradient(const QRectF& bounds, Qt::LayoutDirection direction);
// The desk's colour for `scheme` as a soft top-to-bottom gradient across `bounds`.
[[nodiscard]] QLinearGradient deskGradient(const QRectF& bounds, ui_kit::ColorScheme scheme);

// The paper stock filling whatever frame it is given. Lay it beneath other views: it lets
// clicks through and is not announced.
class LegalPaperStock final : public QWidget {
public:
    explicit LegalPaperStock(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The desktop's serif face (fontconfig's "serif") at a size in points, regular weight.
[[nodiscard]] QFont paperSerifFont(double size);
// The letterhead's medium capitals at a size in points with their letter spacing.
[[nodiscard]] QFont letterheadFont(double size, double tracking);

// Our glyphs, outlines to fill, drawn for a symbol of `size` points in a square of that side
// with its top-left corner at the origin: a leaf with its rib (light lines) and an arrow to
// the upper right (semibold lines).
[[nodiscard]] QPainterPath leafGlyph(double size);
[[nodiscard]] QPainterPath arrowUpRightGlyph(double size);

// Appends one block of paper text at `cursor` (at the end of its document): `text` verbatim,
// its line feeds breaking lines inside the block, `lineSpacing` points between its lines and
// `spaceAbove` points between it and the block before; none fills the document's first block.
void appendPaperBlock(QTextCursor& cursor, const QString& text, const QFont& font, const QColor& color,
                      double lineSpacing, std::optional<double> spaceAbove);
// The height of a document of paper blocks laid out at its text width, without the spacing Qt
// adds after the last line.
[[nodiscard]] double paperTextHeight(const QTextDocument& document);

// A soft shadow cast by a rounded rectangle: its shape in one colour, blurred by `radius`
// points and moved by `offset`. The blurred picture is kept until the shape, the colour, the
// blur or the pixel ratio change.
class RoundedShadow final {
public:
    void paint(QPainter& painter, const QRectF& shape, double cornerRadius, const QColor& color, double radius,
               QPointF offset);

private:
    QImage layer_;
    QSizeF size_;
    double cornerRadius_ = -1;
    double radius_ = -1;
    QColor color_;
};

}  // namespace rizi::legal
