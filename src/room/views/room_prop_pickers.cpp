/*
 * Builds the pickers for the lamp and the rug and the faceless buttons that open them. A click on
 * a button makes its picker on first use and shows it; a click on a cell writes to the shared
 * ClientRoomChoices, and the `changed` signal then brings the pickers, and the lamp button's
 * spoken value, up to date. A cell's selection is thus set from the stored choice and not from the
 * click. The connections report later changes only, so each constructor that connects also calls
 * followChoices once.
 */
#include "room/views/room_prop_pickers.hpp"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "room/views/room_artwork.hpp"
#include "room/views/room_pieces.hpp"
#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/image_effects.hpp"

namespace rizi::room {
namespace {

// Leaves 116 by 80 for the picture in a plate of 136 by 100.
constexpr double kPendantTileInset = 10;
constexpr double kRugTileCornerRadius = 10;

// A fixture's picture in a cell, fitted inside the plate's padding, over the lamp's shadow.
void paintFixtureTile(QPainter& painter, const QRectF& plate, ClientPendantStyle style, bool isOn,
                      ui_kit::ColorScheme scheme) {
    const auto picture = roomPicture(assetName(style, isOn));
    if (!picture) return;
    const QRectF box = plate.adjusted(kPendantTileInset, kPendantTileInset, -kPendantTileInset, -kPendantTileInset);
    // The offset, blur and opacities are those ClientRoomPendant uses in the room, so the cell
    // shows the same shadow.
    const QPointF offset(-14, 16);
    const double radius = 12;
    const double margin = ui_kit::blurMargin(radius, offset);
    const qreal ratio = layerPixelRatio(painter);
    QImage layer = ui_kit::transparentLayer(box.size() + QSizeF(2 * margin, 2 * margin), ratio);
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        picture->paintFitted(canvas, QRectF(margin, margin, box.width(), box.height()));
    }
    painter.save();
    // The shadow's offset of 14 and 16 is larger than the inset of 10, so without this clip it
    // could run over the plate's edge and into the caption.
    painter.setClipPath(ui_kit::continuousRoundedRect(plate, kRugTileCornerRadius), Qt::IntersectClip);
    ui_kit::drawLayerWithShadow(painter, layer, box.topLeft() - QPointF(margin, margin),
                                QColor::fromRgbF(0, 0, 0, scheme == ui_kit::ColorScheme::dark ? 0.14f : 0.10f), radius,
                                offset);
    painter.restore();
}

// A rug's picture filling the plate (proportions kept, the overflow cut), rounded like it.
void paintRugTile(QPainter& painter, const QRectF& plate, std::string_view image) {
    const auto picture = roomPicture(image);
    if (!picture) return;
    const QSizeF natural = picture->naturalSize();
    // The larger of the two scales fills the plate. For a picture of 200 by 400 in a plate of 136
    // by 100 they are 0.68 and 0.25; 0.68 gives 136 by 272, and centring it cuts 86 off above and
    // below.
    const double scale = std::max(plate.width() / natural.width(), plate.height() / natural.height());
    const QSizeF size = natural * scale;
    painter.setClipPath(ui_kit::continuousRoundedRect(plate, kRugTileCornerRadius), Qt::IntersectClip);
    picture->paint(painter, QRectF(plate.center().x() - size.width() / 2, plate.center().y() - size.height() / 2,
                                   size.width(), size.height()));
}

}  // namespace

// --- The fixture picker --------------------------------------------------------------------------

PendantPicker::PendantPicker(ClientRoomChoices& choices, QWidget* parent)
    : RoomPicker(QStringLiteral("Light fixture"), new QCheckBox(QStringLiteral("Light")), parent),
      choices_(choices),
      switch_(findChild<QCheckBox*>()) {
    // `switch_` was looked up among the children after the base constructor had received the check
    // box, and it is used below without a null check. The base class therefore has to adopt the
    // accessory during construction.
    setObjectName(QStringLiteral("pendantPicker"));
    switch_->setAccessibleName(QStringLiteral("Light"));
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) { choices_.setPendantOn(on); });
    for (const auto style : kAllPendantStyles) {
        // The cell starts without a plate painter; followChoices, called at the end of this
        // constructor, supplies it.
        auto* cell = new PendantStyleCell(style, QString::fromUtf8(label(style)), {}, this);
        connect(cell, &QAbstractButton::clicked, this, [this, style] { choices_.choosePendantStyle(style); });
        addTile(cell);
        cells_.push_back(cell);
    }
    choicesChanged_ = choices_.changed.connect([this] { followChoices(); });
    followChoices();
}

// Returns null when no cell stands for the style.
PendantStyleCell* PendantPicker::cell(ClientPendantStyle style) const {
    for (auto* cell : cells_)
        if (cell->choice() == style) return cell;
    return nullptr;
}

// Copies the stored state into the switch and the cells. It runs on each change, whether it came
// from this picker or from elsewhere.
void PendantPicker::followChoices() {
    const auto current = choices_.pendantStyle();
    const bool on = choices_.isPendantOn();
    {
        // Without the blocker, setChecked would emit toggled and write the value back to the
        // choices while their change is still being handled.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(on);
    }
    for (auto* cell : cells_) {
        cell->setSelected(cell->choice() == current);
        const auto style = cell->choice();
        // The style and the light's state are captured by value, so each change installs new
        // painters. The colour scheme is read while painting and needs no new painter.
        cell->setPaintPlate([this, style, on](QPainter& painter, const QRectF& plate) {
            paintFixtureTile(painter, plate, style, on, colorScheme());
        });
    }
}

// --- The rug picker ---------------------------------------------------------------------------

