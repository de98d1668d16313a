/*
 * Lays out and paints the board's loading row, its status row and the "Find facts" button. The two
 * rows place their children by hand, so each one's size calculation and its resizeEvent must use
 * the same widths and gaps. The button leaves its capsule to a shared style and draws only the
 * content, a magnifier and the words, through a callback.
 */
#include "facts_board/views/facts_analysis_rows.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using RowStyle = FactsAnalysisRowStyle;

constexpr double kMagnifierBox = 14;  // the kit's glyph is drawn in a 14 by 14 box

// The loading row's spinner: a small control's size.
constexpr int kSpinnerSide = 16;
constexpr double kSpinnerLine = 1.8;

}  // namespace

FactsLoadingRow::FactsLoadingRow(ui_kit::AnimationClock& clock, QWidget* parent)
    : QWidget(parent),
      spinner_(new ui_kit::ProgressSpinner(clock, kSpinnerSide, kSpinnerLine, this)),
      label_(new QLabel(QStringLiteral("Loading facts\u2026"), this)) {
    setObjectName(QStringLiteral("factsLoading"));
    setAccessibleName(QStringLiteral("Loading facts\u2026"));
    // 10 + 1 = 11, one point above the status message.
    label_->setFont(ui_kit::systemFont(RowStyle::kCaptionSize + 1));
    label_->setTextFormat(Qt::PlainText);
    // The row is shown only while the facts are read; the spinner turns whenever it shows.
    spinner_->setBusy(true);
    // Colours the row at once; it stays light until the owner passes another scheme.
    setColorScheme(ui_kit::ColorScheme::light);
}

void FactsLoadingRow::setColorScheme(ui_kit::ColorScheme scheme) {
    spinner_->setColorScheme(scheme);
    // Changing one role in a copy of the label's palette keeps its other colours.
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme)));
    label_->setPalette(palette);
}

QSize FactsLoadingRow::sizeHint() const {
    const QSize text = label_->sizeHint();
    return {kSpinnerSide + RowStyle::kGlyphSpacing + text.width(), std::max(kSpinnerSide, text.height())};
}

void FactsLoadingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Centres within the hinted height, not the actual one, so in a taller row the spinner and
    // text stay together at the top.
    const int height = sizeHint().height();
    const QSize text = label_->sizeHint();
    spinner_->setGeometry(0, (height - kSpinnerSide) / 2, kSpinnerSide, kSpinnerSide);
    label_->setGeometry(kSpinnerSide + RowStyle::kGlyphSpacing, (height - text.height()) / 2, text.width(),
                        text.height());
}

FactsStatusRow::FactsStatusRow(QWidget* parent)
    : QWidget(parent), message_(new QLabel(this)), retry_(new QPushButton(QStringLiteral("Retry"), this)) {
    setObjectName(QStringLiteral("factsStatusRow"));
    message_->setObjectName(QStringLiteral("factsStatusMessage"));
    // The analysis's sentences may quote the service: plain text only.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFont(ui_kit::systemFont(RowStyle::kCaptionSize));
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    retry_->setFlat(true);
    retry_->setObjectName(QStringLiteral("factsRetry"));
}

void FactsStatusRow::setMessage(const QString& message) {
    message_->setText(message);
    message_->setToolTip(message);  // what two lines cut off
    message_->setAccessibleName(message);
    // A new text brings no resize event of its own, so the children are placed directly. Null
    // works because the handler never reads its event; it must stay that way.
    resizeEvent(nullptr);
}

QString FactsStatusRow::message() const {
    return message_->text();
}

void FactsStatusRow::setColorScheme(ui_kit::ColorScheme scheme) {
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme)));
    message_->setPalette(palette);
    // A borderless button's words sit on the card itself.
    QPalette retry = retry_->palette();
    retry.setColor(QPalette::ButtonText, ui_kit::toQColor(ui_kit::primaryForeground(scheme)));
    retry_->setPalette(retry);
}

