#pragma once

// The main executor of the program: work posted from any thread runs on the Qt event loop of
// the main thread, in posting order.

#include <QObject>

#include "base/executor.hpp"

namespace rizi::app {

class QtMainExecutor final : public QObject, public Executor {
    Q_OBJECT
public:
    explicit QtMainExecutor(QObject* parent = nullptr);

    void post(Job job) override;
    [[nodiscard]] bool runsOnCurrentThread() const override;

protected:
    bool event(QEvent* event) override;
};

}  // namespace rizi::app
