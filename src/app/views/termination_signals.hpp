#pragma once

// The system asking the program to end (SIGTERM at logout or shutdown, SIGHUP when its terminal
// goes, SIGINT from a terminal), delivered on the main thread as `received`. The handler only
// writes a byte to a socket, which is safe inside a signal handler; the main loop reads it.

#include <QObject>

class QSocketNotifier;

namespace rizi::app {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // One per process: it installs the handlers, and its destruction puts the defaults back.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

Q_SIGNALS:
    void received(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace rizi::app
