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

constexpr int kTickMilliseconds = 1000;
constexpr double kCorner = 12;
constexpr int kNoticeOuterPadding = 8;
// The strip's fill while backup is not set up: a deep amber that white text reads on.
const QColor kSetupFill = QColor::fromRgbF(0.34, 0.22, 0.06);
const QColor kNoticeBorder = QColor(255, 149, 0);

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void captionFont(QWidget* widget, QFont::Weight weight = QFont::Normal) {
    auto font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(weight);
    widget->setFont(font);
}

}  // namespace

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
    status_ = new QLabel(strip_);
    status_->setObjectName(QStringLiteral("backupStatus"));
    captionFont(status_);
    checkmark_ = new QLabel(QStringLiteral("\u2713"), strip_);
    captionFont(checkmark_);
    setUp_ = new QPushButton(QStringLiteral("Set up recovery"), strip_);
    setUp_->setObjectName(QStringLiteral("setUpRecoveryButton"));
    stripRow->addWidget(status_);
    stripRow->addWidget(checkmark_);
    stripRow->addWidget(setUp_);
    column->addWidget(strip_);

    connect(retry_, &QPushButton::clicked, this, [this] { parts_.workspace->retrySave(); });
    connect(setUp_, &QPushButton::clicked, this, [this] { parts_.backup->setShowsSetup(true); });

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
    if (parts_.backup->needsSetup()) return true;
    const auto section = parts_.workspace->section();
    if (section == "clients") return parts_.workspace->hasSelectedClient();
    if (section == "sessions") return parts_.workspace->hasSelectedSession();
    return false;
}

bool NotebookBackupBar::isShowingNotice() const {
    return !notice_->isHidden() && !isHidden();
}

bool NotebookBackupBar::isShowingStatus() const {
    return !strip_->isHidden() && !isHidden();
}

QString NotebookBackupBar::statusText() const {
    return status_->text();
}

bool NotebookBackupBar::showsCheckmark() const {
    return isShowingStatus() && !checkmark_->isHidden();
}

void NotebookBackupBar::refresh() {
    const auto now = parts_.now();
    const auto notice = parts_.workspace->localSaveNotice();
    const bool needsSetup = parts_.backup->needsSetup();
    const bool showNotice = notice.message.has_value();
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
        retry_->setEnabled(!retrying && !parts_.workspace->isFinishingRecording());
    }

    strip_->setVisible(showStatus);
    if (showStatus) {
        const auto text = parts_.backup->statusText(now);
        if (needsSetup) {
            status_->setText(QStringLiteral("\U0001F511 Protect your notebook with recovery words"));
        } else if (parts_.backup->status() == kBackedUpText) {
            status_->setText(qt(text));
        } else {
            status_->setText(QStringLiteral("\u2601 ") + qt(text));
        }
        status_->setAccessibleName(status_->text());
        checkmark_->setVisible(!needsSetup && parts_.backup->isRecentBackup(now));
        setUp_->setVisible(needsSetup);
        setUp_->setEnabled(!parts_.workspace->isRecording() && !parts_.workspace->isFinishingRecording());
        const QColor ink = needsSetup ? QColor(Qt::white)
                                      : (scheme_ == ui_kit::ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black));
        for (auto* label : {status_, checkmark_}) {
            auto palette = label->palette();
            palette.setColor(QPalette::WindowText, ink);
            label->setPalette(palette);
        }
    }
    setVisible(showNotice || showStatus);
    followSetup();
    place();
    update();
}

// The sheet is up exactly while the coordinator says so; each presentation makes new words.
void NotebookBackupBar::followSetup() {
    const bool shows = parts_.backup->showsSetup();
    if (shows && onboarding_ == nullptr) {
        auto* onboarding = new NotebookOnboarding(parts_, sheet_);
        onboarding_ = onboarding;
        sheet_->setPanel(onboarding, QSize(onboarding->width(), onboarding->sizeHint().height()));
        sheet_->present(onboarding->firstControl());
    } else if (!shows && onboarding_ != nullptr) {
        sheet_->dismiss();
        onboarding_->deleteLater();
        onboarding_ = nullptr;
    }
}

void NotebookBackupBar::place() {
    adjustSize();
    move(host_.width() - width(), host_.height() - height());
    raise();
    if (sheet_ != nullptr && sheet_->isPresented()) sheet_->raise();
}

bool NotebookBackupBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &host_ && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) place();
    return QWidget::eventFilter(watched, event);
}

void NotebookBackupBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor window = palette().color(QPalette::Window);
    if (!notice_->isHidden()) {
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
        painter.fillPath(shape, parts_.backup->needsSetup() ? kSetupFill : window);
    }
}

}  // namespace rizi::backup
