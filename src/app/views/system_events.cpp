/*
 * Turns D-Bus messages from logind and the screen saver into Qt signals, and asks both services to
 * hold off sleep, shutdown and blanking. LogindDelayWatcher takes its delay ahead of time, gives
 * it up when the owner answers or the deadline passes, and takes a new one once the event has
 * ended. ScreenLockWatcher merges lock reports from both buses into one signal.
 * SessionSleepPrevention holds a sleep block and a screen saver cookie between begin() and end().
 * A logind inhibitor is a file descriptor, so whether the stored one is valid is itself the state.
 */
#include "app/views/system_events.hpp"

#include <unistd.h>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

#include <string>
#include <utility>

#include "base/log.hpp"

namespace rizi::app {
namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLoginSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
// GNOME serves the first path only, KDE both.
const QString kScreenSaverPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};
const QString kWho = QStringLiteral("Rizi Divirur");

// A desktop service that does not answer at once must not freeze the window.
constexpr int kCallTimeoutMs = 2000;
// The screen saver and logind both report one lock, a moment apart.
constexpr qint64 kSameLockWithinMs = 3000;

// Only the error's name is logged, not its message text. An invalid error, such as the default
// argument, gives a line without the field.
void warn(std::string_view message, const QDBusError& error = {}) {
    if (error.isValid()) {
        log::write(log::Level::warning, "App", message, {log::field("error", error.name().toStdString())});
    } else {
        log::write(log::Level::warning, "App", message, {});
    }
}

QDBusMessage loginManagerCall(const QString& method) {
    return QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, method);
}

}  // namespace

namespace {

// The views own no text, so they may only point at string literals.
struct DelayTexts {
    QString what;
    QString signal;
    QString why;
    std::string_view late;
    std::string_view unfollowed;
    std::string_view refused;
    std::string_view noBus;
};

// Whatever is not sleep gets the shutdown texts, so a new Event value needs its own branch. Within
// a set, `what` and `signal` must name the same event, or the delay would hold up one event while
// the watcher listens for another.
DelayTexts textsFor(LogindDelayWatcher::Event event) {
    if (event == LogindDelayWatcher::Event::sleep) {
        return {QStringLiteral("sleep"),
                QStringLiteral("PrepareForSleep"),
                QStringLiteral("Lock the notebook before the computer sleeps"),
                "The notebook did not lock in time; letting the computer sleep",
                "Cannot follow logind's sleep announcements",
                "logind refused to wait for the notebook to lock before sleep",
                "No system bus: the notebook cannot lock before the computer sleeps"};
    }
    return {QStringLiteral("shutdown"),
            QStringLiteral("PrepareForShutdown"),
            QStringLiteral("Save the notebook before the computer shuts down"),
            "The notebook was not saved in time; letting the computer shut down",
            "Cannot follow logind's shutdown announcements",
            "logind refused to wait for the notebook to be saved before shutdown",
            "No system bus: the notebook cannot be saved before the computer shuts down"};
}

}  // namespace

LogindDelayWatcher::LogindDelayWatcher(Event event, QDBusConnection system, std::chrono::milliseconds handleWithin,
                                       QObject* parent)
    : QObject(parent), event_(event), system_(std::move(system)) {
    const auto texts = textsFor(event_);
    deadline_.setSingleShot(true);
    deadline_.setInterval(handleWithin);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        warn(textsFor(event_).late);
        releaseDelay();
    });
    // Without the bus the object stays inert: the deadline never starts, so handled() does nothing
    // and delays() stays false.
    if (!system_.isConnected()) {
        warn(texts.noBus, system_.lastError());
        return;
    }
    // Subscribed before the delay is taken: a delay held without hearing the announcement would
    // never be released here, and each event would wait for logind's own limit. The slot is found
    // by its text at run time, so renaming announced() means changing it here too.
    if (!system_.connect(kLogin, kLoginPath, kLoginManager, texts.signal, this, SLOT(announced(bool)))) {
        warn(texts.unfollowed, system_.lastError());
        return;
    }
    takeDelay();
}

bool LogindDelayWatcher::delays() const {
    return delay_.isValid();
}

