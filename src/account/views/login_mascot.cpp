/*
 * Builds the sign-in emblem out of stacked child widgets and keeps them in step with its size,
 * colours and motion. LoginMascot makes the children in paint order, and place() gives them
 * geometry from one scale. Visibility, window activation and the reduced-motion setting lead to
 * updateMotion(), which makes or deletes the looping mascot and starts or holds it. While the loop
 * plays, its paintEvent() picks the frame from the clock and renders it on first use. The curved
 * texts are laid out at full size and drawn through a scaled painter.
 */
#include "account/views/login_mascot.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "account/views/login_mascot_artwork.hpp"
#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::account {
namespace {

using Layout = LoginMascotLayout;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// A rectangle of the emblem's layout at `scale` (1 at its full 260 by 228).
QRect toPixelRect(const room::Rect& rect, double scale = 1.0) {
    // Position and size are rounded separately, halves away from zero: x 3 and width 3 at scale
    // 0.5 become 2 and 2.
    return QRect(static_cast<int>(std::lround(rect.x * scale)), static_cast<int>(std::lround(rect.y * scale)),
                 static_cast<int>(std::lround(rect.width * scale)), static_cast<int>(std::lround(rect.height * scale)));
}

// How much smaller than its full size an emblem part of `size` is drawn.
double emblemScale(QSize size) {
    // The tighter side decides, so the proportions hold: 260 by 114 gives min(1, 0.5) = 0.5.
    // Nothing caps the result at 1.
    return std::min(size.width() / Layout::kWidth, size.height() / Layout::kHeight);
}

// The curved texts are read out as a heading or as plain text, under their whole label.
class CurvedTextAccessible final : public QAccessibleWidget {
public:
    // The role is fixed here, so setHeading() has to be called before the interface is first made.
    explicit CurvedTextAccessible(LoginCurvedText* text)
        : QAccessibleWidget(text, text->isHeading() ? QAccessible::Heading : QAccessible::StaticText) {}
    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<LoginCurvedText*>(widget())->label();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* curvedTextInterface(const QString& className, QObject* object) {
    // Qt asks a factory about class names up the inheritance chain; a null answer lets it go on to
    // other factories and base classes.
    if (className != QLatin1String(LoginCurvedText::staticMetaObject.className())) return nullptr;
    auto* text = qobject_cast<LoginCurvedText*>(object);
    // QAccessible takes ownership of the interfaces its factories make.
    return text != nullptr ? new CurvedTextAccessible(text) : nullptr;
}

// Splits text into what a reader sees as single characters, so that an accent stored as its own
// code point stays with its letter. Empty text gives an empty list.
QStringList graphemes(const QString& text) {
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        pieces.push_back(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return pieces;
}

}  // namespace

LoginCurvedText::LoginCurvedText(QString text, bool isAbove, double fontSize, std::optional<QString> trailingText,
                                 QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      isAbove_(isAbove),
      fontSize_(fontSize),
      trailingText_(std::move(trailingText)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(curvedTextInterface);
        return true;
    }();
    (void)factoryInstalled;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void LoginCurvedText::setColor(const QColor& color) {
    color_ = color;
    update();
}

// The dash is a stroke in paintEvent(), not a character, so the spoken label has to supply it.
QString LoginCurvedText::label() const {
    return trailingText_ ? text_ + QStringLiteral(" — ") + *trailingText_ : text_;
}

void LoginCurvedText::paintEvent(QPaintEvent*) {
    QFont font = this->font();
    font.setPixelSize(static_cast<int>(std::lround(fontSize_)));
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);

    QStringList characters = graphemes(text_);
    const auto textCount = static_cast<std::size_t>(characters.size());
    if (trailingText_) characters += graphemes(*trailingText_);
    std::vector<double> advances;
    advances.reserve(static_cast<std::size_t>(characters.size()));
    // Each piece is measured alone and at the unscaled font size, because the painter's scale
    // later shrinks glyphs and positions together.
    for (const auto& character : characters) advances.push_back(metrics.horizontalAdvance(character));
    // Laid out on the emblem's full size and drawn at the size the emblem has now.
    const double scale = emblemScale(size());
    const auto layout = layoutCurvedText(advances, textCount, trailingText_.has_value(), isAbove_, Layout::kWidth);

    QPainter painter(this);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color_);
    for (std::size_t index = 0; index < layout.glyphs.size(); ++index) {
        const auto& glyph = layout.glyphs[index];
        painter.save();
        painter.translate(glyph.center.x, glyph.center.y);
        painter.rotate(glyph.rotation * kDegreesPerRadian);
        // A box centred on the moved origin lets AlignCenter put the glyph's middle on its point
        // of the circle: size 10 gives a 40 by 40 box from -20 to 20.
        const double box = 2 * fontSize_;
        painter.drawText(QRectF(-box, -box, 2 * box, 2 * box), Qt::AlignCenter, characters[static_cast<int>(index)]);
        painter.restore();
    }
    if (layout.dash) {
        const auto& arc = *layout.dash;
        const QRectF circle(arc.center.x - arc.radius, arc.center.y - arc.radius, 2 * arc.radius, 2 * arc.radius);
        // Qt turns positive angles the other way on screen (towards negative y).
        QPainterPath dash;
        dash.arcMoveTo(circle, -arc.startAngle * kDegreesPerRadian);
        // arcTo takes a sweep, not an end angle: 1.5 to 1.6 radians becomes a start of about -85.9
        // degrees and a sweep of about -5.7.
        dash.arcTo(circle, -arc.startAngle * kDegreesPerRadian, -(arc.endAngle - arc.startAngle) * kDegreesPerRadian);
        QPen pen(color_, LoginCurvedTextLayout::kDashWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(dash, pen);
    }
}

// The frame list is sized from loop_, so loop_ must stay declared before frames_. Its images start
// null and are filled by paintEvent().
LoginLoopingVideo::LoginLoopingVideo(ui_kit::AnimationClock& clock, QWidget* parent)
    : QWidget(parent),
      clock_(clock),
      loop_(kMascotMotionDuration),
      timeline_(clock, seconds(1.0 / LoginFrameLoop::kFramesPerSecond), ui_kit::repaintOnFrame(*this), true),
      frames_(static_cast<std::size_t>(loop_.frameCount())) {
    ui_kit::makeDecoration(*this);
}

void LoginLoopingVideo::setPlaying(bool playing) {
    if (playing == isPlaying()) return;
    loop_.setPlaying(playing, clock_.now());
    timeline_.setPaused(!playing);
    update();
}

void LoginLoopingVideo::paintEvent(QPaintEvent*) {
    if (frames_.empty()) return;
    const int index = currentFrame();
    QImage& frame = frames_[static_cast<std::size_t>(index)];
    // The capped ratio is the one renderMascotFrame() stores in the image; comparing with the raw
    // ratio would render anew at each paint on a screen above the cap. After a move to a screen
    // with another ratio, frames are replaced as they come up.
    const qreal ratio = std::min<qreal>(devicePixelRatioF(), kMascotLargestPixelRatio);
    if (frame.isNull() || frame.devicePixelRatio() != ratio) {
        frame = renderMascotFrame(index / LoginFrameLoop::kFramesPerSecond, ratio);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is stretched to the widget, so a smaller emblem reuses the cached frames.
    painter.drawImage(QRectF(rect()), frame);
}

// The disc the mascot stands in: its fill, a faint shade over it and a 1-point border inside its
// edge. The loading trace is laid over it.
class LoginMascot::Disc final : public QWidget {
public:
    explicit Disc(QWidget* parent) : QWidget(parent) { ui_kit::makeDecoration(*this); }
    void setColorScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF disc(rect());
        painter.setBrush(ui_kit::toQColor(loginDiscFill(scheme_)));
        painter.drawEllipse(disc);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(Layout::kDiscShade)));
        painter.drawEllipse(disc);
        // A pen straddles its outline, so moving in by half its width keeps the whole stroke
        // inside the disc: width 1 gives 0.5.
        const double inset = Layout::kDiscBorderWidth / 2;
        painter.setPen(QPen(ui_kit::toQColor(loginAccentColor(scheme_)), Layout::kDiscBorderWidth));
        // With the shade's brush still set, the border's ellipse would darken the disc a second
        // time.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
    }

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// The still picture shown while motion is reduced.
class LoginMascot::Still final : public QWidget {
public:
    explicit Still(QWidget* parent) : QWidget(parent) { ui_kit::makeDecoration(*this); }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = std::min<qreal>(devicePixelRatioF(), kMascotLargestPixelRatio);
        if (picture_.isNull() || picture_.devicePixelRatio() != ratio) picture_ = renderMascotStill(ratio);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), picture_);
    }