// Gives the message two lines at most, but never less height than the button needs. With a line
// spacing of 13, a text needing 39 is held to 26, and beside a button of 24 the row is 26 high.
int FactsStatusRow::heightForWidth(int width) const {
    // The same sum as in resizeEvent; if they differed, the text would wrap otherwise than
    // measured. A row of 300 with a button of 60 leaves 300 - 60 - 8 = 232, and a very narrow row
    // still leaves 1.
    const int messageWidth = std::max(width - retry_->sizeHint().width() - RowStyle::kSpacing, 1);
    const QFontMetrics metrics(message_->font());
    const int most = RowStyle::kMessageLines * metrics.lineSpacing();
    // The height of 10000 only gives the wrapped text room to be measured in full.
    const int needed =
        metrics.boundingRect(QRect(0, 0, messageWidth, 10000), Qt::TextWordWrap, message_->text()).height();
    return std::max(std::min(needed, most), retry_->sizeHint().height());
}

void FactsStatusRow::resizeEvent(QResizeEvent* /*event*/) {
    const QSize button = retry_->sizeHint();
    const int messageWidth = std::max(width() - button.width() - RowStyle::kSpacing, 1);
    // The label takes the full height and centres its text in it; lines beyond that height are cut
    // off.
    message_->setGeometry(0, 0, messageWidth, height());
    retry_->setGeometry(messageWidth + RowStyle::kSpacing, (height() - button.height()) / 2, button.width(),
                        button.height());
}

FindFactsButton::FindFactsButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("findFacts"));
    setToolTip(QString::fromLatin1(kFindFactsHelp));
    setAccessibleDescription(QString::fromLatin1(kFindFactsHelp));
    setFinding(false);
}

// Changes the words only; whether the button can be pressed is set separately through its enabled
// state.
void FindFactsButton::setFinding(bool finding) {
    setText(finding ? QStringLiteral("Finding facts\u2026") : QStringLiteral("Find facts"));
    // The two texts differ in width, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

QSize FindFactsButton::sizeHint() const {
    const QFontMetricsF metrics(style_.font(font()));
    // The content is the glyph, the gap and the words: a text 60 wide makes 12 + 6 + 60 = 78, from
    // which the style works out the button's size.
    return style_.size(RowStyle::kGlyphSize + RowStyle::kGlyphSpacing + metrics.horizontalAdvance(text())).toSize();
}

std::optional<ui_kit::FocusOutline> FindFactsButton::focusOutline() const {
    const QRectF bounds = style_.bounds(QRectF(rect()));
    // Half the height as radius gives a capsule, on the same bounds that paintEvent fills.
    return ui_kit::FocusOutline{bounds, bounds.height() / 2.0};
}

void FindFactsButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // A button that cannot take the request now says so by fading.
    if (!isEnabled()) painter.setOpacity(RowStyle::kDisabledOpacity);
    // Taking the active group keeps the accent colour when the window is inactive or the button
    // disabled; only the opacity above shows the disabled state.
    style_.paint(painter, style_.bounds(QRectF(rect())), palette().color(QPalette::Active, QPalette::Highlight),
                 isDown(), [this](QPainter& p, const QRectF& area) {
                     const double size = RowStyle::kGlyphSize;
                     const QRectF glyph(area.left(), area.center().y() - size / 2, size, size);
                     p.save();
                     p.translate(glyph.topLeft());
                     // 12 / 14 shrinks the glyph to about 0.86. The save and restore around it
                     // keep the scale and offset away from the words.
                     p.scale(size / kMagnifierBox, size / kMagnifierBox);
                     p.fillPath(ui_kit::magnifierGlyph(), Qt::white);
                     p.restore();
                     // The words start 12 + 6 = 18 in from the left of the content area.
                     const QRectF words = area.adjusted(size + RowStyle::kGlyphSpacing, 0, 0, 0);
                     p.drawText(words, Qt::AlignLeft | Qt::AlignVCenter, text());
                 });
}

}  // namespace rizi::facts_board
