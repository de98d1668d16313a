/*
 * Paints the list room and the detail room side by side into one cached picture, then shows a
 * view's part of it by sliding or cross-fading. The setters store a value and call changed(),
 * which marks the picture stale, places the child widgets again and asks for a repaint; room()
 * renders it anew at the next paint. The lamp's and the rug's buttons, the weather window and the
 * clock are real widgets laid over the picture, so placeProps() has to follow every shift. Weather
 * refreshing runs beside this and follows whether the widget can be seen.
 */
#include "room/views/client_navigation_background.hpp"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>

#include "room/views/client_detail_background.hpp"
#include "room/views/client_list_background.hpp"
#include "room/views/interactive_weather_window.hpp"
#include "room/views/room_lighting.hpp"
#include "room/views/room_pieces.hpp"
#include "room/views/room_prop_pickers.hpp"
#include "room/views/wall_clock.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::room {

ClientNavigationBackground::ClientNavigationBackground(ui_kit::AnimationClock& animations, QWidget* parent)
    : QWidget(parent),
      slide_(animations, 0,
             [this] {
                 // Each step of the slide needs both calls: the picture is drawn at a new place
                 // and the child widgets have to move with it.
                 update();
                 placeProps();
             }),
      fade_(animations, 1,
            [this] {
                update();
                placeProps();
            }),
      animations_(animations),
      clock_(new WallClock(animations.clock(), animations.executor(), this)) {
    setObjectName(QStringLiteral("clientNavigationBackground"));
    // The painting itself is scenery: a click on it goes on to the screen, and assistive
    // technologies find only the pieces that can be clicked.
    setFocusPolicy(Qt::NoFocus);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        applicationActive_ = state == Qt::ApplicationActive;
        followWeatherRefresh();
    });
}

void ClientNavigationBackground::setWeather(WindowWeather* weather) {
    if (weather == weather_) return;
    // The refresher works on the old weather object, so it goes before the pointer is replaced.
    weatherRefresh_.reset();
    weatherChanged_ = {};
    weather_ = weather;
    if (weather_ != nullptr) {
        // The handler looks up window_ and weather_ when it runs, so the weather window may be
        // made, replaced or removed after this connection.
        weatherChanged_ = weather_->changed.connect([this] {
            if (window_ != nullptr) window_->setConditions(weather_->conditions());
        });
        if (window_ != nullptr) window_->setConditions(weather_->conditions());
    }
    if (weather_ != nullptr)
        weatherRefresh_ =
            std::make_unique<WindowWeatherRefresh>(*weather_, animations_.clock(), animations_.executor());
    followWeatherRefresh();
}

void ClientNavigationBackground::followWeatherRefresh() {
    if (!weatherRefresh_) return;
    const QWidget* top = window();
    // A minimized window still counts as visible in Qt, so that state is asked for separately.
    const bool shown = isVisible() && top != nullptr && !top->isMinimized();
    weatherRefresh_->setActive(shown && applicationActive_);
}

void ClientNavigationBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    // The widget may have been moved to another top-level window while hidden. Minimizing is
    // reported to that window and not to this child, so the event filter has to move along with
    // it.
    if (top != watchedWindow_) {
        if (watchedWindow_ != nullptr) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    followWeatherRefresh();
}

bool ClientNavigationBackground::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed here and still goes on to the window.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) followWeatherRefresh();
    return QWidget::eventFilter(watched, event);
}

void ClientNavigationBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followWeatherRefresh();
}

void ClientNavigationBackground::setRoomChoices(ClientRoomChoices* choices) {
    if (choices == choices_) return;
    choicesChanged_ = {};
    // The buttons are built over one set of choices, so new choices need new buttons. The pointers
    // are cleared as well because placeProps(), reached through changed() below, tests them
    // against null.
    delete pendant_;
    delete rug_;
    pendant_ = nullptr;
    rug_ = nullptr;
    choices_ = choices;
    if (choices_ != nullptr) {
        choicesChanged_ = choices_->changed.connect([this] { changed(); });
        pendant_ = new PendantButton(*choices_, this);
        rug_ = new RugButton(*choices_, this);
        // New buttons know nothing of the current scheme, and children made after their parent was
        // shown stay hidden until show() is called.
        pendant_->setColorScheme(scheme_);
        rug_->setColorScheme(scheme_);
        pendant_->show();
        rug_->show();
    }
    changed();
}

void ClientNavigationBackground::setWindowFrames(WindowFrameStyleChoice* frames) {
    if (frames == frames_) return;
    delete window_;
    window_ = nullptr;
    frames_ = frames;
    if (frames_ != nullptr) {
        window_ = new InteractiveWeatherWindow(animations_, *frames_, this);
        window_->setColorScheme(scheme_);
        if (weather_ != nullptr) window_->setConditions(weather_->conditions());
        window_->lower();  // behind the lamp's and the rug's buttons
        window_->show();
    }
    // The weather window isn't part of the cached picture, so placing it is enough and the picture
    // stays current.
    placeProps();
}

