#pragma once

// A connection to the sound server for capture, with the look-ups capture needs: the sources
// a person may pick as a microphone (every source but a sink's monitor), the default source,
// and the monitor of the default sink (what the computer plays). Each call blocks until the
// server answers: call it from a queue that may wait (never the main thread, never the
// library's own thread), and it takes the main loop's lock itself. Failures are the server's
// words as plain text; callers decide what they mean.

#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/operation.h>
#include <pulse/sample.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/pulse_main_loop.hpp"
#include "base/result.hpp"

namespace rizi::audio {

struct PulseSource {
    std::uint32_t index = PA_INVALID_INDEX;
    std::string name;         // the server's identifier, stable across restarts
    std::string description;  // shown to people; may be empty
    pa_sample_spec sampleFormat{};
    pa_channel_map channelMap{};
    std::uint32_t monitorOfSink = PA_INVALID_INDEX;  // the sink it monitors, if it is a monitor

    [[nodiscard]] bool isMonitor() const { return monitorOfSink != PA_INVALID_INDEX; }
};

class PulseConnection final {
public:
    // Connects to `server` (empty: the session's own, or PULSE_SERVER's); the failure is the
    // reason the server could not be reached.
    [[nodiscard]] static Result<std::unique_ptr<PulseConnection>, std::string> open(std::string server = {});
    // Every stream and watch made on it must be gone first.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Sources that are not monitors, in the server's order.
    [[nodiscard]] Result<std::vector<PulseSource>, std::string> inputSources();
    // The source of that name among those that are not monitors; none when it is not there.
    [[nodiscard]] Result<std::optional<PulseSource>, std::string> findInputSource(std::string_view name);
    // The server's default source, which may be a monitor; none when the server has none.
    [[nodiscard]] Result<std::optional<PulseSource>, std::string> defaultSource();
    // The monitor source of the server's default sink, with its sample format and channel map.
    [[nodiscard]] Result<PulseSource, std::string> defaultSinkMonitor();
    // The name of the server's default sink (empty when it has none).
    [[nodiscard]] Result<std::string, std::string> defaultSinkName();

    // For the streams and watches made on this connection.
    [[nodiscard]] PulseMainLoop& loop() { return loop_; }
    // With the lock held: the ready connection, or nullptr when it broke.
    [[nodiscard]] pa_context* contextLocked() const;
    // With the lock held: the library's reason for the last failure on this connection.
    [[nodiscard]] std::string lastErrorLocked() const;
    // With the lock held: waits for `operation` (taking it over) to finish; false when the
    // connection broke or the operation was refused.
    [[nodiscard]] bool awaitLocked(pa_operation* operation);

private:
    friend class PulseCaptureStream;
    friend class PulseServerWatch;

    explicit PulseConnection(std::string server);
    struct ServerNames {
        std::string defaultSink;
        std::string defaultSource;
    };
    [[nodiscard]] Result<ServerNames, std::string> serverNamesLocked();
    [[nodiscard]] Result<std::vector<PulseSource>, std::string> sourcesLocked(const char* name);

    PulseMainLoop loop_;
    PulseContext context_;       // declared after the loop: dropped before the loop stops
    std::atomic<int> users_{0};  // streams and watches made on it that are still there
};

// Whether the sound server answers (the Linux form of the permission to capture).
[[nodiscard]] bool isSoundServerReachable(const std::string& server = {});

}  // namespace rizi::audio
