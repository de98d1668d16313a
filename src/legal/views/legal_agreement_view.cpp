/*
 * Builds the agreement panel as one column of widgets and turns its buttons and the Escape key
 * into two signals, leaving what follows to the owner. A tab click goes through setSelected() to
 * showSelectedDocument(), which brings the tab states, the text and its accessible name in line
 * with selected_. Colours take a similar path: applyScheme() hands scheme_ to the children that
 * draw with it. Both functions use the child widgets without checks, so the constructor calls them
 * last.
 */
#include "legal/views/legal_agreement_view.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "legal/views/compliance_badge.hpp"
#include "legal/views/legal_document_text.hpp"
#include "legal/views/legal_parts.hpp"
#include "legal/views/legal_style.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::legal {
namespace {

QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Qt would otherwise guess from the content whether a text is markup. As plain text, an error
    // message holding "<b>" is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

void setTextColor(QWidget& widget, const QColor& color) {
    // Starts from the widget's current palette, so roles other than these two keep their colours.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

// One source for the accept button's text and its accessible name, so what is read aloud matches
// what is shown.
QString saveTitle(bool loading) {
    return loading ? QStringLiteral("Saving\u2026") : QStringLiteral("Agree and Continue");
}

}  // namespace

// The button is checkable, so a click flips its checked state before clicked() is emitted. The
// agreement view sets both tabs again afterwards, which keeps the selected one checked when it is
// clicked a second time.
LegalTabButton::LegalTabButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    ui_kit::setAccessibleRole(*this, QAccessible::PageTab);
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFixedSize(LegalStyle::kTabSize);
    setCursor(Qt::PointingHandCursor);
}

void LegalTabButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

QSize LegalTabButton::sizeHint() const {
    return LegalStyle::kTabSize;
}

// Limits presses to the drawn capsule instead of the whole rectangle. With a height of 30 the
// radius is 15, and the point (1, 1) is about 20 from the end circle's centre at (15, 15), so it
// does not count.
bool LegalTabButton::hitButton(const QPoint& position) const {
    QPainterPath capsule;
    const double radius = height() / 2.0;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    return capsule.contains(position);
}

void LegalTabButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, because a pen of width 1 is centred on its path: with a width
    // of 100 the path runs from 0.5 to 99.5 and the edge covers 0 to 100 without being cut off.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    // The order matters: glass first, the selected tint over it, then the edge, so that the tint
    // does not cover the edge line.
    painter.fillPath(capsule, ui_kit::toQColor(ui_kit::glassFill(scheme_, isDown())));
    const ui_kit::Rgba blue = systemBlue(scheme_);
    if (isChecked()) painter.fillPath(capsule, ui_kit::toQColor(blue.withOpacity(LegalStyle::kSelectedTabTintOpacity)));
    painter.setPen(QPen(ui_kit::toQColor(ui_kit::glassEdge(scheme_)), 1));
    painter.drawPath(capsule);
    painter.setFont(ui_kit::systemFont(LegalStyle::kTabFontSize, isChecked() ? QFont::DemiBold : QFont::Medium));
    // In the dark both titles are white (the selected one on its blue tint): blue or secondary
    // grey on the glass is too faint to read there.
    const bool dark = scheme_ == ui_kit::ColorScheme::dark;
    const ui_kit::Rgba title =
        dark ? ui_kit::primaryForeground(scheme_) : (isChecked() ? blue : ui_kit::secondaryForeground(scheme_));
    painter.setPen(ui_kit::toQColor(title));
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// Children are created from top to bottom in the order they appear, with this view as their parent
// or ancestor, so Qt deletes them with it.
LegalAgreementView::LegalAgreementView(ui_kit::AnimationClock& animations, LegalDocument selected, QWidget* parent)
    : QWidget(parent), selected_(selected), documentsRoot_(QString::fromLatin1(kLegalDocumentsRoot)) {
    setObjectName(QStringLiteral("legalAgreement"));
    setAccessibleName(QStringLiteral("Before we begin"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(LegalStyle::kPanelPadding, LegalStyle::kPanelPadding, LegalStyle::kPanelPadding,
                               LegalStyle::kPanelPadding);
    column->setSpacing(LegalStyle::kPanelSpacing);

    // 1. What continuing means.
    auto* headingBlock = new QVBoxLayout();
    headingBlock->setContentsMargins(0, LegalStyle::kHeadingTopSpace, 0, 0);
    headingBlock->setSpacing(LegalStyle::kHeadingSpacing);
    heading_ = makeLabel(QStringLiteral("Before we begin"),
                         ui_kit::systemFont(LegalStyle::kHeadingFontSize, QFont::DemiBold), this);
    heading_->setAlignment(Qt::AlignHCenter);
    intro_ = makeLabel(
        QStringLiteral("By continuing, you agree to our Terms of Service and acknowledge our Privacy Policy."),
        ui_kit::systemFont(LegalStyle::kIntroFontSize), this);
    intro_->setAlignment(Qt::AlignHCenter);
    intro_->setWordWrap(true);
    intro_->setMaximumWidth(LegalStyle::kIntroMaxWidth);
    headingBlock->addWidget(heading_, 0, Qt::AlignHCenter);
    // Centred over as many lines as it needs (a row, so the label gets its height for its width).
    auto* introRow = new QHBoxLayout();
    // The label's weight of 100 against 1 and 1 gives it nearly the whole row until it reaches its
    // maximum width. What is left over then goes to the two sides in equal parts, which centres
    // it.
    introRow->addStretch(1);
    introRow->addWidget(intro_, 100);
    introRow->addStretch(1);
    headingBlock->addLayout(introRow);
    column->addLayout(headingBlock);

    // 2. The badges between two hairlines.
    auto* badgeRow = new QHBoxLayout();
    badgeRow->setContentsMargins(LegalStyle::kBadgeRowInset, 0, LegalStyle::kBadgeRowInset, 0);
    badgeRow->setSpacing(LegalStyle::kBadgeRowSpacing);
    auto* badgeGroup = new QHBoxLayout();
    badgeGroup->setSpacing(LegalStyle::kBadgeGroupSpacing);
    // Inside this loop `title` is the pair's string and hides the title() function that names the
    // tabs further down.
    for (const auto& [mark, title] : {std::pair{ComplianceMark::hipaa, QStringLiteral("HIPAA")},
                                      std::pair{ComplianceMark::gdpr, QStringLiteral("GDPR")}}) {
        auto* badge = new ComplianceBadge(mark, title, ComplianceBadgeStyle::agreement(), this);
        badge->setAccessibleName(title + QStringLiteral(" privacy considerations"));
        badges_.push_back(badge);
        badgeGroup->addWidget(badge);
    }
    for (int side = 0; side < 2; ++side) hairlines_.push_back(new Hairline(LegalStyle::kHairlineOpacity, this));
    // Equal stretch on both hairlines keeps the badge group in the middle as the panel widens.
    badgeRow->addWidget(hairlines_[0], 1, Qt::AlignVCenter);
    badgeRow->addLayout(badgeGroup);
    badgeRow->addWidget(hairlines_[1], 1, Qt::AlignVCenter);
    column->addLayout(badgeRow);

    // 3. The document tabs.
    auto* tabs = new QHBoxLayout();
    tabs->setSpacing(LegalStyle::kTabSpacing);
    // Only the pointer is passed on, so title() must return text that ends in a zero byte.
    termsTab_ = new LegalTabButton(QString::fromUtf8(title(LegalDocument::terms).data()), this);
    privacyTab_ = new LegalTabButton(QString::fromUtf8(title(LegalDocument::privacy).data()), this);
    tabs->addStretch(1);
    tabs->addWidget(termsTab_);
    tabs->addWidget(privacyTab_);
    tabs->addStretch(1);
    // Connected to clicked() and not toggled(): showSelectedDocument() changes the checked states
    // itself, and setChecked() does not emit clicked(), so no call comes back round.
    connect(termsTab_, &QAbstractButton::clicked, this, [this] { setSelected(LegalDocument::terms); });
    connect(privacyTab_, &QAbstractButton::clicked, this, [this] { setSelected(LegalDocument::privacy); });
    column->addLayout(tabs);

    // 4. The selected document on glass.
    auto* area = new GlassPanel(LegalStyle::kDocumentCornerRadius, false, this);
    documentArea_ = area;
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    document_ =
        new LegalDocumentText(ui_kit::systemFont(LegalStyle::kDocumentFontSize), LegalStyle::kDocumentPadding, area);
    areaLayout->addWidget(document_);
    // The one row of the column with a stretch factor, so spare height goes to the document and
    // the other rows keep their own.
    column->addWidget(area, 1);

    // 5. The owner's error, only while there is one.
    error_ = makeLabel(QString(), ui_kit::systemFont(LegalStyle::kErrorFontSize), this);
    error_->setObjectName(QStringLiteral("legalAgreementError"));
    error_->setWordWrap(true);
    // A hidden widget takes no room in a layout, so the document area has this height until an
    // error is set.
    error_->hide();
    column->addWidget(error_);

    // 6. The two choices.
    auto* buttons = new QHBoxLayout();
    cancel_ = new ui_kit::DocumentActionButton(animations, QStringLiteral("Cancel"), false, this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    accept_ = new ui_kit::DocumentActionButton(animations, saveTitle(false), true, this);
    accept_->setAccessibleName(saveTitle(false));
    // The accept button wears the agreement's own accent.
    QPalette acceptPalette = accept_->palette();
    acceptPalette.setColor(QPalette::Highlight, ui_kit::toQColor(LegalStyle::kAgreementAccent));
    accept_->setPalette(acceptPalette);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(accept_);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { Q_EMIT cancelRequested(); });
    connect(accept_, &QAbstractButton::clicked, this, [this] { Q_EMIT acceptRequested(); });
    ui_kit::setDefaultButton(*this, accept_);
    column->addLayout(buttons);

    // Each call puts its second widget right after its first, so the pairs form a chain: terms,
    // privacy, document, cancel, accept. The calls must stay in this order for the chain to hold.
    setTabOrder(termsTab_, privacyTab_);
    setTabOrder(privacyTab_, document_);
    setTabOrder(document_, cancel_);
    setTabOrder(cancel_, accept_);
    // Called directly because setColorScheme() returns early for the scheme already held, and
    // scheme_ starts as light. The children would otherwise not get their first colours.
    applyScheme();
    showSelectedDocument();
}

QAbstractButton& LegalAgreementView::cancelButton() const {
    return *cancel_;
}
QAbstractButton& LegalAgreementView::acceptButton() const {
    return *accept_;
}
QAbstractButton& LegalAgreementView::tab(LegalDocument document) const {
    return document == LegalDocument::terms ? *termsTab_ : *privacyTab_;
}

// loading_ also decides whether Escape cancels, so the keyboard and the buttons change together.
// The tabs stay enabled, and the documents can still be read while saving.
void LegalAgreementView::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    cancel_->setEnabled(!loading);
    accept_->setEnabled(!loading);
    accept_->setText(saveTitle(loading));
    accept_->setAccessibleName(saveTitle(loading));
    // The two titles differ in length, so the layout has to ask for the button's size again.
    accept_->updateGeometry();
}

void LegalAgreementView::setError(const std::optional<std::string>& error) {
    error_->setText(error ? QString::fromStdString(*error) : QString());
    // Visibility follows whether there is a value, not whether it has text: an empty string still
    // shows the label, and nullopt hides it.
    error_->setVisible(error.has_value());
}

void LegalAgreementView::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    applyScheme();
}

