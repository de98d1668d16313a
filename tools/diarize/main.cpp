// rizi-diarize: who spoke when in a WAV file, by the speaker separation library itself.
//
//   rizi-diarize MODELDIR FILE.wav
//
// FILE.wav holds 16 kHz mono audio (16-bit integer or 32-bit float samples). The library's turns
// document goes to standard output as it answered it; any failure is one line on standard error
// and status 1 (2 for wrong arguments). A model folder that the library refuses is read again by
// its own thresholds reader, whose sentence names the file and what is wrong in it.

#include <tavi_tessaphon.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "common/tool_main.hpp"
#include "thresholds.hpp"
#include "ui_kit/wav_reader.hpp"

namespace {

using namespace rizi;

constexpr const char* kUsage = "usage: rizi-diarize MODELDIR FILE.wav\n";
constexpr std::uint32_t kDiarizationRate = 16'000;

std::string_view wavProblem(ui_kit::WavError error) {
    switch (error) {
        case ui_kit::WavError::unreadable:
            return "cannot be read";
        case ui_kit::WavError::notWave:
            return "is not a WAV file";
        case ui_kit::WavError::unsupportedFormat:
            return "holds samples other than 16-bit integers or 32-bit floats";
        case ui_kit::WavError::malformed:
            return "has a missing or inconsistent format or data chunk";
        case ui_kit::WavError::truncated:
            return "ends inside a chunk";
    }
    return "cannot be read";
}

std::string statusProblem(std::int32_t status, const std::string& modelDirectory) {
    switch (status) {
        case TAVI_TESSAPHON_BAD_ARGUMENTS:
            return "the library refused its arguments";
        case TAVI_TESSAPHON_BROKEN_MODELS: {
            std::string problem;
            if (!tessaphon::loadThresholds(modelDirectory, &problem)) return problem;
            return "the library refused the model folder " + modelDirectory;
        }
        case TAVI_TESSAPHON_OUT_OF_MEMORY:
            return "the library ran out of memory";
        default:
            return "the library failed";
    }
}

int diarizeFile(const std::string& modelDirectory, const std::string& path) {
    const auto clip = ui_kit::readWav(path);
    if (!clip) {
        std::cerr << "rizi-diarize: " << path << " " << wavProblem(clip.error()) << "\n";
        return 1;
    }
    if (clip->sampleRate != kDiarizationRate || clip->channels != 1) {
        std::cerr << "rizi-diarize: " << path << " is not 16 kHz mono audio\n";
        return 1;
    }
    char* text = nullptr;
    std::int64_t length = 0;
    const std::int32_t status = dedo_tessaphon_diarize(modelDirectory.c_str(), clip->samples.data(),
                                                       static_cast<std::int64_t>(clip->samples.size()), &text, &length);
    if (status != TAVI_TESSAPHON_OK || text == nullptr) {
        dedo_tessaphon_free_string(text);
        std::cerr << "rizi-diarize: " << statusProblem(status, modelDirectory) << " (status " << status << ")\n";
        return 1;
    }
    std::cout << std::string_view(text, static_cast<std::size_t>(length)) << "\n";
    dedo_tessaphon_free_string(text);
    return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << kUsage;
        return 2;
    }
    return rizi::tools::runTool("rizi-diarize", [&] { return diarizeFile(argv[1], argv[2]); });
}
