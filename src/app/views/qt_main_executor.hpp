#pragma once

// The main executor of the program: work posted from any thread runs on the Qt event loop of
// the main thread, in posting order.

#include <QObject>

#include <mutex>

#include "base/executor.hpp"

namespace rizi::app {

class QtMainExecutor final : public QObject, public Executor {
    Q_OBJECT
public:
    explicit QtMainExecutor(QObject* parent = nullptr);

    // The program's one executor, made on first use on the main thread and never destroyed:
    // threads the program no longer owns when it ends (a recognizer being let go, the shared
    // worker pool) may still hand it the resumption of their callers.
    static QtMainExecutor& program();

    void post(Job job) override;
    [[nodiscard]] bool runsOnCurrentThread() const override;

    // Drops work not yet run and all work posted from now on: the services it would resume are
    // gone. Safe from any thread.
    void close();

protected:
    bool event(QEvent* event) override;

private:
    std::mutex mutex_;
    bool closed_ = false;
};

}  // namespace rizi::app
