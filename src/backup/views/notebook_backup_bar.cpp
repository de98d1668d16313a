/*
 * Keeps a small bar in a corner of the host in step with the backup and the workspace. Their
 * signals and a one-second timer lead to refresh(), which reads the state afresh, picks the notice
 * or the status line, then lets followSetup() open or close the sheet and place() fit the bar to
 * its corner. The status words, the checkmark and the setup colour each run on an optional
 * AnimatedValue; without one they stand at their end value at once. The buttons only ask the
 * workspace or the coordinator, and a later refresh() shows the outcome.
 */
#include "backup/views/notebook_backup_bar.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_kit/views/sheet_overlay.hpp"

namespace rizi::backup {
namespace {

// The status words and the end of the checkmark's time depend on the clock and not only on
// signals, so they are asked for again at this pace.
constexpr int kTickMilliseconds = 1000;
// Every change of the strip takes this long, eased in and out.
constexpr double kChangeSeconds = 0.35;
// How far a replaced status text travels.
constexpr double kTextShift = 8;
constexpr double kCorner = 12;
// The gap between the notice's frame and the edge of its widget. The layout margins add it to 12
// and paintEvent() takes it off again, so both have to use this one value.
constexpr int kNoticeOuterPadding = 8;
// The strip's fill while backup is not set up: a deep amber that white text reads on.
const QColor kSetupFill = QColor::fromRgbF(0.34, 0.22, 0.06);
const QColor kNoticeBorder = QColor(255, 149, 0);

// The length is passed on because a string_view need not end in a zero.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Scales the font the widget has at this moment: 10 points become 8.5, and a second call would
// shrink it again.
void captionFont(QWidget* widget, QFont::Weight weight = QFont::Normal) {
    auto font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(weight);
    widget->setFont(font);
}

// Mixes channel by channel: 0 gives `from`, 1 gives `to`, and reds of 0.9 and 0.3 at 0.5 give 0.6.
// Alpha is not carried over; the result is opaque.
QColor blend(const QColor& from, const QColor& to, double amount) {
    const double keep = 1.0 - amount;
    return QColor::fromRgbF(static_cast<float>(from.redF() * keep + to.redF() * amount),
                            static_cast<float>(from.greenF() * keep + to.greenF() * amount),
                            static_cast<float>(from.blueF() * keep + to.blueF() * amount));
}

// A change moves only with a clock to move it, with motion allowed and on screen.
bool moves(const void* animated, const QWidget& widget) {
    // isVisible() is also false while a parent is hidden, so a change made off screen goes
    // straight to its end.
    return animated != nullptr && !ui_kit::reduceMotion() && widget.isVisible();
}

std::unique_ptr<ui_kit::AnimatedValue> animatedValue(ui_kit::AnimationClock* animations, double value,
                                                     std::function<void()> onFrame) {
    // No clock gives no value object; callers test for null and then use the end state.
    if (animations == nullptr) return nullptr;
    return std::make_unique<ui_kit::AnimatedValue>(*animations, value, std::move(onFrame));
}

}  // namespace

BackupStatusText::BackupStatusText(ui_kit::AnimationClock* animations, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("backupStatus"));
    captionFont(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    progress_ = animatedValue(animations, 1.0, [this] {
        // The old text is kept until the change has come to rest. Dropping it then lets sizeHint()
        // shrink to the new text alone, which the layout has to be told.
        if (progress() >= 1.0 && !progress_->isAnimating() && !previous_.isEmpty()) {
            previous_.clear();
            updateGeometry();
        }
        update();
    });
}

BackupStatusText::~BackupStatusText() = default;

double BackupStatusText::progress() const {
    return progress_ != nullptr ? progress_->value() : 1.0;
}

void BackupStatusText::setText(const QString& text, bool moving) {
    // refresh() hands over the same text again and again; returning here keeps it from restarting
    // a change that is still running.
    if (text == current_) return;
    // The first text has nothing to replace and stands at once.
    const bool animate = !current_.isEmpty() && moves(progress_.get(), *this);
    previous_ = animate ? current_ : QString();
    current_ = text;
    // One status line moves into the next; a line of another kind cross-fades.
    sliding_ = moving && trailing_;
    // Sliding needs both the old and the new text to be status lines, so it is worked out before
    // trailing_ takes the new value. Going from the setup line to a backed-up line, trailing_ is
    // still false above and the words cross-fade.
    trailing_ = moving;
    setAccessibleName(text);
    if (animate) {
        // A change that interrupts another starts from 0 again: the text that was coming in is now
        // the leaving one, and the one before it is dropped.
        progress_->set(0.0);
        progress_->animate(1.0, ui_kit::Animation::easeInOut(kChangeSeconds));
    } else if (progress_ != nullptr) {
        progress_->set(1.0);
    }
    updateGeometry();
    update();
}

void BackupStatusText::setInk(const QColor& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    update();
}

QSize BackupStatusText::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(current_);
    // While two texts are drawn, the wider one sets the width, so neither is cut off: 100 leaving
    // and 80 arriving ask for 101, and 81 once the old one is dropped.
    if (!previous_.isEmpty()) width = std::max(width, metrics.horizontalAdvance(previous_));
    return {width + 1, metrics.height()};
}

