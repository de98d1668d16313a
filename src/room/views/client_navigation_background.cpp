#include "room/views/client_navigation_background.hpp"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <string>

#include "room/views/room_pieces.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::room {

ClientNavigationBackground::ClientNavigationBackground(ui_kit::AnimationClock& animations, QWidget* parent)
    : QWidget(parent),
      slide_(animations, 0, ui_kit::repaintOnFrame(*this)),
      fade_(animations, 1, ui_kit::repaintOnFrame(*this)),
      animations_(animations) {
    setObjectName(QStringLiteral("clientNavigationBackground"));
    ui_kit::makeDecoration(*this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { followWeatherRefresh(); });
}

void ClientNavigationBackground::setWeather(WindowWeather* weather) {
    if (weather == weather_) return;
    weatherRefresh_.reset();
    weather_ = weather;
    if (weather_ != nullptr)
        weatherRefresh_ =
            std::make_unique<WindowWeatherRefresh>(*weather_, animations_.clock(), animations_.executor());
    followWeatherRefresh();
}

void ClientNavigationBackground::followWeatherRefresh() {
    if (!weatherRefresh_) return;
    const QWidget* top = window();
    const bool shown = isVisible() && top != nullptr && !top->isMinimized();
    weatherRefresh_->setActive(shown && QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void ClientNavigationBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followWeatherRefresh();
}

void ClientNavigationBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followWeatherRefresh();
}

void ClientNavigationBackground::setShowsRecord(bool showsRecord, bool animated) {
    if (showsRecord == showsRecord_) return;
    showsRecord_ = showsRecord;
    const double target = showsRecord ? 1 : 0;
    if (!animated) {
        slide_.set(target);
        fade_.set(1);
    } else if (ui_kit::reduceMotion()) {
        // Two rooms, the unmoved and the moved: the one shown fades out as the other fades in.
        fadingFrom_ = slide_.value();
        slide_.set(target);
        fade_.set(0);
        fade_.animate(1, ui_kit::Animation::easeOut(kCrossFadeDuration));
    } else {
        fade_.set(1);
        slide_.animate(target, ui_kit::Animation::spring(kSlideResponse, kSlideDamping));
    }
    update();
}

void ClientNavigationBackground::setHorizontalOffset(double offset) {
    if (offset == horizontalOffset_) return;
    horizontalOffset_ = offset;
    changed();
}

void ClientNavigationBackground::setTravel(double travel) {
    travel = std::max(travel, 0.0);
    if (travel == travel_) return;
    travel_ = travel;
    changed();
}

void ClientNavigationBackground::setLeadingOverflow(double overflow) {
    overflow = std::max(overflow, 0.0);
    if (overflow == leadingOverflow_) return;
    leadingOverflow_ = overflow;
    changed();
}

void ClientNavigationBackground::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    changed();
}

void ClientNavigationBackground::setRoomScale(double scale) {
    if (!(scale > 0) || scale == roomScale_) return;
    roomScale_ = scale;
    changed();
}

void ClientNavigationBackground::changed() {
    roomIsCurrent_ = false;
    update();
}

ClientNavigationInputs ClientNavigationBackground::inputs() const {
    return {{std::max(width() - leadingOverflow_, 0.0), static_cast<double>(height())},
            horizontalOffset_,
            travel_,
            leadingOverflow_,
            roomScale_};
}

const QImage& ClientNavigationBackground::room() {
    const qreal ratio = devicePixelRatioF();
    const auto in = inputs();
    // From the overflow's start to the detail room's trailing edge.
    const QSize pixels(static_cast<int>(std::ceil((in.leadingOverflow + in.travel + in.view.width) * ratio)),
                       static_cast<int>(std::ceil(in.view.height * ratio)));
    if (roomIsCurrent_ && room_.size() == pixels && room_.devicePixelRatio() == ratio) return room_;
    room_ = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    room_.setDevicePixelRatio(ratio);
    room_.fill(Qt::transparent);
    {
        QPainter painter(&room_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(in.roomScale, in.roomScale);
        const auto geometry = ClientNavigationRoom::of(in);
        painter.translate(geometry.overflow, 0);  // room x 0 is the list room's leading edge
        paintRoom(painter, geometry);
    }
    roomIsCurrent_ = true;
    return room_;
}

void ClientNavigationBackground::paintRoom(QPainter& painter, const ClientNavigationRoom& room) const {
    const double w = room.width;
    const double h = room.height;
    const double t = room.travel;
    if (!(w + t > 0) || !(h > 0)) return;

    // The wall of both rooms.
    painter.fillRect(QRectF(0, 0, t + w, h), ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme_)));

    // The detail room's own surface, behind everything: the glow from its top trailing corner and
    // its floor, lit where its plant stands.
    {
        const Rect detail = room.detailRoom();
        painter.save();
        painter.translate(detail.x, 0);
        painter.setClipRect(QRectF(0, 0, detail.width, detail.height));
        const ClientDetailBackdrop backdrop{w, h, room.floorLine(), kDetailRoomTopClearance};
        QRadialGradient glow(QPointF(w, 0), 0.75 * h);
        const double v = detailGlowOpacity(scheme_);
        glow.setColorAt(0, ui_kit::toQColor(kDetailGlowColor.withOpacity(v)));
        glow.setColorAt(0.35, ui_kit::toQColor(kDetailGlowColor.withOpacity(0.5 * v)));
        glow.setColorAt(0.7, ui_kit::toQColor(kDetailGlowColor.withOpacity(0.15 * v)));
        glow.setColorAt(1, ui_kit::toQColor(kDetailGlowColor.withOpacity(0)));
        painter.fillRect(QRectF(0, 0, w, h), glow);
        const double depth = backdrop.floorDepth();
        ClientRoomFloor{{w, h}, backdrop.floorLightCenterX(), backdrop.floorLightWidth(), depth, 0.0}.paint(
            painter, QPointF(0, h - depth), scheme_);
        painter.restore();
    }

    // The list room's floor, fading in from its leading edge over a view's width.
    const auto list = room.listLayout();
    ClientRoomFloor{{t, h}, list.chairCenterX(), 0, list.floorDepth(), w}.paint(painter, QPointF(0, list.floorTop()),
                                                                                scheme_);

    // One baseboard under both rooms and the overflow.
    const Rect board = room.baseboard();
    RoomBaseboard{false}.paint(painter, QRectF(board.x, board.y, board.width, board.height), scheme_);

    ClientRoomRug{list, std::nullopt, kRugMaterialSize}.paint(painter, QPointF(0, room.floorLine()), scheme_,
                                                              kDefaultRugStyle);

    ClientRoomPendant{room.pendantLayout()}.paint(painter, scheme_);
}

void ClientNavigationBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QImage& picture = room();
    const auto drawAt = [&](double progress, double opacity) {
        if (opacity <= 0) return;
        painter.setOpacity(opacity);
        painter.drawImage(QPointF(-travel_ * progress, 0), picture);
    };
    const double fade = fade_.value();
    if (fade < 1) drawAt(fadingFrom_, 1 - fade);
    drawAt(slide_.value(), fade);
}

}  // namespace rizi::room