void LogindDelayWatcher::handled() {
    // Only the answer to an announcement may let the event go on; earlier the delay must stay.
    if (!deadline_.isActive()) return;
    // The running deadline marks an announcement not yet answered. Stopping it turns a second
    // handled() into a no-op, and one that comes after the timeout finds it stopped already.
    deadline_.stop();
    releaseDelay();
}

void LogindDelayWatcher::announced(bool start) {
    if (start) {
        // A repeated announcement must neither restart the deadline nor emit began() twice.
        if (underway_) return;
        underway_ = true;
        // Started before the signal so that an owner answering at once can do so inside it.
        deadline_.start();
        Q_EMIT began();
        return;
    }
    // If the owner never answered, the old delay may still be held here. It is dropped first
    // because takeDelay() keeps a valid one and would not ask again.
    underway_ = false;
    deadline_.stop();
    releaseDelay();
    Q_EMIT ended();
    takeDelay();
}

void LogindDelayWatcher::takeDelay() {
    // requesting_ covers the time between the call and its reply, when delay_ is not valid yet;
    // without it a second call could take two delays.
    if (requesting_ || delay_.isValid()) return;
    requesting_ = true;
    const auto texts = textsFor(event_);
    QDBusMessage call = loginManagerCall(QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode in this order. The "delay" mode only postpones the
    // event, unlike the "block" mode used while a session records.
    call << texts.what << kWho << texts.why << QStringLiteral("delay");
    // Asked without waiting: this also runs on wake, when the bus may be slow to answer.
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call, kCallTimeoutMs), this);
    // This object is both the watcher's parent and the connection's context, so a reply arriving
    // after its destruction reaches nothing.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // Cleared before the error check, so that a refusal does not prevent the attempt after the
        // next event.
        requesting_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError()) {
            warn(textsFor(event_).refused, reply.error());
            return;
        }
        // A delay taken after the owner answered would hold up this event for nothing.
        if (underway_ && !deadline_.isActive()) return;
        // Kept when no event is underway, or when the deadline still runs and the owner's answer
        // can release it. A reply to a request made before an event that has since ended is
        // therefore kept for the next one.
        delay_ = reply.value();
    });
}

void LogindDelayWatcher::releaseDelay() {
    // Closing our copy of the descriptor is what tells logind to go on.
    delay_ = QDBusUnixFileDescriptor();
}

// The two sources are independent: one that fails leaves a warning and the other still reports
// locks.
ScreenLockWatcher::ScreenLockWatcher(QDBusConnection system, QDBusConnection session, QObject* parent)
    : QObject(parent), system_(std::move(system)), session_(std::move(session)) {
    subscribeToLoginSession();
    subscribeToScreenSaver();
}

void ScreenLockWatcher::subscribeToLoginSession() {
    if (!system_.isConnected()) {
        warn("No system bus: a lock of the session is only seen through the screen saver", system_.lastError());
        return;
    }
    QDBusMessage byPid = loginManagerCall(QStringLiteral("GetSessionByPID"));
    byPid << static_cast<uint>(::getpid());
    // Both lookups block for up to 2000 ms each, so a silent logind can hold up the constructor
    // for about 4 seconds.
    QDBusReply<QDBusObjectPath> path = system_.call(byPid, QDBus::Block, kCallTimeoutMs);
    if (!path.isValid()) {
        // Started outside a login session (a user service): logind picks the user's display session.
        QDBusMessage byName = loginManagerCall(QStringLiteral("GetSession"));
        byName << QStringLiteral("auto");
        path = system_.call(byName, QDBus::Block, kCallTimeoutMs);
    }
    if (!path.isValid()) {
        warn("logind names no session for this program", path.error());
        return;
    }
    const QString sessionPath = path.value().path();
    // When Lock cannot be followed, Unlock is not tried. Unlock alone would report nothing, as it
    // only clears the flag.
    const bool following =
        system_.connect(kLogin, sessionPath, kLoginSession, QStringLiteral("Lock"), this, SLOT(sessionLocked())) &&
        system_.connect(kLogin, sessionPath, kLoginSession, QStringLiteral("Unlock"), this, SLOT(sessionUnlocked()));
    if (!following) warn("Cannot follow logind's session locks", system_.lastError());
}

