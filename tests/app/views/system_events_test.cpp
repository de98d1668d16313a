/*
 * Runs the watchers for sleep, shutdown, screen lock and desktop preferences against two private
 * D-Bus daemons, so no real suspend or lock is involved. The fixture starts the buses and connects
 * to them; each test then starts the mocked services it needs before it builds the object under
 * test. Tests drive the mocks through their control interface, which emits signals and logs calls,
 * and then compare the mock's own records with what the object reports. Signals and replies arrive
 * through the Qt event loop, so checks either follow a helper that delivers queued events or poll
 * with waitUntil.
 */
#include "app/views/system_events.hpp"

#include "app/views/desktop_events_bridge.hpp"
#include "app/views/desktop_preferences.hpp"
#include "app/workspace_fixture.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "support/event_wait.hpp"
#include "support/temp_dir.hpp"

namespace rizi::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Debian's python3-dbusmock is installed for the system interpreter only.
const QString kPython = QStringLiteral("/usr/bin/python3");
// The control interface that python-dbusmock adds to its objects; methods are added, signals
// emitted and call logs read through it.
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// Ends in c1, the session id that startLogind passes to AddSession, and is also what the mocked
// GetSessionByPID returns. The two must stay in step.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
// The mocked Inhibit returns this number, so finding "4242" in an UnInhibit call shows that the
// same hold was given back.
constexpr uint kCookie = 4242;

// These three have the shape that inhibitors() builds, what|who|why|mode, and are compared as
// whole strings, so a changed wording fails the tests.
const std::string kDelay = "sleep|Rizi Divirur|Lock the notebook before the computer sleeps|delay";
const std::string kShutdownDelay = "shutdown|Rizi Divirur|Save the notebook before the computer shuts down|delay";
const std::string kBlock = "sleep:idle|Rizi Divirur|Rizi Divirur session in progress|block";

using rizi::testing::waitUntil;

// A signal sent before a call's reply is queued for us once the reply is in; this delivers it.
void deliverQueued() {
    // One turn may post work for the next, for instance a slot that queues another event, so
    // several turns are run. None of them waits for events still to come.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
}

// A child process ended with the test, and by the kernel should the test crash.
class Child final {
public:
    // The modifier runs in the forked child just before the program is executed, so it has to be
    // set before start(). The death signal setting survives the exec.
    Child() {
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
    // Asks with SIGTERM first and turns to SIGKILL after three seconds, so a stuck child costs
    // about six seconds at worst. Waiting after each signal also reaps the process before the
    // QProcess is destroyed.
    ~Child() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] QProcess& process() { return process_; }

private:
    QProcess process_;
};

// A bus of our own with no activatable services, standing in for the system or session bus.
class PrivateBus final {
public:
    // Writes a configuration, starts the daemon on it and takes the address from its first line of
    // output. If the daemon prints nothing, the address stays empty, which SetUp checks.
    explicit PrivateBus(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        const auto config = folder / "bus.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the daemon reads it. With unix:dir the daemon picks the socket name
        // itself, hence the address is read back later. The open policy lets a mock own names such
        // as org.freedesktop.login1.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << folder.string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        QProcess& daemon = daemon_.process();
        // Standard error goes to the test's own output, while standard output stays readable here
        // for the address.
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                      QStringLiteral("--config-file=") + QString::fromStdString(config.string())});
        const QDeadlineTimer deadline(5s);
        // Waits in steps of 100 ms for a complete line, and stops early when the daemon has
        // exited, so a failed start does not use up the five seconds.
        while (!daemon.canReadLine() && !deadline.hasExpired() && daemon.state() != QProcess::NotRunning) {
            daemon.waitForReadyRead(100);
        }
        address_ = QString::fromUtf8(daemon.readLine()).trimmed();
    }

    [[nodiscard]] const QString& address() const { return address_; }

private:
    Child daemon_;
    QString address_;
};

// The text fields of one ListInhibitors row; the user and process ids that follow them are read
// but not kept.
struct Inhibitor {
    QString what, who, why, mode;
};

