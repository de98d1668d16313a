// What speaker separation costs: an hour of a two-voice therapy session spoken by flite
// (make_dialogue.py --session, with short replies between the lines) diarized by the library in
// one call on one thread, ten minutes of it (one live pass over a session under way) and the whole
// hour (the final pass of a long session). Reported as wall seconds per call, with the speakers
// and turns found. Needs flite; skipped without it. diarizeCostliestThresholds runs the ten minutes
// under the thresholds file's costliest accepted values, which must still take under 2 s.
#include <benchmark/benchmark.h>
#include <tavi_tessaphon.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui_kit/wav_reader.hpp"

namespace {

constexpr std::size_t kBenchRate = 16'000;
constexpr double kSessionSeconds = 3600;

struct BenchDialogue {
    std::vector<float> samples;  // an hour or more
    std::string problem;
};

BenchDialogue makeBenchDialogue() {
    std::string folder = (std::filesystem::temp_directory_path() / "rizi-tessaphon-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return {{}, "no temporary folder"};
    const std::string prefix = folder + "/dialogue";
    const std::string command = "python3 '" RIZI_MAKE_DIALOGUE "' '" + prefix +
                                "' --session --voices rms,slt --replies 0.3 --seconds " +
                                std::to_string(kSessionSeconds) + " >/dev/null 2>&1";
    BenchDialogue dialogue;
    if (std::system(command.c_str()) != 0) {
        dialogue.problem = "make_dialogue.py failed (is flite installed?)";
    } else if (auto clip = rizi::ui_kit::readWav(prefix + ".wav"); clip && clip->sampleRate == kBenchRate) {
        dialogue.samples = std::move(clip->samples);
    } else {
        dialogue.problem = "the dialogue's WAV file could not be read";
    }
    std::filesystem::remove_all(folder);
    return dialogue;
}

void diarizeMinutes(benchmark::State& state) {
    static const BenchDialogue dialogue = makeBenchDialogue();
    if (!dialogue.problem.empty()) {
        state.SkipWithError(dialogue.problem.c_str());
        return;
    }
    const std::size_t samples =
        std::min<std::size_t>(static_cast<std::size_t>(state.range(0)) * 60 * kBenchRate, dialogue.samples.size());
    const std::vector<float> audio(dialogue.samples.begin(),
                                   dialogue.samples.begin() + static_cast<std::ptrdiff_t>(samples));
    std::string document;
    for (auto _ : state) {
        char* text = nullptr;
        std::int64_t length = 0;
        const auto status = dedo_tessaphon_diarize(RIZI_DIARIZATION_MODELS, audio.data(),
                                                   static_cast<std::int64_t>(audio.size()), &text, &length);
        if (status != TAVI_TESSAPHON_OK) {
            state.SkipWithError("the library failed");
            return;
        }
        document.assign(text, static_cast<std::size_t>(length));
        dedo_tessaphon_free_string(text);
    }
    const auto turns = nlohmann::json::parse(document).at("turns");
    std::set<std::int64_t> speakers;
    for (const auto& turn : turns) speakers.insert(turn.at("speaker").get<std::int64_t>());
    state.counters["audio_s"] = static_cast<double>(audio.size()) / kBenchRate;
    state.counters["turns"] = static_cast<double>(turns.size());
    state.counters["speakers"] = static_cast<double>(speakers.size());
}
BENCHMARK(diarizeMinutes)->ArgName("minutes")->Arg(10)->Arg(60)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// A model folder whose thresholds make every step as costly as the file allows: the longest
// change windows at the shortest step, the shortest segments, the largest background model
// trained longest, splits refined longest and accepted at any divergence, the most speakers,
// free changes of speaker and the most Viterbi passes.
std::string costliestModels() {
    auto document = nlohmann::json::parse(std::ifstream(std::string(RIZI_DIARIZATION_MODELS) + "/tessaphon.json"));
    document["activity"]["hangoverSeconds"] = 2;
    document["activity"]["bridgeSeconds"] = 5;
    document["change"] = {
        {"windowSeconds", 10}, {"stepSeconds", 0.01}, {"distance", 0.001}, {"longestSegmentSeconds", 0.5}};
    document["clustering"] = {{"penaltyWeight", 0}, {"largestClusterCount", 16}};
    document["background"] = {{"components", 64},
                              {"trainingSeconds", 1200},
                              {"iterations", 5},
                              {"topComponents", 8},
                              {"relevanceFactor", 0.1}};
    document["grouping"] = {
        {"splitDivergence", 0.01}, {"shortHalfSeconds", 0}, {"smallestSeconds", 0}, {"iterations", 10}};
    document["resegmentation"] = {{"switchPenalty", 0}, {"pauseSwitchPenalty", 0}, {"iterations", 5}};
    std::string folder = (std::filesystem::temp_directory_path() / "rizi-tessaphon-costliest-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return {};
    std::ofstream(folder + "/tessaphon.json") << document.dump();
    return folder;
}

void diarizeCostliestThresholds(benchmark::State& state) {
    static const BenchDialogue dialogue = makeBenchDialogue();
    static const std::string models = costliestModels();
    if (!dialogue.problem.empty() || models.empty()) {
        state.SkipWithError(dialogue.problem.empty() ? "no temporary folder" : dialogue.problem.c_str());
        return;
    }
    const std::vector<float> audio(dialogue.samples.begin(),
                                   dialogue.samples.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                                  600 * kBenchRate, dialogue.samples.size())));
    for (auto _ : state) {
        char* text = nullptr;
        std::int64_t length = 0;
        if (dedo_tessaphon_diarize(models.c_str(), audio.data(), static_cast<std::int64_t>(audio.size()), &text,
                                   &length) != TAVI_TESSAPHON_OK) {
            state.SkipWithError("the library refused the costliest thresholds");
            return;
        }
        dedo_tessaphon_free_string(text);
    }
    state.counters["audio_s"] = static_cast<double>(audio.size()) / kBenchRate;
    state.counters["target_s"] = 2;
}
BENCHMARK(diarizeCostliestThresholds)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
