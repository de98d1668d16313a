/*
 * Draws the recording capsule and connects it to the workspace. WorkspaceRecordingControls passes
 * questions and commands on to the workspace and the audio capture and merges their change signals
 * into one. RecordingControls asks its source again on each such signal; a press only sends a
 * command, and the buttons change once the source reports it. Levels take another way: the meter
 * polls them on a frame timeline that runs only while it is live and visible.
 * FloatingRecordingControls lays a capsule over a host widget and moves it with the host's size
 * and the anchor.
 */
#include "app/views/recording_controls.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "app/workspace.hpp"
#include "app/workspace_services.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::app {

// ---- the workspace's side

WorkspaceRecordingControls::WorkspaceRecordingControls(Workspace& workspace, audio::AudioCapturing& audio,
                                                       Executor& main)
    : workspace_(workspace), audio_(audio), main_(main) {
    // The answers below come from two objects, so a change in either has to reach the listeners:
    // the pause is held by the audio capture, the phase and the route by the workspace.
    connections_.push_back(workspace_.changed.connect([this] { changed_.emit(); }));
    connections_.push_back(audio_.changed.connect([this] { changed_.emit(); }));
}

WorkspaceRecordingControls::~WorkspaceRecordingControls() = default;

std::optional<Uuid> WorkspaceRecordingControls::recordedSessionID() const {
    const auto& recording = workspace_.recordingRoad().recording();
    if (!recording) return std::nullopt;
    return recording->id();
}

bool WorkspaceRecordingControls::isRecordingPaused() const {
    return audio_.isRecordingPaused();
}

bool WorkspaceRecordingControls::isFinishingRecording() const {
    return workspace_.recordingRoad().state().phase == RecordingPhase::finishing;
}

bool WorkspaceRecordingControls::isShowingRecordingRoute() const {
    return workspace_.navigation().isShowingRecordingRoute();
}

audio::InputLevels WorkspaceRecordingControls::inputLevels() const {
    return audio_.inputLevels();
}

bool WorkspaceRecordingControls::isNotebookOpen() const {
    return workspace_.notebook().phase() == NotebookPhase::open;
}

void WorkspaceRecordingControls::setRecordingPaused(bool paused) {
    audio_.setRecordingPaused(paused);
}

void WorkspaceRecordingControls::openRecordingRoute() {
    workspace_.navigation().openRecordingRoute();
}

void WorkspaceRecordingControls::stopRecording() {
    // A second press while one stop runs is refused by the disabled buttons; this guards the
    // keyboard and any other caller as well.
    if (stop_.isValid() && !stop_.isDone()) return;
    // The handle is kept so that the check above can tell whether a stop is still running. It
    // stays valid after the work is done, which is why isDone() is asked too: otherwise a second
    // recording could not be stopped.
    stop_ = spawn(main_, workspace_.recordingRoad().stopRecording());
}

// ---- drawing

namespace {

constexpr double kRecordingButtonSide = 44.0;

QColor recordingPrimary(ui_kit::ColorScheme scheme, double opacity = 1.0) {
    QColor color = scheme == ui_kit::ColorScheme::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    color.setAlphaF(static_cast<float>(opacity * (scheme == ui_kit::ColorScheme::dark ? 0.92 : 0.85)));
    return color;
}

QColor recordingSecondary(ui_kit::ColorScheme scheme) {
    return recordingPrimary(scheme, 0.55);
}

// The translucent glass of the capsule and of the dismiss button.
void paintRecordingGlass(QPainter& painter, const QRectF& rect, ui_kit::ColorScheme scheme) {
    const bool dark = scheme == ui_kit::ColorScheme::dark;
    // Half the height rounds the ends fully, so the same code draws the wide capsule and, for a
    // square rect, a circle.
    const double radius = rect.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, dark ? 70 : 28));
    // The shadow is painted first and 1.5 lower, so that the body painted next covers all but its
    // lower edge.
    painter.drawRoundedRect(rect.translated(0, 1.5), radius, radius);
    painter.setBrush(dark ? QColor(44, 44, 48, 225) : QColor(252, 252, 250, 225));
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), 1.0));
    // A pen is centred on its path. Moving the path in by half of the 1-wide line keeps the whole
    // line inside the rect, where the widget's edge would otherwise cut it in half.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