class SystemEventsTest : public ::testing::Test {
protected:
    // A skip returns from here and the test body is not run, but TearDown still is, so it has to
    // cope with buses and names that were never set.
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is missing (scripts/install-deps brings it)";
        }
        // Imports the module with the same interpreter that runs the mocks. A failed import, a
        // crash and a missing interpreter all give a non-zero result and lead to the skip.
        if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0) {
            GTEST_SKIP() << "python3-dbusmock is missing (scripts/install-deps brings it)";
        }
        systemBus_ = std::make_unique<PrivateBus>(folder_ / "system");
        sessionBus_ = std::make_unique<PrivateBus>(folder_ / "session");
        ASSERT_FALSE(systemBus_->address().isEmpty());
        ASSERT_FALSE(sessionBus_->address().isEmpty());
        // Qt keeps connections by name for the whole process and hands back an existing one for a
        // known name, whatever the address. The count gives each test new names: the first uses
        // rizi-test-system-1, the next rizi-test-system-2.
        static int tests = 0;
        const QString suffix = QString::number(++tests);
        systemName_ = QStringLiteral("rizi-test-system-") + suffix;
        sessionName_ = QStringLiteral("rizi-test-session-") + suffix;
        system = QDBusConnection::connectToBus(systemBus_->address(), systemName_);
        session = QDBusConnection::connectToBus(sessionBus_->address(), sessionName_);
        ASSERT_TRUE(system.isConnected());
        ASSERT_TRUE(session.isConnected());
    }

    // The order matters. Qt closes a connection once its last handle is gone, so the members are
    // replaced before the names are disconnected. The mocks stop next, while their buses still
    // run, and the buses go last.
    void TearDown() override {
        system = QDBusConnection(QString());
        session = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(systemName_);
        QDBusConnection::disconnectFromBus(sessionName_);
        mocks_.clear();
        sessionBus_.reset();
        systemBus_.reset();
    }

    // logind's template, with one login session that holds this process.
    void startLogind() {
        startMock(system, kLogin, {QStringLiteral("--template"), QStringLiteral("logind")});
        call(system, kLogin, kLoginPath, kMockInterface, QStringLiteral("AddSession"),
             {QStringLiteral("c1"), QStringLiteral("seat0"), static_cast<uint>(::getuid()), QStringLiteral("clinician"),
              true});
        // The last argument is Python code the mock runs on each call. It ignores the process id,
        // so whichever process is asked about belongs to session c1.
        call(system, kLogin, kLoginPath, kMockInterface, QStringLiteral("AddMethod"),
             {kLoginManager, QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
              QStringLiteral("ret = '%1'").arg(kSessionPath)});
    }

    void startScreenSaver() {
        // No template here: the mock starts as a bare object with this name, path and interface,
        // and the two methods are added by hand.
        startMock(session, kScreenSaver, {QStringLiteral("--session"), kScreenSaver, kScreenSaverPath, kScreenSaver});
        call(session, kScreenSaver, kScreenSaverPath, kMockInterface, QStringLiteral("AddMethod"),
             {QString(), QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"),
              QStringLiteral("ret = %1").arg(kCookie)});
        // Takes the cookie and returns nothing. The mock still logs the call, and screenSaverCalls
        // reads that log.
        call(session, kScreenSaver, kScreenSaverPath, kMockInterface, QStringLiteral("AddMethod"),
             {QString(), QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(), QString()});
    }

    // The desktop portal's settings: animations off and a dark preference.
    void startPortal() {
        const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
        startMock(session, portal,
                  {QStringLiteral("--session"), portal, path, QStringLiteral("org.freedesktop.portal.Settings")});
        // The portal's Read wraps its value in a variant inside a variant, hence level 2. The key
        // is args[1]: enable-animations gives False, and any other key gives 1, which the
        // preferences test expects to mean dark.
        call(session, portal, path, kMockInterface, QStringLiteral("AddMethod"),
             {QString(), QStringLiteral("Read"), QStringLiteral("ss"), QStringLiteral("v"),
              QStringLiteral("ret = dbus.Boolean(False, variant_level=2) if args[1] == 'enable-animations' "
                             "else dbus.UInt32(1, variant_level=2)")});
    }

    void portalSettingChanged(const QString& group, const QString& key, uint value) {
        const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
        // The signature ssv needs a variant in third place, so the number is wrapped in a
        // QDBusVariant instead of being sent as a plain uint.
        call(session, portal, path, kMockInterface, QStringLiteral("EmitSignal"),
             {QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"),
              QStringLiteral("ssv"), QVariantList{group, key, QVariant::fromValue(QDBusVariant(value))}});
        deliverQueued();
    }

    // Blocks until the reply comes. An error is recorded with the method's name but does not end
    // the test, and the error message is returned like a reply.
    static QDBusMessage call(QDBusConnection& bus, const QString& service, const QString& path,
                             const QString& interface, const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus.call(message);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }

    // True announces that the sleep is about to start, false that the computer has woken.
    void prepareForSleep(bool start) { announce(QStringLiteral("PrepareForSleep"), start); }
    void announce(const QString& signal, bool start) {
        call(system, kLogin, kLoginPath, kMockInterface, QStringLiteral("EmitSignal"),
             {kLoginManager, signal, QStringLiteral("b"), QVariantList{start}});
        deliverQueued();
    }

    void screenSaverActive(bool active, const QString& path = kScreenSaverPath) {
        // The detailed form takes a path, so the signal can appear to come from an object other
        // than the mock's own, such as /ScreenSaver.
        call(session, kScreenSaver, kScreenSaverPath, kMockInterface, QStringLiteral("EmitSignalDetailed"),
             {kScreenSaver, QStringLiteral("ActiveChanged"), QStringLiteral("b"), QVariantList{active},
              QVariantMap{{QStringLiteral("path"), path}}});
        deliverQueued();
    }

    // logind's inhibitors as "what|who|why|mode".
    std::vector<std::string> inhibitors() {
        const QDBusMessage reply = call(system, kLogin, kLoginPath, kLoginManager, QStringLiteral("ListInhibitors"));
        std::vector<std::string> rows;
        // Must be const: QDBusArgument has reading and writing overloads of beginStructure and
        // endStructure, and only the const ones read.
        const auto list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Inhibitor row;
            uint uid = 0;
            uint pid = 0;
            list.beginStructure();
            // Fields come off the stream in the order of the signature, four strings and two
            // unsigned numbers, so the ids are read too although no test uses them.
            list >> row.what >> row.who >> row.why >> row.mode >> uid >> pid;
            list.endStructure();
            rows.push_back(QStringList{row.what, row.who, row.why, row.mode}.join(u'|').toStdString());
        }
        list.endArray();
        return rows;
    }

    // The arguments of each call of a screen saver method, as text.
    std::vector<QStringList> screenSaverCalls(const QString& method) {
        const QDBusMessage reply =
            call(session, kScreenSaver, kScreenSaverPath, kMockInterface, QStringLiteral("GetMethodCalls"), {method});
        std::vector<QStringList> calls;
        const auto list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            // Each log entry is a timestamp and a list of arguments. The time is dropped, so an
            // UnInhibit(4242) call becomes the one-item list "4242".
            qulonglong when = 0;
            QVariantList arguments;
            list.beginStructure();
            list >> when >> arguments;
            list.endStructure();
            QStringList text;
            for (const auto& argument : arguments) text << argument.toString();
            calls.push_back(text);
        }
        list.endArray();
        return calls;
    }

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_.path(); }

    QDBusConnection system{QString()};
    QDBusConnection session{QString()};

