/*
 * Shows two link-like buttons and the sheet that either of them opens. A click goes to
 * setSelected, which finds the host, makes or reuses an overlay on it and gives it a new panel
 * with the loaded document. "Done" and Escape both come back to setSelected with no document,
 * which dismisses the overlay but keeps it for the next opening. The scheme, the link font and the
 * documents root are stored here and handed to each new panel.
 */
#include "legal/views/legal_links.hpp"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include "legal/views/legal_document_text.hpp"
#include "legal/views/legal_parts.hpp"
#include "legal/views/legal_style.hpp"
#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::legal {
namespace {

QString titleOf(LegalDocument document) {
    // Only the pointer is passed, so fromUtf8 reads up to a terminating zero: the title has to be
    // zero-terminated text, as a literal is.
    return QString::fromUtf8(title(document).data());
}

}  // namespace

LegalLinkButton::LegalLinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LegalLinkButton::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

QSize LegalLinkButton::sizeHint() const {
    // The extra 2 leave one pixel on each side of the centred text: a title 100 wide and 16 high
    // asks for 102 by 18.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void LegalLinkButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QFont shown = font();
    // Keyboard focus underlines the title as the pointer does. The underline is set on a copy, so
    // the widget's own font, which setSelected hands to the sheet, stays plain.
    shown.setUnderline(hovered_ || hasFocus());
    painter.setFont(shown);
    QColor color = tint_;
    // The press scales the tint's own opacity: a tint at 0.5 is drawn at 0.3 while the button is
    // down.
    if (isDown()) color.setAlphaF(color.alphaF() * 0.6f);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void LegalLinkButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LegalLinkButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

LegalDocumentSheet::LegalDocumentSheet(ui_kit::AnimationClock& animations, LegalDocument document, const QFont& font,
                                       const QString& documentsRoot, ui_kit::ColorScheme scheme, QWidget* parent)
    : QWidget(parent), document_(document), scheme_(scheme) {
    setObjectName(QStringLiteral("legalDocumentSheet"));
    setAccessibleName(titleOf(document));
    auto* column = new QVBoxLayout(this);
    const int padding = LegalStyle::kDocumentSheetPadding;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(LegalStyle::kDocumentSheetSpacing);
    auto* header = new QHBoxLayout();
    heading_ = new QLabel(titleOf(document), this);
    // A label otherwise guesses the format from its text and could read a title as markup.
    heading_->setTextFormat(Qt::PlainText);
    heading_->setFont(ui_kit::systemFont(LegalStyle::kTitleFontSize, QFont::Bold));
    done_ = new ui_kit::DocumentActionButton(animations, QStringLiteral("Done"), false, this);
    done_->setAccessibleName(QStringLiteral("Done"));
    header->addWidget(heading_);
    header->addStretch(1);
    header->addWidget(done_);
    column->addLayout(header);
    // The text gets no padding of its own because the column's margins already surround it.
    text_ = new LegalDocumentText(font, 0, this);
    text_->setContent(loadLegalDocumentText(document, documentsRoot));
    text_->setAccessibleName(titleOf(document));
    column->addWidget(text_, 1);
    connect(done_, &QAbstractButton::clicked, this, [this] { Q_EMIT doneRequested(); });
    ui_kit::setDefaultButton(*this, done_);
    // Called directly, since scheme_ already holds the constructor's value and setColorScheme
    // would return early.
    applyScheme();
}

void LegalDocumentSheet::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    applyScheme();
}

void LegalDocumentSheet::applyScheme() {
    QPalette palette = heading_->palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
    heading_->setPalette(palette);
    done_->setColorScheme(scheme_);
    // The text view skips a scheme it already has. It starts out light, so a light sheet is built
    // once and a dark one is built a second time here.
    text_->setColorScheme(scheme_);
    update();
}

QAbstractButton& LegalDocumentSheet::doneButton() const {
    return *done_;
}

void LegalDocumentSheet::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintGlassPanel(painter, QRectF(rect()), LegalStyle::kDocumentSheetCornerRadius, true, scheme_);
}