enum class RecordingGlyph { play, pause, stop, xmark };

class RecordingGlyphButton final : public QAbstractButton {
public:
    RecordingGlyphButton(RecordingGlyph glyph, double side, QWidget* parent)
        : QAbstractButton(parent), glyph_(glyph), side_(side) {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(QSize(static_cast<int>(side), static_cast<int>(side)));
    }
    void setGlyph(RecordingGlyph glyph) {
        glyph_ = glyph;
        update();
    }
    [[nodiscard]] RecordingGlyph glyph() const { return glyph_; }
    // Asks for no repaint: the tint is set while the capsule is being built, before anything is
    // painted. A caller that changes it later has to call update() as well.
    void setTint(std::optional<QColor> tint) { tint_ = tint; }
    void setScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }
    void setGlass(bool glass) { glass_ = glass; }
    // The constructor fixes the size, so the current size is also what a layout should plan with.
    [[nodiscard]] QSize sizeHint() const override { return size(); }

protected:
    // The hit area is the circle.
    bool hitButton(const QPoint& pos) const override {
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        // For the 44-wide button the centre is (22, 22) and the radius 22. A press at (0, 0) is
        // about 31 away and misses; one at (22, 2) is 20 away and hits.
        return std::hypot(d.x(), d.y()) <= side_ / 2.0;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, side_, side_);
        if (glass_) paintRecordingGlass(painter, box, scheme_);
        if (isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(recordingPrimary(scheme_, isDown() ? 0.14 : 0.07));
            painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        }
        // A tint replaces the scheme's colour for the glyph only. The hover and press circle above
        // stays in the scheme's primary colour.
        QColor color =
            tint_.value_or(glyph_ == RecordingGlyph::xmark ? recordingSecondary(scheme_) : recordingPrimary(scheme_));
        // Scales the alpha that is there instead of setting a fixed one, so each colour fades in
        // proportion: the opaque stop tint goes to 0.35, the light scheme's primary from 0.85 to
        // about 0.30.
        if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.35f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const QPointF c = box.center();
        switch (glyph_) {
            case RecordingGlyph::play: {
                QPainterPath path;
                // The triangle reaches 5.5 to the left and 8.5 to the right because its weight
                // lies near the upright side. Its centroid is then only about 0.8 left of the
                // centre; with 7 on both sides it would be 2.3 off and look shifted.
                path.moveTo(c.x() - 5.5, c.y() - 8);
                path.lineTo(c.x() + 8.5, c.y());
                path.lineTo(c.x() - 5.5, c.y() + 8);
                path.closeSubpath();
                painter.drawPath(path);
                break;
            }
            case RecordingGlyph::pause:
                painter.drawRoundedRect(QRectF(c.x() - 6.5, c.y() - 8, 4.5, 16), 1.2, 1.2);
                painter.drawRoundedRect(QRectF(c.x() + 2, c.y() - 8, 4.5, 16), 1.2, 1.2);
                break;
            case RecordingGlyph::stop:
                painter.drawRoundedRect(QRectF(c.x() - 7, c.y() - 7, 14, 14), 2.5, 2.5);
                break;
            case RecordingGlyph::xmark: {
                // The cross is made of lines, which need a pen; the other glyphs are filled shapes
                // drawn with the pen turned off above.
                painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(c.x() - 3, c.y() - 3), QPointF(c.x() + 3, c.y() + 3));
                painter.drawLine(QPointF(c.x() + 3, c.y() - 3), QPointF(c.x() - 3, c.y() + 3));
                break;
            }
        }
    }

private:
    RecordingGlyph glyph_;
    double side_;
    std::optional<QColor> tint_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool glass_ = false;
};

