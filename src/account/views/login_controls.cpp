/*
 * Draws the sign-in screen's buttons, text field and error row with QPainter instead of the
 * platform style. Both buttons own a spinner: switching their busy state starts or drops its
 * timeline, whose frames repaint the button, and the button's paint then asks the spinner to draw
 * itself for the timeline's current date. The buttons also pass on window activation changes,
 * because the spinner can't see those and has to rest while the window is inactive. Colours are
 * worked out from the stored scheme or the palette, so a scheme change needs only a new value and
 * a repaint.
 */
#include "account/views/login_controls.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "account/views/login_style.hpp"
#include "legal/views/legal_style.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::account {
namespace {

constexpr int kSpokes = 12;
// One step for each spoke: 1,000,000,000 / 12 = 83,333,333 ns, so the lead goes round about once a
// second.
constexpr auto kSpinStep = std::chrono::nanoseconds(1'000'000'000 / kSpokes);

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QPainterPath roundedFace(const QRectF& bounds, double radius) {
    QPainterPath path;
    path.addRoundedRect(bounds, radius, radius);
    return path;
}

// The circled exclamation mark of the error label.
class ErrorMark final : public QWidget {
public:
    explicit ErrorMark(QWidget* parent) : QWidget(parent) {
        const int side = static_cast<int>(std::ceil(LoginStyle::kErrorIconSize));
        // Widget sizes are whole numbers, so the box is rounded up while the drawing keeps the
        // exact size and isn't cut off.
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = LoginStyle::kErrorIconSize;
        // The inset of 0.75 leaves room for half of the 1.3 wide pen, 0.65, inside the icon's
        // edge.
        const QRectF circle(0.75, 0.75, side - 1.5, side - 1.5);
        painter.setPen(QPen(color_, 1.3));
        painter.drawEllipse(circle);
        painter.setPen(QPen(color_, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(side / 2, side * 0.27), QPointF(side / 2, side * 0.58));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QPointF(side / 2, side * 0.74), 0.9, 0.9);
    }

private:
    QColor color_;
};

}  // namespace

// The owner may still be under construction here, as it is for both buttons, so only its reference
// is kept and nothing is called on it. The motion handler captures `this`, so the spinner must
// stay at one address while connected.
ProgressSpin::ProgressSpin(ui_kit::AnimationClock& clock, QWidget& owner) : clock_(clock), owner_(owner) {
    reduceMotion_ = ui_kit::reduceMotionChanged().connect([this](bool) { follow(); });
}

ProgressSpin::~ProgressSpin() = default;

void ProgressSpin::setRunning(bool running) {
    // A repeated `true` must not build a new timeline over the running one.
    if (running_ == running) return;
    running_ = running;
    if (running) {
        timeline_.emplace(clock_, kSpinStep, ui_kit::repaintOnFrame(owner_), true);
    } else {
        timeline_.reset();
    }
    // Pauses a new timeline at once if motion is reduced or the window is inactive; after a stop
    // it just repaints the owner without the spinner's frames.
    follow();
}

// Recomputes the pause from both conditions each time, so it can be called after either changes
// and in any order. With no timeline it only asks for a repaint.
void ProgressSpin::follow() {
    if (timeline_) timeline_->setPaused(ui_kit::reduceMotion() || !ui_kit::isInActiveWindow(owner_));
    owner_.update();
}

bool ProgressSpin::isMoving() const {
    return timeline_ && !timeline_->isPaused();
}

void ProgressSpin::paint(QPainter& painter, const QRectF& bounds, const QColor& color) const {
    const double seconds =
        timeline_ ? std::chrono::duration<double>(timeline_->date().time_since_epoch()).count() : 0.0;
    // The position comes from the fraction of the current second, not from a start time, so
    // spinners showing the same date point the same way. At 12.3 s it is floor(0.3 * 12) = 3; with
    // no timeline it is 0.
    const int lead = static_cast<int>(std::floor(std::fmod(seconds, 1.0) * kSpokes)) % kSpokes;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(bounds.center());
    const double radius = std::min(bounds.width(), bounds.height()) / 2;
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The lead spoke is the darkest; those behind it fade.
        const int behind = (lead - spoke + kSpokes) % kSpokes;
        // Opacity runs from 1.0 at the lead to 0.3 eleven spokes behind it. With the lead at 2,
        // spoke 5 is (2 - 5 + 12) % 12 = 9 behind and gets 1 - 0.7 * 9 / 11, about 0.43.
        painter.setPen(
            QPen(withOpacity(color, 1.0 - 0.7 * behind / (kSpokes - 1)), radius * 0.18, Qt::SolidLine, Qt::RoundCap));
        // The quarter turn taken off puts spoke 0 at the top; as y grows downwards, higher spokes
        // follow clockwise.
        const double angle = spoke * 2 * std::numbers::pi / kSpokes - std::numbers::pi / 2;
        painter.drawLine(QPointF(std::cos(angle) * radius * 0.5, std::sin(angle) * radius * 0.5),
                         QPointF(std::cos(angle) * radius * 0.92, std::sin(angle) * radius * 0.92));
    }
    painter.restore();
}