void BackupStatusText::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(ink_);
    // The plain status line stands at the trailing edge, a line with a symbol at the leading one.
    const Qt::Alignment alignment = Qt::AlignVCenter | (trailing_ ? Qt::AlignRight : Qt::AlignLeft);
    const double done = progress();
    const auto draw = [&](const QString& text, double opacity, double shift) {
        if (text.isEmpty() || opacity <= 0.0) return;
        painter.setOpacity(opacity);
        painter.drawText(QRectF(rect()).translated(shift, 0), alignment, text);
    };
    if (done < 1.0 && !previous_.isEmpty()) {
        const double shift = sliding_ ? kTextShift : 0.0;
        // At a progress of 0.25 a sliding old text stands 2 to the left with opacity 0.75, and the
        // new one 6 to the right with 0.25. In a cross-fade the shift is 0 and both stay in place.
        draw(previous_, 1.0 - done, -shift * done);
        draw(current_, done, shift * (1.0 - done));
    } else {
        draw(current_, 1.0, 0.0);
    }
}

BackupCheckmark::BackupCheckmark(ui_kit::AnimationClock* animations, QWidget* parent) : QWidget(parent) {
    captionFont(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setVisible(false);
    presence_ = animatedValue(animations, 0.0, [this] {
        settleVisibility();
        update();
    });
}

BackupCheckmark::~BackupCheckmark() = default;

double BackupCheckmark::presence() const {
    // Without a clock there is no state in between, so the wish itself is the presence.
    if (presence_ == nullptr) return shown_ ? 1.0 : 0.0;
    return presence_->value();
}

void BackupCheckmark::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    // This has to come before moves(), which refuses a hidden widget; otherwise the checkmark
    // would never be seen coming in.
    if (shown) setVisible(true);
    const double target = shown ? 1.0 : 0.0;
    if (presence_ != nullptr) {
        if (moves(presence_.get(), *this)) {
            presence_->animate(target, ui_kit::Animation::easeInOut(kChangeSeconds));
        } else {
            presence_->set(target);
        }
    }
    // When the presence jumped to 0 or has no clock, this call hides the widget without waiting
    // for a frame.
    settleVisibility();
    update();
}

void BackupCheckmark::settleVisibility() {
    // Gone only once it has left, so the layout closes up after the move.
    if (!shown_ && presence() <= 0.0 && !isHidden()) setVisible(false);
}

void BackupCheckmark::setInk(const QColor& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    update();
}

QSize BackupCheckmark::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("\u2713")) + 1, metrics.height()};
}