void LegalAgreementView::setDocumentsRoot(const QString& root) {
    // The new root is used at once: the selected document is read again from there.
    documentsRoot_ = root;
    showSelectedDocument();
}

// There is no early return for the document already selected. Its tab has just been unchecked by
// the click and must be checked again, which also reloads the text and returns it to the top.
void LegalAgreementView::setSelected(LegalDocument document) {
    selected_ = document;
    showSelectedDocument();
}

void LegalAgreementView::showSelectedDocument() {
    termsTab_->setChecked(selected_ == LegalDocument::terms);
    privacyTab_->setChecked(selected_ == LegalDocument::privacy);
    // Read afresh each time it is shown, and shown from its top.
    document_->setContent(loadLegalDocumentText(selected_, documentsRoot_));
    document_->setAccessibleName(QString::fromUtf8(title(selected_).data()));
}

void LegalAgreementView::applyScheme() {
    setTextColor(*heading_, ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
    setTextColor(*intro_, ui_kit::toQColor(ui_kit::secondaryForeground(scheme_)));
    // Coloured even while hidden, so an error that appears after a change of scheme already has
    // the right red.
    setTextColor(*error_, ui_kit::toQColor(systemRed(scheme_)));
    for (auto* hairline : hairlines_) hairline->setColorScheme(scheme_);
    for (auto* badge : badges_) badge->setColorScheme(scheme_);
    termsTab_->setColorScheme(scheme_);
    privacyTab_->setColorScheme(scheme_);
    documentArea_->setColorScheme(scheme_);
    document_->setColorScheme(scheme_);
    cancel_->setColorScheme(scheme_);
    accept_->setColorScheme(scheme_);
    // The panel's own glass is drawn in paintEvent() from scheme_, so it needs a repaint besides
    // the children's.
    update();
}

void LegalAgreementView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintGlassPanel(painter, QRectF(rect()), LegalStyle::kPanelCornerRadius, true, scheme_);
}

void LegalAgreementView::keyPressEvent(QKeyEvent* event) {
    // Escape is the Cancel button's key, and like the button it does nothing while saving.
    if (event->key() == Qt::Key_Escape) {
        if (!loading_) Q_EMIT cancelRequested();
        // Accepted even while saving, when nothing is emitted. Otherwise the key would travel on
        // to the parent widgets, which could act on it.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace rizi::legal
