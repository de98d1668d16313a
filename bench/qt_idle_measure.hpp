#pragma once

// What a view costs while the program idles: the process's processor time over a stretch of the
// real Qt event loop on an offscreen screen, which sleeps until something is due as the program's
// does. For the room benchmarks.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

namespace rizi::bench {

inline double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One application for the program, offscreen unless told otherwise; never destroyed: at exit
// Qt's own statics may already be gone, and destroying it then crashes.
inline QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "rizi_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* application = new QApplication(argc, argv);
    return *application;
}

// Events for `milliseconds`, so what was just shown is measured and painted once.
inline void settle(int milliseconds = 500) {
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The seconds a stretch runs: `variable` from the environment, else `fallback`.
inline double configuredSeconds(const char* variable, double fallback) {
    const char* configured = std::getenv(variable);
    return configured != nullptr ? std::atof(configured) : fallback;
}

// Runs the event loop for `seconds` and returns the processor time over the wall time.
inline double idleShareOfCore(double seconds) {
    const double before = processSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return (processSeconds() - before) / (static_cast<double>(wall.elapsed()) / 1000);
}

}  // namespace rizi::bench