void BackupCheckmark::paintEvent(QPaintEvent* /*event*/) {
    const double shown = presence();
    if (shown <= 0.0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(ink_);
    painter.setOpacity(shown);
    // The offset shrinks as the presence grows: with a width of 12 and a presence of 0.25 the mark
    // is drawn 9 to the right, and at 1 it is centred.
    painter.drawText(QRectF(rect()).translated((1.0 - shown) * width(), 0), Qt::AlignCenter, QStringLiteral("\u2713"));
}

NotebookBackupBar::NotebookBackupBar(NotebookOnboarding::Parts onboarding, QWidget& host)
    : QWidget(&host), parts_(std::move(onboarding)), host_(host) {
    setObjectName(QStringLiteral("notebookBackupBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    notice_ = new QWidget(this);
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(12 + kNoticeOuterPadding, 12 + kNoticeOuterPadding, 12 + kNoticeOuterPadding,
                                  12 + kNoticeOuterPadding);
    noticeRow->setSpacing(12);
    auto* noticeText = new QVBoxLayout();
    noticeText->setSpacing(3);
    noticeTitle_ = new QLabel(notice_);
    captionFont(noticeTitle_, QFont::DemiBold);
    auto* keepOpen = new QLabel(QStringLiteral("Keep Rizi Divirur open. Retry saving."), notice_);
    captionFont(keepOpen);
    noticeText->addWidget(noticeTitle_);
    noticeText->addWidget(keepOpen);
    noticeRow->addLayout(noticeText);
    retry_ = new QPushButton(QStringLiteral("Retry Save"), notice_);
    noticeRow->addWidget(retry_);
    column->addWidget(notice_);

    strip_ = new QWidget(this);
    auto* stripRow = new QHBoxLayout(strip_);
    stripRow->setContentsMargins(14, 10, 14, 10);
    stripRow->setSpacing(16);
    status_ = new BackupStatusText(parts_.animations, strip_);
    checkmark_ = new BackupCheckmark(parts_.animations, strip_);
    // Starts at the state the coordinator reports now, so the bar does not open with a colour
    // change. The frame callback reaches status_ and checkmark_ through applyInk(), so both are
    // made before it.
    setupShade_ = animatedValue(parts_.animations, parts_.backup->needsSetup() ? 1.0 : 0.0, [this] {
        applyInk();
        update();
    });
    setUp_ = new QPushButton(QStringLiteral("Set up recovery"), strip_);
    setUp_->setObjectName(QStringLiteral("setUpRecoveryButton"));
    stripRow->addWidget(status_);
    stripRow->addWidget(checkmark_);
    stripRow->addWidget(setUp_);
    column->addWidget(strip_);

    connect(retry_, &QPushButton::clicked, this, [this] { parts_.workspace->retrySave(); });
    connect(setUp_, &QPushButton::clicked, this, [this] { parts_.backup->setShowsSetup(true); });

    // A child of the host and not of the bar, because a child widget is clipped to its parent and
    // the sheet has to cover the whole host.
    sheet_ = new ui_kit::SheetOverlay(host_);
    connect(sheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] {
        // A new notebook must finish its setup; otherwise Escape is "Later".
        if (!parts_.workspace->createdThisSession() && !parts_.backup->busy()) parts_.backup->setShowsSetup(false);
    });

    backupChanged_ = parts_.backup->changed.connect([this] { refresh(); });
    workspaceChanged_ = parts_.workspace->changed.connect([this] { refresh(); });
    tick_.setInterval(kTickMilliseconds);
    connect(&tick_, &QTimer::timeout, this, [this] { refresh(); });
    tick_.start();
    host_.installEventFilter(this);
    // Comes last because it touches the widgets above and, if the setup is already asked for,
    // presents it on the sheet.
    refresh();
}

NotebookBackupBar::~NotebookBackupBar() {
    host_.removeEventFilter(this);
}

void NotebookBackupBar::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    if (sheet_ != nullptr) sheet_->setColorScheme(scheme);
    refresh();
}

bool NotebookBackupBar::isShown() const {
    // The invitation to set up shows in every section. After that the strip needs a selected
    // client or session in the matching section, and any other section name leaves it hidden.
    if (parts_.backup->needsSetup()) return true;
    const auto section = parts_.workspace->section();
    if (section == "clients") return parts_.workspace->hasSelectedClient();
    if (section == "sessions") return parts_.workspace->hasSelectedSession();
    return false;
}

bool NotebookBackupBar::isShowingNotice() const {
    // isHidden() asks for the widget's own flag, so the answer does not depend on whether the
    // host's window is on screen.
    return !notice_->isHidden() && !isHidden();
}

bool NotebookBackupBar::isShowingStatus() const {
    return !strip_->isHidden() && !isHidden();
}

QString NotebookBackupBar::statusText() const {
    // refresh() leaves the words alone while the strip is hidden, so this may be an older text;
    // isShowingStatus() tells whether it is on show.
    return status_->text();
}

bool NotebookBackupBar::showsCheckmark() const {
    // The checkmark keeps its last state while the strip is hidden, so that state counts only
    // together with the strip.
    return isShowingStatus() && checkmark_->isShown();
}

double NotebookBackupBar::setupShade() const {
    if (setupShade_ == nullptr) return parts_.backup->needsSetup() ? 1.0 : 0.0;
    return setupShade_->value();
}

// The strip's words in white on the setup's amber, in the scheme's ink on the window's colour,
// and between the two while it changes.
void NotebookBackupBar::applyInk() {
    const QColor plain = scheme_ == ui_kit::ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black);
    // In the dark scheme both ends are white and the ink stays the same; only the light scheme
    // moves from black to white.
    const QColor ink = blend(plain, QColor(Qt::white), setupShade());
    status_->setInk(ink);
    checkmark_->setInk(ink);
}

