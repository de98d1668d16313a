#pragma once

// The sound server's client library (PulseAudio's, which PipeWire serves too) as every part of
// the program uses it: one threaded main loop, whose thread runs the library's callbacks with
// the loop's lock held, and connections made on it. Every call into the library is made with
// that lock held (MainloopLock), never from a thread that must not wait. Interface sounds and
// session capture share this code; each owns loops of its own.

#include <memory>
#include <string>

#include "base/result.hpp"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_proplist;

namespace rizi::audio {

class PulseMainLoop;

// Holds the main loop's lock for a scope.
class MainloopLock final {
public:
    explicit MainloopLock(const PulseMainLoop& loop);
    ~MainloopLock();
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

struct ProplistDeleter {
    void operator()(pa_proplist* list) const;
};
using Proplist = std::unique_ptr<pa_proplist, ProplistDeleter>;

// The library's thread, started at construction and stopped at destruction.
class PulseMainLoop final {
public:
    explicit PulseMainLoop(const char* threadName);
    ~PulseMainLoop();
    PulseMainLoop(const PulseMainLoop&) = delete;
    PulseMainLoop& operator=(const PulseMainLoop&) = delete;

    // False when the thread could not be started; nothing else may be used then.
    [[nodiscard]] bool isRunning() const { return mainloop_ != nullptr; }
    [[nodiscard]] pa_threaded_mainloop* get() const { return mainloop_; }
    // With the lock held, on any thread but the loop's: waits for `signal`, letting go of the
    // lock meanwhile.
    void waitLocked() const;
    // From a callback: wakes the waiter.
    void signal() const;
    [[nodiscard]] bool isLoopThread() const;

private:
    pa_threaded_mainloop* mainloop_ = nullptr;
};

// Why a connection could not be made.
struct PulseConnectFailure {
    bool contextCreated = false;  // false: the library could not even make a connection object
    std::string reason;           // the library's words, for the log
};

// One connection to the server as the application "Rizi Divirur", made on demand and dropped
// with the loop locked; a connection that broke is replaced on the next `connectLocked`. The
// loop must outlive it.
class PulseContext final {
public:
    // An empty `server` is the session's own (or PULSE_SERVER's); a server is never started.
    PulseContext(PulseMainLoop& loop, std::string server);
    ~PulseContext();  // drops the connection, taking the lock
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // With the lock held: a ready connection, made now (waiting for the server's answer) when
    // there is none.
    [[nodiscard]] Result<pa_context*, PulseConnectFailure> connectLocked();
    void dropLocked();
    // With the lock held: the connection, ready or not, or nullptr.
    [[nodiscard]] pa_context* getLocked() const { return context_; }

private:
    PulseMainLoop& loop_;
    std::string server_;
    pa_context* context_ = nullptr;
};

}  // namespace rizi::audio