private:
    // Starts a mock and returns once its name is on the bus, so the calls that follow can reach
    // it. The Child is stored first and is therefore stopped in TearDown even if the wait fails.
    void startMock(QDBusConnection& bus, const QString& name, const QStringList& arguments) {
        auto& mock = mocks_.emplace_back(std::make_unique<Child>());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both addresses are replaced, so the mock joins a private bus whichever of the two its
        // arguments select.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus_->address());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus_->address());
        mock->process().setProcessEnvironment(environment);
        mock->process().setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock->process().start(kPython, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        ASSERT_TRUE(waitUntil([&] { return bus.interface()->isServiceRegistered(name).value(); }, 10s))
            << name.toStdString() << " did not appear";
    }

    // Declared first and so destroyed last, after the buses whose sockets and configuration lie in
    // it.
    rizi::testing::TempDir folder_;
    std::unique_ptr<PrivateBus> systemBus_;
    std::unique_ptr<PrivateBus> sessionBus_;
    QString systemName_;
    QString sessionName_;
    std::vector<std::unique_ptr<Child>> mocks_;
};

TEST_F(SystemEventsTest, ASuspendWaitsUntilTheNotebookHasLockedThenANewDelayIsTakenOnWake) {
    startLogind();
    LogindDelayWatcher watcher(LogindDelayWatcher::Event::sleep, system);
    int sleeps = 0;
    int wakes = 0;
    QObject::connect(&watcher, &LogindDelayWatcher::began, [&] { ++sleeps; });
    QObject::connect(&watcher, &LogindDelayWatcher::ended, [&] { ++wakes; });
    // The delay is not assumed to be held when the constructor returns, so each test waits for it
    // before announcing anything.
    ASSERT_TRUE(waitUntil([&] { return watcher.delays(); }));
    EXPECT_THAT(inhibitors(), ElementsAre(kDelay));

    watcher.handled();
    EXPECT_TRUE(watcher.delays()) << "a stray answer before any sleep must not give up the delay";

    prepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return sleeps == 1; }));
    EXPECT_TRUE(watcher.delays()) << "the suspend waits while the notebook locks";
    EXPECT_THAT(inhibitors(), ElementsAre(kDelay));

    watcher.handled();
    EXPECT_FALSE(watcher.delays());
    // The mock learns of the release from the closed descriptor, in its own process, so its list
    // can lag behind delays() and has to be polled.
    EXPECT_TRUE(waitUntil([&] { return inhibitors().empty(); })) << "logind sees the delay closed";

    prepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return wakes == 1; }));
    EXPECT_TRUE(waitUntil([&] { return watcher.delays(); }));
    EXPECT_THAT(inhibitors(), ElementsAre(kDelay)) << "one delay again, ready for the next sleep";
    EXPECT_EQ(sleeps, 1);
}

