#include "account/views/sign_in_backdrop.hpp"

#include <QEvent>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "room/views/room_artwork.hpp"
#include "room/views/room_pieces.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::account {
namespace {

using ui_kit::toQColor;

QRectF toQRectF(const Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

QColor withOpacity(const Rgba& color, double opacity) {
    return toQColor(color.withOpacity(opacity));
}

qreal pixelRatioOf(const QPainter& painter) {
    return painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
}

template <std::size_t Count>
QRadialGradient radialGradient(QPointF center, double radius, const Rgba& color,
                               const std::array<GradientStop, Count>& stops) {
    QRadialGradient gradient(center, radius);
    for (const auto& stop : stops) gradient.setColorAt(stop.location, withOpacity(color, stop.opacity));
    return gradient;
}

// A piece painted into a layer of `size` points (plus room for a blur of `radius`), blurred, and
// drawn with its top-left corner at `at`.
template <typename Paint>
void drawBlurred(QPainter& painter, QPointF at, QSizeF size, double radius, Paint paint) {
    const double margin = ui_kit::blurMargin(radius);
    QImage layer = ui_kit::transparentLayer(size + QSizeF(2 * margin, 2 * margin), pixelRatioOf(painter));
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.translate(margin, margin);
        paint(canvas);
    }
    ui_kit::blurLayer(layer, radius);
    painter.drawImage(at - QPointF(margin, margin), layer);
}

// A picture thrown on the floor as its shadow (see CastShadow), drawn into a layer of `area`.
void paintCastShadow(QPainter& painter, const QRectF& area, const CastShadow& shadow) {
    const auto picture = room::roomPicture(shadow.picture);
    if (!picture) return;
    const double margin = ui_kit::blurMargin(CastShadow::kBlurRadius);
    QImage layer = ui_kit::transparentLayer(area.size() + QSizeF(2 * margin, 2 * margin), pixelRatioOf(painter));
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.translate(margin - area.left(), margin - area.top());
        const auto t = shadow.transform();
        canvas.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
        picture->paint(canvas, QRectF(0, 0, shadow.width, shadow.height));
    }
    QImage shade = ui_kit::silhouette(layer, Qt::black);
    ui_kit::blurLayer(shade, CastShadow::kBlurRadius);
    painter.save();
    painter.setOpacity(shadow.opacity);
    painter.drawImage(area.topLeft() - QPointF(margin, margin), shade);
    painter.restore();
}

void paintPicture(QPainter& painter, const char* name, const Rect& box) {
    if (const auto picture = room::roomPicture(name)) picture->paintFitted(painter, toQRectF(box));
}

}  // namespace