class RecordingTextButton final : public QAbstractButton {
public:
    RecordingTextButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setFont(ui_kit::systemFont(13, QFont::Medium));
        setFocusPolicy(Qt::TabFocus);
    }
    void setScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }
    [[nodiscard]] QSize sizeHint() const override {
        // The width follows the text in the button's own font, with 14 free on each side. The
        // height equals that of the round buttons, so the row keeps one line.
        return {fontMetrics().horizontalAdvance(text()) + 28, static_cast<int>(kRecordingButtonSide)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(recordingPrimary(scheme_, isDown() ? 0.14 : 0.07));
            const QRectF box = QRectF(rect()).adjusted(1, 4, -1, -4);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        QColor color = recordingPrimary(scheme_);
        if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.35f);
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

class RecordingDivider final : public QWidget {
public:
    explicit RecordingDivider(QWidget* parent) : QWidget(parent) { setFixedSize(9, 22); }
    void setScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(4, 0, 1, 22), recordingPrimary(scheme_, 0.16));
    }

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// The meter's two bars, microphone first.
constexpr double kLevelBarWidth = 4.0;
constexpr double kLevelBarGap = 4.0;
constexpr double kLevelBarHeight = 20.0;
constexpr double kLevelTrackOpacity = 0.14;
constexpr double kLevelFillOpacity = 0.72;
// A change smaller than this is not worth a repaint (a fifth of a point of bar).
constexpr float kLevelRepaintStep = 0.01F;

constexpr int kCapsulePadding = 6;
// Room around the capsule for the dismiss button, which stands 6 right and 8 up of the corner.
constexpr int kDismissOverhangTop = 8 + 12;
// The button is 24 wide, so 12 of it lies beyond its centre. refresh() widens the capsule's widget
// by these two amounts and places the button with the same 6, 8 and 12; change them together.
constexpr int kDismissOverhangRight = 6 + 12;

}  // namespace

// ---- the drag grip

RecordingPanelDragHandle::RecordingPanelDragHandle(QWidget* parent) : QWidget(parent) {
    setToolTip(QString::fromUtf8(kDragRecordingControlsText));
    setAccessibleName(QString::fromUtf8(kDragRecordingControlsText));
    setCursor(Qt::OpenHandCursor);
    setFixedSize(30, 44);
}

void RecordingPanelDragHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The grip has no scheme setter. Its colour comes from the palette that
    // RecordingControls::setColorScheme sets and Qt passes down to child widgets; only the alpha
    // is its own.
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(0.5f);
    painter.setBrush(color);
    const double midX = width() / 2.0;
    const double midY = height() / 2.0;
    // Two columns of three dots, each 3 wide. The offsets are left and top edges, so the dots
    // cover -5 to 5 across and -7.5 to 7.5 down, evenly around the middle.
    for (const double x : {midX - 5, midX + 2}) {
        for (const double y : {midY - 7.5, midY - 1.5, midY + 4.5}) painter.drawEllipse(QRectF(x, y, 3, 3));
    }
}

void RecordingPanelDragHandle::mousePressEvent(QMouseEvent* event) {
    // The window system moves the window (X11's move request; a Wayland compositor moves it
    // as well, as the user's own drag).
    if (event->button() == Qt::LeftButton) {
        // The move applies to the top-level window, which has no handle until its native window
        // exists. Without a handle, or when the platform refuses the move, the press takes the
        // ordinary way through QWidget.
        if (QWindow* handle = window()->windowHandle(); handle != nullptr && handle->startSystemMove()) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// ---- the level meter

RecordingLevelMeter::RecordingLevelMeter(RecordingControlsSource& source, ui_kit::AnimationClock* clock,
                                         QWidget* parent)
    : QWidget(parent), source_(source) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString::fromUtf8(kInputLevelText));
    // Without a clock there is no timeline, and the levels are read when setLive() is called. With
    // one, the timeline starts paused and follow() decides when it runs.
    if (clock != nullptr) {
        ticks_ = std::make_unique<ui_kit::FrameTimeline>(
            *clock, kReadingInterval, [this] { readLevels(); },
            /*paused=*/true);
    }
}

RecordingLevelMeter::~RecordingLevelMeter() = default;

void RecordingLevelMeter::setScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

// The reading at the end is needed when going off: the timeline is paused by then, so no later
// tick would clear the bars. With live_ false, readLevels() takes both levels as zero and empties
// them at once.
void RecordingLevelMeter::setLive(bool live) {
    live_ = live;
    follow();
    readLevels();
}

bool RecordingLevelMeter::isTicking() const {
    return ticks_ && !ticks_->isPaused();
}

void RecordingLevelMeter::follow() {
    // Hidden (another screen, the panel away) it asks for no frames at all.
    if (ticks_) ticks_->setPaused(!(live_ && isVisible()));
}

