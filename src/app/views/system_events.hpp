#pragma once

// What the desktop tells us about sleep and the screen lock, and what we ask of it while a
// session records. The notebook is locked before the computer sleeps and when the screen locks;
// a recording keeps the computer and the screen awake. All of it goes through logind on the
// system bus and the screen saver on the session bus; where either is missing nothing happens
// beyond a warning in the log.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <string>

#include "app/workspace_services.hpp"

namespace rizi::app {

// Longest we hold up a suspend or a shutdown for the notebook to lock or save; logind itself
// gives up after its InhibitDelayMaxSec (5 s by default).
inline constexpr std::chrono::milliseconds kLockBeforeSleepWithin{4000};

// Holds a logind "delay" inhibitor so that a suspend waits until the notebook is locked, or a
// shutdown until the notebook is saved (logind announces both before anything is stopped).
class LogindDelayWatcher final : public QObject {
    Q_OBJECT
public:
    enum class Event { sleep, shutdown };

    explicit LogindDelayWatcher(Event event, QDBusConnection system = QDBusConnection::systemBus(),
                                std::chrono::milliseconds handleWithin = kLockBeforeSleepWithin,
                                QObject* parent = nullptr);

    // True while the event would wait for us.
    [[nodiscard]] bool delays() const;

public Q_SLOTS:
    // The owner has done its part after began(); the event may go on.
    void handled();

Q_SIGNALS:
    // The computer is about to sleep or shut down.
    void began();
    // It woke up, or the shutdown was called off.
    void ended();

private Q_SLOTS:
    void announced(bool start);

private:
    void takeDelay();
    void releaseDelay();

    Event event_;
    QDBusConnection system_;
    QDBusUnixFileDescriptor delay_;
    QTimer deadline_;
    bool underway_ = false;  // between the announcement and its end
    bool requesting_ = false;
};

// Reports each lock of this login's screen, whether logind asks the session to lock or the
// screen saver turns on. One lock often comes from both, so it is reported once.
class ScreenLockWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ScreenLockWatcher(QDBusConnection system = QDBusConnection::systemBus(),
                               QDBusConnection session = QDBusConnection::sessionBus(), QObject* parent = nullptr);

Q_SIGNALS:
    void screenLocked();

private Q_SLOTS:
    void sessionLocked();
    void sessionUnlocked();
    void screenSaverActiveChanged(bool active);

private:
    void subscribeToLoginSession();
    void subscribeToScreenSaver();

    QDBusConnection system_;
    QDBusConnection session_;
    bool locked_ = false;
    QElapsedTimer lockedSince_;
};

// Keeps the computer from sleeping and the screen from blanking while a session records.
class SessionSleepPrevention final : public SessionSleepPreventing {
public:
    explicit SessionSleepPrevention(QDBusConnection system = QDBusConnection::systemBus(),
                                    QDBusConnection session = QDBusConnection::sessionBus());
    ~SessionSleepPrevention() override;
    SessionSleepPrevention(const SessionSleepPrevention&) = delete;
    SessionSleepPrevention& operator=(const SessionSleepPrevention&) = delete;

    // Takes the inhibitors unless some are held already.
    void begin(const std::string& reason) override;
    void end() override;
    // True while either the sleep inhibitor or the screen saver's inhibition is held.
    [[nodiscard]] bool isActive() const override;

private:
    QDBusConnection system_;
    QDBusConnection session_;
    QDBusUnixFileDescriptor sleepBlock_;
    std::optional<uint> screenSaverCookie_;
};

}  // namespace rizi::app
