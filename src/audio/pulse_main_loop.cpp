/*
 * Wraps the library's threaded main loop, its lock and one server connection. The loop's thread is
 * started first, then `connectLocked` creates a context and sleeps until state callbacks on that
 * thread signal a change. Teardown runs the other way: the context is dropped under the lock, then
 * the thread is stopped without it.
 */
#include "audio/pulse_main_loop.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/thread-mainloop.h>

#include <utility>

#include "base/contracts.hpp"

namespace rizi::audio {

// A loop whose thread did not start has a null pointer, so check `isRunning` before locking.
MainloopLock::MainloopLock(const PulseMainLoop& loop) : mainloop_(loop.get()) {
    RIZI_EXPECTS(mainloop_ != nullptr);
    pa_threaded_mainloop_lock(mainloop_);
}

MainloopLock::~MainloopLock() {
    pa_threaded_mainloop_unlock(mainloop_);
}

void ProplistDeleter::operator()(pa_proplist* list) const {
    pa_proplist_free(list);
}

PulseMainLoop::PulseMainLoop(const char* threadName) : mainloop_(pa_threaded_mainloop_new()) {
    if (!mainloop_) return;
    pa_threaded_mainloop_set_name(mainloop_, threadName);
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
    }
}

PulseMainLoop::~PulseMainLoop() {
    if (!mainloop_) return;
    // Joins the thread, so the caller must not hold the lock: the thread may need it to finish.
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

// May return for a signal meant for another waiter, so callers test their condition again in a
// loop.
void PulseMainLoop::waitLocked() const {
    RIZI_EXPECTS(!isLoopThread());
    pa_threaded_mainloop_wait(mainloop_);
}

void PulseMainLoop::signal() const {
    // The 0 means the callback does not wait for the woken thread to acknowledge.
    pa_threaded_mainloop_signal(mainloop_, 0);
}

bool PulseMainLoop::isLoopThread() const {
    return mainloop_ && pa_threaded_mainloop_in_thread(mainloop_) != 0;
}

PulseContext::PulseContext(PulseMainLoop& loop, std::string server) : loop_(loop), server_(std::move(server)) {}

PulseContext::~PulseContext() {
    // Without a running loop there is no lock to take and no context was made.
    if (!loop_.isRunning()) return;
    MainloopLock lock(loop_);
    dropLocked();
}

Result<pa_context*, PulseConnectFailure> PulseContext::connectLocked() {
    if (context_) {
        if (pa_context_get_state(context_) == PA_CONTEXT_READY) return context_;
        dropLocked();  // the server went away; try afresh
    }
    Proplist properties(pa_proplist_new());
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ID, "rizi-divirur");
    context_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_.get()), "Rizi Divirur", properties.get());
    if (!context_) return fail(PulseConnectFailure{false, "no connection"});
    // State changes only wake the thread that waits for them with the loop locked.
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { static_cast<const PulseMainLoop*>(loop)->signal(); }, &loop_);
    // Returns at once; a negative result is an immediate refusal. Otherwise the states are
    // followed below until ready, or until one that is no longer good, such as failed or
    // terminated.
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >=
        0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return context_;
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            loop_.waitLocked();
        }
    }
    // The reason is copied out before the drop, which releases the context holding the error code.
    PulseConnectFailure failure{true, pa_strerror(pa_context_errno(context_))};
    dropLocked();
    return fail(std::move(failure));
}

void PulseContext::dropLocked() {
    if (!context_) return;
    // Cleared first, because disconnecting changes the state and would otherwise call back.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

}  // namespace rizi::audio