void RecordingLevelMeter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void RecordingLevelMeter::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    follow();
}

void RecordingLevelMeter::readLevels() {
    const audio::InputLevels levels = live_ ? source_.inputLevels() : audio::InputLevels{};
    // NaN has to be caught before the clamp, which would let it through; it would then fail every
    // comparison below. Infinity counts as silence too, not as a full bar.
    const auto clamped = [](float level) { return std::clamp(std::isfinite(level) ? level : 0.0F, 0.0F, 1.0F); };
    const audio::InputLevels next{clamped(levels.microphone), clamped(levels.computerAudio)};
    // The comparison is with what was last painted, not last read, so slow drift adds up: from
    // 0.500, a reading of 0.506 is passed over and 0.512 repaints. The tests against zero catch
    // smaller steps that still matter, such as 0.005 to 0, where the dot has to vanish.
    const bool changed = std::abs(next.microphone - shown_.microphone) >= kLevelRepaintStep ||
                         std::abs(next.computerAudio - shown_.computerAudio) >= kLevelRepaintStep ||
                         ((next.microphone == 0.0F) != (shown_.microphone == 0.0F)) ||
                         ((next.computerAudio == 0.0F) != (shown_.computerAudio == 0.0F));
    if (!changed) return;
    shown_ = next;
    update();
}

void RecordingLevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double left = (width() - (2 * kLevelBarWidth + kLevelBarGap)) / 2.0;
    const double top = (height() - kLevelBarHeight) / 2.0;
    const double radius = kLevelBarWidth / 2.0;
    const float levels[] = {shown_.microphone, shown_.computerAudio};
    for (int bar = 0; bar < 2; ++bar) {
        const QRectF track(left + bar * (kLevelBarWidth + kLevelBarGap), top, kLevelBarWidth, kLevelBarHeight);
        painter.setBrush(recordingPrimary(scheme_, kLevelTrackOpacity));
        painter.drawRoundedRect(track, radius, radius);
        if (levels[bar] <= 0.0F) continue;
        // Filled from the bottom; at least a round dot, so a faint sound still shows.
        const double filled = std::max(kLevelBarWidth, kLevelBarHeight * levels[bar]);
        painter.setBrush(recordingPrimary(scheme_, kLevelFillOpacity));
        // QRectF::bottom() is exactly top plus height, unlike QRect's, which is one less, so the
        // fill ends flush with the track.
        painter.drawRoundedRect(QRectF(track.left(), track.bottom() - filled, kLevelBarWidth, filled), radius, radius);
    }
}

// ---- the capsule

RecordingControls::RecordingControls(RecordingControlsSource& source, Options options, QWidget* parent)
    : QWidget(parent), source_(source), options_(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(ui_kit::systemFont(17, QFont::Medium));
    row_ = new QWidget(this);
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(kCapsulePadding, kCapsulePadding, kCapsulePadding, kCapsulePadding);
    layout->setSpacing(4);
    // Ties the row's size to the layout's hint, so the row grows and shrinks as the divider and
    // the return button are shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    meter_ = new RecordingLevelMeter(source_, options_.levelClock, row_);
    auto* pause = new RecordingGlyphButton(RecordingGlyph::pause, kRecordingButtonSide, row_);
    pause_ = pause;
    connect(pause_, &QAbstractButton::clicked, this,
            [this] { source_.setRecordingPaused(!source_.isRecordingPaused()); });
    auto* stop = new RecordingGlyphButton(RecordingGlyph::stop, kRecordingButtonSide, row_);
    stop->setTint(QColor::fromRgbF(0.88f, 0.38f, 0.40f));
    stop_ = stop;
    stop_->setToolTip(QString::fromUtf8(kStopRecordingText));
    stop_->setAccessibleName(QString::fromUtf8(kStopRecordingText));
    // The recorded session's page comes first, so that its finishing is seen.
    connect(stop_, &QAbstractButton::clicked, this, [this] {
        runReturn();
        source_.stopRecording();
    });
    divider_ = new RecordingDivider(row_);
    return_ = new RecordingTextButton(QString::fromUtf8(kReturnToSessionText), row_);
    return_->setAccessibleName(QString::fromUtf8(kReturnToSessionText));
    connect(return_, &QAbstractButton::clicked, this, [this] { runReturn(); });
    layout->addWidget(meter_, 0, Qt::AlignVCenter);
    layout->addWidget(pause_, 0, Qt::AlignVCenter);
    layout->addWidget(stop_, 0, Qt::AlignVCenter);
    layout->addWidget(divider_, 0, Qt::AlignVCenter);
    layout->addWidget(return_, 0, Qt::AlignVCenter);
    // Whether there is a grip and a dismiss button is settled here, once, by the presence of the
    // dismiss action. Elsewhere a null dismiss_ stands for a capsule without them.
    if (options_.dismissFloatingPanel) {
        grip_ = new RecordingPanelDragHandle(row_);
        layout->addWidget(grip_, 0, Qt::AlignVCenter);
        // A child of the capsule's widget and not of the row: it stands out over the row's corner,
        // and Qt clips a child to its parent.
        auto* dismiss = new RecordingGlyphButton(RecordingGlyph::xmark, 24, this);
        dismiss->setGlass(true);
        dismiss_ = dismiss;
        dismiss_->setAccessibleName(QString::fromUtf8(kDismissRecordingControlsText));
        dismiss_->setToolTip(QString::fromUtf8(kDismissRecordingControlsHelp));
        connect(dismiss_, &QAbstractButton::clicked, this, [this] {
            if (options_.dismissFloatingPanel) options_.dismissFloatingPanel();
        });
    }
    connection_ = source_.changed().connect([this] { refresh(); });
    refresh();
}