private:
    QImage picture_;
};

// Siblings made later lie on top, so the order puts the mascot over the disc and the texts over
// both.
LoginMascot::LoginMascot(ui_kit::AnimationClock& clock, QWidget* parent)
    : QWidget(parent),
      clock_(clock),
      disc_(new Disc(this)),
      trace_(new ui_kit::CardLoadingBorder(clock, *disc_)),
      still_(new Still(this)),
      title_(new LoginCurvedText(QStringLiteral("Rizi Divirur"), true, Layout::kTitleSize, std::nullopt, this)),
      caption_(new LoginCurvedText(QStringLiteral("Less admin"), false, Layout::kCaptionSize,
                                   QStringLiteral("More presence"), this)) {
    // place() scales by the current size, so the full size has to be set first. A hidden widget
    // gets its resize event later, hence the direct call below.
    resize(static_cast<int>(Layout::kWidth), static_cast<int>(Layout::kHeight));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    trace_->setCycleDuration(Layout::kTraceCycle);
    title_->setHeading(true);
    place();
    setColorScheme(ui_kit::ColorScheme::light);
    reduceMotionConnection_ = ui_kit::reduceMotionChanged().connect([this](bool) { updateMotion(); });
    updateMotion();
}

LoginMascot::~LoginMascot() = default;