void LoginBackground::paint(QPainter& painter, const QSizeF& window, ColorScheme scheme) const {
    const QRectF bounds(QPointF(0, 0), window);
    const auto layout = LoginBackgroundLayout::make({window.width(), window.height()}, scheme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    if (scheme == ColorScheme::light) {
        ui_kit::paintWallMaterial(painter, bounds);
    } else {
        painter.fillRect(bounds, toQColor(ui_kit::systemWindowBackground(scheme)));
    }
    if (layout.washRadius > 0) {
        painter.fillRect(bounds, radialGradient(bounds.topRight(), layout.washRadius, LoginBackgroundLayout::kWashColor,
                                                layout.wash));
    }

    // The glow on the wall around the lamp.
    const QRectF glow = toQRectF(layout.glow);
    drawBlurred(painter, glow.topLeft(), glow.size(), LoginBackgroundLayout::kGlowBlurRadius, [&](QPainter& canvas) {
        const QRectF square(QPointF(0, 0), glow.size());
        canvas.fillRect(square, radialGradient(square.center(), LoginBackgroundLayout::kGlowEndRadius,
                                               loginPendantLight, layout.glowStops));
    });

    // The cord from the top edge into the lamp, lit along its leading edge.
    painter.fillRect(toQRectF(layout.cord), toQColor(LoginBackgroundLayout::kCordColor));
    painter.fillRect(toQRectF(layout.cordHighlight), toQColor(LoginBackgroundLayout::kCordHighlight));

    // The lamp over its shadow on the wall.
    if (const auto lamp = room::roomPicture(kLoginLampArtwork)) {
        const QRectF box = toQRectF(layout.lamp);
        const QPointF offset(layout.lampShadow.offset.x, layout.lampShadow.offset.y);
        const double margin = ui_kit::blurMargin(layout.lampShadow.radius, offset);
        QImage layer = ui_kit::transparentLayer(box.size() + QSizeF(2 * margin, 2 * margin), pixelRatioOf(painter));
        {
            QPainter canvas(&layer);
            canvas.setRenderHint(QPainter::Antialiasing);
            lamp->paintFitted(canvas, QRectF(QPointF(margin, margin), box.size()));
        }
        ui_kit::drawLayerWithShadow(painter, layer, box.topLeft() - QPointF(margin, margin),
                                    QColor::fromRgbF(0, 0, 0, static_cast<float>(layout.lampShadow.opacity)),
                                    layout.lampShadow.radius, offset);
    }
    painter.restore();
}

void LoginRoomFloor::paint(QPainter& painter, const QRectF& band, ColorScheme scheme) const {
    const auto layout = LoginRoomFloorLayout::make(band.width(), scheme, couchWidth, surfaceDepth);
    const qreal ratio = pixelRatioOf(painter);
    using Floor = LoginRoomFloorLayout;
    painter.save();
    painter.translate(band.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);

    // The plain floor, darkened, then colour-multiplied as a whole.
    const QRectF floorRect = toQRectF(layout.band);
    QImage floor = ui_kit::transparentLayer(floorRect.size(), ratio);
    {
        QPainter canvas(&floor);
        room::RoomSolidFloor{Floor::kSeamShadowHeight}.paint(canvas, floorRect, scheme);
        canvas.fillRect(floorRect, QColor::fromRgbF(0, 0, 0, static_cast<float>(Floor::kFloorDarkening)));
    }
    ui_kit::multiplyLayerColors(floor,
                                QColor::fromRgbF(Floor::kFloorMultiply, Floor::kFloorMultiply, Floor::kFloorMultiply));
    painter.drawImage(QPointF(0, 0), floor);

    // The baseboard on top of the band, a little darker than it draws by itself.
    const QRectF board = toQRectF(layout.baseboard);
    const double boardMargin = 4;
    QImage baseboard = ui_kit::transparentLayer(board.size() + QSizeF(2 * boardMargin, 2 * boardMargin), ratio);
    {
        QPainter canvas(&baseboard);
        room::RoomBaseboard{true}.paint(canvas, QRectF(QPointF(boardMargin, boardMargin), board.size()), scheme);
    }
    ui_kit::multiplyLayerColors(
        baseboard, QColor::fromRgbF(Floor::kBaseboardMultiply, Floor::kBaseboardMultiply, Floor::kBaseboardMultiply));
    painter.drawImage(board.topLeft() - QPointF(boardMargin, boardMargin), baseboard);

    // The rug. Its own picture is drawn whatever rug style the rooms keep, so the style is left
    // at its default.
    room::ClientRoomRug{layout.rugLayout, std::string(kLoginRugArtwork), room::kRugMaterialSize}.paint(
        painter, QPointF(0, 0), scheme, room::kDefaultRugStyle);

    // The pool of lamplight under the lamp, squashed flat.
    const QRectF pool = toQRectF(layout.pool);
    painter.save();
    painter.translate(pool.center());
    painter.scale(1, Floor::kPoolSquash);
    painter.setPen(Qt::NoPen);
    painter.setBrush(radialGradient(QPointF(0, 0), Floor::kPoolEndRadius, loginPendantLight, layout.poolStops));
    painter.drawEllipse(QPointF(0, 0), pool.width() / 2, pool.height() / 2);
    painter.restore();

    // Shadows on the floor, kept inside the band.
    painter.save();
    painter.setClipRect(floorRect, Qt::IntersectClip);
    paintCastShadow(painter, floorRect, layout.treeShadow);
    paintCastShadow(painter, floorRect, layout.couchShadow);
    for (const auto& ellipse : layout.ellipses) {
        const QRectF rect = toQRectF(ellipse.rect);
        drawBlurred(painter, rect.topLeft(), rect.size(), ellipse.blurRadius, [&](QPainter& canvas) {
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(ellipse.opacity)));
            canvas.drawEllipse(QRectF(QPointF(0, 0), rect.size()));
        });
    }
    painter.restore();

    // The tree and the couch standing on the floor.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintPicture(painter, kLoginOliveTreeArtwork, layout.tree);
    paintPicture(painter, kLoginCouchArtwork, layout.couch);
    painter.restore();
}

