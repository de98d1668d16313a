#pragma once

// One running program per user. A second start (the browser handing back the sign-in
// redirect through the desktop entry) passes its addresses to the first instance over a local
// socket in the user's runtime folder (a 0700 folder; peers of another user are refused) and
// exits.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace rizi::app {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: "$XDG_RUNTIME_DIR/rizi-divirur/instance"; empty when no private
    // folder can be made.
    [[nodiscard]] static QString socketPath();

    // Hands the addresses to a running instance; false when none is running.
    [[nodiscard]] static bool forward(const QStringList& addresses);

    // Takes the lock that makes this start the one program, held while this object lives;
    // false when another start holds it (two starts at once: the other one runs). True when no
    // private folder can be made, as nothing can be coordinated then.
    [[nodiscard]] bool claim();

    // Starts answering later starts; false when the socket cannot be made. Only after `claim`.
    [[nodiscard]] bool listen();

Q_SIGNALS:
    // A later start reached this program (bring the window forward), then its addresses.
    void activated();
    void addressOpened(const QString& address);

private:
    void accept();

    QLocalServer server_;
    int lock_ = -1;
};

}  // namespace rizi::app
