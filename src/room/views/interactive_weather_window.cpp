#include "room/views/interactive_weather_window.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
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
constexpr int kFramePickerContentWidth = 316;
constexpr int kFramePickerPadding = 20;
constexpr int kFramePickerOuterPadding = 8;
constexpr double kFramePickerCornerRadius = 24;
constexpr int kFramePickerSpacing = 16;
constexpr int kFrameTileColumnWidth = 152;
constexpr int kFrameTileGap = 12;
constexpr int kFrameTilePadding = 8;
constexpr int kFrameTileInnerWidth = 136;
constexpr int kFrameTileImageHeight = 100;
constexpr int kFrameTileSpacing = 8;
constexpr int kFrameTileCaptionHeight = 16;
constexpr double kFrameTileCornerRadius = 14;
constexpr double kFrameTileImageCornerRadius = 10;
constexpr double kFrameCheckDiameter = 13;

QColor frameTileAccent(const QWidget& widget) {
    return widget.palette().color(QPalette::Highlight);
}

QColor frameTileInk(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

// "checkmark.circle.fill": a filled circle with the check cut out in the background's stead.
void paintFrameCheckCircle(QPainter& painter, const QRectF& box, const QColor& color) {
    QPainterPath circle;
    circle.addEllipse(box);
    QPainterPath check;
    check.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
    check.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    check.lineTo(box.left() + box.width() * 0.73, box.top() + box.height() * 0.36);
    QPainterPathStroker stroker;
    stroker.setWidth(box.width() * 0.13);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    painter.fillPath(circle.subtracted(stroker.createStroke(check)), color);
}

// The button's accessible face: its name, the worn frame as its value, and nothing at all while
// the window is wholly out of sight.
class InteractiveWeatherWindowAccessible final : public QAccessibleWidget {
public:
    explicit InteractiveWeatherWindowAccessible(InteractiveWeatherWindow* window)
        : QAccessibleWidget(window, QAccessible::Button) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        const auto* window = static_cast<const InteractiveWeatherWindow*>(widget());
        if (kind == QAccessible::Value) return QString::fromUtf8(label(window->frameStyle()));
        if (kind == QAccessible::Name) return QString::fromLatin1(InteractiveWeatherWindow::kAccessibleName);
        return QAccessibleWidget::text(kind);
    }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!static_cast<const InteractiveWeatherWindow*>(widget())->isAccessible()) state.invisible = true;
        return state;
    }
};

QAccessibleInterface* interactiveWeatherWindowAccessible(const QString&, QObject* object) {
    if (auto* window = qobject_cast<InteractiveWeatherWindow*>(object))
        return new InteractiveWeatherWindowAccessible(window);
    return nullptr;
}

void installAccessibleFace() {
    static const bool installed = [] {
        QAccessible::installFactory(interactiveWeatherWindowAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace

// --- A tile -------------------------------------------------------------------------------------

WindowFrameTile::WindowFrameTile(RoomWindowFrameStyle style, QWidget* parent) : QAbstractButton(parent), style_(style) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(QString::fromUtf8(label(style)));
    // Checked is the worn frame, announced as selected; a click stores the choice instead.
    setCheckable(true);
    setAccessibleName(text());
    setFixedSize(sizeHint());
}

QSize WindowFrameTile::sizeHint() const {
    return {
        kFrameTileInnerWidth + 2 * kFrameTilePadding,
        kFrameTilePadding + kFrameTileImageHeight + kFrameTileSpacing + kFrameTileCaptionHeight + kFrameTilePadding};
}

void WindowFrameTile::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setChecked(selected);
    update();
}

void WindowFrameTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = frameTileAccent(*this);
    const auto scheme =
        palette().color(QPalette::Window).lightnessF() < 0.5 ? ui_kit::ColorScheme::dark : ui_kit::ColorScheme::light;
    if (selected_) {
        QColor fill = accent;
        fill.setAlphaF(0.12F);
        painter.fillPath(ui_kit::continuousRoundedRect(QRectF(rect()), kFrameTileCornerRadius), fill);
    }
    const QRectF plate(kFrameTilePadding, kFrameTilePadding, kFrameTileInnerWidth, kFrameTileImageHeight);
    QColor plateFill = frameTileInk(scheme);
    plateFill.setAlphaF(0.035F);
    painter.fillPath(ui_kit::continuousRoundedRect(plate, kFrameTileImageCornerRadius), plateFill);
    if (const auto picture = roomPicture(frameArtwork(style_)))
        picture->paintFitted(painter, plate.adjusted(8, 8, -8, -8));

    const QRectF caption(kFrameTilePadding, plate.bottom() + kFrameTileSpacing, kFrameTileInnerWidth,
                         kFrameTileCaptionHeight);
    painter.setFont(ui_kit::systemFont(11, QFont::Medium));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption.adjusted(0, 0, -(kFrameCheckDiameter + 5), 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    // The mark keeps its place on every tile; only the worn frame's is seen.
    if (selected_) {
        const QRectF mark(caption.right() - kFrameCheckDiameter, caption.center().y() - kFrameCheckDiameter / 2,
                          kFrameCheckDiameter, kFrameCheckDiameter);
        paintFrameCheckCircle(painter, mark, accent);
    }
    if (hasFocus()) {
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ui_kit::continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kFrameTileCornerRadius));
    }
}

// --- The picker ---------------------------------------------------------------------------------