RecordingControls::~RecordingControls() = default;

// Shared by the return button and the stop button, so an owner that supplies its own
// returnToSession changes where both lead.
void RecordingControls::runReturn() {
    if (options_.returnToSession) {
        options_.returnToSession();
    } else {
        source_.openRecordingRoute();
    }
}

void RecordingControls::setShowsReturn(bool shows) {
    if (options_.showsReturn == shows) return;
    options_.showsReturn = shows;
    refresh();
}

void RecordingControls::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    for (auto* button : {pause_, stop_, dismiss_}) {
        // dismiss_ can be null here; dynamic_cast passes null on and the button is skipped.
        if (auto* glyph = dynamic_cast<RecordingGlyphButton*>(button)) glyph->setScheme(scheme);
    }
    static_cast<RecordingTextButton*>(return_)->setScheme(scheme);
    static_cast<RecordingDivider*>(divider_)->setScheme(scheme);
    meter_->setScheme(scheme);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, recordingPrimary(scheme, 1.0));
    setPalette(palette);
    update();
}

// Brings the buttons, the meter and the size in line with the source. It keeps no copy of the
// state and can be called at any time; the constructor, the source's signal and setShowsReturn()
// all end here.
void RecordingControls::refresh() {
    const bool paused = source_.isRecordingPaused();
    auto* pause = static_cast<RecordingGlyphButton*>(pause_);
    pause->setGlyph(paused ? RecordingGlyph::play : RecordingGlyph::pause);
    const QString pauseText = QString::fromUtf8(paused ? kResumeRecordingText : kPauseRecordingText);
    pause_->setAccessibleName(pauseText);
    pause_->setToolTip(pauseText);
    // While a stop finishes nothing in the capsule may start another; dismissing stays possible.
    const bool enabled = !source_.isFinishingRecording();
    for (auto* button : {pause_, stop_, return_}) button->setEnabled(enabled);
    meter_->setLive(source_.recordedSessionID().has_value() && !paused && enabled);
    divider_->setVisible(options_.showsReturn);
    return_->setVisible(options_.showsReturn);
    // Sizes the row now and not at the next layout pass, because the lines below read its width
    // and it must already count the divider and the return button in or out.
    row_->adjustSize();
    const int top = dismiss_ != nullptr ? kDismissOverhangTop : 0;
    const int right = dismiss_ != nullptr ? kDismissOverhangRight : 0;
    row_->move(0, top);
    setFixedSize(row_->width() + right, row_->height() + top);
    // Puts the button's centre 6 right of the row and 8 above it. With top at 20, its y is 20 - 8
    // - 12 = 0 and its right edge is the row's width + 18, so it exactly fills the room added
    // above.
    if (dismiss_ != nullptr) dismiss_->move(row_->width() + 6 - 12, top - 8 - 12);
    update();
}

void RecordingControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the row gets the glass. With a dismiss button the widget is larger than the row, and
    // the strip above and to the right stays transparent.
    paintRecordingGlass(painter, QRectF(row_->geometry()), scheme_);
}

// ---- the placement over the library

QPointF floatingControlsCentre(QSizeF size, const std::optional<QRectF>& anchor, bool showing, double bottomClearance) {
    // In a 1000 by 800 area with the anchor's centre at (600, 740), the capsule sits at (600, 740)
    // while the recording's page shows and at (500, 740) otherwise. Without an anchor and with a
    // clearance of 60 it is at (500, 740) again, so only a sideways move is seen.
    if (anchor) return {showing ? anchor->center().x() : size.width() * 0.5, anchor->center().y()};
    return {size.width() * 0.5, size.height() - bottomClearance};
}

namespace {

ui_kit::Animation floatingControlsMotion() {
    return ui_kit::reduceMotion() ? ui_kit::Animation::none() : ui_kit::Animation::spring(0.3, 1.0);
}

}  // namespace

FloatingRecordingControls::FloatingRecordingControls(RecordingControlsSource& source, ui_kit::AnimationClock& clock,
                                                     AnchorProvider anchor, QWidget& host)
    : QWidget(&host),
      source_(source),
      anchor_(std::move(anchor)),
      host_(host),
      x_(clock, 0.0, [this] { place(); }),
      y_(clock, 0.0, [this] { place(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    controls_ = new RecordingControls(source_, {.levelClock = &clock}, this);
    host_.installEventFilter(this);
    connection_ = source_.changed().connect([this] { follow(); });
    // An explicit hide, since Qt would otherwise show this child together with its host even when
    // nothing is being recorded.
    hide();
    follow();
}

FloatingRecordingControls::~FloatingRecordingControls() {
    host_.removeEventFilter(this);
}

void FloatingRecordingControls::anchorChanged() {
    follow();
}

bool FloatingRecordingControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &host_ && event->type() == QEvent::Resize) follow();
    // The resize is only observed: the base class's answer lets the host handle the event as
    // usual.
    return QWidget::eventFilter(watched, event);
}

// Decides whether the capsule shows, and where, from the present state; the source's signal, a
// host resize and anchorChanged() all lead here. Without a recorded session it forgets the anchor
// and that it was shown, so the next session's capsule appears in place instead of sliding in from
// the old spot.
void FloatingRecordingControls::follow() {
    if (!source_.recordedSessionID()) {
        shown_ = false;
        lastAnchor_.reset();
        hide();
        return;
    }
    const QSizeF area = host_.size();
    const auto anchor = anchor_ ? anchor_() : std::nullopt;
    // The band's distance from the bottom is kept, so the capsule stays at that height when the
    // page with the band goes away.
    const bool firstShow = !shown_;
    // The clearance is measured again only when the anchor itself has changed. If the host grows
    // from 800 to 900 while the anchor still reports its old centre at 740, measuring would give
    // 160 instead of 60.
    if (anchor && (firstShow || anchor != lastAnchor_)) bottomClearance_ = area.height() - anchor->center().y();
    lastAnchor_ = anchor;
    const bool showing = source_.isShowingRecordingRoute();
    controls_->setShowsReturn(!showing);
    // Showing or hiding the return button has just changed the capsule's size. This widget must
    // take it over before place(), which works out the corner from width() and height().
    resize(controls_->size());
    const QPointF centre = floatingControlsCentre(area, anchor, showing, bottomClearance_);
    if (firstShow) {
        x_.set(centre.x());
        y_.set(centre.y());
    } else if (centre.x() != x_.target() || centre.y() != y_.target()) {
        const auto motion = floatingControlsMotion();
        x_.animate(centre.x(), motion);
        y_.animate(centre.y(), motion);
    }
    shown_ = true;
    // Needed even when the centre has not moved, because a new width alone shifts the left edge.
    place();
    show();
    raise();
}

void FloatingRecordingControls::place() {
    // Turns the centre into a corner and rounds to whole pixels: centre 500 with a width of 301
    // gives 349.5, which lround takes to 350.
    move(static_cast<int>(std::lround(x_.value() - width() / 2.0)),
         static_cast<int>(std::lround(y_.value() - height() / 2.0)));
}

}  // namespace rizi::app
