/*
 * Paints a window with weather behind its glass, using cached still layers and drawing only the
 * precipitation anew for each frame. setConditions() fades from previous_ to conditions_ over a
 * few seconds, or switches at once when no fade would be seen or wanted. Changes to animation,
 * application activity, reduced motion and window visibility are gathered in setting_, and
 * followPause() decides from them whether the precipitation timeline runs. paintEvent() puts
 * together the current glass, the one fading out and the frame with its shadow.
 */
#include "room/views/weather_window.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QWindow>

#include <chrono>
#include <vector>

#include "base/signal.hpp"
#include "room/views/window_precipitation.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/layer_cache.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::room {
namespace {

constexpr double kWeatherFadeSeconds = 3;
constexpr double kTreeScale = 1.13;
// In the widget's points: the glow doesn't grow with the glass.
constexpr double kSunGlowRadius = 350;
constexpr double kFrameDarkBrightness = -0.15;
constexpr double kFrameShadowOpacity = 0.23;
constexpr double kFrameShadowRadius = 6;
constexpr QPointF kFrameShadowOffset{0, 4};
// A fade looks up two sets of layers in every frame, so with fewer than two entries both would be
// painted again each time.
constexpr std::size_t kGlassCacheSize = 4;

// `opacity` multiplies the colour's own alpha: 0.5 with an opacity of 0.4 gives 0.2.
QColor weatherColor(const ui_kit::Rgba& color, double opacity = 1) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha * opacity));
}

qreal weatherPixelRatio(const QWidget& widget) {
    return widget.devicePixelRatioF() > 0 ? widget.devicePixelRatioF() : 1;
}

}  // namespace

// Split in two so that the moving precipitation can be drawn between still pictures without
// painting either again.
struct WeatherWindow::GlassLayers {
    // Sky, tree and haze behind the precipitation; sun glow, sheen and shade in front of it.
    QImage back;
    QImage front;
};

namespace {

// What the still layers of the glass depend on besides size, pixel ratio and scheme.
struct GlassSettings {
    // weatherWindowLook() receives the whole conditions, so a field that begins to affect the
    // still layers must be added here, or the cache will hand back a picture made for another
    // value. Precipitation is not part of the key: rain and snow with equal cloud, haze and
    // daylight share their layers.
    double cloud = 0;
    double haze = 0;
    bool daylight = true;
    // Records only that there is a tree, not which one; setArtwork() therefore has to clear the
    // cache.
    bool hasTree = false;

    bool operator==(const GlassSettings&) const = default;
};

}  // namespace

struct WeatherWindow::Cache {
    // The glass of the conditions shown and of those fading out, and a few recent ones.
    ui_kit::LayerCache<GlassSettings, GlassLayers> glass{kGlassCacheSize};
    // Needs no settings of its own: the frame varies only with size, pixel ratio, scheme and
    // artwork, and new artwork clears it.
    ui_kit::LayerCache<> frame;
    Connection reduceMotion;
};

WeatherWindow::WeatherWindow(ui_kit::AnimationClock& animations, QWidget* parent)
    : QWidget(parent),
      animations_(animations),
      fade_(animations, 1, ui_kit::repaintOnFrame(*this)),
      cache_(std::make_unique<Cache>()) {
    ui_kit::makeDecoration(*this);
    setAttribute(Qt::WA_TranslucentBackground);
    // The current values are read here because the connections below report only later changes.
    setting_.reduceMotion = ui_kit::reduceMotion();
    setting_.applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setApplicationActive(state == Qt::ApplicationActive); });
    cache_->reduceMotion = ui_kit::reduceMotionChanged().connect([this](bool reduce) {
        setting_.reduceMotion = reduce;
        followPause();
    });
    followPause();
}

WeatherWindow::~WeatherWindow() {
    if (watched_ != nullptr) watched_->removeEventFilter(this);
}

