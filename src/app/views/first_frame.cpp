#include "app/views/first_frame.hpp"

#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <chrono>

namespace rizi::app {
namespace {

// A window paints and flushes its first frame while it handles its first exposure; the call
// queued then runs just after that.
class FirstExposure final : public QObject {
public:
    FirstExposure(QWidget& window, std::function<void(bool)> then) : QObject(&window), then_(std::move(then)) {
        window.windowHandle()->installEventFilter(this);
        QTimer::singleShot(kLongestWait, this, [this] { finish(false); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && !queued_) {
            queued_ = true;
            QMetaObject::invokeMethod(
                this, [this] { finish(true); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static constexpr std::chrono::seconds kLongestWait{1};

    void finish(bool painted) {
        if (!then_) return;
        auto then = std::move(then_);
        then_ = nullptr;
        deleteLater();
        then(painted);
    }

    std::function<void(bool)> then_;
    bool queued_ = false;
};

}  // namespace

void afterFirstFrame(QWidget& window, std::function<void(bool painted)> then) {
    Q_ASSERT(window.windowHandle() != nullptr);
    new FirstExposure(window, std::move(then));  // owned by the window; removes itself once done
}

}  // namespace rizi::app
