/*
 * Wraps the weather window in a button that opens a frame picker and keeps both in step with the
 * shared frame choice. A tile click only calls choose(); the choice's changed signal then runs
 * followChoice() in the picker, which moves the check mark, and in the window, which swaps the
 * artwork and tells assistive technologies. The visible region set by the room decides whether the
 * button takes clicks and focus and where the picker hangs.
 */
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

// Qt offers the factory objects of other classes too; the null answer leaves those to the
// remaining factories.
QAccessibleInterface* interactiveWeatherWindowAccessible(const QString&, QObject* object) {
    if (auto* window = qobject_cast<InteractiveWeatherWindow*>(object))
        return new InteractiveWeatherWindowAccessible(window);
    return nullptr;
}

void installAccessibleFace() {
    // A function-local static runs its initialiser once, so building further windows does not
    // install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(interactiveWeatherWindowAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace

// --- The picker ---------------------------------------------------------------------------------

WindowFrameTile::WindowFrameTile(RoomWindowFrameStyle style, QWidget* parent)
    : RoomChoiceTile(
          QString::fromUtf8(label(style)),
          [style](QPainter& painter, const QRectF& plate) {
              if (const auto picture = roomPicture(frameArtwork(style)))
                  picture->paintFitted(painter, plate.adjusted(8, 8, -8, -8));
          },
          parent),
      style_(style) {}

WindowFramePicker::WindowFramePicker(WindowFrameStyleChoice& choice, QWidget* parent)
    : RoomPicker(QStringLiteral("Window frame"), nullptr, parent), choice_(choice) {
    setObjectName(QStringLiteral("windowFramePicker"));
    for (const auto style : kRoomWindowFrameStyles) {
        auto* tile = new WindowFrameTile(style, this);
        // The style is captured by value because the loop variable is gone by the time a tile is
        // clicked.
        connect(tile, &QAbstractButton::clicked, this, [this, style] { choice_.choose(style); });
        addTile(tile);
        tiles_.push_back(tile);
    }
    choiceChanged_ = choice_.changed.connect([this] { followChoice(); });
    // The signal reports changes, not the present state, so the first check mark has to be set by
    // hand.
    followChoice();
}

WindowFrameTile* WindowFramePicker::tile(RoomWindowFrameStyle style) const {
    for (auto* tile : tiles_)
        if (tile->style() == style) return tile;
    return nullptr;
}

void WindowFramePicker::followChoice() {
    const auto worn = choice_.style();
    for (auto* tile : tiles_) tile->setSelected(tile->style() == worn);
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
    // openPicker() creates the picker without a parent, so Qt's child deletion would not reach it.
    // The QPointer reads null if the picker has already been destroyed.
    if (picker_ != nullptr) delete picker_.data();
}

void InteractiveWeatherWindow::followChoice() {
    const auto style = choice_.style();
    window_->setArtwork({roomPicture(frameArtwork(style)), roomPicture("RoomWindowTree")});
    setAccessibleDescription(QString::fromUtf8(label(style)));
    // Without this event a screen reader would keep announcing the previous frame as the button's
    // value.
    QAccessibleValueChangeEvent event(this, QString::fromUtf8(label(style)));
    QAccessible::updateAccessibility(&event);
}

void InteractiveWeatherWindow::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    window_->setColorScheme(scheme);
    if (picker_ != nullptr) picker_->setColorScheme(scheme);
}

void InteractiveWeatherWindow::setVisibleRegion(std::optional<QRectF> region) {
    // An unchanged region returns early, so a room that repeats its layout does not close an open
    // picker.
    if (visibleRegion_ == region) return;
    visibleRegion_ = region;
    // While the window is out of sight, mouse events pass to the widget beneath, and dropping the
    // focus policy keeps Tab from stopping on a button nobody can see.
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesClicks());
    setFocusPolicy(takesClicks() ? Qt::TabFocus : Qt::NoFocus);
    // The room moved under an open picker: it no longer points at the window.
    if (picker_ != nullptr) picker_->hide();
}

bool InteractiveWeatherWindow::takesClicks() const {
    // No region means the whole window is visible. A region of 200 by 0 is empty, so the window
    // counts as out of sight.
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
    // Closing is allowed in any state, but opening needs a visible part to hang the picker from.
    if (takesClicks()) openPicker();
}

void InteractiveWeatherWindow::openPicker() {
    if (picker_ == nullptr) {
        // Built on first use and then kept. Having no parent it inherits no palette, so the scheme
        // and palette are handed over here; later scheme changes arrive through setColorScheme().
        picker_ = new WindowFramePicker(choice_);
        picker_->setColorScheme(scheme_);
        picker_->setPalette(palette());
    }
    picker_->showUnder(*this, pickerAnchor());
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
    // Releasing outside the window cancels the click, as with an ordinary button.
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
