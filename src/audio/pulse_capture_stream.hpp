#pragma once

// One record stream of the sound server: a source's samples as 32-bit floats at the source's
// own rate and channels, in fragments of about 20 ms, never moved to another source. The
// library's thread runs its callbacks; they only copy each fragment with its header (its
// arrival; no latency is asked for) into a lock-free ring, note events as bits, and call the
// owner's `wake` once per 100 ms of sound and at once for an event. `wake` may only post or
// notify (it runs with the main loop locked). The owner drains the ring and reads the event
// bits on its own queue without any lock. Opening and closing block on the server: call them
// from a queue that may wait, never the library's thread.
//
// A watch on the server (PulseServerWatch) adds the events the stream cannot see itself: its
// source (or the sink a monitor belongs to) leaving the server, and the default sink changing.

#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/sample.h>
#include <pulse/stream.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/pulse_connection.hpp"
#include "base/result.hpp"
#include "base/spsc_ring.hpp"

namespace rizi::audio {

// What a stream records; each has one fixed name in the server, never a person's or a session's.
enum class CaptureStreamKind {
    microphone,    // "Rizi Divirur Microphone"
    sessionAudio,  // "Rizi Divirur Session Audio": the monitor of what the computer plays
};
[[nodiscard]] std::string_view captureStreamName(CaptureStreamKind kind);

enum class CaptureStreamEvent : std::uint32_t {
    failed = 1u << 0,              // the stream failed or ended under us (the server went away)
    suspended = 1u << 1,           // its source was suspended
    moved = 1u << 2,               // it was moved to another source
    sourceRemoved = 1u << 3,       // its source, or the sink a monitor belongs to, left the server
    defaultSinkChanged = 1u << 4,  // the default sink is another one (session audio streams only)
    readFailed = 1u << 5,          // taking a fragment failed; readStatus() has the library's value
};

// The events seen so far; once raised, a bit stays.
struct CaptureStreamEvents {
    std::uint32_t bits = 0;
    [[nodiscard]] bool has(CaptureStreamEvent event) const { return (bits & static_cast<std::uint32_t>(event)) != 0; }
    [[nodiscard]] bool any() const { return bits != 0; }
};

class PulseCaptureStream final {
public:
    // Runs on the library's thread with the main loop locked: post or notify, nothing more.
    using Wake = std::function<void()>;

    // Connects a record stream to `source` and waits until it runs (a source that is suspended
    // already gives a running stream that delivers nothing). The failure is the server's reason.
    [[nodiscard]] static Result<std::unique_ptr<PulseCaptureStream>, std::string> open(PulseConnection& connection,
                                                                                       CaptureStreamKind kind,
                                                                                       const PulseSource& source,
                                                                                       Wake wake);
    ~PulseCaptureStream();  // closes it
    PulseCaptureStream(const PulseCaptureStream&) = delete;
    PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;

    // Clears the callbacks under the lock, then disconnects; idempotent. The ring keeps what
    // had arrived, for the owner to drain.
    void close();

    [[nodiscard]] CaptureStreamKind kind() const { return kind_; }
    [[nodiscard]] const PulseSource& source() const { return source_; }
    // Float32 little-endian at the source's rate and channels, with the source's channel map.
    [[nodiscard]] const pa_sample_spec& sampleFormat() const { return sampleFormat_; }
    // The consumer side belongs to the owner (one thread at a time).
    [[nodiscard]] SpscSampleRing& ring() { return ring_; }
    [[nodiscard]] CaptureStreamEvents events() const { return {events_.load(std::memory_order_acquire)}; }
    // What pa_stream_peek returned when it failed (a negative error code); 0 before.
    [[nodiscard]] int readStatus() const { return readStatus_.load(std::memory_order_acquire); }

private:
    friend class PulseServerWatch;

    PulseCaptureStream(PulseConnection& connection, CaptureStreamKind kind, PulseSource source, Wake wake);
    // On the library's thread (or with the lock held): notes the events and wakes the owner.
    void raise(std::uint32_t events);
    static void onReadable(pa_stream* stream, std::size_t bytes, void* userdata);
    static void onState(pa_stream* stream, void* userdata);
    static void onSuspended(pa_stream* stream, void* userdata);
    static void onMoved(pa_stream* stream, void* userdata);

    PulseConnection& connection_;
    const CaptureStreamKind kind_;
    const PulseSource source_;
    const pa_sample_spec sampleFormat_;
    const Wake wake_;
    SpscSampleRing ring_;
    std::atomic<std::uint32_t> events_{0};
    std::atomic<int> readStatus_{0};
    pa_stream* stream_ = nullptr;  // guarded by the main loop's lock
    // The owner is woken once per this many frames; the count is the library thread's.
    const std::size_t wakeFrames_;
    std::size_t framesSinceWake_ = 0;
    std::uint32_t lostFrames_ = 0;  // refused by the full ring, not yet handed on as a hole
};

// The server's notices for a set of streams on one connection (one watch per connection):
// a source removed raises `sourceRemoved` on the streams recording it, a sink removed on the
// streams recording its monitor, and a change of the server's default sink (found by asking
// the server for its default sink's name after each server change) raises
// `defaultSinkChanged` on session audio streams. The streams must outlive the watch.
class PulseServerWatch final {
public:
    [[nodiscard]] static Result<std::unique_ptr<PulseServerWatch>, std::string> start(
        PulseConnection& connection, std::vector<PulseCaptureStream*> streams);
    ~PulseServerWatch();  // stops it
    PulseServerWatch(const PulseServerWatch&) = delete;
    PulseServerWatch& operator=(const PulseServerWatch&) = delete;

    // Ends the subscription, callbacks cleared under the lock; idempotent.
    void stop();
    // The default sink's name when the watch started.
    [[nodiscard]] const std::string& defaultSinkAtStart() const { return defaultSinkAtStart_; }

private:
    PulseServerWatch(PulseConnection& connection, std::vector<PulseCaptureStream*> streams);
    void cancelQueryLocked();
    static void onServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                              void* userdata);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* userdata);

    PulseConnection& connection_;
    const std::vector<PulseCaptureStream*> streams_;
    // Guarded by the main loop's lock.
    std::string defaultSinkAtStart_;
    bool baselineKnown_ = false;  // answers to queries sent before the baseline's are stale
    pa_operation* serverQuery_ = nullptr;
    bool subscribed_ = false;
};

}  // namespace rizi::audio
