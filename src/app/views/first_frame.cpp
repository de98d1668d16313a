#include "app/views/first_frame.hpp"

#include <QEvent>
#include <QWindow>

namespace rizi::app {
namespace {

// A window paints and flushes its first frame while it handles its first exposure; the call
// queued then runs just after that.
class FirstExposure final : public QObject {
public:
    FirstExposure(QWidget& window, std::function<void()> then) : QObject(&window), then_(std::move(then)) {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && !queued_) {
            queued_ = true;
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    auto then = std::move(then_);
                    deleteLater();
                    then();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> then_;
    bool queued_ = false;
};

}  // namespace

void afterFirstFrame(QWidget& window, std::function<void()> then) {
    Q_ASSERT(window.windowHandle() != nullptr);
    new FirstExposure(window, std::move(then));  // owned by the window; removes itself once done
}

}  // namespace rizi::app