void ScreenLockWatcher::subscribeToScreenSaver() {
    if (!session_.isConnected()) {
        warn("No session bus: a lock of the screen is only seen through logind", session_.lastError());
        return;
    }
    // Any sender counts: the screen saver's name differs between desktops, and a false lock
    // costs only a password.
    for (const auto& path : kScreenSaverPaths) {
        // The empty service name matches any sender. A desktop that signals on both paths reports
        // one change twice, which sessionLocked() absorbs.
        if (!session_.connect(QString(), path, kScreenSaver, QStringLiteral("ActiveChanged"), this,
                              SLOT(screenSaverActiveChanged(bool)))) {
            warn("Cannot follow the screen saver", session_.lastError());
        }
    }
}

void ScreenLockWatcher::sessionLocked() {
    // A report at 0 ms is emitted and starts the clock, one at 800 ms is dropped, and one at 3000
    // ms is emitted again even without an unlock between, so a missed unlock cannot silence later
    // locks. Dropped reports do not restart the clock.
    if (locked_ && lockedSince_.isValid() && lockedSince_.elapsed() < kSameLockWithinMs) return;
    locked_ = true;
    lockedSince_.start();
    Q_EMIT screenLocked();
}

// Clearing the flag lets a new lock through at once, even within the 3000 ms.
void ScreenLockWatcher::sessionUnlocked() {
    locked_ = false;
}

// Goes through the same two slots as logind's signals, so duplicates are matched across both
// sources.
void ScreenLockWatcher::screenSaverActiveChanged(bool active) {
    if (active) {
        sessionLocked();
    } else {
        sessionUnlocked();
    }
}

SessionSleepPrevention::SessionSleepPrevention(QDBusConnection system, QDBusConnection session)
    : system_(std::move(system)), session_(std::move(session)) {}

// The bus connection may outlive this object, so the cookie has to be handed back explicitly.
SessionSleepPrevention::~SessionSleepPrevention() {
    end();
}

// The two requests are independent, and one success makes isActive() true: a second begin() then
// does not retry the one that failed until end() has run. If both failed, the next begin() tries
// again. Each call blocks for up to 2000 ms.
void SessionSleepPrevention::begin(const std::string& reasonText) {
    if (isActive()) return;
    const QString reason = QString::fromStdString(reasonText);
    if (system_.isConnected()) {
        QDBusMessage call = loginManagerCall(QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << kWho << reason << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply = system_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.isValid()) {
            sleepBlock_ = reply.value();
        } else {
            warn("logind refused to keep the computer awake during the session", reply.error());
        }
    } else {
        warn("No system bus: the computer may sleep during the session", system_.lastError());
    }
    if (session_.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPaths[0], kScreenSaver, QStringLiteral("Inhibit"));
        call << kWho << reason;
        const QDBusReply<uint> reply = session_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.isValid()) {
            // Held as an optional, so any number the service returns, 0 included, counts as a
            // cookie.
            screenSaverCookie_ = reply.value();
        } else {
            warn("The screen saver refused to stay off during the session", reply.error());
        }
    } else {
        warn("No session bus: the screen may blank during the session", session_.lastError());
    }
}

// May run twice or without begin(): assigning an empty descriptor closes whatever was held, and a
// missing cookie ends the work.
void SessionSleepPrevention::end() {
    sleepBlock_ = QDBusUnixFileDescriptor();
    if (!screenSaverCookie_) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPaths[0], kScreenSaver, QStringLiteral("UnInhibit"));
    call << *screenSaverCookie_;
    // Reset after its value went into the message but before sending, so that a failed send still
    // leaves isActive() false and begin() usable.
    screenSaverCookie_.reset();
    // Not waited for: the screen saver also forgets a cookie when our connection closes.
    if (!session_.send(call)) warn("Cannot tell the screen saver the session ended", session_.lastError());
}

bool SessionSleepPrevention::isActive() const {
    return sleepBlock_.isValid() || screenSaverCookie_.has_value();
}

}  // namespace rizi::app