RugPicker::RugPicker(ClientRoomChoices& choices, QWidget* parent)
    : RoomPicker(QStringLiteral("Rug style"), nullptr, parent), choices_(choices) {
    setObjectName(QStringLiteral("rugPicker"));
    for (const auto& choice : kRugChoices) {
        // The click handler keeps its own copy of the identifier, while the plate painter holds
        // just a view of the image name, so the text in kRugChoices has to outlive the cells.
        const std::string id(choice.id);
        const std::string_view image = choice.image;
        auto* cell = new RugStyleCell(
            id, QString::fromUtf8(choice.name.data(), static_cast<qsizetype>(choice.name.size())),
            [image](QPainter& painter, const QRectF& plate) { paintRugTile(painter, plate, image); }, this);
        connect(cell, &QAbstractButton::clicked, this, [this, id] { choices_.chooseRugStyle(id); });
        addTile(cell);
        cells_.push_back(cell);
    }
    choicesChanged_ = choices_.changed.connect([this] { followChoices(); });
    followChoices();
}

RugStyleCell* RugPicker::cell(std::string_view id) const {
    for (auto* cell : cells_)
        if (cell->choice() == id) return cell;
    return nullptr;
}

void RugPicker::followChoices() {
    // Only an exact identifier selects a cell; any other stored text selects none.
    const std::string stored = choices_.rugStyle();
    for (auto* cell : cells_) cell->setSelected(cell->choice() == stored);
}

// --- The buttons ----------------------------------------------------------------------------------

RoomPropButton::RoomPropButton(ClientRoomChoices& choices, QWidget* parent) : QWidget(parent), choices_(choices) {
    // A plain QWidget has none of a button's behaviour, so role, focus, cursor, mouse and keys are
    // set up by hand. The picker is not made here, because makePicker is pure virtual and cannot
    // be called during base construction.
    ui_kit::setAccessibleRole(*this, QAccessible::Button);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

RoomPropButton::~RoomPropButton() {
    // The makePicker overrides give the picker no parent, so the button has to delete it. The
    // QPointer is null if the picker has already gone.
    if (picker_ != nullptr) delete picker_.data();
}

void RoomPropButton::setColorScheme(ui_kit::ColorScheme scheme) {
    // Kept for a picker made later; one that exists is told at once.
    scheme_ = scheme;
    if (picker_ != nullptr) picker_->setColorScheme(scheme);
}

void RoomPropButton::setHitShape(QPolygonF shape) {
    hitShape_ = std::move(shape);
    if (hitShape_.isEmpty()) {
        clearMask();
    } else {
        // Clicks outside the shape fall through to whatever lies under the piece.
        setMask(QRegion(hitShape_.toPolygon()));
    }
}

bool RoomPropButton::hits(QPointF point) const {
    if (!rect().contains(point.toPoint())) return false;
    return hitShape_.isEmpty() || hitShape_.containsPoint(point, Qt::OddEvenFill);
}

// Hiding the button takes it out of clicks, the Tab order and assistive technologies together. The
// picker was made without a parent, so it is hidden separately.
void RoomPropButton::setInteractive(bool interactive) {
    if (interactive == interactive_) return;
    interactive_ = interactive;
    setVisible(interactive);
    if (!interactive && picker_ != nullptr) picker_->hide();
}

void RoomPropButton::togglePicker() {
    // Closing is checked before interactivity, so an open picker can be closed in either state,
    // while opening needs an interactive button.
    if (isPickerOpen()) {
        picker_->hide();
        return;
    }
    if (!interactive_) return;
    // Made on first use and kept for later openings; if it was destroyed meanwhile, the QPointer
    // is null and a new one is made. It starts with the button's palette and scheme.
    if (picker_ == nullptr) {
        picker_ = makePicker();
        picker_->setPalette(palette());
        picker_->setColorScheme(scheme_);
    }
    // Without an anchor the picker opens under the whole button.
    picker_->showUnder(*this, anchor_.isEmpty() ? QRectF(rect()) : anchor_);
}

void RoomPropButton::mousePressEvent(QMouseEvent* event) {
    // Taken inside the piece, so the release that presses the button comes here.
    if (event->button() == Qt::LeftButton && hits(event->position())) {
        event->accept();
        return;
    }
    event->ignore();
}

void RoomPropButton::mouseReleaseEvent(QMouseEvent* event) {
    // The position is tested again, so pressing inside the shape, dragging off it and releasing
    // does nothing.
    if (event->button() == Qt::LeftButton && hits(event->position())) {
        togglePicker();
        event->accept();
        return;
    }
    event->ignore();
}

void RoomPropButton::keyPressEvent(QKeyEvent* event) {
    // Keys have no position, so the hit shape plays no part here.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        togglePicker();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

PendantButton::PendantButton(ClientRoomChoices& choices, QWidget* parent) : RoomPropButton(choices, parent) {
    setObjectName(QStringLiteral("pendantButton"));
    setAccessibleName(QString::fromLatin1(kAccessibleName));
    setToolTip(QString::fromLatin1(kAccessibleName));
    choicesChanged_ = choices.changed.connect([this] { followChoices(); });
    followChoices();
}

void PendantButton::followChoices() {
    // Joins the fixture's label and the light's state, as in "<label>, on".
    const auto value = QString::fromUtf8(label(choices().pendantStyle())) +
                       (choices().isPendantOn() ? QStringLiteral(", on") : QStringLiteral(", off"));
    ui_kit::setAccessibleValue(*this, value);
}

RugButton::RugButton(ClientRoomChoices& choices, QWidget* parent) : RoomPropButton(choices, parent) {
    setObjectName(QStringLiteral("rugButton"));
    setAccessibleName(QString::fromLatin1(kAccessibleName));
    setToolTip(QString::fromLatin1(kAccessibleName));
}

}  // namespace rizi::room