// Where a worker hands its picture: the backdrop while it exists, and the request it wants. A
// request overtaken before its worker starts is never painted.
struct SignInBackdrop::Delivery {
    std::mutex mutex;
    SignInBackdrop* target = nullptr;
    std::uint64_t wanted = 0;
};

SignInBackdrop::SignInBackdrop(QWidget* parent, SignInRoomPictures& pictures, Layer layer)
    : QWidget(parent), pictures_(pictures), layer_(layer), delivery_(std::make_shared<Delivery>()) {
    delivery_->target = this;
    ui_kit::makeDecoration(*this);
    // The floor alone shows the wall through everywhere above its furniture.
    setAttribute(Qt::WA_OpaquePaintEvent, layer_ != Layer::floor);
    if (parent != nullptr) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    keepBehind();
}

SignInBackdrop::~SignInBackdrop() {
    const std::lock_guard lock(delivery_->mutex);
    delivery_->target = nullptr;
}

void SignInBackdrop::keepBehind() {
    // The floor stands in front of the wall; whoever shows both puts it just under its controls.
    if (layer_ != Layer::floor) lower();
}

void SignInBackdrop::setColorScheme(ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    update();
}

void SignInBackdrop::setFloorScale(double scale) {
    scale = std::clamp(scale, 0.0, 1.0);
    if (floorScale_ == scale) return;
    floorScale_ = scale;
    update();
}

bool SignInBackdrop::hasPicture() const {
    return !picture_.isNull() && pictureFrame_ == wantedFrame();
}

bool SignInBackdrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        keepBehind();
    }
    return QWidget::eventFilter(watched, event);
}

SignInRoomFrame SignInBackdrop::wantedFrame() const {
    return {layer_, size(), devicePixelRatioF(), scheme_, layer_ == Layer::wall ? 1.0 : floorScale_};
}

void SignInBackdrop::requestPicture(const SignInRoomFrame& frame) {
    if (hasPicture() || requestedFrame_ == frame || frame.size.isEmpty()) return;
    if (auto kept = pictures_.kept(frame)) {
        picture_ = std::move(*kept);
        pictureFrame_ = frame;
        pictureWasShown_ = false;
        requestedFrame_.reset();
        return;
    }
    requestedFrame_ = frame;
    const std::uint64_t request = ++request_;
    {
        const std::lock_guard lock(delivery_->mutex);
        delivery_->wanted = request;
    }
    pictures_.painters().post([delivery = delivery_, request, frame] {
        {
            const std::lock_guard lock(delivery->mutex);
            if (delivery->target == nullptr || delivery->wanted != request) return;
        }
        QImage picture = paintSignInRoom(frame);
        // Queued to the backdrop itself: should it go before the call runs, Qt drops the call.
        const std::lock_guard lock(delivery->mutex);
        if (delivery->target == nullptr) return;
        QMetaObject::invokeMethod(
            delivery->target,
            [target = delivery->target, request, frame, picture = std::move(picture)] {
                target->pictureArrived(request, frame, picture);
            },
            Qt::QueuedConnection);
    });
}

void SignInBackdrop::pictureArrived(std::uint64_t request, const SignInRoomFrame& frame, const QImage& picture) {
    pictures_.keep(frame, picture);
    if (request != request_) return;
    requestedFrame_.reset();
    picture_ = picture;
    pictureFrame_ = frame;
    pictureWasShown_ = false;
    update();
}

void SignInBackdrop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    requestPicture(wantedFrame());
}

void SignInBackdrop::paintEvent(QPaintEvent*) {
    const SignInRoomFrame wanted = wantedFrame();
    requestPicture(wanted);
    const bool current = hasPicture();
    QPainter painter(this);
    if (layer_ != Layer::floor && !current)
        painter.fillRect(rect(), toQColor(ui_kit::WarmPalette::windowBackground(scheme_)));
    if (picture_.isNull()) return;
    // A picture of another size or scheme stays until the new one arrives: the wall's held at the
    // top, the floor's at the bottom, where their furniture stands.
    const double top = layer_ == Layer::floor ? height() - pictureFrame_.size.height() : 0;
    painter.drawImage(QPointF(0, top), picture_);
    if (current && !pictureWasShown_) {
        pictureWasShown_ = true;
        Q_EMIT pictureShown();
    }
}

}  // namespace rizi::account
