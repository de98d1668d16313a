#include "audio/session_audio_capture.hpp"

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "audio/input_level_meter.hpp"
#include "audio/pcm_format.hpp"
#include "audio/pulse_capture_stream.hpp"
#include "audio/pulse_connection.hpp"
#include "audio/session_audio_pipeline.hpp"
#include "audio/source_timeline.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"
#include "base/spsc_ring.hpp"

namespace rizi::audio {
namespace {

constexpr std::string_view kCaptureLogCategory = "SessionAudio";
constexpr Duration kCaptureStartupDeadline = seconds(12.0);
constexpr Duration kCaptureStartupPoll = seconds(0.1);
constexpr Duration kCaptureWatchdogPeriod = seconds(2.0);
constexpr Duration kCaptureWatchdogSilence = seconds(5.0);

constexpr std::size_t captureIndex(SessionAudioSource source) {
    return source == SessionAudioSource::microphone ? 0 : 1;
}

double captureSeconds(ContinuousInstant instant) {
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

// The float stream's format for a source: its rate and channels, its positions when they fit.
Result<PcmFormat, ConversionError> captureStreamFormat(const PulseSource& source) {
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, source.sampleFormat.rate, source.sampleFormat.channels};
    const bool mapFits = pa_channel_map_valid(&source.channelMap) != 0 &&
                         pa_channel_map_compatible(&source.channelMap, &sampleFormat) != 0;
    return makeFormat(sampleFormat, mapFits ? &source.channelMap : nullptr);
}

SessionAudioFailure::Cause captureCause(ConversionError error) {
    return std::visit([](auto&& cause) -> SessionAudioFailure::Cause { return std::move(cause); }, std::move(error));
}

// The microphone's format as a resampling failure names it.
std::string captureResampleFormat(const PcmFormat& format) {
    return "format=float32le rate=" + std::to_string(format.rate) + ".0 channels=" + std::to_string(format.channels) +
           " bits=32";
}

}  // namespace

struct SessionAudioCapture::State {
    State(Clock& clock, SamplesHandler onSamples, ErrorHandler onError, DiagnosticHandler onDiagnostic)
        : clock(clock),
          onSamples(std::move(onSamples)),
          onError(std::move(onError)),
          onDiagnostic(std::move(onDiagnostic)),
          pipeline(
              [this](std::span<const float> mixed) { outgoing.insert(outgoing.end(), mixed.begin(), mixed.end()); }),
          lastBuffer{clock.continuousNow(), clock.continuousNow()} {}

    // One source as the sample queue sees it.
    struct Side {
        PulseCaptureStream* stream = nullptr;  // set and cleared on the sample queue; owned by the control side
        PcmFormat format;
        std::optional<SourceTimeline> timeline;
        std::vector<float> fragment;
        // The fragments taken from the ring and not yet mixed, oldest first: the first
        // `starts.size()` of them are placed (at those starts), the rest the timeline still
        // judges. The storage of mixed ones is kept for the next.
        std::deque<std::vector<float>> held;
        std::deque<double> starts;
        std::vector<std::vector<float>> spare;
    };

    struct StartupView {
        std::array<bool, 2> ready{};
        std::optional<CaptureError> failure;
    };

    // ---- Control queue ----
    Result<void, CaptureError> configure(const std::string& inputID);
    Result<std::unique_ptr<PulseCaptureStream>, std::string> openStream(CaptureStreamKind kind,
                                                                        const PulseSource& source,
                                                                        SessionAudioSource side, PcmFormat format);
    void release();

    // ---- Sample queue ----
    void wake();
    void drain();
    void drainSide(SessionAudioSource source);
    void placeHeld(SessionAudioSource source, std::span<const double> starts);
    void placeAllHeld(SessionAudioSource source);
    void mixPlaced();
    void intake(SessionAudioSource source, std::span<const float> samples, const PcmFormat& format, double time);
    void checkEvents();
    void checkWatchdog();
    void startWatchdog();
    void failCapture(CaptureError error);
    void handOver();

    void diagnose(std::string_view line) const {
        if (onDiagnostic) onDiagnostic(line);
    }

    Clock& clock;
    const SamplesHandler onSamples;
    const ErrorHandler onError;
    const DiagnosticHandler onDiagnostic;
    std::atomic<bool> startCalled{false};
    std::atomic<bool> drainPending{false};