void WeatherWindow::setConditions(const WindowConditions& conditions) {
    if (conditions == conditions_) return;
    // Nobody sees a window that is not shown change: it changes at once, as with reduced motion.
    if (ui_kit::reduceMotion() || !isVisible()) {
        // With no previous conditions and the fade at its end, paintEvent() draws one glass and
        // followPause() looks at the new conditions alone.
        previous_.reset();
        fade_.set(1);
    } else {
        // Only two conditions take part in a fade. If A is fading to B when C arrives, B becomes
        // the one that fades out and A is dropped.
        previous_ = conditions_;
        fade_.set(0);
        fade_.animate(1, ui_kit::Animation::easeInOut(kWeatherFadeSeconds));
    }
    conditions_ = conditions;
    // Has to follow the updates above, since it reads conditions_, previous_ and the state of the
    // fade.
    followPause();
    update();
}

void WeatherWindow::setArtwork(WeatherWindowArtwork artwork) {
    artwork_ = std::move(artwork);
    // The cache keys don't identify the artwork, so the old pictures would otherwise still match.
    cache_->glass.clear();
    cache_->frame.clear();
    update();
}

void WeatherWindow::setAnimates(bool animates) {
    if (animates == setting_.animates) return;
    setting_.animates = animates;
    // The window is watched only while animation is wanted. Its visibility is reported a turn
    // later, and that report calls followPause() again.
    watchWindow();
    followPause();
}

void WeatherWindow::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    update();
}

void WeatherWindow::setApplicationActive(bool active) {
    if (active == setting_.applicationActive) return;
    setting_.applicationActive = active;
    followPause();
}

void WeatherWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The native window handle may not exist before the widget is shown, so it is looked up here.
    watchWindow();
}

void WeatherWindow::watchWindow() {
    // Null while hidden or not animating, which takes the filter off the old window below and
    // leads to a report of "not visible".
    QWindow* window = setting_.animates && isVisible() ? this->window()->windowHandle() : nullptr;
    if (window == watched_) return;
    if (watched_ != nullptr) watched_->removeEventFilter(this);
    watched_ = window;
    if (watched_ != nullptr) watched_->installEventFilter(this);
    reportVisibility();
}

bool WeatherWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && (event->type() == QEvent::Expose || event->type() == QEvent::Show ||
                                event->type() == QEvent::Hide || event->type() == QEvent::WindowStateChange)) {
        reportVisibility();
    }
    // Only observes; the window still handles the event itself.
    return false;
}

void WeatherWindow::reportVisibility() {
    // Handed over one turn later, after the window has finished its own change.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Evaluated when the queued call runs, not when it is queued, so several events in one
            // turn all settle on the latest state.
            const bool visible = watched_ != nullptr && watched_->isExposed() &&
                                 watched_->visibility() != QWindow::Minimized &&
                                 watched_->visibility() != QWindow::Hidden;
            setting_.windowVisible = visible;
            followPause();
        },
        Qt::QueuedConnection);
}

// The one place that starts or ends the timeline; call it after any change to what it reads. Going
// from rain to a clear sky, the timeline runs on for as long as the fade does, because the rain is
// still visible in previous_; afterwards neither condition holds and it ends.
void WeatherWindow::followPause() {
    const auto falls = [](const WindowConditions& shown) {
        return shown.precipitation != WindowConditions::Precipitation::none;
    };
    const bool runs =
        !isPrecipitationPaused() && (falls(conditions_) || (previous_ && fade_.isAnimating() && falls(*previous_)));
    if (!runs) {
        if (timeline_) update();  // back to the starting picture
        timeline_.reset();
    } else if (!timeline_) {
        // Reached only without a timeline: one already running is kept, so a change of conditions
        // doesn't interrupt its motion.
        timeline_.emplace(animations_, ui_kit::AnimationClock::kFrameInterval,
                          [this, falls, repaint = ui_kit::repaintOnFrame(*this)] {
                              repaint();
                              // Rain fading out of a clear sky stops once the fade is over; the
                              // timeline is not ended from inside its own frame.
                              if (!falls(conditions_) && !fade_.isAnimating())
                                  QMetaObject::invokeMethod(
                                      this, [this] { followPause(); }, Qt::QueuedConnection);
                          });
        update();
    }
}