void paintProviderLogo(QPainter& painter, const QRectF& bounds) {
    // Four arcs of one ring and a bar into its middle: red above, yellow on the left, green
    // below, blue on the right with the bar.
    struct Arc {
        double start;  // degrees, counter-clockwise from three o'clock
        double span;
        QColor color;
    };
    // Each arc starts where the one before ends: 42 + 100 = 142, 142 + 86 = 228, 228 + 92 = 320.
    // The last ends at 360, level with the bar, and 0 to 42 degrees stays open.
    const Arc arcs[] = {
        {42, 100, QColor(0xea, 0x43, 0x35)},
        {142, 86, QColor(0xfb, 0xbc, 0x05)},
        {228, 92, QColor(0x34, 0xa8, 0x53)},
        {320, 40, QColor(0x42, 0x85, 0xf4)},
    };
    const double side = std::min(bounds.width(), bounds.height());
    const double stroke = side * 0.2;
    // An arc's pen is centred on its path, so the ring is smaller by one stroke width. For a side
    // of 20 the stroke is 4 and the ring 16, which brings the outer edge back to 20.
    const QRectF ring(bounds.center().x() - (side - stroke) / 2, bounds.center().y() - (side - stroke) / 2,
                      side - stroke, side - stroke);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& arc : arcs) {
        // Flat caps end each colour exactly at its angle; round or square ones would run into the
        // neighbouring arc.
        painter.setPen(QPen(arc.color, stroke, Qt::SolidLine, Qt::FlatCap));
        // drawArc counts in sixteenths of a degree, so 42 degrees is passed as 672.
        painter.drawArc(ring, static_cast<int>(arc.start * 16), static_cast<int>(arc.span * 16));
    }
    // Reaches from the centre to the ring's outer edge: for a side of 20, 8 + 2 = 10 wide.
    painter.fillRect(
        QRectF(bounds.center().x(), bounds.center().y() - stroke / 2, ring.width() / 2 + stroke / 2, stroke),
        QColor(0x42, 0x85, 0xf4));
    painter.restore();
}

LoginProviderButton::LoginProviderButton(ui_kit::AnimationClock& clock, const QString& title, QWidget* parent)
    : QAbstractButton(parent), spin_(clock, *this) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(LoginStyle::kProviderHeight);
}

// Changes only the look: the enabled state is left alone, so a caller that wants clicks blocked
// while loading has to disable the button itself.
void LoginProviderButton::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    spin_.setRunning(loading);
    update();
}

void LoginProviderButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

// The title stays in text() and in the accessible name throughout, so it comes back by itself when
// loading ends.
QString LoginProviderButton::shownText() const {
    return loading_ ? QStringLiteral("Connecting\u2026") : text();
}

double LoginProviderButton::drawnOpacity() const {
    // Disabled is tested first, so it wins over a pressed state.
    if (!isEnabled()) return LoginStyle::kDisabledOpacity;
    return isDown() ? LoginStyle::kPressedOpacity : 1.0;
}

QSize LoginProviderButton::sizeHint() const {
    return {LoginStyle::kColumnWidth, LoginStyle::kProviderHeight};
}

bool LoginProviderButton::hitButton(const QPoint& position) const {
    // The same rounded shape that is painted, so a click in a cut-off corner misses the button.
    return roundedFace(QRectF(rect()), LoginStyle::kProviderCornerRadius).contains(position);
}

