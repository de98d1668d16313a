#include "audio/pulse_capture_stream.hpp"

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <span>
#include <utility>

#include "base/contracts.hpp"

namespace rizi::audio {
namespace {

// About one fragment per 20 ms: each fragment is a wake-up of the library's thread, and at 10 ms
// those wake-ups were most of what a live capture cost. At 40 ms a source that resumed after a
// silence of its own was placed 15 ms off the other; at 20 ms the sources still line up within
// a millisecond or two.
constexpr pa_usec_t kCaptureFragment = 20'000;
// The owner is woken once this much sound has arrived (or at once for an event): each fragment
// carries its own arrival, so draining several together places them no worse, and a tenth of a
// second is still far below what the meter and the live transcript show.
constexpr pa_usec_t kCaptureWakeBatch = 100'000;
// The ring holds 8 s. A server that stalled (a machine too busy to run it) hands its whole
// backlog over in one go, far faster than the owner's queue takes it: up to the 5 s the
// capture's watchdog waits for samples, and the queue may still take its time coming round.
// With 2 s the rest of such a backlog became a hole, and a hole over a second long leaves the
// mix as a short silence: sound lost and time with it. A sink that renders in small steps (a
// player asking for little latency) makes its monitor hand over fragments of a millisecond or
// so, and 8 s of those must fit as well.
constexpr std::uint32_t kCaptureRingSeconds = 8;
constexpr std::size_t kCaptureRingFragments = 8192;

constexpr std::uint32_t captureEventBit(CaptureStreamEvent event) {
    return static_cast<std::uint32_t>(event);
}

pa_sample_spec captureSampleFormat(const PulseSource& source) {
    return pa_sample_spec{PA_SAMPLE_FLOAT32LE, source.sampleFormat.rate, source.sampleFormat.channels};
}

}  // namespace

std::string_view captureStreamName(CaptureStreamKind kind) {
    switch (kind) {
        case CaptureStreamKind::microphone:
            return "Rizi Divirur Microphone";
        case CaptureStreamKind::sessionAudio:
            return "Rizi Divirur Session Audio";
    }
    RIZI_ASSERT(false);
    return {};
}

PulseCaptureStream::PulseCaptureStream(PulseConnection& connection, CaptureStreamKind kind, PulseSource source,
                                       Wake wake)
    : connection_(connection),
      kind_(kind),
      source_(std::move(source)),
      sampleFormat_(captureSampleFormat(source_)),
      wake_(std::move(wake)),
      ring_(std::max<std::uint32_t>(sampleFormat_.channels, 1),
            std::max<std::size_t>(sampleFormat_.rate, 1) * kCaptureRingSeconds, kCaptureRingFragments),
      wakeFrames_(std::max<std::size_t>(sampleFormat_.rate * kCaptureWakeBatch / PA_USEC_PER_SEC, 1)) {
    ++connection_.users_;
}

PulseCaptureStream::~PulseCaptureStream() {
    close();
    --connection_.users_;
}

Result<std::unique_ptr<PulseCaptureStream>, std::string> PulseCaptureStream::open(PulseConnection& connection,
                                                                                  CaptureStreamKind kind,
                                                                                  const PulseSource& source,
                                                                                  Wake wake) {
    RIZI_EXPECTS(!connection.loop().isLoopThread());
    RIZI_EXPECTS(wake != nullptr);
    const pa_sample_spec sampleFormat = captureSampleFormat(source);
    if (!pa_sample_spec_valid(&sampleFormat)) return fail(std::string("The source's sample format is not valid"));
    pa_channel_map channelMap = source.channelMap;
    if (!pa_channel_map_compatible(&channelMap, &sampleFormat)) {
        pa_channel_map_init_extend(&channelMap, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
    }

    std::unique_ptr<PulseCaptureStream> self(new PulseCaptureStream(connection, kind, source, std::move(wake)));
    MainloopLock lock(connection.loop());
    pa_context* context = connection.contextLocked();
    if (!context) return fail(std::string("The sound server connection was lost"));
    const std::string name(captureStreamName(kind));
    self->stream_ = pa_stream_new(context, name.c_str(), &sampleFormat, &channelMap);
    if (!self->stream_) return fail(connection.lastErrorLocked());

    PulseCaptureStream* stream = self.get();
    pa_stream_set_read_callback(self->stream_, &PulseCaptureStream::onReadable, stream);
    pa_stream_set_state_callback(self->stream_, &PulseCaptureStream::onState, stream);
    pa_stream_set_suspended_callback(self->stream_, &PulseCaptureStream::onSuspended, stream);
    pa_stream_set_moved_callback(self->stream_, &PulseCaptureStream::onMoved, stream);
    // Only the fragment size matters for recording; the server picks the rest. Adjusting the
    // latency makes the source itself deliver at that pace. No timing updates: fragments are
    // placed by arrival, and each update is a round trip to the server.
    constexpr auto kServerChooses = static_cast<std::uint32_t>(-1);
    const pa_buffer_attr attributes{kServerChooses, kServerChooses, kServerChooses, kServerChooses,
                                    static_cast<std::uint32_t>(pa_usec_to_bytes(kCaptureFragment, &sampleFormat))};
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(self->stream_, source.name.c_str(), &attributes, flags) < 0) {
        return fail(connection.lastErrorLocked());
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(self->stream_);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) return fail(connection.lastErrorLocked());
        connection.loop().waitLocked();
    }
    return self;
}