// Counted from the epoch of the timeline's clock, not from the timeline's start. Without a
// timeline it is 0, which gives the same still picture at every repaint.
double WeatherWindow::precipitationSeconds() const {
    if (!timeline_) return 0;
    return std::chrono::duration<double>(timeline_->date().time_since_epoch()).count();
}

// The reference comes from the cache; paintGlass() finishes with one set of layers before the next
// is asked for.
const WeatherWindow::GlassLayers& WeatherWindow::glassLayers(const WindowConditions& conditions, const QSizeF& size) {
    const qreal ratio = weatherPixelRatio(*this);
    const GlassSettings settings{conditions.cloud, conditions.haze, conditions.daylight, artwork_.tree.has_value()};
    return cache_->glass.picture({size, ratio, scheme_, settings},
                                 [&] { return paintGlassLayers(conditions, size, ratio); });
}

WeatherWindow::GlassLayers WeatherWindow::paintGlassLayers(const WindowConditions& conditions, const QSizeF& size,
                                                           qreal ratio) const {
    const WeatherWindowLook look = weatherWindowLook(conditions);
    const QRectF area(QPointF(0, 0), size);
    GlassLayers layers;

    layers.back = ui_kit::transparentLayer(size, ratio);
    {
        QPainter painter(&layers.back);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(area.topLeft(), area.bottomLeft());
        sky.setColorAt(0, weatherColor(look.skyTop));
        sky.setColorAt(1, weatherColor(look.skyBottom));
        painter.fillRect(area, sky);
        if (artwork_.tree) {
            // Filling the glass, proportions kept, then enlarged about its bottom-trailing corner.
            const QSizeF natural = artwork_.tree->naturalSize();
            // The larger ratio covers the glass in both directions. For a glass of 200 by 300 and
            // a tree of 400 by 400 it is max(0.5, 0.75) = 0.75, so the tree becomes 300 by 300 and
            // reaches 50 past the left and right edges.
            const double fill = std::max(size.width() / natural.width(), size.height() / natural.height());
            const QSizeF filled = natural * fill;
            const QRectF placed(area.center().x() - filled.width() / 2, area.center().y() - filled.height() / 2,
                                filled.width(), filled.height());
            // In that example the anchor is (250, 300), and the enlarged tree of 339 by 339 begins
            // at (-89, -39), so the growth goes up and to the left.
            const QPointF anchor = placed.bottomRight();
            const QRectF tree(anchor - QPointF(placed.width(), placed.height()) * kTreeScale,
                              placed.size() * kTreeScale);
            const double margin = ui_kit::blurMargin(look.treeBlurRadius);
            // Larger than the glass by the blur's reach, so that the blur near the edges draws on
            // the tree beyond them rather than on empty pixels. The translation below keeps glass
            // coordinates valid inside it, and drawing at -margin undoes the shift.
            QImage treeLayer = ui_kit::transparentLayer(size + QSizeF(2 * margin, 2 * margin), ratio);
            {
                QPainter treePainter(&treeLayer);
                treePainter.translate(margin, margin);
                artwork_.tree->paint(treePainter, tree);
            }
            ui_kit::adjustLayerColors(treeLayer, look.treeSaturation, 1, look.treeBrightness);
            ui_kit::blurLayer(treeLayer, look.treeBlurRadius);
            painter.drawImage(QPointF(-margin, -margin), treeLayer);
        }
        painter.fillRect(area, weatherColor(kWeatherWindowHaze, look.hazeOpacity));
    }

    layers.front = ui_kit::transparentLayer(size, ratio);
    {
        QPainter painter(&layers.front);
        painter.setRenderHint(QPainter::Antialiasing);
        if (look.sunGlowOpacity > 0) {
            QRadialGradient glow(area.topRight(), kSunGlowRadius);
            glow.setColorAt(0, QColor::fromRgbF(1.0F, 0.94F, 0.79F, 0.16F));
            glow.setColorAt(1, QColor::fromRgbF(1.0F, 0.94F, 0.79F, 0));
            // Multiplies the gradient's alpha: at 0.5 the corner gets 0.08 rather than 0.16.
            painter.setOpacity(look.sunGlowOpacity);
            painter.fillRect(area, glow);
            // The sheen and shade share this painter and must not be weakened by the sun's
            // opacity.
            painter.setOpacity(1);
        }
        QLinearGradient sheen(area.topLeft(), area.bottomRight());
        sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.14F));
        sheen.setColorAt(0.28, QColor::fromRgbF(0.35F, 0.78F, 0.90F, 0.045F));
        sheen.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.02F));
        sheen.setColorAt(1, QColor::fromRgbF(0.25F, 0.5F, 0.7F, 0.16F));
        painter.fillRect(area, sheen);
        // Darkens the top and bottom edges and leaves mid-height clear; a quarter of the way down
        // the black is at 0.085.
        QLinearGradient shade(area.topLeft(), area.bottomLeft());
        shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.17F));
        shade.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, 0));
        shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.08F));
        painter.fillRect(area, shade);
    }
    return layers;
}