void NotebookBackupBar::refresh() {
    // Taken once, so that the status text and the checkmark speak of the same moment.
    const auto now = parts_.now();
    const auto notice = parts_.workspace->localSaveNotice();
    const bool needsSetup = parts_.backup->needsSetup();
    const bool showNotice = notice.message.has_value();
    // The notice takes the strip's place: with both due, only the notice shows, even while setup
    // is still needed.
    const bool showStatus = !showNotice && isShown();

    notice_->setVisible(showNotice);
    if (showNotice) {
        noticeTitle_->setText(notice.stoppedSessionNeedsSave
                                  ? QStringLiteral("\u26A0 Recording stopped \u2014 save pending")
                                  : QStringLiteral("\u26A0 Changes not saved yet"));
        notice_->setToolTip(qt(*notice.message));
        notice_->setAccessibleName(QStringLiteral("Local save needs attention. ") + qt(*notice.message));
        const bool retrying = parts_.workspace->isRetryingSave();
        retry_->setText(retrying ? QStringLiteral("Retrying\u2026") : QStringLiteral("Retry Save"));
        // A second retry cannot be started while one runs, nor while a recording is being
        // finished.
        retry_->setEnabled(!retrying && !parts_.workspace->isFinishingRecording());
    }

    strip_->setVisible(showStatus);
    if (showStatus) {
        const auto text = parts_.backup->statusText(now);
        // Only the plain "Backed up" line moves as it changes; the others cross-fade.
        if (needsSetup) {
            status_->setText(QStringLiteral("\U0001F511 Protect your notebook with recovery words"), false);
        } else if (parts_.backup->status() == kBackedUpText) {
            status_->setText(qt(text), true);
        } else {
            status_->setText(QStringLiteral("\u2601 ") + qt(text), false);
        }
        // While setup is needed no checkmark shows, even if isRecentBackup() would say yes.
        checkmark_->setShown(!needsSetup && parts_.backup->isRecentBackup(now));
        setUp_->setVisible(needsSetup);
        setUp_->setEnabled(!parts_.workspace->isRecording() && !parts_.workspace->isFinishingRecording());
    }
    // Comparing with the target, not the current value, lets a running change go on. Without this
    // test each refresh() would start the 0.35 seconds anew.
    if (setupShade_ != nullptr && setupShade_->target() != (needsSetup ? 1.0 : 0.0)) {
        if (moves(setupShade_.get(), *this)) {
            setupShade_->animate(needsSetup ? 1.0 : 0.0, ui_kit::Animation::easeInOut(kChangeSeconds));
        } else {
            setupShade_->set(needsSetup ? 1.0 : 0.0);
        }
    }
    applyInk();
    // Shown only after the colour is settled above: a bar that was hidden fails moves() there, so
    // it appears in its final colour and does not fade on arrival.
    setVisible(showNotice || showStatus);
    followSetup();
    place();
    update();
}