    // Control side: the connection, the streams and the watch. Touched on the control queue only.
    std::unique_ptr<PulseConnection> connection;
    std::unique_ptr<PulseCaptureStream> microphone;
    std::unique_ptr<PulseCaptureStream> system;
    std::unique_ptr<PulseServerWatch> watch;

    // Sample side. Touched on the sample queue only, so it takes no lock.
    // What the pipeline mixed since the last hand-over: the owner gets it once per drain, not
    // once per fragment, so its own queue wakes no more often than this one.
    std::vector<float> outgoing;
    SessionAudioPipeline pipeline;
    std::array<Side, 2> sides;
    std::array<bool, 2> ready{};
    // Fed here, read from any thread.
    std::array<InputLevelMeter, 2> meters{InputLevelMeter("microphone"), InputLevelMeter("system")};
    std::array<ContinuousInstant, 2> lastBuffer;  // on the injected clock
    bool accepting = true;
    std::optional<CaptureError> captureFailure;
    bool reportedMicrophoneFormat = false;
    Timer watchdog;

    // Last, so they finish their work and stop before anything they touch goes; the control
    // queue first, since its work may wait on the sample queue.
    SerialQueue samples{"com.varnel.zudovadudod.session-audio"};
    SerialQueue control{"com.varnel.zudovadudod.capture-control"};
};

// ---- Configuration (control queue) ------------------------------------------------------------

Result<void, CaptureError> SessionAudioCapture::State::configure(const std::string& inputID) {
    auto opened = PulseConnection::open();
    if (!opened) return fail(CaptureError(CaptureAccessIssue::microphone));
    connection = std::move(opened).value();

    // The microphone: the chosen input among those that are not monitors, else the default
    // source, which must not be a monitor either (that would record the computer's output twice).
    std::optional<PulseSource> source;
    if (!inputID.empty()) {
        auto found = connection->findInputSource(inputID);
        if (!found) return fail(CaptureError(CaptureAccessIssue::microphone));
        source = std::move(found).value();
    } else {
        auto fallback = connection->defaultSource();
        if (!fallback) return fail(CaptureError(CaptureAccessIssue::microphone));
        source = std::move(fallback).value();
        if (source && source->isMonitor()) source.reset();
    }
    if (!source) return fail(CaptureError(AudioDomainError::selectedMicrophoneUnavailable()));
    diagnose("Microphone device type=PulseAudio; output settings=native");

    const SessionAudioFailure notAdded{
        SessionAudioSource::microphone,
        MicrophoneDiagnosticError{std::string(microphone_stage::kSessionConfiguration), 0,
                                  std::string(microphone_stage::kInputOrOutputNotAdded)}};
    auto microphoneFormat = captureStreamFormat(*source);
    if (!microphoneFormat) return fail(CaptureError(notAdded));
    auto microphoneStream = openStream(CaptureStreamKind::microphone, *source, SessionAudioSource::microphone,
                                       std::move(microphoneFormat).value());
    if (!microphoneStream) return fail(CaptureError(notAdded));
    microphone = std::move(microphoneStream).value();
    diagnose("Microphone input/output configured");

    // What the computer plays: the default sink's monitor.
    auto monitor = connection->defaultSinkMonitor();
    if (!monitor) return fail(CaptureError(CaptureAccessIssue::systemAudio));
    diagnose("System PCM " + formatSummary(&monitor->sampleFormat, &monitor->channelMap));
    if (auto accepted = validatePCM(monitor->sampleFormat); !accepted) {
        return fail(CaptureError(SessionAudioFailure{SessionAudioSource::system, captureCause(accepted.error())}));
    }
    auto systemFormat = captureStreamFormat(*monitor);
    if (!systemFormat) {
        return fail(
            CaptureError(SessionAudioFailure{SessionAudioSource::system, AudioCaptureError::invalidInputFormat()}));
    }
    auto systemStream = openStream(CaptureStreamKind::sessionAudio, *monitor, SessionAudioSource::system,
                                   std::move(systemFormat).value());
    if (!systemStream) return fail(CaptureError(CaptureAccessIssue::systemAudio));
    system = std::move(systemStream).value();

    auto started = PulseServerWatch::start(*connection, {microphone.get(), system.get()});
    if (!started) return fail(CaptureError(CaptureAccessIssue::systemAudio));
    watch = std::move(started).value();
    return {};
}

Result<std::unique_ptr<PulseCaptureStream>, std::string> SessionAudioCapture::State::openStream(
    CaptureStreamKind kind, const PulseSource& source, SessionAudioSource side, PcmFormat format) {
    auto stream = PulseCaptureStream::open(*connection, kind, source, [this] { wake(); });
    if (!stream) return stream;
    // Posted before any drain the stream's first wake-up can ask for after this, and before
    // release, which clears it again.
    samples.post([this, side, raw = stream->get(), format = std::move(format)]() mutable {
        Side& entry = sides[captureIndex(side)];
        entry.stream = raw;
        entry.timeline.emplace(format.rate);
        entry.format = std::move(format);
        drain();
    });
    return stream;
}

// Stops every callback, delivers what arrived, then lets the server's objects go. Safe to run
// again: the second time there is nothing to close and the flush hands over nothing.
void SessionAudioCapture::State::release() {
    if (microphone) microphone->close();
    if (watch) watch->stop();
    if (system) system->close();
    samples.sync([this] {
        watchdog.cancel();
        if (accepting) {
            for (const auto source : {SessionAudioSource::microphone, SessionAudioSource::system}) {
                drainSide(source);
                placeAllHeld(source);
            }
            mixPlaced();
        }
        accepting = false;
        pipeline.flushPipeline();
        handOver();
        for (Side& side : sides) side.stream = nullptr;
    });
    watch.reset();
    microphone.reset();
    system.reset();
    connection.reset();
}

// ---- Sample side (sample queue) ---------------------------------------------------------------

// On the sound server's thread: one drain job at a time, however many fragments arrive.
void SessionAudioCapture::State::wake() {
    if (!drainPending.exchange(true, std::memory_order_acq_rel)) samples.post([this] { drain(); });
}

void SessionAudioCapture::State::drain() {
    // Cleared first: a fragment written from here on posts a fresh drain.
    drainPending.store(false, std::memory_order_release);
    for (const auto source : {SessionAudioSource::microphone, SessionAudioSource::system}) drainSide(source);
    mixPlaced();
    handOver();
    checkEvents();
}

void SessionAudioCapture::State::drainSide(SessionAudioSource source) {
    Side& side = sides[captureIndex(source)];
    if (side.stream == nullptr) return;
    SpscSampleRing& ring = side.stream->ring();
    SampleFragmentHeader header;
    while (ring.read(header, side.fragment)) {
        // Lost frames (a hole of the server's, fragments our ring refused): time runs on.
        if (header.hole) {
            side.timeline->skip(header.frames);
            continue;
        }
        if (header.frames == 0) continue;
        // Placed by arrival: a fragment is taken to end when it arrives. The latency the server
        // reports with it is left aside: for a remapped source it swings by 15 ms and more over
        // its first seconds, while arrivals keep within a millisecond of the frame count.
        const SourceFragment timing{header.frames, captureSeconds(header.arrival),
                                    static_cast<double>(header.frames) / side.format.rate};
        // The fragment is kept as it is; the reading buffer takes storage left by a mixed one.
        std::vector<float> reading;
        if (!side.spare.empty()) {
            reading = std::move(side.spare.back());
            side.spare.pop_back();
        }
        std::swap(reading, side.fragment);
        side.held.push_back(std::move(reading));
        placeHeld(source, side.timeline->place(timing));
    }
}

// Every held fragment, at what the timeline knows so far.
void SessionAudioCapture::State::placeAllHeld(SessionAudioSource source) {
    Side& side = sides[captureIndex(source)];
    if (side.timeline) placeHeld(source, side.timeline->flush());
}

// The oldest held fragments not yet placed, at the starts the timeline decided for them.
void SessionAudioCapture::State::placeHeld(SessionAudioSource source, std::span<const double> starts) {
    Side& side = sides[captureIndex(source)];
    side.starts.insert(side.starts.end(), starts.begin(), starts.end());
}

// Every placed fragment into the mix, the two sources taken together in the order of their
// starts. The mix keeps only 0.3 s open for the later source: a reader that fell behind and
// then fed one source's whole backlog before the other's would push the window past the
// other's samples of the same time, and they would be lost.
void SessionAudioCapture::State::mixPlaced() {
    for (;;) {
        Side* next = nullptr;
        SessionAudioSource nextSource = SessionAudioSource::microphone;
        for (const auto source : {SessionAudioSource::microphone, SessionAudioSource::system}) {
            Side& side = sides[captureIndex(source)];
            if (side.starts.empty()) continue;
            if (next == nullptr || side.starts.front() < next->starts.front()) {
                next = &side;
                nextSource = source;
            }
        }
        if (next == nullptr) return;
        intake(nextSource, next->held.front(), next->format, next->starts.front());
        next->spare.push_back(std::move(next->held.front()));
        next->held.pop_front();
        next->starts.pop_front();
    }
}

void SessionAudioCapture::State::intake(SessionAudioSource source, std::span<const float> fragment,
                                        const PcmFormat& format, double time) {
    if (!accepting) return;
    if (source == SessionAudioSource::microphone && !reportedMicrophoneFormat) {
        reportedMicrophoneFormat = true;
        diagnose("First microphone buffer: frames=" + std::to_string(fragment.size() / format.channels) + "; " +
                 formatSummary(format));
    }
    if (!std::isfinite(time)) return;
    const std::size_t index = captureIndex(source);
    if (!ready[index]) {
        diagnose(std::string(rawValue(source)) + " first host timestamp finite; PCM accepted");
        ready[index] = true;
    }
    // Paused fragments count too: pausing neither fails the start nor trips the watchdog.
    lastBuffer[index] = clock.continuousNow();
    if (!pipeline.paused()) {
        if (source == SessionAudioSource::microphone && pipeline.muted()) {
            meters[index].silence();
        } else {
            meters[index].add(fragment, format.channels);
        }
    }
    auto accepted = pipeline.acceptBuffer(source, fragment, format, time);
    if (accepted) return;
    if (source == SessionAudioSource::microphone) {
        failCapture(SessionAudioFailure{
            SessionAudioSource::microphone,
            MicrophoneDiagnosticError{std::string(microphone_stage::kResample), 0, captureResampleFormat(format)}});
    } else {
        failCapture(SessionAudioFailure{SessionAudioSource::system, captureCause(std::move(accepted).error())});
    }
}

void SessionAudioCapture::State::checkEvents() {
    if (!accepting) return;
    if (const Side& side = sides[captureIndex(SessionAudioSource::microphone)]; side.stream != nullptr) {
        const CaptureStreamEvents events = side.stream->events();
        if (events.has(CaptureStreamEvent::readFailed)) {
            failCapture(
                SessionAudioFailure{SessionAudioSource::microphone,
                                    MicrophoneDiagnosticError{std::string(microphone_stage::kPcmBufferCopy),
                                                              side.stream->readStatus(), formatSummary(side.format)}});
            return;
        }
        if (events.any()) {
            failCapture(AudioDomainError::microphoneDisconnected());
            return;
        }
    }
    if (const Side& side = sides[captureIndex(SessionAudioSource::system)]; side.stream != nullptr) {
        const CaptureStreamEvents events = side.stream->events();
        if (events.has(CaptureStreamEvent::readFailed)) {
            failCapture(SessionAudioFailure{SessionAudioSource::system, AudioCaptureError::invalidInputFormat()});
        } else if (events.any()) {
            failCapture(AudioDomainError::audioOutputChanged());
        }
    }
}

void SessionAudioCapture::State::startWatchdog() {
    if (!accepting) return;
    watchdog = Timer::repeating(clock, kCaptureWatchdogPeriod, samples, [this] { checkWatchdog(); });
}

void SessionAudioCapture::State::checkWatchdog() {
    if (!accepting) return;
    const ContinuousInstant now = clock.continuousNow();
    for (const ContinuousInstant last : lastBuffer) {
        if (now - last > kCaptureWatchdogSilence) {
            failCapture(AudioDomainError::captureStoppedReceivingSamples());
            return;
        }
    }
}

void SessionAudioCapture::State::failCapture(CaptureError error) {
    if (!accepting) return;
    const std::string description = error.description();
    log::error(kCaptureLogCategory, "Capture stopped: " + description);
    diagnose("Capture failure: " + description);
    accepting = false;
    captureFailure = error;
    watchdog.cancel();
    pipeline.flushPipeline();
    handOver();
    if (onError) onError(error);
    // The microphone is let go at once rather than held until the owner stops.
    control.post([this] { release(); });
}

void SessionAudioCapture::State::handOver() {
    if (outgoing.empty()) return;
    if (onSamples) onSamples(outgoing);
    outgoing.clear();
}

// ---- The capture ------------------------------------------------------------------------------

namespace {

// Awaited whatever the caller's token says: the streams are let go in every case.
Task<void> captureStop(std::shared_ptr<void> keep, SerialQueue& control, std::function<void()> release) {
    auto releasing = runOn(control, std::move(release));
    co_await uncancellable(std::move(releasing));
    (void)keep;
}

}  // namespace

SessionAudioCapture::SessionAudioCapture(Clock& clock, SamplesHandler onSamples, ErrorHandler onError,
                                         DiagnosticHandler onDiagnostic)
    : state_(std::make_shared<State>(clock, std::move(onSamples), std::move(onError), std::move(onDiagnostic))) {}

SessionAudioCapture::~SessionAudioCapture() {
    State* state = state_.get();
    state->control.sync([state] { state->release(); });
}

Task<Result<void, CaptureError>> SessionAudioCapture::start(std::string inputID) {
    // Held for the whole start, so a capture dropped meanwhile is not used after it went.
    const std::shared_ptr<State> state = state_;
    if (state->startCalled.exchange(true)) co_return fail(CaptureError(AudioCaptureError::alreadyRecording()));

    std::optional<CaptureError> error;
    bool cancelled = false;
    try {
        // Named first: GCC 12 destroys a temporary inside a co_await operand twice.
        auto configure = [raw = state.get(), id = std::move(inputID)] { return raw->configure(id); };
        auto configured = co_await runOn(state->control, std::move(configure));
        if (!configured) {
            error = std::move(configured).error();
        } else {
            const ContinuousInstant deadline = state->clock.continuousNow() + kCaptureStartupDeadline;
            for (;;) {
                auto look = [raw = state.get()] { return State::StartupView{raw->ready, raw->captureFailure}; };
                const State::StartupView view = co_await runOn(state->samples, std::move(look));
                if (view.failure) {
                    error = view.failure;
                    break;
                }
                if (view.ready[0] && view.ready[1]) {
                    state->diagnose("Startup passed: both audio sources delivering");
                    state->samples.post([raw = state.get()] { raw->startWatchdog(); });
                    co_return Result<void, CaptureError>();
                }
                if (state->clock.continuousNow() >= deadline) {
                    if (view.ready[captureIndex(SessionAudioSource::system)]) {
                        error = CaptureError(AudioDomainError::microphoneNotDelivering());
                    } else {
                        error = CaptureError(CaptureAccessIssue::systemAudio);
                    }
                    break;
                }
                co_await state->clock.sleep(kCaptureStartupPoll);
            }
        }
    } catch (const CancelledError&) {
        cancelled = true;
    }
    Task<void> stopping = captureStop(state, state->control, [raw = state.get()] { raw->release(); });
    co_await uncancellable(std::move(stopping));
    if (cancelled) throw CancelledError();
    co_return fail(std::move(*error));
}

void SessionAudioCapture::setPaused(bool paused) {
    State* state = state_.get();
    state->samples.post([state, paused] {
        // After a failure or a stop there is nothing left to hand over.
        if (!state->accepting) return;
        // Held fragments were captured before the change: they go in on its near side.
        for (const auto source : {SessionAudioSource::microphone, SessionAudioSource::system}) {
            state->placeAllHeld(source);
        }
        state->mixPlaced();
        state->pipeline.setPaused(paused);
        state->handOver();  // what the change flushed
    });
}

void SessionAudioCapture::setMuted(bool muted) {
    State* state = state_.get();
    state->samples.post([state, muted] { state->pipeline.setMuted(muted); });
}

float SessionAudioCapture::inputLevel(SessionAudioSource source) const {
    return state_->meters[captureIndex(source)].level();
}

Task<void> SessionAudioCapture::stop() {
    State* raw = state_.get();
    return captureStop(state_, raw->control, [raw] { raw->release(); });
}

}  // namespace rizi::audio