void PulseCaptureStream::close() {
    RIZI_EXPECTS(!connection_.loop().isLoopThread());
    MainloopLock lock(connection_.loop());
    if (!stream_) return;
    // Cleared first: no callback reaches this object once the lock is let go.
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseCaptureStream::raise(std::uint32_t events) {
    events_.fetch_or(events, std::memory_order_acq_rel);
    wake_();
}

void PulseCaptureStream::onReadable(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<PulseCaptureStream*>(userdata);
    const std::size_t frameBytes = pa_frame_size(&self->sampleFormat_);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (const int status = pa_stream_peek(stream, &data, &bytes); status < 0) {
            int none = 0;
            self->readStatus_.compare_exchange_strong(none, status, std::memory_order_acq_rel);
            self->raise(captureEventBit(CaptureStreamEvent::readFailed));
            return;
        }
        if (bytes == 0) break;  // nothing queued after all
        SampleFragmentHeader header;
        header.frames = static_cast<std::uint32_t>(bytes / frameBytes);
        header.arrival = ContinuousClock::now();
        header.hole = data == nullptr;
        const std::size_t samples =
            header.hole ? 0 : static_cast<std::size_t>(header.frames) * self->sampleFormat_.channels;
        // A full ring refuses the fragment. Its frames go on as a hole before the next fragment
        // that fits, so the owner keeps time across them; nothing is written past a hole not
        // yet written.
        if (self->lostFrames_ > 0) {
            SampleFragmentHeader lost;
            lost.frames = self->lostFrames_;
            lost.arrival = header.arrival;
            lost.hole = true;
            if (self->ring_.write(lost, {})) self->lostFrames_ = 0;
        }
        if (self->lostFrames_ > 0 ||
            !self->ring_.write(header, std::span<const float>(static_cast<const float*>(data), samples))) {
            self->lostFrames_ += header.frames;
        }
        pa_stream_drop(stream);
        self->framesSinceWake_ += header.frames;
    }
    if (self->framesSinceWake_ >= self->wakeFrames_) {
        self->framesSinceWake_ = 0;
        self->wake_();
    }
}

void PulseCaptureStream::onState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseCaptureStream*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        self->raise(captureEventBit(CaptureStreamEvent::failed));
    }
    self->connection_.loop().signal();  // for open(), which may be waiting
}

void PulseCaptureStream::onSuspended(pa_stream* stream, void* userdata) {
    // Called for resuming too; only a suspension is an event.
    if (pa_stream_is_suspended(stream) == 1) {
        static_cast<PulseCaptureStream*>(userdata)->raise(captureEventBit(CaptureStreamEvent::suspended));
    }
}

void PulseCaptureStream::onMoved(pa_stream*, void* userdata) {
    static_cast<PulseCaptureStream*>(userdata)->raise(captureEventBit(CaptureStreamEvent::moved));
}

