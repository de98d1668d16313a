/*
 * Puts a confirmation sheet between a click and the reset. The button builds the confirmation over
 * its top-level window, passes on its current look and presents it. Confirming runs the reset and
 * the owner's callback while the sheet is still up; after that, as after a cancel, the closed
 * signal makes the button drop the confirmation. A flag in the confirmation lets one presentation
 * end only once, whichever way it is closed.
 */
#include "card_library/views/reset_session_defaults.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "card_library/card_library.hpp"
#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::card_library {
namespace {

// The red of a destructive action, as the confirm button's accent.
constexpr QRgb kDestructiveAccent = qRgb(0xD7, 0x3A, 0x31);

// A radius of half the height turns both ends into semicircles. Painting and hit testing share
// this shape, so a change here moves both.
QPainterPath resetButtonCapsule(const QRectF& bounds) {
    QPainterPath path;
    const double radius = bounds.height() / 2.0;
    path.addRoundedRect(bounds, radius, radius);
    return path;
}

// The capsule keeps its own height and is centred when a layout makes the widget taller: in a
// widget 50 high it starts at (50 - 38) / 2 = 6. Its width follows the widget.
QRectF resetButtonBounds(const QWidget& button) {
    const QRectF area(button.rect());
    return {area.left(), area.top() + (area.height() - ResetSessionDefaultsStyle::kButtonHeight) / 2.0, area.width(),
            static_cast<double>(ResetSessionDefaultsStyle::kButtonHeight)};
}

// The sheet's panel: its content on a rounded glass surface (opaque under Reduce Transparency).
class ConfirmationSurface final : public QWidget {
public:
    void setLook(ui_kit::ColorScheme scheme, bool reduceTransparency) {
        scheme_ = scheme;
        reduceTransparency_ = reduceTransparency;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath edge;
        // A pen of width 1 straddles the path by half a unit on each side, so the inset of 0.5
        // keeps the whole edge line inside the widget.
        edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                            ResetSessionDefaultsStyle::kSheetCornerRadius,
                            ResetSessionDefaultsStyle::kSheetCornerRadius);
        const QColor window = palette().color(QPalette::Window);
        if (reduceTransparency_) {
            painter.fillPath(edge, window);
            return;
        }
        // The window colour goes under the glass fill, so the glass tints that colour.
        painter.fillPath(edge, window);
        painter.fillPath(edge, ui_kit::toQColor(ui_kit::glassFill(scheme_)));
        painter.strokePath(edge, QPen(ui_kit::toQColor(ui_kit::glassEdge(scheme_)), 1));
    }

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
};

