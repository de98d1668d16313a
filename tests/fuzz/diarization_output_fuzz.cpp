// The speaker separation library's answer (`TessaphonDiarizer::turnsFromOutput`), for audio of a
// length taken from the input's first byte. Whatever it accepts is a list of turns the rest of
// the program can rely on: speakers from 0, times finite, each turn inside the audio and longer
// than nothing, sorted by start.

#include <cmath>

#include "fuzz_support.hpp"
#include "transcription/speaker_diarization.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    if (size == 0) return 0;
    const std::int64_t sampleCount = static_cast<std::int64_t>(data[0]) * 16'000;  // up to 255 s
    const auto text = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto turns = transcription::TessaphonDiarizer::turnsFromOutput(text, sampleCount);
    if (!turns) return 0;
    const double duration = static_cast<double>(sampleCount) / 16'000;
    double previousStart = 0;
    for (const auto& turn : *turns) {
        fuzz::require(turn.speaker >= 0, "speakers count from 0");
        fuzz::require(std::isfinite(turn.start) && std::isfinite(turn.end), "turn times are finite");
        fuzz::require(0 <= turn.start && turn.start < turn.end && turn.end <= duration, "a turn lies in the audio");
        fuzz::require(turn.start >= previousStart, "turns are sorted by start");
        previousStart = turn.start;
    }
    return 0;
}
