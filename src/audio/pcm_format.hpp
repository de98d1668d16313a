#pragma once

// The sample format a capture stream hands over: 32-bit floats in native byte order, frames
// interleaved, at the source's own rate and channel count. Also the rule for which sound-server
// formats are taken, and the one-line text of a format that diagnostics use.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/capture_errors.hpp"
#include "base/result.hpp"

// The sound server's descriptions, known here by name only.
struct pa_sample_spec;
struct pa_channel_map;

namespace rizi::audio {

struct PcmFormat {
    std::uint32_t rate = 0;  // frames per second
    std::uint32_t channels = 0;
    // The sound server's name for each channel's position ("front-left"), in order; empty when
    // the stream gave none.
    std::vector<std::string> channelMap;

    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// A server format is taken when it is linear PCM (a known sample format other than A-law and
// μ-law), its rate is 1 to 384,000 Hz and it has 1 to 32 channels. A refused one is logged at
// error level (category "SessionAudio", "Rejected PCM") and is `invalidInputFormat`.
[[nodiscard]] Result<void, ConversionError> validatePCM(const pa_sample_spec& sampleFormat);
// The same rule for a float stream's format, whose map, when given, has one position a channel.
[[nodiscard]] Result<void, ConversionError> validatePCM(const PcmFormat& format);

// The format a float record stream of this server format delivers. Without a map it takes the
// server's default positions for the channel count (auxiliary positions where there is none); a
// map of another channel count is `invalidInputFormat`.
[[nodiscard]] Result<PcmFormat, ConversionError> makeFormat(const pa_sample_spec& sampleFormat,
                                                            const pa_channel_map* map);

// "format=float32le rate=48000.0 channels=2 bits=32 bytes/frame=8 layout=front-left,front-right",
// ending "layout=absent" without a map; "No audio stream description" for a missing or invalid
// format.
[[nodiscard]] std::string formatSummary(const pa_sample_spec* sampleFormat, const pa_channel_map* map);
[[nodiscard]] std::string formatSummary(const PcmFormat& format);

}  // namespace rizi::audio
