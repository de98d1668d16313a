#include "ui_kit/pulse_sound_output.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/contracts.hpp"
#include "base/lifetime.hpp"
#include "base/log.hpp"

namespace rizi::ui_kit {
namespace {

constexpr std::string_view kLogCategory = "InterfaceSounds";

}  // namespace

// One effect's sound: its samples, and while it sounds one playback stream that holds the
// whole (short) sound, so the server plays it to the end without us.
class PulseAudioSoundOutput::Player final : public SoundPlayer {
public:
    Player(PulseAudioSoundOutput& output, SoundClip clip, const pa_sample_spec& format, std::string name)
        : output_(output), clip_(std::move(clip)), format_(format), name_(std::move(name)) {
        ++output_.livePlayers_;
    }
    ~Player() override {
        stop();
        --output_.livePlayers_;
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void setVolume(float volume) override { volume_ = volume; }

    bool start() override {
        audio::MainloopLock lock(output_.loop_);
        releaseLocked();
        if (!output_.connectLocked()) return false;

        // The level is set on the samples: a stream volume could raise the device's own volume
        // under flat-volume setups.
        std::vector<float> samples(clip_.samples.size());
        std::transform(clip_.samples.begin(), clip_.samples.end(), samples.begin(),
                       [volume = volume_](float sample) { return sample * volume; });
        const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));

        audio::Proplist properties(pa_proplist_new());
        pa_proplist_sets(properties.get(), PA_PROP_MEDIA_ROLE, "event");
        stream_ = pa_stream_new_with_proplist(output_.context_.getLocked(), name_.c_str(), &format_, nullptr,
                                              properties.get());
        if (!stream_) return failLocked("Could not create a sound stream");
        ++playId_;
        drained_ = false;
        // State changes only wake the audio queue, which waits for them with the main loop locked.
        pa_stream_set_state_callback(
            stream_, [](pa_stream*, void* loop) { static_cast<const audio::PulseMainLoop*>(loop)->signal(); },
            &output_.loop_);
        // The server buffers the whole sound at once.
        const pa_buffer_attr attributes{static_cast<std::uint32_t>(-1), bytes, static_cast<std::uint32_t>(-1),
                                        static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1)};
        if (pa_stream_connect_playback(stream_, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
            return failLocked("Could not connect a sound stream");
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) return failLocked("The sound stream failed");
            output_.loop_.waitLocked();
        }
        if (pa_stream_write(stream_, samples.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return failLocked("Could not write a sound");
        }
        // Draining also starts playback of a sound shorter than the server's start threshold.
        drainOperation_ = pa_stream_drain(stream_, &Player::onDrained, this);
        if (!drainOperation_) return failLocked("Could not finish a sound");
        output_.failureLogged_ = false;
        return true;
    }

    void stop() override {
        audio::MainloopLock lock(output_.loop_);
        releaseLocked();
    }

    bool isPlaying() override {
        audio::MainloopLock lock(output_.loop_);
        if (!stream_) return false;
        if (drained_ || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            releaseLocked();
            return false;
        }
        return true;
    }

private:
    // On the main-loop thread, with the loop locked: the server has played the whole sound. The
    // stream is let go on the audio queue, so the device can rest until the next sound.
    static void onDrained(pa_stream*, int, void* userdata) {
        auto* player = static_cast<Player*>(userdata);
        player->drained_ = true;
        player->output_.queue_.post([player, watch = player->lifetime_.watch(), playId = player->playId_] {
            if (!watch.alive()) return;
            audio::MainloopLock lock(player->output_.loop_);
            if (player->playId_ == playId) player->releaseLocked();
        });
    }

    bool failLocked(std::string_view message) {
        pa_context* context = output_.context_.getLocked();
        output_.reportFailureLocked(message, context ? pa_strerror(pa_context_errno(context)) : "no connection");
        releaseLocked();
        return false;
    }

    void releaseLocked() {
        if (drainOperation_) {
            // Cancelling keeps a late answer from reaching a player that may be gone by then.
            pa_operation_cancel(drainOperation_);
            pa_operation_unref(drainOperation_);
            drainOperation_ = nullptr;
        }
        if (!stream_) return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    PulseAudioSoundOutput& output_;
    SoundClip clip_;
    pa_sample_spec format_;
    std::string name_;
    float volume_ = 1.0f;
    // Guarded by the main-loop lock: the drain callback reads and writes them.
    pa_stream* stream_ = nullptr;
    pa_operation* drainOperation_ = nullptr;
    std::uint64_t playId_ = 0;
    bool drained_ = false;
    Lifetime lifetime_;  // ended on the audio queue, where the release jobs run
};

PulseAudioSoundOutput::PulseAudioSoundOutput(Executor& queue, std::string server)
    : queue_(queue), loop_("rizi-sound-server"), context_(loop_, std::move(server)) {
    if (!loop_.isRunning()) log::warning(kLogCategory, "Could not start the sound server connection");
}

PulseAudioSoundOutput::~PulseAudioSoundOutput() {
    RIZI_EXPECTS(livePlayers_ == 0);
}

std::unique_ptr<SoundPlayer> PulseAudioSoundOutput::makePlayer(SoundClip clip, const std::string& name) {
    if (!loop_.isRunning()) return nullptr;
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, clip.sampleRate, static_cast<std::uint8_t>(clip.channels)};
    if (clip.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&format)) return nullptr;
    {
        audio::MainloopLock lock(loop_);
        (void)connectLocked();
    }
    return std::make_unique<Player>(*this, std::move(clip), format, name);
}

bool PulseAudioSoundOutput::connectLocked() {
    auto connection = context_.connectLocked();
    if (connection) return true;
    reportFailureLocked(connection.error().contextCreated ? "No sound server; interface sounds are dropped"
                                                          : "Could not create a sound server connection",
                        connection.error().reason.c_str());
    return false;
}

void PulseAudioSoundOutput::reportFailureLocked(std::string_view message, const char* reason) {
    // One line per outage: a sound that starts again re-arms it.
    if (failureLogged_) return;
    failureLogged_ = true;
    log::warning(kLogCategory, message, {log::field("reason", reason)});
}

}  // namespace rizi::ui_kit