QLabel* confirmationText(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The confirmation is a QObject child of the host and goes with it at the latest. The panel is
// made without a parent, filled and measured, and then handed to the sheet. Closing by Cancel,
// Escape or the backdrop all goes through cancel().
ResetSessionDefaultsConfirmation::ResetSessionDefaultsConfirmation(QWidget& host, ui_kit::AnimationClock& animations,
                                                                   std::function<void()> onConfirm)
    : QObject(&host), sheet_(new ui_kit::SheetOverlay(host)), onConfirm_(std::move(onConfirm)) {
    auto* surface = new ConfirmationSurface();
    panel_ = surface;
    panel_->setAccessibleName(QString::fromUtf8(kTitle));
    panel_->setFixedWidth(ResetSessionDefaultsStyle::kSheetWidth);
    auto* stack = new QVBoxLayout(panel_);
    stack->setContentsMargins(ResetSessionDefaultsStyle::kSheetPadding, ResetSessionDefaultsStyle::kSheetPadding,
                              ResetSessionDefaultsStyle::kSheetPadding, ResetSessionDefaultsStyle::kSheetPadding);
    stack->setSpacing(ResetSessionDefaultsStyle::kSheetSpacing);
    auto* title = confirmationText(kTitle, panel_);
    title->setFont(ui_kit::systemFont(ResetSessionDefaultsStyle::kTitleSize, QFont::DemiBold));
    stack->addWidget(title);
    stack->addWidget(confirmationText(kExplanation, panel_));
    auto* note = confirmationText(kNote, panel_);
    note->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(note);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(ResetSessionDefaultsStyle::kButtonSpacing);
    buttons->addStretch(1);
    cancel_ = new ui_kit::DocumentActionButton(animations, QStringLiteral("Cancel"), false, panel_);
    confirm_ = new ui_kit::DocumentActionButton(animations, QStringLiteral("Confirm"), true, panel_);
    QPalette red = confirm_->palette();
    // Only the active group's highlight turns red; in an inactive window the button keeps the
    // highlight it had.
    red.setColor(QPalette::Active, QPalette::Highlight, QColor(kDestructiveAccent));
    confirm_->setPalette(red);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    stack->addLayout(buttons);

    // As tall as its content at its width.
    const int height =
        std::max(panel_->sizeHint().height(), panel_->heightForWidth(ResetSessionDefaultsStyle::kSheetWidth));
    // The labels wrap, so the height they need depends on the width. The larger of the size hint
    // and the height at the fixed width is used, which also covers a heightForWidth of -1 from a
    // layout that has none.
    sheet_->setPanel(panel_, QSize(ResetSessionDefaultsStyle::kSheetWidth, height));
    sheet_->setPanelCornerRadius(ResetSessionDefaultsStyle::kSheetCornerRadius);
    // Needs the buttons and the panel, because setColorScheme passes the scheme to each of them.
    setColorScheme(ui_kit::colorSchemeOf(host.palette()));
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(confirm_, &QAbstractButton::clicked, this, [this] { confirm(); });
    connect(sheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] { cancel(); });
    connect(sheet_, &ui_kit::SheetOverlay::backdropClicked, this, [this] { cancel(); });
}

// The host may already have deleted the sheet. The QPointer is null then, and deleting null does
// nothing.
ResetSessionDefaultsConfirmation::~ResetSessionDefaultsConfirmation() {
    delete sheet_.data();
}

void ResetSessionDefaultsConfirmation::present() {
    if (presented_) return;
    presented_ = true;
    // The keyboard starts on Cancel: nothing is lost by pressing Space at once.
    sheet_->present(cancel_);
}

// The flag is cleared before the sheet is dismissed and the signal sent, so a second call made
// from either one returns at the guard.
void ResetSessionDefaultsConfirmation::cancel() {
    if (!presented_) return;
    presented_ = false;
    sheet_->dismiss();
    Q_EMIT closed();
}

// The action runs before closed is sent, so listeners to that signal find the reset done. Clearing
// the flag first keeps a second click, or a cancel during the action, from ending the presentation
// again.
void ResetSessionDefaultsConfirmation::confirm() {
    if (!presented_) return;
    presented_ = false;
    if (onConfirm_) onConfirm_();
    sheet_->dismiss();
    Q_EMIT closed();
}

void ResetSessionDefaultsConfirmation::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    sheet_->setColorScheme(scheme);
    cancel_->setColorScheme(scheme);
    confirm_->setColorScheme(scheme);
    // The cast holds because the constructor sets panel_ to a ConfirmationSurface and nothing else
    // assigns it.
    static_cast<ConfirmationSurface*>(panel_)->setLook(scheme_, reduceTransparency_);
}

void ResetSessionDefaultsConfirmation::setReduceTransparency(bool reduce) {
    reduceTransparency_ = reduce;
    cancel_->setReduceTransparency(reduce);
    confirm_->setReduceTransparency(reduce);
    static_cast<ConfirmationSurface*>(panel_)->setLook(scheme_, reduceTransparency_);
}

QAbstractButton& ResetSessionDefaultsConfirmation::cancelButton() const {
    return *cancel_;
}

QAbstractButton& ResetSessionDefaultsConfirmation::confirmButton() const {
    return *confirm_;
}

// --- The button -----------------------------------------------------------------------------------