std::optional<ui_kit::FocusOutline> LoginProviderButton::focusOutline() const {
    return ui_kit::FocusOutline{QRectF(rect()), LoginStyle::kProviderCornerRadius};
}

void LoginProviderButton::changeEvent(QEvent* event) {
    // The drawn opacity depends on the enabled state, so the face has to be repainted with it.
    if (event->type() == QEvent::EnabledChange) update();
    if (event->type() == QEvent::ActivationChange) spin_.follow();
    QAbstractButton::changeEvent(event);
}

void LoginProviderButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted below, so face, border, mark and title fade together.
    painter.setOpacity(drawnOpacity());
    const QRectF bounds(rect());
    const bool dark = scheme_ == ui_kit::ColorScheme::dark;
    const QPainterPath face = roundedFace(bounds, LoginStyle::kProviderCornerRadius);
    painter.fillPath(face,
                     ui_kit::toQColor(dark ? ui_kit::controlBackground(scheme_) : ui_kit::WarmPalette::surfaceColor));
    const QColor primary = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    painter.setPen(QPen(withOpacity(primary, LoginStyle::kProviderBorderOpacity), 1));
    // Half a point in on each side keeps the 1 wide line inside the widget; the radius shrinks by
    // the same half so that the line follows the face's corners.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), LoginStyle::kProviderCornerRadius - 0.5,
                            LoginStyle::kProviderCornerRadius - 0.5);

    // The label: the mark and the title, centred as one row.
    const QFont font = ui_kit::systemFont(LoginStyle::kProviderFontSize, QFont::Medium);
    const QString label = shownText();
    const double markSize = loading_ ? LoginStyle::kSpinnerSize : LoginStyle::kProviderLogoSize;
    const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
    const double rowWidth = markSize + LoginStyle::kProviderLabelSpacing + textWidth;
    // The mark's size differs between the logo and the spinner, and the text changes too, so the
    // row is measured anew on each paint. In a 300 wide button, a row of 140 starts at 80.
    const double left = (bounds.width() - rowWidth) / 2;
    const QRectF mark(left, (bounds.height() - markSize) / 2, markSize, markSize);
    if (loading_) {
        spin_.paint(painter, mark, primary);
    } else {
        paintProviderLogo(painter, mark);
    }
    painter.setFont(font);
    painter.setPen(primary);
    painter.drawText(QRectF(mark.right() + LoginStyle::kProviderLabelSpacing, 0, textWidth + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
}

LoginTextField::LoginTextField(QWidget* parent) : QLineEdit(parent) {
    // The line edit's own frame and the Mac focus ring are both switched off, because paintEvent
    // draws a border that also shows focus.
    setFrame(false);
    setFont(ui_kit::systemFont(LoginStyle::kFieldFontSize));
    setFixedHeight(LoginStyle::kFieldHeight);
    setTextMargins(LoginStyle::kFieldPadding, 0, LoginStyle::kFieldPadding, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setColorScheme(ui_kit::ColorScheme::light);
}

void LoginTextField::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    QPalette colors = palette();
    // The base class paints after the rounded face; an opaque base colour could cover that face.
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, ui_kit::toQColor(ui_kit::primaryForeground(scheme)));
    colors.setColor(QPalette::PlaceholderText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme)));
    setPalette(colors);
    update();
}

void LoginTextField::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class opens its own, since Qt allows
        // one active painter on a widget at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const bool light = scheme_ == ui_kit::ColorScheme::light;
        painter.fillPath(
            roundedFace(bounds, LoginStyle::kFieldCornerRadius),
            ui_kit::toQColor(light ? ui_kit::WarmPalette::surfaceColor : ui_kit::controlBackground(scheme_)));
        const bool focused = hasFocus();
        const double line = focused ? 2 : 1;
        const QColor border =
            focused ? palette().color(QPalette::Active, QPalette::Highlight)
                    : ui_kit::toQColor(ui_kit::primaryForeground(scheme_).withOpacity(LoginStyle::kFieldBorderOpacity));
        painter.setPen(QPen(border, line));
        // The line is centred on its path, so it goes in by half its width: 1 when focused, 0.5
        // otherwise. Its outer edge then stays on the widget's edge as the width changes.
        const double inset = line / 2;
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), LoginStyle::kFieldCornerRadius - inset,
                                LoginStyle::kFieldCornerRadius - inset);
    }
    QLineEdit::paintEvent(event);
}