void LoginMascot::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    const QColor accent = ui_kit::toQColor(loginAccentColor(scheme));
    disc_->setColorScheme(scheme);
    trace_->setColor(accent);
    title_->setColor(accent);
    caption_->setColor(accent);
}

void LoginMascot::setCheckingAuthentication(bool checking) {
    trace_->setLoading(checking);
}

bool LoginMascot::showsStill() const {
    return video_ == nullptr;
}

QSize LoginMascot::sizeHint() const {
    return {static_cast<int>(Layout::kWidth), static_cast<int>(Layout::kHeight)};
}

// Brings the mascot in line with the reduced-motion setting, visibility and window activation. It
// works from the present state alone, so it can be called repeatedly.
void LoginMascot::updateMotion() {
    if (ui_kit::reduceMotion()) {
        // The still picture replaces the loop; a later loop starts afresh.
        delete video_;
        // Besides avoiding a dangling pointer, null is what showsStill() and place() go by.
        video_ = nullptr;
        still_->show();
        return;
    }
    if (video_ == nullptr) {
        video_ = new LoginLoopingVideo(clock_, this);
        video_->setGeometry(toPixelRect(Layout::kMascotFrame, emblemScale(size())));
        // A new child lands on top of its siblings, so it is moved under the texts; added to a
        // shown parent, it also stays hidden until show().
        video_->stackUnder(title_);
        video_->show();
        still_->hide();
    }
    video_->setPlaying(isVisible() && ui_kit::isInActiveWindow(*this));
}

void LoginMascot::place() {
    // A window too low for the emblem at its full size shows it smaller, every part in proportion.
    const double scale = emblemScale(size());
    disc_->setGeometry(toPixelRect(Layout::kDisc, scale));
    trace_->setCornerRadius(Layout::kTraceCornerRadius * scale);
    still_->setGeometry(toPixelRect(Layout::kMascotFrame, scale));
    if (video_ != nullptr) video_->setGeometry(toPixelRect(Layout::kMascotFrame, scale));
    // The texts derive the scale from their own size, so they need the whole emblem's rectangle
    // rather than a scaled one.
    title_->setGeometry(rect());
    caption_->setGeometry(rect());
}

void LoginMascot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool LoginMascot::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) updateMotion();
    return QWidget::event(event);
}

void LoginMascot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateMotion();
}

void LoginMascot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // isVisible() is already false here after a hide(), so this holds the loop and pauses its
    // timeline.
    updateMotion();
}

}  // namespace rizi::account
