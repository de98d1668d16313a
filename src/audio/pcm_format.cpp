/*
 * Decides which sound-server formats are accepted, turns an accepted one into the float format the
 * rest of the audio code uses, and writes either kind as one line of text. Both validators share
 * the same rate and channel limits and send refusals through one helper that logs and returns the
 * error. makeFormat runs the validator first, then settles the channel positions and stores them
 * as names. The summaries neither log nor fail: a format they can't describe gives a fixed
 * sentence. Nothing here keeps state between calls.
 */
#include "audio/pcm_format.hpp"

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <string_view>

#include "base/log.hpp"

namespace rizi::audio {
namespace {

constexpr std::string_view kPcmLogCategory = "SessionAudio";
constexpr std::string_view kPcmNoDescription = "No audio stream description";

// The library counts A-law and μ-law as valid formats, so its own check doesn't keep them out and
// they are named here.
bool pcmSampleFormat(pa_sample_format_t format) {
    return pa_sample_format_valid(format) != 0 && format != PA_SAMPLE_ALAW && format != PA_SAMPLE_ULAW;
}

bool pcmRate(std::uint32_t rate) {
    return rate >= 1 && rate <= PA_RATE_MAX;
}

bool pcmChannels(std::uint32_t channels) {
    return channels >= 1 && channels <= PA_CHANNELS_MAX;
}

// What a float stream of this format carries, as the sound server would describe it.
pa_sample_spec pcmFloatSampleFormat(const PcmFormat& format) {
    return pa_sample_spec{PA_SAMPLE_FLOAT32NE, format.rate, static_cast<std::uint8_t>(format.channels)};
}

std::string pcmJoinedPositions(const std::vector<std::string>& positions) {
    std::string text;
    for (const auto& position : positions) {
        if (!text.empty()) text += ',';
        text += position;
    }
    return text;
}

std::vector<std::string> pcmPositionNames(const pa_channel_map& map) {
    std::vector<std::string> names;
    names.reserve(map.channels);
    for (unsigned channel = 0; channel < map.channels; ++channel) {
        // The library gives a null name for a position it doesn't know, and a string can't be
        // built from null. The substitute also keeps one name per channel, so the list's size
        // still equals the channel count.
        const char* name = pa_channel_position_to_string(map.map[channel]);
        names.emplace_back(name != nullptr ? name : "invalid");
    }
    return names;
}

// The summary's part before the layout, for a sample format known to be valid.
std::string pcmSampleSummary(const pa_sample_spec& sampleFormat) {
    // Bits are the stored size of a sample: 16-bit samples in 6 channels give 2 bytes, so bits=16
    // and bytes/frame=12.
    const std::size_t bytesPerSample = pa_sample_size_of_format(sampleFormat.format);
    return std::string("format=") + pa_sample_format_to_string(sampleFormat.format) +
           " rate=" + std::to_string(sampleFormat.rate) + ".0 channels=" + std::to_string(sampleFormat.channels) +
           " bits=" + std::to_string(bytesPerSample * 8) +
           " bytes/frame=" + std::to_string(bytesPerSample * sampleFormat.channels);
}

Result<void, ConversionError> pcmRejected(std::string_view formatName, std::uint32_t rate, std::uint32_t channels,
                                          std::size_t bytesPerSample) {
    log::error(kPcmLogCategory, "Rejected PCM",
               {log::field("format", formatName), log::field("rate", rate), log::field("channels", channels),
                log::field("bits", bytesPerSample * 8), log::field("bytes_per_frame", bytesPerSample * channels)});
    return fail(AudioCaptureError::invalidInputFormat());
}

}  // namespace

Result<void, ConversionError> validatePCM(const pa_sample_spec& sampleFormat) {
    if (pcmSampleFormat(sampleFormat.format) && pcmRate(sampleFormat.rate) && pcmChannels(sampleFormat.channels))
        return {};
    // The rate or the channel count may be the reason for refusal, so a valid format still gets
    // its real name and size in the log. An unknown one has neither, and shows as "invalid" with 0
    // bits.
    const bool known = pa_sample_format_valid(sampleFormat.format) != 0;
    return pcmRejected(known ? pa_sample_format_to_string(sampleFormat.format) : "invalid", sampleFormat.rate,
                       sampleFormat.channels, known ? pa_sample_size_of_format(sampleFormat.format) : 0);
}

Result<void, ConversionError> validatePCM(const PcmFormat& format) {
    if (pcmRate(format.rate) && pcmChannels(format.channels) &&
        (format.channelMap.empty() || format.channelMap.size() == format.channels)) {
        return {};
    }
    return pcmRejected(pa_sample_format_to_string(PA_SAMPLE_FLOAT32NE), format.rate, format.channels, sizeof(float));
}

Result<PcmFormat, ConversionError> makeFormat(const pa_sample_spec& sampleFormat, const pa_channel_map* map) {
    // Comes first because the map calls below need a valid sample format and a channel count
    // within the library's limit.
    if (auto accepted = validatePCM(sampleFormat); !accepted) return fail(accepted.error());
    pa_channel_map positions{};
    if (map != nullptr) {
        // Validity is tested before compatibility, which expects a valid map. A refusal here
        // returns the error without the "Rejected PCM" log line.
        if (pa_channel_map_valid(map) == 0 || pa_channel_map_compatible(map, &sampleFormat) == 0) {
            return fail(AudioCaptureError::invalidInputFormat());
        }
        positions = *map;
    } else if (pa_channel_map_init_extend(&positions, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT) == nullptr) {
        return fail(AudioCaptureError::invalidInputFormat());
    }
    return PcmFormat{sampleFormat.rate, sampleFormat.channels, pcmPositionNames(positions)};
}

std::string formatSummary(const pa_sample_spec* sampleFormat, const pa_channel_map* map) {
    // Looser than validatePCM: an A-law format is refused there but still described here.
    if (sampleFormat == nullptr || pa_sample_spec_valid(sampleFormat) == 0) return std::string(kPcmNoDescription);
    const std::string layout =
        map != nullptr ? "layout=" + pcmJoinedPositions(pcmPositionNames(*map)) : "layout=absent";
    return pcmSampleSummary(*sampleFormat) + " " + layout;
}

std::string formatSummary(const PcmFormat& format) {
    const pa_sample_spec sampleFormat = pcmFloatSampleFormat(format);
    // The format's own channel count is tested because the sample spec holds it in eight bits: 258
    // channels would become 2 there and pass as valid.
    if (!pcmRate(format.rate) || !pcmChannels(format.channels) || pa_sample_spec_valid(&sampleFormat) == 0) {
        return std::string(kPcmNoDescription);
    }
    const std::string layout = format.channelMap.empty() ? "absent" : pcmJoinedPositions(format.channelMap);
    return pcmSampleSummary(sampleFormat) + " layout=" + layout;
}

}  // namespace rizi::audio