LegalLinks::LegalLinks(ui_kit::AnimationClock& animations, bool vertical, QWidget* parent)
    : QWidget(parent), animations_(animations), documentsRoot_(QString::fromLatin1(kLegalDocumentsRoot)) {
    setObjectName(QStringLiteral("legalLinks"));
    // The two layout classes convert to a common pointer type only through the cast; without it
    // the conditional expression doesn't compile.
    QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(vertical ? LegalStyle::kColumnSpacing : LegalStyle::kRowSpacing);
    terms_ = new LegalLinkButton(titleOf(LegalDocument::terms), this);
    privacy_ = new LegalLinkButton(titleOf(LegalDocument::privacy), this);
    const Qt::Alignment alignment = vertical ? Qt::AlignLeft : Qt::AlignVCenter;
    layout->addWidget(terms_, 0, alignment);
    layout->addWidget(privacy_, 0, alignment);
    connect(terms_, &QAbstractButton::clicked, this, [this] { setSelected(LegalDocument::terms); });
    connect(privacy_, &QAbstractButton::clicked, this, [this] { setSelected(LegalDocument::privacy); });
    setTint(ui_kit::secondaryForeground(scheme_));
}

LegalLinks::~LegalLinks() {
    // The overlay belongs to the host and would outlive the links, with connections that lead
    // here. If the host went first, the guarded pointer is already null.
    if (overlay_) delete overlay_.data();
}

void LegalLinks::setLinkFont(const QFont& font) {
    terms_->setFont(font);
    privacy_->setFont(font);
}

void LegalLinks::setTint(ui_kit::Rgba tint) {
    terms_->setTint(ui_kit::toQColor(tint));
    privacy_->setTint(ui_kit::toQColor(tint));
}

void LegalLinks::setColorScheme(ui_kit::ColorScheme scheme) {
    // The links' tint is left alone: it was computed from the earlier scheme or given by the
    // placing screen, which has to call setTint again for the new one.
    scheme_ = scheme;
    if (overlay_) overlay_->setColorScheme(scheme);
    // An open sheet turns with the rest of the window.
    if (auto* open = sheet()) open->setColorScheme(scheme);
}

void LegalLinks::setSheetHost(QWidget* host) {
    // Takes effect at the next opening; a sheet already shown stays on its old host.
    sheetHost_ = host;
}

void LegalLinks::setDocumentsRoot(const QString& root) {
    documentsRoot_ = root;
}

QAbstractButton& LegalLinks::link(Document document) const {
    return document == LegalDocument::terms ? *terms_ : *privacy_;
}

LegalDocumentSheet* LegalLinks::sheet() const {
    // Answers from what the overlay presents, not from selected_, so it gives null before the
    // first opening and after a dismissal.
    return overlay_ && overlay_->isPresented() ? qobject_cast<LegalDocumentSheet*>(overlay_->panel()) : nullptr;
}

void LegalLinks::setSelected(std::optional<Document> document) {
    selected_ = document;
    if (!document) {
        if (overlay_) overlay_->dismiss();
        return;
    }
    // The guarded pointer turns null when the host is destroyed, and the sheet then falls back to
    // the links' own window.
    QWidget* host = sheetHost_ ? sheetHost_.data() : window();
    // An overlay covers only the widget it was made on, so a new host, or links moved to another
    // window, needs a new one. Deleting the old one takes its Escape connection with it.
    if (!overlay_ || overlay_->parentWidget() != host) {
        if (overlay_) delete overlay_.data();
        overlay_ = new ui_kit::SheetOverlay(*host);
        // Escape, like "Done", closes the sheet.
        connect(overlay_, &ui_kit::SheetOverlay::escapePressed, this, [this] { setSelected(std::nullopt); });
    }
    overlay_->setColorScheme(scheme_);
    // The sheet's text takes the links' font, as the placing screen gave it.
    auto* panel = new LegalDocumentSheet(animations_, *document, terms_->font(), documentsRoot_, scheme_);
    connect(panel, &LegalDocumentSheet::doneRequested, this, [this] { setSelected(std::nullopt); });
    overlay_->setPanel(panel, LegalStyle::kDocumentSheetSize);
    overlay_->present(&panel->doneButton());
}

}  // namespace rizi::legal