// ---- The server watch --------------------------------------------------------------------------

PulseServerWatch::PulseServerWatch(PulseConnection& connection, std::vector<PulseCaptureStream*> streams)
    : connection_(connection), streams_(std::move(streams)) {
    ++connection_.users_;
}

PulseServerWatch::~PulseServerWatch() {
    stop();
    --connection_.users_;
}

Result<std::unique_ptr<PulseServerWatch>, std::string> PulseServerWatch::start(
    PulseConnection& connection, std::vector<PulseCaptureStream*> streams) {
    RIZI_EXPECTS(!connection.loop().isLoopThread());
    std::unique_ptr<PulseServerWatch> watch(new PulseServerWatch(connection, std::move(streams)));
    MainloopLock lock(connection.loop());
    pa_context* context = connection.contextLocked();
    if (!context) return fail(std::string("The sound server connection was lost"));
    pa_context_set_subscribe_callback(context, &PulseServerWatch::onServerEvent, watch.get());
    watch->subscribed_ = true;
    bool accepted = false;
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK |
                                                          PA_SUBSCRIPTION_MASK_SERVER);
    pa_operation* subscription = pa_context_subscribe(
        context, mask, [](pa_context*, int success, void* answer) { *static_cast<bool*>(answer) = success != 0; },
        &accepted);
    if (!connection.awaitLocked(subscription) || !accepted) return fail(connection.lastErrorLocked());
    // Asked after subscribing, so a change made meanwhile is either in this answer or in a
    // notice still to come.
    auto names = connection.serverNamesLocked();
    if (!names) return fail(std::move(names).error());
    watch->defaultSinkAtStart_ = std::move(names->defaultSink);
    watch->baselineKnown_ = true;
    return watch;
}

void PulseServerWatch::stop() {
    RIZI_EXPECTS(!connection_.loop().isLoopThread());
    MainloopLock lock(connection_.loop());
    cancelQueryLocked();
    if (!subscribed_) return;
    subscribed_ = false;
    pa_context* context = connection_.context_.getLocked();
    if (!context) return;
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    if (pa_context_get_state(context) == PA_CONTEXT_READY) {
        if (pa_operation* operation = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_NULL, nullptr, nullptr)) {
            pa_operation_unref(operation);
        }
    }
}

void PulseServerWatch::cancelQueryLocked() {
    if (!serverQuery_) return;
    pa_operation_cancel(serverQuery_);
    pa_operation_unref(serverQuery_);
    serverQuery_ = nullptr;
}

void PulseServerWatch::onServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                                     void* userdata) {
    auto* watch = static_cast<PulseServerWatch*>(userdata);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto change = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (change == PA_SUBSCRIPTION_EVENT_REMOVE &&
        (facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SINK)) {
        for (PulseCaptureStream* stream : watch->streams_) {
            const std::uint32_t gone =
                facility == PA_SUBSCRIPTION_EVENT_SOURCE ? stream->source().index : stream->source().monitorOfSink;
            if (gone == index) stream->raise(captureEventBit(CaptureStreamEvent::sourceRemoved));
        }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER && change == PA_SUBSCRIPTION_EVENT_CHANGE) {
        // Only the newest answer matters.
        watch->cancelQueryLocked();
        watch->serverQuery_ = pa_context_get_server_info(context, &PulseServerWatch::onServerInfo, watch);
    }
}

void PulseServerWatch::onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* watch = static_cast<PulseServerWatch*>(userdata);
    // The library keeps its own reference until this returns.
    if (watch->serverQuery_) {
        pa_operation_unref(watch->serverQuery_);
        watch->serverQuery_ = nullptr;
    }
    if (info == nullptr || !watch->baselineKnown_) return;
    const std::string defaultSink = info->default_sink_name ? info->default_sink_name : "";
    if (defaultSink == watch->defaultSinkAtStart_) return;
    for (PulseCaptureStream* stream : watch->streams_) {
        if (stream->kind() == CaptureStreamKind::sessionAudio) {
            stream->raise(captureEventBit(CaptureStreamEvent::defaultSinkChanged));
        }
    }
}

}  // namespace rizi::audio