LoginSignInButton::LoginSignInButton(ui_kit::AnimationClock& clock, QWidget* parent)
    : QAbstractButton(parent), spin_(clock, *this) {
    setText(QStringLiteral("Sign In"));
    setAccessibleName(QStringLiteral("Sign In"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(LoginStyle::kSignInHeight);
}

void LoginSignInButton::setSigningIn(bool signingIn) {
    if (signingIn_ == signingIn) return;
    signingIn_ = signingIn;
    spin_.setRunning(signingIn);
    update();
}

QString LoginSignInButton::shownText() const {
    return signingIn_ ? QStringLiteral("Signing in\u2026") : text();
}

void LoginSignInButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) spin_.follow();
    QAbstractButton::changeEvent(event);
}

QSize LoginSignInButton::sizeHint() const {
    return {LoginStyle::kColumnWidth, LoginStyle::kSignInHeight};
}

std::optional<ui_kit::FocusOutline> LoginSignInButton::focusOutline() const {
    return ui_kit::FocusOutline{QRectF(rect()), LoginStyle::kSignInCornerRadius};
}

void LoginSignInButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? (isDown() ? LoginStyle::kPressedOpacity : 1.0) : LoginStyle::kDisabledOpacity);
    const QRectF bounds(rect());
    // Taking the Active group explicitly keeps the highlight colour when the window loses
    // activation, rather than switching to the inactive palette's.
    painter.fillPath(roundedFace(bounds, LoginStyle::kSignInCornerRadius),
                     palette().color(QPalette::Active, QPalette::Highlight));
    const QFont font = ui_kit::systemFont(LoginStyle::kSignInFontSize, QFont::DemiBold);
    const QString label = shownText();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
    // Covers the spinner and its gap, or 0 when idle, which leaves the title centred alone.
    const double markWidth = signingIn_ ? LoginStyle::kSpinnerSize + LoginStyle::kSignInLabelSpacing : 0;
    const double left = (bounds.width() - textWidth - markWidth) / 2;
    if (signingIn_) {
        spin_.paint(painter,
                    QRectF(left, (bounds.height() - LoginStyle::kSpinnerSize) / 2, LoginStyle::kSpinnerSize,
                           LoginStyle::kSpinnerSize),
                    Qt::white);
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    // One point wider than measured, as slack against rounding at the end of the text.
    painter.drawText(QRectF(left + markWidth, 0, textWidth + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
}

LoginErrorLabel::LoginErrorLabel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signInError"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(LoginStyle::kErrorIconSpacing);
    auto* mark = new ErrorMark(this);
    ui_kit::makeDecoration(*mark);
    // Held as a plain widget; applyColor casts it back to ErrorMark, so nothing else may be put in
    // `icon_`.
    icon_ = mark;
    text_ = new QLabel(this);
    // The row is read as one element, "Sign-in error: " and the message; its parts are not.
    ui_kit::makeDecoration(*text_);
    // Markup in a message is shown as typed instead of being interpreted as rich text.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFont(ui_kit::systemFont(LoginStyle::kErrorFontSize));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    // Runs last because it needs both the mark and the text label to exist.
    applyColor();
}

void LoginErrorLabel::setMessage(const QString& message) {
    text_->setText(message);
    // The parts are hidden from assistive tools as decorations, so the name has to change along
    // with the visible text or a stale message would be read out.
    setAccessibleName(QStringLiteral("Sign-in error: ") + message);
}

QString LoginErrorLabel::message() const {
    return text_->text();
}

void LoginErrorLabel::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    applyColor();
}

void LoginErrorLabel::applyColor() {
    const QColor red = ui_kit::toQColor(legal::systemRed(scheme_));
    QPalette colors = text_->palette();
    // The label takes its text colour from its palette, while the mark paints itself and is told
    // the same red directly.
    colors.setColor(QPalette::WindowText, red);
    text_->setPalette(colors);
    static_cast<ErrorMark*>(icon_)->setColor(red);
}

}  // namespace rizi::account
