// The steps of one diarization, in order, and the turns document.

#include "diarization.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "clustering.hpp"
#include "features.hpp"
#include "segmentation.hpp"
#include "speech_activity.hpp"

namespace tessaphon {

namespace {

// Segments labelled by cluster as turns; one speaker's neighbouring turns with a short gap
// between them become one.
std::vector<SpeakerTurn> joinTurns(const std::vector<Segment>& segments, const std::vector<std::size_t>& labels,
                                   double duration, double joinGap) {
    std::vector<SpeakerTurn> turns;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const double start = frameStartSeconds(segments[i].first);
        const double end = std::min(frameStartSeconds(segments[i].end), duration);
        if (!(start < end)) continue;
        if (!turns.empty() && turns.back().speaker == labels[i] && start - turns.back().end <= joinGap) {
            turns.back().end = std::max(turns.back().end, end);
        } else {
            turns.push_back(SpeakerTurn{labels[i], start, end});
        }
    }
    return turns;
}

void appendMilliseconds(std::string& out, double seconds) {
    std::array<char, 32> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed, 3);
    out.append(buffer.data(), written.ptr);
}

}  // namespace

std::vector<SpeakerTurn> diarize(const float* samples, std::size_t count, const Thresholds& thresholds) {
    auto features = extractFeatures(samples, count);
    if (features.frameCount == 0) return {};
    const auto stretches = findSpeech(features.levels, thresholds);
    std::vector<std::size_t> voiced;
    for (const auto& stretch : stretches) voiced.insert(voiced.end(), stretch.voiced.begin(), stretch.voiced.end());
    normaliseCepstralMean(features, voiced);
    const auto segments = segmentSpeech(stretches, features, thresholds);
    const auto labels = clusterSegments(segments, thresholds);
    return joinTurns(segments, labels, static_cast<double>(count) / kSampleRate, thresholds.turnsJoinGapSeconds);
}

std::string turnsDocument(const std::vector<SpeakerTurn>& turns) {
    std::string out = R"({"turns":[)";
    for (std::size_t i = 0; i < turns.size(); ++i) {
        if (i > 0) out += ',';
        out += R"({"speaker":)";
        out += std::to_string(turns[i].speaker);
        out += R"(,"time":{"start":)";
        appendMilliseconds(out, turns[i].start);
        out += R"(,"end":)";
        appendMilliseconds(out, turns[i].end);
        out += "}}";
    }
    out += "]}";
    return out;
}

}  // namespace tessaphon
