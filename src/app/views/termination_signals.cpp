/*
 * Carries signals from the handler to the Qt event loop through a socket pair: onSignal() writes
 * the signal number as one byte, and a notifier on the other end reads the bytes and emits
 * received(). The descriptors are globals because a signal handler gets no object pointer.
 */
#include "app/views/termination_signals.hpp"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>

#include "base/log.hpp"

namespace rizi::app {
namespace {

constexpr std::array kSignals{SIGTERM, SIGHUP, SIGINT};
std::atomic<int> writeEnd{-1};
int readEnd = -1;

void onSignal(int signal) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    const int fd = writeEnd.load();
    if (fd >= 0) (void)::write(fd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    std::array<int, 2> ends{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends.data()) != 0) {
        log::error("App", "No socket for termination signals; the default handling stays");
        return;
    }
    readEnd = ends[0];
    writeEnd.store(ends[1]);
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(readEnd, &byte, 1) == 1) Q_EMIT received(byte);
    });
    // Installed last, when both ends and the notifier are ready for the first signal.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ == nullptr) return;
    // Defaults come back before the descriptors close, so no later signal enters onSignal().
    for (const int signal : kSignals) std::signal(signal, SIG_DFL);
    const int fd = writeEnd.exchange(-1);
    ::close(fd);
    ::close(readEnd);
    readEnd = -1;
}

}  // namespace rizi::app