TEST_F(SystemEventsTest, AShutdownWaitsUntilTheWorkIsSavedAndACalledOffOneTakesTheDelayAgain) {
    startLogind();
    LogindDelayWatcher watcher(LogindDelayWatcher::Event::shutdown, system);
    int began = 0;
    int ended = 0;
    QObject::connect(&watcher, &LogindDelayWatcher::began, [&] { ++began; });
    QObject::connect(&watcher, &LogindDelayWatcher::ended, [&] { ++ended; });
    ASSERT_TRUE(waitUntil([&] { return watcher.delays(); }));
    EXPECT_THAT(inhibitors(), ElementsAre(kShutdownDelay));

    prepareForSleep(true);
    // Can be checked at once, because prepareForSleep has already delivered the queued signal; a
    // watcher that mixed up the two events would have counted it by now.
    EXPECT_EQ(began, 0) << "a suspend is not a shutdown";
    announce(QStringLiteral("PrepareForShutdown"), true);
    ASSERT_TRUE(waitUntil([&] { return began == 1; }));
    EXPECT_TRUE(watcher.delays()) << "the shutdown waits while the work is saved";
    watcher.handled();
    EXPECT_TRUE(waitUntil([&] { return inhibitors().empty(); }));

    announce(QStringLiteral("PrepareForShutdown"), false);  // called off
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_TRUE(waitUntil([&] { return watcher.delays(); }));
    EXPECT_THAT(inhibitors(), ElementsAre(kShutdownDelay));
}

TEST_F(SystemEventsTest, AnOwnerThatNeverAnswersHoldsUpTheSuspendOnlyForTheBound) {
    startLogind();
    // Nothing is connected to began and handled() is never called, so the 200 ms limit is what
    // ends the delay.
    LogindDelayWatcher watcher(LogindDelayWatcher::Event::sleep, system, 200ms);
    ASSERT_TRUE(waitUntil([&] { return watcher.delays(); }));

    prepareForSleep(true);
    EXPECT_TRUE(waitUntil([&] { return inhibitors().empty(); }));
    EXPECT_FALSE(watcher.delays());
}

