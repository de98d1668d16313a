#pragma once

// One running program per user. A second start (the browser handing back the sign-in
// redirect through the desktop entry) passes its addresses to the first instance over a local
// socket and exits. The socket and the lock sit in a folder only this user can enter: the
// session's runtime folder, or, without a usable one, a folder in the program's data folder.
// Without either, no start runs at all: two programs must never work on one notebook.
//
// What reaches the socket is bounded: a line longer than an address can be is dropped whole,
// a connection that sends no complete line for a few seconds is closed, and only a few are
// held at once.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalSocket;

namespace rizi::app {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds handOver = std::chrono::seconds(5);  // a connection's time, from its start
        int connections = 8;
    };

    enum class Claim {
        claimed,        // this start is the program
        heldElsewhere,  // another start holds the lock
        unavailable,    // no private folder for the lock: nothing may run
    };

    explicit SingleInstance(QObject* parent = nullptr);
    explicit SingleInstance(Limits limits, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: "$XDG_RUNTIME_DIR/rizi-divirur/instance", or "<data folder>/instance/
    // instance" without a private runtime folder; empty when neither can be had. The lock is
    // the same path with ".lock".
    [[nodiscard]] static QString socketPath();

    // Hands the addresses to a running instance; false when none is running.
    [[nodiscard]] static bool forward(const QStringList& addresses);

    // Takes the lock that makes this start the one program, held while this object lives.
    [[nodiscard]] Claim claim();

    // Starts answering later starts; false when the socket cannot be made or the lock is not
    // this start's.
    [[nodiscard]] bool listen();

Q_SIGNALS:
    // A later start reached this program (bring the window forward), then its addresses.
    void activated();
    void addressOpened(const QString& address);

private:
    void accept();
    void serve(QLocalSocket* socket);

    Limits limits_;
    int connections_ = 0;
    int lock_ = -1;
    QLocalServer server_;
};

}  // namespace rizi::app