// The sheet is up exactly while the coordinator says so; each presentation makes new words.
void NotebookBackupBar::followSetup() {
    const bool shows = parts_.backup->showsSetup();
    if (shows && onboarding_ == nullptr) {
        // The panel gets its own copy of parts_, so the bar can build another one for a later
        // presentation.
        auto* onboarding = new NotebookOnboarding(parts_, sheet_);
        onboarding_ = onboarding;
        sheet_->setPanel(onboarding, QSize(onboarding->width(), onboarding->sizeHint().height()));
        sheet_->present(onboarding->firstControl());
    } else if (!shows && onboarding_ != nullptr) {
        sheet_->dismiss();
        // Not deleted on the spot, because the panel's own Later button can lead here through
        // `changed`, and the button must outlive its click. The pointer is cleared at once, so a
        // new presentation builds a new panel and new words.
        onboarding_->deleteLater();
        onboarding_ = nullptr;
    }
}

void NotebookBackupBar::place() {
    // The layout counts only shown children, so the size is taken after refresh() has set what is
    // visible. In a host of 1000 by 700 a bar of 260 by 44 lands at 740, 656.
    adjustSize();
    move(host_.width() - width(), host_.height() - height());
    raise();
    // raise() has just put the bar above its siblings, so a presented sheet has to be lifted over
    // it again.
    if (sheet_ != nullptr && sheet_->isPresented()) sheet_->raise();
}

bool NotebookBackupBar::eventFilter(QObject* watched, QEvent* event) {
    // A resize moves the corner, and a new child of the host would lie on top of the bar. The
    // event is only watched and still reaches the host.
    if (watched == &host_ && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) place();
    return QWidget::eventFilter(watched, event);
}

void NotebookBackupBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor window = palette().color(QPalette::Window);
    if (!notice_->isHidden()) {
        // The half pixel lets the one-pixel frame fall on whole pixels. A notice of 300 by 80 at
        // the origin gets a frame from 8.5, 8.5 to 291.5, 71.5.
        const auto area = QRectF(notice_->geometry())
                              .adjusted(kNoticeOuterPadding + 0.5, kNoticeOuterPadding + 0.5,
                                        -kNoticeOuterPadding - 0.5, -kNoticeOuterPadding - 0.5);
        QPainterPath shape;
        shape.addRoundedRect(area, kCorner, kCorner);
        painter.fillPath(shape, window);
        painter.setPen(QPen(kNoticeBorder, 1));
        painter.drawPath(shape);
    }
    if (!strip_->isHidden()) {
        // Only the top-leading corner is round: the strip sits in the window's corner.
        const QRectF area = strip_->geometry();
        QPainterPath shape;
        shape.moveTo(area.bottomLeft());
        shape.lineTo(area.left(), area.top() + kCorner);
        shape.quadTo(area.topLeft(), QPointF(area.left() + kCorner, area.top()));
        shape.lineTo(area.topRight());
        shape.lineTo(area.bottomRight());
        shape.closeSubpath();
        // The fill uses the same shade as the ink in applyInk(), so background and words change
        // together: 0 is the window's colour, 1 the amber.
        painter.fillPath(shape, blend(window, kSetupFill, setupShade()));
    }
}

}  // namespace rizi::backup
