#include "facts_board/views/fact_chip.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using ChipKind = model::ClientFactSuggestion::Kind;
using ChipMeasure = FactChipStyle;

constexpr double kChipCalloutSize = 12;
constexpr double kChipCaptionSize = 10;
constexpr int kChipTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// The kinds' tints: green adds, purple updates, red removes.
QColor chipKindTint(ChipKind kind, ui_kit::ColorScheme scheme) {
    const bool dark = scheme == ui_kit::ColorScheme::dark;
    switch (kind) {
        case ChipKind::add:
            return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
        case ChipKind::update:
            return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
        case ChipKind::remove:
            return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    }
    return {};
}

// What the chip shows: an update shows the proposed fact, every other chip its own.
const model::ClientFact& chipShownFact(const DisplayedFact& fact) {
    if (fact.suggestion && fact.suggestion->kind == ChipKind::update) return fact.suggestion->fact;
    return fact.fact;
}

}  // namespace

QString chipAccessibleName(const model::ClientFact& shown) {
    const QString text = QString::fromStdString(shown.text);
    if (shown.emoji.empty()) return text;
    return QString::fromStdString(shown.emoji) + QLatin1Char(' ') + text;
}

FactChip::FactChip(DisplayedFact fact, QWidget* parent) : QWidget(parent), fact_(std::move(fact)) {
    const auto& shown = chipShownFact(fact_);
    const bool isUpdate = fact_.suggestion && fact_.suggestion->kind == ChipKind::update;
    // An empty emoji of the chip's own fact shows a plus; an update's proposal shows as it is.
    emoji_ = shown.emoji.empty() && !isUpdate ? QString(QChar(0xFF0B)) : QString::fromStdString(shown.emoji);
    if (isUpdate) {
        lines_.push_back({QStringLiteral("Updated"), ui_kit::systemFont(kChipCaptionSize, QFont::DemiBold)});
        if (fact_.suggestion->originalFact) {
            lines_.push_back({QString::fromStdString(fact_.suggestion->originalFact->text),
                              ui_kit::systemFont(kChipCalloutSize), true, true});
        }
    }
    lines_.push_back({QString::fromStdString(shown.text), ui_kit::systemFont(kChipCalloutSize)});

    ui_kit::setAccessibleRole(*this, QAccessible::StaticText);
    setAccessibleName(chipAccessibleName(shown));
}

void FactChip::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

double FactChip::sidePadding() const {
    return fact_.suggestion ? ChipMeasure::kSuggestionPadding : ChipMeasure::kPlainPadding;
}

QRectF FactChip::lineBounds(const Line& line, double width) const {
    return QFontMetricsF(line.font).boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), kChipTextFlags, line.text);
}

double FactChip::columnHeight(double width) const {
    double height = 0;
    for (const auto& line : lines_) height += lineBounds(line, width).height();
    return height + ChipMeasure::kLineSpacing * static_cast<double>(lines_.size() - 1);
}

double FactChip::idealWidth() const {
    double widest = 0;
    for (const auto& line : lines_) {
        widest = std::max(
            widest, QFontMetricsF(line.font).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, line.text).width());
    }
    double width = 2 * sidePadding() + ChipMeasure::kEmojiBox + ChipMeasure::kSpacing + std::ceil(widest);
    if (fact_.suggestion) width = std::max(width, ChipMeasure::kSuggestionMinimumWidth);
    return width;
}

QSizeF FactChip::sizeForWidth(double width) const {
    const double chrome = 2 * sidePadding() + ChipMeasure::kEmojiBox + ChipMeasure::kSpacing;
    const double column = std::max(width - chrome, 1.0);
    double widest = 0;
    for (const auto& line : lines_) widest = std::max(widest, lineBounds(line, column).width());
    double chipWidth = chrome + std::ceil(widest);
    if (fact_.suggestion) chipWidth = std::max(chipWidth, ChipMeasure::kSuggestionMinimumWidth);
    const double content = std::max(ChipMeasure::kEmojiBox, std::ceil(columnHeight(column)));
    return {chipWidth, ChipMeasure::kTopRoom + 2 * ChipMeasure::kVerticalPadding + content};
}

void FactChip::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF shape(0, ChipMeasure::kTopRoom, width(), height() - ChipMeasure::kTopRoom);

    if (fact_.suggestion) {
        const QColor tint = chipKindTint(fact_.suggestion->kind, scheme_);
        QPainterPath rounded;
        rounded.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), ChipMeasure::kTintRadius,
                               ChipMeasure::kTintRadius);
        QColor fill = tint;
        fill.setAlphaF(scheme_ == ui_kit::ColorScheme::dark ? 0.19f : 0.1f);
        painter.fillPath(rounded, fill);
        QColor edge = tint;
        edge.setAlphaF(0.16f);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(rounded);
    }

    const double side = sidePadding();
    const QRectF content = shape.adjusted(side, ChipMeasure::kVerticalPadding, -side, -ChipMeasure::kVerticalPadding);
    const QColor primary = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    const QColor secondary = ui_kit::toQColor(ui_kit::secondaryForeground(scheme_));

    painter.setFont(ui_kit::systemFont(ChipMeasure::kEmojiSize));
    painter.setPen(primary);
    const QRectF emojiBox(content.left(), content.center().y() - ChipMeasure::kEmojiBox / 2, ChipMeasure::kEmojiBox,
                          ChipMeasure::kEmojiBox);
    painter.drawText(emojiBox, Qt::AlignCenter, emoji_);

    const double columnLeft = content.left() + ChipMeasure::kEmojiBox + ChipMeasure::kSpacing;
    const double columnWidth = std::max(content.right() - columnLeft, 1.0);
    double y = content.center().y() - columnHeight(columnWidth) / 2;
    for (const auto& line : lines_) {
        QFont font = line.font;
        font.setStrikeOut(line.struckThrough);
        painter.setFont(font);
        painter.setPen(line.secondary ? secondary : primary);
        const QRectF bounds = lineBounds(line, columnWidth);
        painter.drawText(QRectF(columnLeft, y, columnWidth, bounds.height()), kChipTextFlags, line.text);
        y += bounds.height() + ChipMeasure::kLineSpacing;
    }
}

}  // namespace rizi::facts_board