// The picture is larger than `size` by the shadow's margin on every side, so it has to be drawn at
// minus that margin. artwork_.frame must be set, which paintEvent() checks before calling.
const QImage& WeatherWindow::frameLayer(const QSizeF& size) {
    const qreal ratio = weatherPixelRatio(*this);
    return cache_->frame.picture({size, ratio, scheme_, {}}, [&] {
        const double margin = ui_kit::blurMargin(kFrameShadowRadius, kFrameShadowOffset);
        QImage frame = ui_kit::transparentLayer(size, ratio);
        {
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing);
            artwork_.frame->paintFitted(painter, QRectF(QPointF(0, 0), size));
        }
        // Done before the shadow is added, so the dark scheme changes the frame alone.
        if (scheme_ == ui_kit::ColorScheme::dark) ui_kit::adjustLayerColors(frame, 1, 1, kFrameDarkBrightness);
        QImage shadowed = ui_kit::transparentLayer(size + QSizeF(2 * margin, 2 * margin), ratio);
        {
            QPainter painter(&shadowed);
            ui_kit::drawLayerWithShadow(painter, frame, QPointF(margin, margin),
                                        QColor::fromRgbF(0, 0, 0, kFrameShadowOpacity), kFrameShadowRadius,
                                        kFrameShadowOffset);
        }
        return shadowed;
    });
}

void WeatherWindow::paintGlass(QPainter& painter, const QRectF& glass, const WindowConditions& conditions,
                               double opacity) {
    const GlassLayers& layers = glassLayers(conditions, glass.size());
    painter.save();
    // Set before the translation, while coordinates are still the widget's; it keeps the
    // precipitation inside the glass.
    painter.setClipRect(glass);
    painter.setOpacity(opacity);
    painter.translate(glass.topLeft());
    painter.drawImage(QPointF(0, 0), layers.back);
    paintWindowPrecipitation(painter, glass.size(), conditions, precipitationSeconds());
    painter.drawImage(QPointF(0, 0), layers.front);
    painter.restore();
}

void WeatherWindow::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    const Rect glass = weatherWindowGlass(width(), height());
    const QRectF glassRect(glass.x, glass.y, glass.width, glass.height);
    const double progress = fade_.value();
    paintGlass(painter, glassRect, conditions_, 1);
    // The new glass lies underneath at full strength and only the old one fades, at 0.75 when
    // progress is 0.25. Fading both would let the background through, as two opaque layers at 0.5
    // cover only 0.75. previous_ stays set after the fade, so isAnimating() is what ends this
    // second pass.
    if (previous_ && fade_.isAnimating()) paintGlass(painter, glassRect, *previous_, 1 - progress);
    if (artwork_.frame) {
        // Must be worked out from the same radius and offset as in frameLayer(), or the frame
        // would sit out of place. Shadow beyond the widget's edge is cut off; where the frame is
        // transparent it falls on the glass.
        const double margin = ui_kit::blurMargin(kFrameShadowRadius, kFrameShadowOffset);
        painter.drawImage(QPointF(-margin, -margin), frameLayer(QSizeF(size())));
    }
}

}  // namespace rizi::room
