// WAV files as rizi-diarize, rizi-transcribe and the session simulation read them. A file that
// decodes has a rate and whole frames of its channels, and reading never leaves the file's bytes.
// (Float samples come as written, a NaN included: their readers take such a sample for silence.)

#include "fuzz_support.hpp"
#include "ui_kit/wav_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto clip = ui_kit::decodeWav(std::span<const std::uint8_t>(data, size));
    if (!clip) return 0;
    fuzz::require(clip->channels > 0 && clip->sampleRate > 0, "a clip has channels and a rate");
    fuzz::require(clip->samples.size() % clip->channels == 0, "a clip holds whole frames");
    fuzz::require(clip->samples.size() * 2 <= size, "every sample came from at least two of the file's bytes");
    return 0;
}
