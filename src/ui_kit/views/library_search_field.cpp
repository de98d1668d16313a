#include "ui_kit/views/library_search_field.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {
namespace {

// Our own glyphs, drawn in a 14 by 14 box and filled in the secondary colour.
constexpr double kGlyphBox = 14.0;

// A filled disc with a cross cut out of it.
QPainterPath clearGlyph() {
    QPainterPath disc;
    disc.addEllipse(QPointF(7.0, 7.0), 7.0, 7.0);
    QPainterPath cross;
    cross.moveTo(4.7, 4.7);
    cross.lineTo(9.3, 9.3);
    cross.moveTo(9.3, 4.7);
    cross.lineTo(4.7, 9.3);
    return disc.subtracted(roundStroke(cross, 1.5));
}

// A glyph in the secondary colour, scaled to the widget's size: the magnifier on a plain widget,
// the clear glyph on a button.
template <typename Base>
class GlyphWidget final : public Base {
public:
    GlyphWidget(QWidget* parent, QPainterPath glyph, const ColorScheme& scheme)
        : Base(parent), glyph_(std::move(glyph)), scheme_(scheme) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double scale = std::min(this->width(), this->height()) / kGlyphBox;
        painter.translate((this->width() - kGlyphBox * scale) / 2.0, (this->height() - kGlyphBox * scale) / 2.0);
        painter.scale(scale, scale);
        painter.fillPath(glyph_, toQColor(secondaryForeground(scheme_)));
    }

private:
    QPainterPath glyph_;
    const ColorScheme& scheme_;  // the field's, which outlives its children
};

}  // namespace

LibrarySearchField::LibrarySearchField(const QString& prompt, QWidget* parent)
    : QWidget(parent),
      magnifier_(new GlyphWidget<QWidget>(this, magnifierGlyph(), scheme_)),
      field_(new QLineEdit(this)),
      clear_(new GlyphWidget<QAbstractButton>(this, clearGlyph(), scheme_)) {
    // The magnifier is decoration only: clicks on it go to the field.
    magnifier_->setAttribute(Qt::WA_TransparentForMouseEvents);
    clear_->setAccessibleName(QStringLiteral("Clear search"));
    clear_->setCursor(Qt::ArrowCursor);
    const int glyph = static_cast<int>(style_.glyphSide);
    magnifier_->setFixedSize(glyph, glyph);
    clear_->setFixedSize(glyph, glyph);
    clear_->setVisible(false);

    field_->setFrame(false);
    setPrompt(prompt);

    auto* row = new QHBoxLayout(this);
    const int padding = static_cast<int>(style_.horizontalPadding);
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(static_cast<int>(style_.spacing));
    row->addWidget(magnifier_, 0, Qt::AlignVCenter);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(clear_, 0, Qt::AlignVCenter);

    setFixedHeight(static_cast<int>(style_.height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyColors();

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        Q_EMIT textChanged(text);
    });
    connect(clear_, &QAbstractButton::clicked, field_, &QLineEdit::clear);
}

QString LibrarySearchField::text() const {
    return field_->text();
}

void LibrarySearchField::setText(const QString& text) {
    field_->setText(text);
}

QString LibrarySearchField::prompt() const {
    return field_->placeholderText();
}

void LibrarySearchField::setPrompt(const QString& prompt) {
    field_->setPlaceholderText(prompt);
    field_->setAccessibleName(prompt);
}

void LibrarySearchField::setColorScheme(ColorScheme scheme) {
    scheme_ = scheme;
    applyColors();
    update();
}

QSize LibrarySearchField::sizeHint() const {
    // The row's width, but never the height a large font would ask for.
    return {QWidget::sizeHint().width(), static_cast<int>(style_.height)};
}

void LibrarySearchField::applyColors() {
    // The field draws no background of its own: the rounded fill behind it shows through.
    QPalette palette = field_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Text, toQColor(primaryForeground(scheme_)));
        palette.setColor(group, QPalette::PlaceholderText, toQColor(secondaryForeground(scheme_)));
    }
    field_->setPalette(palette);
    magnifier_->update();
    clear_->update();
}

void LibrarySearchField::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(primaryForeground(scheme_).withOpacity(style_.fillOpacity)));
    painter.drawRoundedRect(QRectF(rect()), style_.cornerRadius, style_.cornerRadius);
}

}  // namespace rizi::ui_kit
