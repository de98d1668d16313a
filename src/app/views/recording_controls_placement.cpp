/*
 * Ties the floating capsule to the session pages inside the host. An application-wide event filter
 * notices page changes and folds a burst of them into one queued `anchorChanged` call. The
 * provider handed to the capsule searches the pages afresh on each call, so no band is stored
 * here.
 */
#include "app/views/recording_controls_placement.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include "sessions/views/session_detail.hpp"

namespace rizi::app {

std::optional<QRectF> recordedSessionAnchor(QWidget& host) {
    std::optional<QRectF> found;
    for (auto* page : host.findChildren<sessions::SessionDetail*>()) {
        // Judged relative to the host, so a page still counts while the host itself is hidden.
        if (!page->isVisibleTo(&host)) continue;
        if (auto band = page->recordingControlsAnchor()) {
            // The band is in the page's coordinates: with the page at (200, 50) in the host, a
            // band at (0, 500) lands at (200, 550), its size unchanged.
            found = QRectF(QRect(page->mapTo(&host, band->topLeft()), band->size()));
        }
    }
    return found;
}

namespace {

// Session pages are made and laid out by the library as it pleases: any move, resize, show or
// hide of one inside the host, and any band it publishes, places the capsule again one turn
// later, once the layout has settled.
class RecordingAnchorWatch final : public QObject {
public:
    RecordingAnchorWatch(QWidget& host, FloatingRecordingControls& floating)
        : QObject(&floating), host_(&host), floating_(&floating) {
        // Filtering on the application catches pages created later, without registering each one.
        qApp->installEventFilter(this);
    }
    ~RecordingAnchorWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                break;
            default:
                return false;
        }
        auto* page = qobject_cast<sessions::SessionDetail*>(watched);
        if (page == nullptr || !host_ || !host_->isAncestorOf(page)) return false;
        // The same page comes through here on many events; the unique connection keeps one signal
        // from calling `schedule` several times.
        connect(page, &sessions::SessionDetail::recordingControlsAnchorChanged, this, &RecordingAnchorWatch::schedule,
                Qt::UniqueConnection);
        schedule();
        return false;
    }

private:
    void schedule() {
        if (scheduled_) return;
        scheduled_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the call, so a page change caused by the placement can queue
                // another turn.
                scheduled_ = false;
                if (floating_) floating_->anchorChanged();
            },
            Qt::QueuedConnection);
    }

    QPointer<QWidget> host_;
    QPointer<FloatingRecordingControls> floating_;
    bool scheduled_ = false;
};

}  // namespace

FloatingRecordingControls* installFloatingRecordingControls(QWidget& host, RecordingControlsSource& source,
                                                            ui_kit::AnimationClock& clock) {
    QPointer<QWidget> guard(&host);
    auto* floating = new FloatingRecordingControls(
        source, clock,
        [guard]() -> std::optional<QRectF> {
            if (!guard) return std::nullopt;
            return recordedSessionAnchor(*guard);
        },
        host);
    // Owned by the capsule, so the watch and its filter end with it.
    new RecordingAnchorWatch(host, *floating);
    return floating;
}

}  // namespace rizi::app