// The count goes 0, 1, 1, 2, 2, 3: a second report of a lock already counted adds nothing until an
// unlock, from either service, comes between.
TEST_F(SystemEventsTest, EachLockOfTheScreenIsReportedOnceWhicheverServiceTellsOfIt) {
    startLogind();
    startScreenSaver();
    ScreenLockWatcher watcher(system, session);
    int locks = 0;
    QObject::connect(&watcher, &ScreenLockWatcher::screenLocked, [&] { ++locks; });

    screenSaverActive(false);
    EXPECT_EQ(locks, 0) << "the screen saver turning off is no lock";

    screenSaverActive(true);
    ASSERT_TRUE(waitUntil([&] { return locks == 1; }));
    screenSaverActive(true, QStringLiteral("/ScreenSaver"));
    EXPECT_EQ(locks, 1) << "KDE announces one lock on both paths";

    // Ends the first lock, so that logind's request on the next line counts as a new one.
    screenSaverActive(false);
    call(system, kLogin, kSessionPath, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
    EXPECT_TRUE(waitUntil([&] { return locks == 2; })) << "logind asks this session to lock";
    screenSaverActive(true);
    EXPECT_EQ(locks, 2) << "the screen saver answering logind's request is the same lock";

    call(system, kLogin, kSessionPath, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock"));
    deliverQueued();
    screenSaverActive(true, QStringLiteral("/ScreenSaver"));
    EXPECT_TRUE(waitUntil([&] { return locks == 3; })) << "a lock after an unlock is a new one";
}

TEST_F(SystemEventsTest, ARecordingSessionKeepsTheComputerAndScreenAwakeUntilItEnds) {
    startLogind();
    startScreenSaver();
    // Built from pointer and length, so the text need not end in a null character.
    const QString reason =
        QString::fromUtf8(kSessionInProgressReason.data(), static_cast<qsizetype>(kSessionInProgressReason.size()));
    const QStringList inhibitCall{QStringLiteral("Rizi Divirur"), reason};
    const QStringList uninhibitCall{QString::number(kCookie)};
    {
        // The inner scope ends while a hold is active, so the destructor's release can be checked
        // after it.
        SessionSleepPrevention prevention(system, session);
        prevention.end();
        EXPECT_THAT(screenSaverCalls(QStringLiteral("UnInhibit")), IsEmpty()) << "ending what never began";

        prevention.begin(reason.toStdString());
        // The second begin must not take another hold: one inhibitor row and one Inhibit call are
        // expected below.
        prevention.begin(reason.toStdString());
        EXPECT_TRUE(prevention.isActive());
        EXPECT_THAT(inhibitors(), ElementsAre(kBlock));
        EXPECT_THAT(screenSaverCalls(QStringLiteral("Inhibit")), ElementsAre(inhibitCall));

        prevention.end();
        prevention.end();
        EXPECT_FALSE(prevention.isActive());
        EXPECT_TRUE(waitUntil([&] { return inhibitors().empty(); }));
        EXPECT_THAT(screenSaverCalls(QStringLiteral("UnInhibit")), ElementsAre(uninhibitCall));

        // Left without an end() on purpose; the destructor has to give this one back.
        prevention.begin(reason.toStdString());
        EXPECT_THAT(inhibitors(), ElementsAre(kBlock));
    }
    EXPECT_TRUE(waitUntil([&] { return inhibitors().empty(); })) << "going away ends the session's hold";
    // The mock's log grows over the whole test: one entry from end() and one from the destructor,
    // both with cookie 4242.
    EXPECT_THAT(screenSaverCalls(QStringLiteral("UnInhibit")), ElementsAre(uninhibitCall, uninhibitCall));
}

TEST_F(SystemEventsTest, WithoutTheDesktopServicesNothingIsHeldAndTheProgramGoesOn) {
    int warnings = 0;
    // The sink refers to a local counter, so the previous one has to be put back before the test
    // returns.
    const auto previous = log::setSinkForTesting([&](log::Level level, std::string_view) {
        if (level == log::Level::warning) ++warnings;
    });
    // No socket is ever made at this path, so the handle stays unconnected. The second case below
    // uses the live buses, on which this test starts no mock.
    QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + QString::fromStdString((folder() / "no-bus").string()),
        QStringLiteral("rizi-test-nowhere"));
    struct Case {
        const char* name;
        QDBusConnection system;
        QDBusConnection session;
    };
    for (const Case& buses :
         {Case{"no buses at all", nowhere, nowhere}, Case{"buses without the services", system, session}}) {
        SCOPED_TRACE(buses.name);
        warnings = 0;
        LogindDelayWatcher sleepWatcher(LogindDelayWatcher::Event::sleep, buses.system);
        ScreenLockWatcher lock(buses.system, buses.session);
        SessionSleepPrevention prevention(buses.system, buses.session);
        prevention.begin(std::string(kSessionInProgressReason));
        EXPECT_FALSE(prevention.isActive());
        prevention.end();
        EXPECT_FALSE(sleepWatcher.delays());
        // The counter is reset for each case, so the four warnings must come from this one. They
        // are polled for, as a missing service may be noticed only when a reply arrives.
        EXPECT_TRUE(waitUntil([&] { return warnings >= 4; })) << "each missing service says so in the log";
    }
    log::setSinkForTesting(previous);
    // The copies held by the cases are gone after the loop; dropping this last handle lets the
    // disconnect close the connection.
    nowhere = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("rizi-test-nowhere"));
}

