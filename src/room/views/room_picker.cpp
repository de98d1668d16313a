/*
 * Builds a popup that offers choices as a two-column grid of picture tiles, and the tiles
 * themselves. A tile paints its whole cell, leaves the picture to a callback and keeps a selected
 * flag that decides its tint and check mark. The picker lays the tiles out, places itself by an
 * anchor and reports when it is hidden; which tile is current is set from outside through
 * setSelected. Tiles belong in the grid before showUnder is called, because that reads the popup's
 * size to find its place.
 */
#include "room/views/room_picker.hpp"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::room {
namespace {

// The picker's measures, in points.
constexpr int kPickerContentWidth = 316;
constexpr int kPickerPadding = 20;
// A see-through band between the popup window's edge and the glass, added to the inner padding
// when the layout's margins are set.
constexpr int kPickerOuterPadding = 8;
constexpr double kPickerCornerRadius = 24;
constexpr int kPickerSpacing = 16;
// These widths depend on each other: a tile is 136 plus 8 on either side, which is 152, and two
// columns with the gap of 12 fill the content width of 316. Change one and the others must follow.
constexpr int kTileColumnWidth = 152;
constexpr int kTileGap = 12;
constexpr int kTilePadding = 8;
constexpr int kTileInnerWidth = 136;
constexpr int kTileImageHeight = 100;
constexpr int kTileSpacing = 8;
constexpr int kTileCaptionHeight = 16;
constexpr double kTileCornerRadius = 14;
constexpr double kTileImageCornerRadius = 10;
constexpr double kCheckDiameter = 13;

QColor accentOf(const QWidget& widget) {
    return widget.palette().color(QPalette::Highlight);
}

// Contrasts with the scheme's background; the callers lower its alpha to get a faint plate or rim.
QColor inkOf(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

// "checkmark.circle.fill": a filled circle with the check cut out in the background's stead.
void paintCheckCircle(QPainter& painter, const QRectF& box, const QColor& color) {
    QPainterPath circle;
    circle.addEllipse(box);
    QPainterPath check;
    check.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
    check.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    check.lineTo(box.left() + box.width() * 0.73, box.top() + box.height() * 0.36);
    // Only an area can be subtracted from the circle, so the check's line is first turned into the
    // outline of its stroke.
    QPainterPathStroker stroker;
    stroker.setWidth(box.width() * 0.13);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    painter.fillPath(circle.subtracted(stroker.createStroke(check)), color);
}

}  // namespace

// --- A cell ------------------------------------------------------------------------------------

RoomChoiceTile::RoomChoiceTile(const QString& label, PaintPlate paintPlate, QWidget* parent)
    : QAbstractButton(parent), paintPlate_(std::move(paintPlate)) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the tile but a click does not move the focus to it, so clicking does not bring
    // up the ring drawn in paintEvent.
    setFocusPolicy(Qt::TabFocus);
    setText(label);
    // Checked is the current choice, announced as selected; a click stores the choice instead.
    setCheckable(true);
    setAccessibleName(text());
    setFixedSize(sizeHint());
}

// An empty callback is allowed and leaves the plate with its faint fill only.
void RoomChoiceTile::setPaintPlate(PaintPlate paintPlate) {
    paintPlate_ = std::move(paintPlate);
    update();
}

// Comes to 152 by 140, the height being 8 + 100 + 8 + 16 + 8. The constructor fixes the tile at
// this size, so the layout cannot stretch it.
QSize RoomChoiceTile::sizeHint() const {
    return {kTileInnerWidth + 2 * kTilePadding,
            kTilePadding + kTileImageHeight + kTileSpacing + kTileCaptionHeight + kTilePadding};
}

void RoomChoiceTile::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setChecked(selected);
    update();
}

void RoomChoiceTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor accent = accentOf(*this);
    // The tile is not told the scheme but infers it from the lightness of the palette's window
    // colour: below 0.5 is dark, 0.5 itself is light.
    const auto scheme =
        palette().color(QPalette::Window).lightnessF() < 0.5 ? ui_kit::ColorScheme::dark : ui_kit::ColorScheme::light;
    if (selected_) {
        QColor fill = accent;
        fill.setAlphaF(0.12F);
        painter.fillPath(ui_kit::continuousRoundedRect(QRectF(rect()), kTileCornerRadius), fill);
    }
    const QRectF plate(kTilePadding, kTilePadding, kTileInnerWidth, kTileImageHeight);
    const QPainterPath plateShape = ui_kit::continuousRoundedRect(plate, kTileImageCornerRadius);
    QColor plateFill = inkOf(scheme);
    plateFill.setAlphaF(0.035F);
    painter.fillPath(plateShape, plateFill);
    if (paintPlate_) {
        // Saving the state lets the callback change pen, font or transform without disturbing the
        // caption and mark. No clip is set, so the callback itself must keep to the plate's
        // rounded corners.
        painter.save();
        paintPlate_(painter, plate);
        painter.restore();
    }

    const QRectF caption(kTilePadding, plate.bottom() + kTileSpacing, kTileInnerWidth, kTileCaptionHeight);
    painter.setFont(ui_kit::systemFont(11, QFont::Medium));
    painter.setPen(palette().color(QPalette::WindowText));
    // The label gives up 18 of its 136 points to the mark whether or not the tile is selected, so
    // it does not shift when the choice changes.
    painter.drawText(caption.adjusted(0, 0, -(kCheckDiameter + 5), 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    // The mark keeps its place in every cell; only the current choice's is seen.
    if (selected_) {
        const QRectF mark(caption.right() - kCheckDiameter, caption.center().y() - kCheckDiameter / 2, kCheckDiameter,
                          kCheckDiameter);
        paintCheckCircle(painter, mark, accent);
    }
    if (hasFocus()) {
        // The pen is centred on its path, so a width of 2 needs the inset of 1 to stay inside the
        // widget.
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ui_kit::continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kTileCornerRadius));
    }
}

