/*
 * Paints the list room in layers and wraps it in a widget. ClientListRoom paints the surface, the
 * rug, the light and shadows on the floor, the props and the lamp, in that order.
 * ClientListBackground keeps the flags, the offset, the scheme and the choices, and builds a fresh
 * room from them at each paint. The wall clock is a child widget rather than part of the painting,
 * so whatever moves the layout must also call placeClock().
 */
#include "room/views/client_list_background.hpp"

#include <QPainter>

#include "room/client_navigation_room.hpp"

#include "room/views/room_lighting.hpp"
#include "room/views/room_pieces.hpp"
#include "room/views/wall_clock.hpp"
#include "ui_kit/views/decoration.hpp"

namespace rizi::room {

ClientRoomWear ClientRoomWear::of(const ClientRoomChoices* choices) {
    if (choices == nullptr) return {};
    return {choices->pendantStyle(), choices->isPendantOn(), choices->rugStyle()};
}

void ClientListRoomSurface::paint(QPainter& painter, const ClientRoomWear& wear, ui_kit::ColorScheme scheme) const {
    const Size size = layout.size;
    if (!(size.width > 0) || !(size.height > 0)) return;
    painter.save();
    painter.setClipRect(QRectF(0, 0, size.width, size.height), Qt::IntersectClip);
    paintWallLight(painter, layout, wear.pendantStyle, wear.isPendantOn, scheme);
    // The floor draws no pool of its own here: the floor light lies over it.
    ClientRoomFloor{
        {floorWidth.value_or(size.width), size.height}, layout.chairCenterX(), 0, layout.floorDepth(), floorFadeWidth}
        .paint(painter, QPointF(0, layout.floorTop()), scheme);
    // The board stands on the floor line, its lower edge at floorTop(), and keeps the layout's
    // width even when floorWidth differs.
    if (includesBaseboard)
        RoomBaseboard{false}.paint(
            painter, QRectF(0, layout.floorTop() - kNavigationBaseboardHeight, size.width, kNavigationBaseboardHeight),
            scheme);
    painter.restore();
}

void ClientListRoom::paint(QPainter& painter, const ClientRoomWear& wear, ui_kit::ColorScheme scheme) const {
    const Size size = layout.size;
    if (!(size.width > 0) || !(size.height > 0)) return;
    painter.save();
    painter.setClipRect(QRectF(0, 0, size.width, size.height), Qt::IntersectClip);
    if (includesSurface) ClientListRoomSurface{layout, std::nullopt, std::nullopt, true}.paint(painter, wear, scheme);
    // The rug goes down before the floor light and the shadows, so that they fall on it as they do
    // on the bare floor.
    if (includesRug)
        ClientRoomRug{layout, std::nullopt, kRugMaterialSize}.paint(painter, QPointF(0, layout.floorTop()), scheme,
                                                                    wear.rugStyle);
    // The floor light and the shadows are painted with y 0 at the floor line. The opposite
    // translation below brings back the layout's own origin for the props and the lamp while
    // keeping the clip, which a restore would drop.
    painter.translate(0, layout.floorTop());
    paintFloorLight(painter, layout, wear.isPendantOn, scheme);
    paintChairShadows(painter, layout, wear.isPendantOn, scheme);
    paintPlantShadows(painter, layout, scheme);
    painter.translate(0, -layout.floorTop());
    paintClientListProps(painter, layout, scheme);
    if (includesPendant) ClientRoomPendant{layout, wear.pendantStyle, wear.isPendantOn}.paint(painter, scheme);
    painter.restore();
}

ClientListBackground::ClientListBackground(Clock& clock, Executor& mainExecutor, QWidget* parent)
    : QWidget(parent), clock_(new WallClock(clock, mainExecutor, this)) {
    // Scenery: clicks go on to whatever lies below, and only the clock may be read.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    clock_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeClock();
}

ClientListRoomLayout ClientListBackground::layout() const {
    return {{static_cast<double>(width()), static_cast<double>(height())}, horizontalOffset_, kRoomSceneSize};
}

void ClientListBackground::setHorizontalOffset(double offset) {
    if (offset == horizontalOffset_) return;
    horizontalOffset_ = offset;
    // A repaint alone would leave the clock behind, since it is a widget with its own geometry.
    placeClock();
    update();
}

void ClientListBackground::setIncludesRug(bool includes) {
    include(&ClientListRoom::includesRug, includes);
}

void ClientListBackground::setIncludesSurface(bool includes) {
    include(&ClientListRoom::includesSurface, includes);
}

void ClientListBackground::setIncludesPendant(bool includes) {
    include(&ClientListRoom::includesPendant, includes);
}

void ClientListBackground::include(bool ClientListRoom::*piece, bool includes) {
    // The three setters share this check through the member pointer, so an unchanged flag costs no
    // repaint. The clock's place doesn't depend on the flags and is left alone.
    if (flags_.*piece == includes) return;
    flags_.*piece = includes;
    update();
}

void ClientListBackground::setClockAccessible(bool accessible) {
    ui_kit::setHiddenFromAccessibility(*clock_, !accessible);
}

void ClientListBackground::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    clock_->setColorScheme(scheme);
    update();
}

void ClientListBackground::setRoomChoices(ClientRoomChoices* choices) {
    if (choices == choices_) return;
    // The old connection is given up before the pointer changes. Null choices leave none in its
    // place, and painting falls back to the defaults in ClientRoomWear.
    choicesChanged_ = {};
    choices_ = choices;
    if (choices_ != nullptr) choicesChanged_ = choices_->changed.connect([this] { update(); });
    update();
}

void ClientListBackground::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeClock();
}

void ClientListBackground::placeClock() {
    const Rect frame = wallClockFrame(layout());
    // toAlignedRect rounds outwards, so the clock never gets less than its frame: x 10.4 with
    // width 50 becomes 10 to 61.
    clock_->setGeometry(QRectF(frame.x, frame.y, frame.width, frame.height).toAlignedRect());
}

void ClientListBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The flags are copied and only the copy is given a layout; the one inside flags_ stays unset
    // and must not be read.
    ClientListRoom room = flags_;
    room.layout = layout();
    room.paint(painter, ClientRoomWear::of(choices_), scheme_);
}

}  // namespace rizi::room