WindowFramePicker::WindowFramePicker(WindowFrameStyleChoice& choice, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), choice_(choice) {
    setObjectName(QStringLiteral("windowFramePicker"));
    setAccessibleName(QStringLiteral("Window frame"));
    setAttribute(Qt::WA_TranslucentBackground);
    // A click on the window that opened the picker only closes it (the window's button toggles).
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    const int margin = kFramePickerOuterPadding + kFramePickerPadding;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(kFramePickerSpacing);
    auto* title = new QLabel(QStringLiteral("Window frame"), this);
    title->setFont(ui_kit::systemFont(13, QFont::DemiBold));
    layout->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kFrameTileGap);
    grid->setVerticalSpacing(kFrameTileGap);
    int index = 0;
    for (const auto style : kRoomWindowFrameStyles) {
        auto* tile = new WindowFrameTile(style, this);
        connect(tile, &QAbstractButton::clicked, this, [this, style] { choice_.choose(style); });
        grid->addWidget(tile, index / 2, index % 2, Qt::AlignCenter);
        grid->setColumnMinimumWidth(index % 2, kFrameTileColumnWidth);
        tiles_.push_back(tile);
        ++index;
    }
    layout->addLayout(grid);
    setFixedWidth(kFramePickerContentWidth + 2 * margin);
    adjustSize();
    choiceChanged_ = choice_.changed.connect([this] { followChoice(); });
    followChoice();
}

WindowFrameTile* WindowFramePicker::tile(RoomWindowFrameStyle style) const {
    for (auto* tile : tiles_)
        if (tile->style() == style) return tile;
    return nullptr;
}

void WindowFramePicker::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void WindowFramePicker::followChoice() {
    const auto worn = choice_.style();
    for (auto* tile : tiles_) tile->setSelected(tile->style() == worn);
}

void WindowFramePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glass = QRectF(rect()).adjusted(kFramePickerOuterPadding, kFramePickerOuterPadding,
                                                 -kFramePickerOuterPadding, -kFramePickerOuterPadding);
    const QPainterPath shape = ui_kit::continuousRoundedRect(glass, kFramePickerCornerRadius);
    // Frosted glass: the window's colour, mostly opaque, with a bright rim.
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94F);
    painter.fillPath(shape, fill);
    QColor rim = frameTileInk(scheme_);
    rim.setAlphaF(0.1F);
    painter.setPen(QPen(rim, 1));
    painter.drawPath(shape);
}

void WindowFramePicker::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

// --- The window -----------------------------------------------------------------------------------

InteractiveWeatherWindow::InteractiveWeatherWindow(ui_kit::AnimationClock& animations, WindowFrameStyleChoice& choice,
                                                   QWidget* parent)
    : QWidget(parent), choice_(choice), window_(new WeatherWindow(animations, this)) {
    installAccessibleFace();
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromLatin1(kAccessibleName));
    setToolTip(QString::fromLatin1(kAccessibleName));
    choiceChanged_ = choice_.changed.connect([this] { followChoice(); });
    followChoice();
}

InteractiveWeatherWindow::~InteractiveWeatherWindow() {
    if (picker_ != nullptr) delete picker_.data();
}

void InteractiveWeatherWindow::followChoice() {
    const auto style = choice_.style();
    window_->setArtwork({roomPicture(frameArtwork(style)), roomPicture("RoomWindowTree")});
    setAccessibleDescription(QString::fromUtf8(label(style)));
    QAccessibleValueChangeEvent event(this, QString::fromUtf8(label(style)));
    QAccessible::updateAccessibility(&event);
}

void InteractiveWeatherWindow::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    window_->setColorScheme(scheme);
    if (picker_ != nullptr) picker_->setColorScheme(scheme);
}

void InteractiveWeatherWindow::setVisibleRegion(std::optional<QRectF> region) {
    if (visibleRegion_ == region) return;
    visibleRegion_ = region;
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesClicks());
    setFocusPolicy(takesClicks() ? Qt::TabFocus : Qt::NoFocus);
    // The room moved under an open picker: it no longer points at the window.
    if (picker_ != nullptr) picker_->hide();
}

bool InteractiveWeatherWindow::takesClicks() const {
    return !visibleRegion_ || !visibleRegion_->isEmpty();
}

QRectF InteractiveWeatherWindow::pickerAnchor() const {
    return visibleRegion_ ? *visibleRegion_ : QRectF(QPointF(0, 0), QSizeF(size()));
}

void InteractiveWeatherWindow::togglePicker() {
    if (isPickerOpen()) {
        picker_->hide();
        return;
    }
    if (takesClicks()) openPicker();
}

void InteractiveWeatherWindow::openPicker() {
    if (picker_ == nullptr) {
        picker_ = new WindowFramePicker(choice_);
        picker_->setColorScheme(scheme_);
        picker_->setPalette(palette());
    }
    // Under the anchor's bottom edge, centred on it, kept on the screen.
    const QRectF anchor = pickerAnchor();
    QPoint place = mapToGlobal(QPointF(anchor.center().x() - picker_->width() / 2.0, anchor.bottom()).toPoint());
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - picker_->width())));
        if (place.y() + picker_->height() > room.bottom())
            place.setY(mapToGlobal(anchor.topLeft().toPoint()).y() - picker_->height());
    }
    picker_->move(place);
    picker_->show();
}

void InteractiveWeatherWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    window_->setGeometry(rect());
}

void InteractiveWeatherWindow::mousePressEvent(QMouseEvent* event) {
    // Taken, so the release that presses the button comes here.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void InteractiveWeatherWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        togglePicker();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void InteractiveWeatherWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        togglePicker();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InteractiveWeatherWindow::paintEvent(QPaintEvent*) {
    // The weather window paints everything; the button is its whole area.
}

}  // namespace rizi::room