void ClientNavigationBackground::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeProps();
}

QRectF ClientNavigationBackground::toView(const Rect& roomRect) const {
    // Room x 0 is the list room's leading edge, which lies the overflow to the right of the
    // picture's start. At scale 0.5 with 100 points of overflow, room x 300 lands at (300 + 200) *
    // 0.5 = 250, less the present shift.
    const double s = roomScale_;
    return {(roomRect.x + leadingOverflow_ / s) * s - roomShift(), roomRect.y * s, roomRect.width * s,
            roomRect.height * s};
}

void ClientNavigationBackground::placeProps() {
    const auto room = ClientNavigationRoom::of(inputs());
    const double s = roomScale_;
    // What of the room the view shows, in room units: the detail room while a record is open.
    const Rect visible{showsRecord_ ? room.travel : 0, 0, room.width, room.height};
    if (pendant_ != nullptr) {
        const Rect fixture = fixtureFrame(choices_->pendantStyle(), room.pendantLayout());
        pendant_->setGeometry(toView(fixture).toAlignedRect());
        // While a record is open the lamp belongs to the room that has slid away, so it takes no
        // clicks.
        pendant_->setInteractive(!showsRecord_);
    }
    if (rug_ != nullptr) {
        const auto layout = room.listLayout();
        const ClientRoomRugGeometry geometry(layout, kRugMaterialSize);
        const QRectF bounds = toView({0, room.floorLine(), layout.size.width, geometry.depth()});
        rug_->setGeometry(bounds.toAlignedRect());
        // The widget's rectangle is rounded outwards to whole pixels, so its corner may lie up and
        // to the left of the exact one. With an exact left of 10.4 the widget starts at 10, corner
        // is -0.4, and subtracting it moves the outline 0.4 to the right, back onto the painted
        // rug.
        const QPointF corner = bounds.toAlignedRect().topLeft() - bounds.topLeft();
        QPolygonF outline;
        for (const Point& point : geometry.projectedOutline()) outline << QPointF(point.x * s, point.y * s) - corner;
        rug_->setHitShape(outline);
        // The popover hangs from the part of the rug inside the rug's bounds.
        rug_->setPickerAnchor(outline.boundingRect().intersected(QRectF(QPointF(0, 0), bounds.size())));
    }
    {
        // The clock hangs in a list room travel wide, the same frame in which paintRoom() places
        // the fig and the chair.
        const ClientListRoomLayout list{{room.travel, room.height}, room.sceneShift, kRoomSceneSize};
        clock_->setGeometry(toView(wallClockFrame(list)).toAlignedRect());
        // Out of sight once the detail room has slid in: no repaints, nothing announced.
        clock_->setVisible(!(showsRecord_ && !isMoving()));
        // Assistive technologies lose the clock as soon as a record opens, although it stays in
        // sight until the movement ends.
        ui_kit::setHiddenFromAccessibility(*clock_, showsRecord_);
    }
    if (window_ != nullptr) {
        const Rect frame = room.weatherWindow();
        window_->setGeometry(toView(frame).toAlignedRect());
        // The region follows the room being shown, not how far the slide has come. With no part of
        // the window in it, the animation stops and an empty rectangle is handed over instead of
        // no value.
        const auto region = room.visibleWindowRegion(visible);
        window_->setAnimates(region.has_value());
        window_->setVisibleRegion(
            region ? std::optional<QRectF>(QRectF(region->x * s, region->y * s, region->width * s, region->height * s))
                   : std::optional<QRectF>(QRectF()));
    }
}

void ClientNavigationBackground::setShowsRecord(bool showsRecord, bool animated) {
    if (showsRecord == showsRecord_) return;
    // Stored before the animations are touched, because their callbacks run placeProps(), which
    // reads it.
    showsRecord_ = showsRecord;
    const double target = showsRecord ? 1 : 0;
    if (!animated) {
        slide_.set(target);
        fade_.set(1);
    } else if (ui_kit::reduceMotion()) {
        // Two rooms, the unmoved and the moved: the one shown fades out as the other fades in.
        fadingFrom_ = slide_.value();
        // fadingFrom_ has to be taken before this jump, or both rooms would be drawn at the
        // target. When a record opens from rest, fadingFrom_ is 0 and the slide 1: at fade 0.25
        // the list room is drawn at opacity 0.75 and the detail room over it at 0.25.
        slide_.set(target);
        fade_.set(0);
        fade_.animate(1, ui_kit::Animation::easeOut(kCrossFadeDuration));
    } else {
        // A cross-fade may have been left midway. At 1 the picture is drawn once and in full while
        // it slides.
        fade_.set(1);
        slide_.animate(target, ui_kit::Animation::spring(kSlideResponse, kSlideDamping));
    }
    placeProps();
    update();
}

void ClientNavigationBackground::setHorizontalOffset(double offset) {
    if (offset == horizontalOffset_) return;
    horizontalOffset_ = offset;
    changed();
}

