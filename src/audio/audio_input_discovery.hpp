#pragma once

// The computer's audio inputs, for the microphone choice in settings and for the recording
// service: every source of the sound server that is not a sink's monitor, in the server's
// order. `inputs()` keeps the last list for 5 s on the injected clock and lets callers that
// arrive while a listing runs share it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task.hpp"

namespace rizi::audio {

struct AudioInput {
    std::string id;    // the source's name in the server: what settings keep as the preferred input
    std::string name;  // its description, or "Microphone" when it has none
    bool isBuiltIn = false;
    std::string portType;  // "PulseAudio"

    friend bool operator==(const AudioInput&, const AudioInput&) = default;
};

class AudioInputDiscovery final {
public:
    // Listings run on `worker` (they wait on the server). An empty `server` is the session's own.
    // The clock must outlive any listing in flight; this object need not.
    AudioInputDiscovery(Clock& clock, Executor& worker, std::string server = {});
    ~AudioInputDiscovery();
    AudioInputDiscovery(const AudioInputDiscovery&) = delete;
    AudioInputDiscovery& operator=(const AudioInputDiscovery&) = delete;

    // Lists the inputs now, blocking; empty when the server cannot be reached. Any thread but
    // the main one and the sound server's.
    [[nodiscard]] std::vector<AudioInput> enumerateInputs() const;
    // The list of a listing less than 5 s old, or the one in flight, or a new one; never fails.
    [[nodiscard]] Task<std::vector<AudioInput>> inputs();

private:
    struct State;
    // Stores its own result, so that the cache fills even when every caller stopped waiting.
    static Task<std::vector<AudioInput>> runListing(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace rizi::audio

template <>
struct std::hash<rizi::audio::AudioInput> {
    std::size_t operator()(const rizi::audio::AudioInput& input) const noexcept;
};
