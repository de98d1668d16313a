#include "app/views/qt_main_executor.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <memory>

namespace rizi::app {
namespace {

const QEvent::Type kJobEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class JobEvent final : public QEvent {
public:
    explicit JobEvent(Job job) : QEvent(kJobEventType), job_(std::move(job)) {}
    void run() { job_(); }

private:
    Job job_;
};

}  // namespace

QtMainExecutor::QtMainExecutor(QObject* parent) : QObject(parent) {}

QtMainExecutor& QtMainExecutor::program() {
    static auto* const executor = new QtMainExecutor();
    return *executor;
}

void QtMainExecutor::post(Job job) {
    RIZI_EXPECTS(job);
    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();
        return;  // the job goes here, outside the lock, without running
    }
    // Qt takes ownership of posted events; events posted to one receiver keep their order.
    QCoreApplication::postEvent(this, std::make_unique<JobEvent>(std::move(job)).release());
}

void QtMainExecutor::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    // Anything posted before the door closed is in the queue by now.
    QCoreApplication::removePostedEvents(this, kJobEventType);
}

bool QtMainExecutor::runsOnCurrentThread() const {
    return QThread::currentThread() == thread();
}

bool QtMainExecutor::event(QEvent* event) {
    if (event->type() != kJobEventType) return QObject::event(event);
    detail::CurrentExecutorScope scope(this);
    static_cast<JobEvent*>(event)->run();
    return true;
}

}  // namespace rizi::app