void ClientNavigationBackground::setTravel(double travel) {
    // Clamping comes before the comparison, so a negative travel on top of 0 counts as no change
    // and doesn't discard the picture.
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
    if (pendant_ != nullptr) pendant_->setColorScheme(scheme);
    if (rug_ != nullptr) rug_->setColorScheme(scheme);
    if (window_ != nullptr) window_->setColorScheme(scheme);
    clock_->setColorScheme(scheme);
    changed();
}

void ClientNavigationBackground::setRoomScale(double scale) {
    // toView() divides by the scale, so zero, negative and NaN values are turned away and the last
    // good one stays.
    if (!(scale > 0) || scale == roomScale_) return;
    roomScale_ = scale;
    changed();
}

void ClientNavigationBackground::changed() {
    // Only marks the picture stale. Several setters called in a row then cost one rendering, at
    // the next paint.
    roomIsCurrent_ = false;
    placeProps();
    update();
}

ClientNavigationInputs ClientNavigationBackground::inputs() const {
    // The widget is wider than the view by the overflow: 1300 points with 100 of overflow leave a
    // view of 1200. A widget narrower than the overflow gives 0 instead of a negative width.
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
    // Resizing and moving to a screen with another pixel ratio don't go through changed();
    // comparing the size and the ratio catches both. Overflow 100, travel 400 and a 1200 by 800
    // view at ratio 2 make 3400 by 1600 pixels.
    if (roomIsCurrent_ && room_.size() == pixels && room_.devicePixelRatio() == ratio) return room_;
    // A QImage without pixels is null and can't be painted on, hence at least 1 by 1.
    room_ = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter below works in points, and paintEvent() draws the picture at
    // its size in points.
    room_.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels until it is filled.
    room_.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture is handed out.
        QPainter painter(&room_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaling comes first, so the translation after it and all of paintRoom() are in room
        // units.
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
    // its floor on the rooms' floor line, lit where its plant stands.
    {
        const Rect detail = room.detailRoom();
        painter.save();
        painter.translate(detail.x, 0);
        ClientDetailBackground{true, false, false, false, room.floorLine(), kDetailRoomTopClearance}.paint(
            painter, QSizeF(detail.width, detail.height), scheme_);
        painter.restore();
    }

    // The list room's surface: its wall light across both rooms, under its floor, which fades in
    // from its leading edge over a view's width.
    const auto list = room.listLayout();
    const ClientRoomWear wear = ClientRoomWear::of(choices_);
    // The fade width w comes before the floor width t. Both are plain numbers, so swapping them
    // would compile and give the wrong floor.
    ClientListRoomSurface{list, w, t, false}.paint(painter, wear, scheme_);

    // One baseboard under both rooms and the overflow.
    const Rect board = room.baseboard();
    RoomBaseboard{false}.paint(painter, QRectF(board.x, board.y, board.width, board.height), scheme_);

    // The layout, the material size and the floor line are those placeProps() uses for the rug's
    // button. Changing them in one place only would part the clickable outline from the painted
    // rug.
    ClientRoomRug{list, std::nullopt, kRugMaterialSize}.paint(painter, QPointF(0, room.floorLine()), scheme_,
                                                              wear.rugStyle);

    // The list room's own pieces, in its t × h frame: the light and shadows on its floor, the fig
    // and the chair; then the lamp.
    ClientListRoom{{{t, h}, room.sceneShift, kRoomSceneSize}, false, false, false}.paint(painter, wear, scheme_);
    // Takes the layout from which placeProps() frames the lamp's button, so that the button covers
    // the painted lamp.
    ClientRoomPendant{room.pendantLayout(), wear.pendantStyle, wear.isPendantOn}.paint(painter, scheme_);

    // In front of everything, the detail room's plant.
    painter.save();
    // The detail room begins one travel to the right of the list room. The call below leaves out
    // the surface, so its baseboard and wall material flags have no effect and only the plant and
    // its shadows are painted.
    painter.translate(t, 0);
    ClientDetailBackground{false, true, true, true, std::nullopt, kDetailRoomTopClearance}.paint(painter, QSizeF(w, h),
                                                                                                 scheme_);
    painter.restore();
}

void ClientNavigationBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QImage& picture = room();
    const auto drawAt = [&](double progress, double opacity) {
        if (opacity <= 0) return;
        // Sliding only changes where the finished picture is drawn: with travel 400 and progress
        // 0.5 it starts at x -200. Nothing is rendered again unless room() finds the picture
        // stale.
        painter.setOpacity(opacity);
        painter.drawImage(QPointF(-travel_ * progress, 0), picture);
    };
    const double fade = fade_.value();
    // The outgoing room is drawn first and the incoming one over it. Outside a cross-fade, fade is
    // 1 and only the second drawing takes place.
    if (fade < 1) drawAt(fadingFrom_, 1 - fade);
    drawAt(slide_.value(), fade);
}

}  // namespace rizi::room