ResetSessionDefaultsButton::ResetSessionDefaultsButton(std::optional<std::string> owner,
                                                       model::PreferencesStore& preferences,
                                                       ui_kit::AnimationClock& animations,
                                                       std::function<void()> onReset, QWidget* parent)
    : QAbstractButton(parent),
      owner_(std::move(owner)),
      preferences_(preferences),
      animations_(animations),
      onReset_(std::move(onReset)) {
    setText(QString::fromUtf8(kTitle));
    setAccessibleName(QString::fromUtf8(kTitle));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { showConfirmation(); });
}

// The confirmation is a child of the window, not of this button, and its callbacks capture the
// button. Deleting it here keeps them from running after the button is gone.
ResetSessionDefaultsButton::~ResetSessionDefaultsButton() {
    delete confirmation_.data();
}

// The scheme is stored as well as passed on, since a confirmation made later starts from the
// stored value.
void ResetSessionDefaultsButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    if (confirmation_) confirmation_->setColorScheme(scheme);
    update();
}

void ResetSessionDefaultsButton::setReduceTransparency(bool reduce) {
    reduceTransparency_ = reduce;
    if (confirmation_) confirmation_->setReduceTransparency(reduce);
    update();
}

// A non-null confirmation_ means a sheet is already up, so a further click adds no second one.
void ResetSessionDefaultsButton::showConfirmation() {
    if (confirmation_) return;
    confirmation_ = new ResetSessionDefaultsConfirmation(*window(), animations_, [this] {
        // The stored lists change first; the owner redraws from them.
        resetToDefaults(owner_, preferences_);
        if (onReset_) onReset_();
    });
    // The confirmation took its scheme from the window's palette when it was built; the button's
    // own settings replace that before the sheet shows.
    confirmation_->setColorScheme(scheme_);
    confirmation_->setReduceTransparency(reduceTransparency_);
    connect(confirmation_, &ResetSessionDefaultsConfirmation::closed, this, [this] {
        // The signal comes from inside the confirmation's own cancel() or confirm(), so deletion
        // has to wait for the event loop. Clearing the pointer now lets the next click build a new
        // confirmation.
        confirmation_->deleteLater();
        confirmation_ = nullptr;
    });
    confirmation_->present();
}

QSize ResetSessionDefaultsButton::sizeHint() const {
    return {ResetSessionDefaultsStyle::kButtonWidth, ResetSessionDefaultsStyle::kButtonHeight};
}

// Uses the capsule's bounds and not the widget's, so the focus ring hugs the drawn shape when the
// widget is taller.
std::optional<ui_kit::FocusOutline> ResetSessionDefaultsButton::focusOutline() const {
    const QRectF bounds = resetButtonBounds(*this);
    return ui_kit::FocusOutline{bounds, bounds.height() / 2.0};
}

// Clicks count inside the capsule only. At 148 by 38 the point (1, 1) is about 25 from the centre
// of the left end at (19, 19), beyond the radius of 19, so it misses.
bool ResetSessionDefaultsButton::hitButton(const QPoint& position) const {
    return resetButtonCapsule(resetButtonBounds(*this)).contains(QPointF(position));
}

void ResetSessionDefaultsButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset leaves room for the edge line. The capsule helper works the radius out
    // again from the reduced height: 37 gives 18.5.
    const QRectF bounds = resetButtonBounds(*this).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto capsule = resetButtonCapsule(bounds);
    if (reduceTransparency_) {
        painter.fillPath(capsule, ui_kit::toQColor(ui_kit::controlBackground(scheme_)));
    } else {
        painter.fillPath(capsule, ui_kit::toQColor(ui_kit::glassFill(scheme_, isDown())));
        painter.strokePath(capsule, QPen(ui_kit::toQColor(ui_kit::glassEdge(scheme_)), 1));
    }
    painter.setFont(ui_kit::systemFont(ResetSessionDefaultsStyle::kButtonTextSize, QFont::Medium));
    painter.setPen(ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace rizi::card_library
