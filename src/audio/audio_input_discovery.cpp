/*
 * Lists the PulseAudio sources with a blocking call and puts a short-lived cache in front of it. A
 * caller of `inputs()` gets the cached list, joins the listing in flight or starts one on the
 * worker; `enumerateInputs()` goes round the cache and leaves it untouched. The cache, its time
 * and the pending handle change together under one mutex, in a state that the running listing
 * co-owns.
 */
#include "audio/audio_input_discovery.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "audio/pulse_connection.hpp"
#include "base/task_handle.hpp"

namespace rizi::audio {
namespace {

constexpr Duration kInputListLifetime = seconds(5.0);

std::vector<AudioInput> listAudioInputs(const std::string& server) {
    auto connection = PulseConnection::open(server);
    // A failed connection and a failed query both give an empty list, which callers cannot tell
    // from a server without inputs.
    if (!connection) return {};
    auto sources = (*connection)->inputSources();
    if (!sources) return {};
    std::vector<AudioInput> inputs;
    inputs.reserve(sources->size());
    for (PulseSource& source : *sources) {
        inputs.push_back(AudioInput{std::move(source.name),
                                    source.description.empty() ? "Microphone" : std::move(source.description), false,
                                    "PulseAudio"});
    }
    return inputs;
}

}  // namespace

struct AudioInputDiscovery::State {
    State(Clock& clock, Executor& worker, std::string server)
        : clock(clock), worker(worker), server(std::move(server)) {}

    Clock& clock;
    Executor& worker;
    const std::string server;
    std::mutex mutex;
    TaskHandle<std::vector<AudioInput>> pending;  // the listing in flight, if any
    std::vector<AudioInput> cached;
    std::optional<ContinuousInstant> refreshed;  // none: never listed
};

Task<std::vector<AudioInput>> AudioInputDiscovery::runListing(std::shared_ptr<State> state) {
    std::vector<AudioInput> inputs = listAudioInputs(state->server);
    {
        // Filling the cache and clearing `pending` under one lock leaves no gap in which a caller
        // finds neither. An empty list from a failure is cached too.
        std::lock_guard lock(state->mutex);
        state->cached = inputs;
        // Taken after the listing, so its duration does not count: one that ends at 10 s is served
        // until just before 15 s.
        state->refreshed = state->clock.continuousNow();
        state->pending = {};
    }
    co_return inputs;
}

AudioInputDiscovery::AudioInputDiscovery(Clock& clock, Executor& worker, std::string server)
    : state_(std::make_shared<State>(clock, worker, std::move(server))) {}

AudioInputDiscovery::~AudioInputDiscovery() = default;

std::vector<AudioInput> AudioInputDiscovery::enumerateInputs() const {
    return listAudioInputs(state_->server);
}

Task<std::vector<AudioInput>> AudioInputDiscovery::inputs() {
    // Keeps the state alive over the wait below, when this object may already be gone.
    const std::shared_ptr<State> state = state_;
    TaskHandle<std::vector<AudioInput>> listing;
    {
        std::lock_guard lock(state->mutex);
        if (!state->pending.isValid() && state->refreshed &&
            state->clock.continuousNow() - *state->refreshed < kInputListLifetime) {
            std::vector<AudioInput> cached = state->cached;
            co_return cached;
        }
        // Spawned under the lock so that two callers cannot both start a listing. The executor
        // must not run it inline, since `runListing` takes the same mutex.
        if (!state->pending.isValid()) state->pending = spawn(state->worker, runListing(state));
        listing = state->pending;
    }
    // Waits with the lock released, because the listing needs it to finish.
    co_return co_await listing.wait();
}

}  // namespace rizi::audio

// Covers the same four fields as `operator==`, so equal inputs hash equally.
std::size_t std::hash<rizi::audio::AudioInput>::operator()(const rizi::audio::AudioInput& input) const noexcept {
    std::size_t seed = std::hash<std::string>()(input.id);
    for (const std::size_t part : {std::hash<std::string>()(input.name), std::hash<bool>()(input.isBuiltIn),
                                   std::hash<std::string>()(input.portType)}) {
        seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