// --- The picker ----------------------------------------------------------------------------------

RoomPicker::RoomPicker(const QString& title, QWidget* accessory, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), grid_(new QGridLayout) {
    setAccessibleName(title);
    // Lets whatever is behind the popup show through the outer band and around the rounded
    // corners, which paintEvent leaves unpainted.
    setAttribute(Qt::WA_TranslucentBackground);
    // A click on the object that opened the picker only closes it (the object's button toggles).
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    const int margin = kPickerOuterPadding + kPickerPadding;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(kPickerSpacing);
    auto* header = new QHBoxLayout;
    header->setSpacing(24);
    auto* heading = new QLabel(title, this);
    heading->setFont(ui_kit::systemFont(13, QFont::DemiBold));
    header->addWidget(heading);
    header->addStretch(1);
    if (accessory != nullptr) {
        // The accessory becomes a child of the picker and is deleted with it.
        accessory->setParent(this);
        header->addWidget(accessory);
    }
    layout->addLayout(header);
    grid_->setHorizontalSpacing(kTileGap);
    grid_->setVerticalSpacing(kTileGap);
    layout->addLayout(grid_);
    // The margin is 28 on each side, so the popup is 372 wide; only its height varies with the
    // tiles.
    setFixedWidth(kPickerContentWidth + 2 * margin);
}

// Fills the grid row by row from the count of tiles added so far: the fifth tile finds a count of
// 4 and goes to row 2, column 0. The tile must not be null, and it becomes the picker's child.
void RoomPicker::addTile(RoomChoiceTile* tile) {
    tile->setParent(this);
    grid_->addWidget(tile, tiles_ / 2, tiles_ % 2, Qt::AlignCenter);
    grid_->setColumnMinimumWidth(tiles_ % 2, kTileColumnWidth);
    ++tiles_;
    // A new row changes the height, which showUnder needs to decide between below and above the
    // anchor.
    adjustSize();
}

// In painting, the scheme colours only the rim; the glass and the tiles take their colours from
// the palette.
void RoomPicker::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

// The anchor is in the owner's coordinates. The popup is centred under it, then fitted to the part
// of the screen that is free for windows.
void RoomPicker::showUnder(QWidget& owner, const QRectF& anchor) {
    QPoint place = owner.mapToGlobal(QPointF(anchor.center().x() - width() / 2.0, anchor.bottom()).toPoint());
    if (const QScreen* screen = owner.screen()) {
        const QRect room = screen->availableGeometry();
        // On a free area from 0 to 1439, a popup 372 wide can start at 1067 at most. The inner max
        // keeps the upper limit from falling below the lower one when the popup is wider than the
        // screen, which std::clamp does not allow.
        place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - width())));
        // Without room below, the popup's bottom edge goes to the anchor's top: an anchor at 700
        // and a height of 400 put it at 300.
        if (place.y() + height() > room.bottom())
            place.setY(owner.mapToGlobal(anchor.topLeft().toPoint()).y() - height());
    }
    move(place);
    show();
}

void RoomPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glass =
        QRectF(rect()).adjusted(kPickerOuterPadding, kPickerOuterPadding, -kPickerOuterPadding, -kPickerOuterPadding);
    const QPainterPath shape = ui_kit::continuousRoundedRect(glass, kPickerCornerRadius);
    // Frosted glass: the window's colour, mostly opaque, with a bright rim.
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94F);
    painter.fillPath(shape, fill);
    QColor rim = inkOf(scheme_);
    rim.setAlphaF(0.1F);
    painter.setPen(QPen(rim, 1));
    painter.drawPath(shape);
}

// Tied to hiding so that a click outside, Escape and a call to hide are all reported in the same
// way.
void RoomPicker::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

}  // namespace rizi::room
