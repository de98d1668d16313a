#pragma once

// The strip in the bottom-trailing corner of the library that says whether the notebook is
// protected: the local-save notice with "Retry Save" while saving needs attention, else the
// backup status (an invitation to set up recovery words while backup is not set up, a
// checkmark for 20 seconds after a fresh backup), rebuilt every second. It also presents the
// recovery words setup as a sheet over the library while the coordinator's `showsSetup` is on.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "backup/notebook_backup_coordinator.hpp"
#include "backup/views/backup_screen_workspace.hpp"
#include "backup/views/notebook_onboarding.hpp"
#include "ui_kit/color.hpp"

class QLabel;
class QPushButton;

namespace rizi::ui_kit {
class SheetOverlay;
}

namespace rizi::backup {

class BackupStatusText;
class BackupCheckmark;

class NotebookBackupBar final : public QWidget {
    Q_OBJECT
public:
    // Lies over `host`'s bottom-trailing corner; the sheet covers `host` too.
    NotebookBackupBar(NotebookOnboarding::Parts onboarding, QWidget& host);
    ~NotebookBackupBar() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    // Rebuilds for the moment now (the one-second tick does this on its own).
    void refresh();

    [[nodiscard]] bool isShowingNotice() const;
    [[nodiscard]] bool isShowingStatus() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool showsCheckmark() const;
    // The moving parts, for tests: the status words' change (0 to 1; 1 at rest), the checkmark's
    // presence (0 gone, 1 in place) and how far the strip has taken on the setup's colours.
    [[nodiscard]] const BackupStatusText& statusWords() const { return *status_; }
    [[nodiscard]] const BackupCheckmark& checkmark() const { return *checkmark_; }
    [[nodiscard]] double setupShade() const;
    [[nodiscard]] QPushButton* setUpButton() const { return setUp_; }
    [[nodiscard]] QPushButton* retryButton() const { return retry_; }
    [[nodiscard]] NotebookOnboarding* onboarding() const { return onboarding_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool isShown() const;
    void place();
    void followSetup();
    void applyInk();

    NotebookOnboarding::Parts parts_;
    QWidget& host_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QWidget* notice_ = nullptr;
    QLabel* noticeTitle_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* strip_ = nullptr;
    BackupStatusText* status_ = nullptr;
    BackupCheckmark* checkmark_ = nullptr;
    std::unique_ptr<ui_kit::AnimatedValue> setupShade_;
    QPushButton* setUp_ = nullptr;
    QTimer tick_;
    ui_kit::SheetOverlay* sheet_ = nullptr;
    QPointer<NotebookOnboarding> onboarding_;
    Connection backupChanged_;
    Connection workspaceChanged_;
};

// The strip's status words. A new text replaces the old one in 0.35 s: moving (the new one comes
// in from 8 points on the trailing side, the old one leaves 8 points to the leading side, each
// fading) or, for any other change and with reduced motion, cross-fading.
class BackupStatusText final : public QWidget {
public:
    BackupStatusText(ui_kit::AnimationClock* animations, QWidget* parent);
    ~BackupStatusText() override;

    void setText(const QString& text, bool moving);
    void setInk(const QColor& ink);
    [[nodiscard]] QString text() const { return current_; }
    [[nodiscard]] QString leavingText() const { return previous_; }
    [[nodiscard]] double progress() const;
    // Whether the last change moves rather than cross-fades.
    [[nodiscard]] bool isMoving() const { return sliding_; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString current_;
    QString previous_;
    bool trailing_ = false;
    bool sliding_ = false;
    QColor ink_;
    std::unique_ptr<ui_kit::AnimatedValue> progress_;
};

// The checkmark after a fresh backup: it comes in from the trailing edge and fades in, and leaves
// the same way (a plain fade with reduced motion). Hidden from assistive technology.
class BackupCheckmark final : public QWidget {
public:
    BackupCheckmark(ui_kit::AnimationClock* animations, QWidget* parent);
    ~BackupCheckmark() override;

    void setShown(bool shown);
    void setInk(const QColor& ink);
    [[nodiscard]] bool isShown() const { return shown_; }
    [[nodiscard]] double presence() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void settleVisibility();

    bool shown_ = false;
    QColor ink_;
    std::unique_ptr<ui_kit::AnimatedValue> presence_;
};

}  // namespace rizi::backup