// The whole road: logind announces a sleep, the workspace locks the open notebook (its pending
// changes preserved first), and only then is the suspend let go.
TEST_F(SystemEventsTest, TheDesktopsAnimationAndAppearancePreferencesAreFollowed) {
    {
        // Made before startPortal and in its own scope, so it asks a bus on which no portal
        // exists.
        DesktopPreferences nothingKnown(session);
        EXPECT_EQ(nothingKnown.reduceMotion(), std::nullopt) << "no portal: the program keeps its defaults";
        EXPECT_EQ(nothingKnown.colorScheme(), std::nullopt);
    }
    startPortal();
    DesktopPreferences preferences(session);
    // The mock answered False for enable-animations, which is turned round here: animations off
    // means reduced motion.
    EXPECT_EQ(preferences.reduceMotion(), std::optional(true));
    EXPECT_EQ(preferences.colorScheme(), std::optional(ui_kit::ColorScheme::dark));
    int changes = 0;
    QObject::connect(&preferences, &DesktopPreferences::changed, [&] { ++changes; });
    // The colour scheme numbers seen in this test are 1 for dark, 2 for light and 0 for no
    // preference. Going back to 0 counts as a change too.
    portalSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(preferences.colorScheme(), std::optional(ui_kit::ColorScheme::light));
    portalSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0);
    EXPECT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_EQ(preferences.colorScheme(), std::nullopt) << "no preference";
}

TEST_F(SystemEventsTest, ASleepLocksTheOpenNotebookBeforeTheSuspendGoesOn) {
    startLogind();
    startScreenSaver();
    testing::WorkspaceRig rig;
    rig.startRig();
    rig.signInAndOpen();
    // The generous bound leaves time for the lock itself to end the delay; the phase check below
    // would show a suspend let go without one.
    LogindDelayWatcher sleep(LogindDelayWatcher::Event::sleep, system, 10s);
    ScreenLockWatcher screen(system, session);
    // Declared after the workspace rig and both watchers it refers to, so it is destroyed before
    // them.
    DesktopEventsBridge bridge(*rig.workspace, sleep, screen);
    ASSERT_TRUE(waitUntil([&] { return sleep.delays(); }));

    prepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] {
        // The rig's main queue does not run by itself while waitUntil polls, so each try drains it
        // to let the locking work move on.
        rig.main.runUntilIdle();
        return !sleep.delays();
    }));
    EXPECT_EQ(rig.vault->phase(), testing::Phase::native) << "locked before the suspend was let go";
    EXPECT_FALSE(rig.isOpen());
    EXPECT_THAT(inhibitors(), IsEmpty());

    prepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return sleep.delays(); })) << "ready for the next sleep";
    rig.stopRig();
}

}  // namespace
}  // namespace rizi::app
