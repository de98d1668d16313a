// The steps of one diarization, in order, and the turns document.

#include "diarization.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "background_model.hpp"
#include "clustering.hpp"
#include "features.hpp"
#include "resegmentation.hpp"
#include "segmentation.hpp"
#include "speaker_grouping.hpp"
#include "speaker_model.hpp"
#include "speech_activity.hpp"

namespace tessaphon {

namespace {

// The stretches' voiced frames end to end, each stretch's first one marked as following a pause.
SpeechFrames speechFrames(const std::vector<SpeechStretch>& stretches) {
    // Positions in this list, not frame numbers, are what the segments' voiced ranges and the
    // per-frame speakers count in. Voiced frames 3, 4 in one stretch and 9 in the next give frames
    // 3, 4, 9 with pause marks 1, 0, 1.
    SpeechFrames speech;
    for (const auto& stretch : stretches) {
        for (std::size_t i = 0; i < stretch.voiced.size(); ++i) {
            speech.frames.push_back(stretch.voiced[i]);
            speech.afterPause.push_back(i == 0 ? 1 : 0);
        }
    }
    return speech;
}

// Each voiced frame's speaker: that of the segment that holds it.
std::vector<std::uint32_t> frameSpeakers(const std::vector<Segment>& segments, const std::vector<std::size_t>& labels,
                                         std::size_t voicedFrames) {
    // A voiced frame that no segment covers stays with speaker 0.
    std::vector<std::uint32_t> speakers(voicedFrames, 0);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::fill(speakers.begin() + static_cast<std::ptrdiff_t>(segments[i].voicedFirst),
                  speakers.begin() + static_cast<std::ptrdiff_t>(segments[i].voicedEnd),
                  static_cast<std::uint32_t>(labels[i]));
    }
    return speakers;
}

// Turns from each voiced frame's speaker: within a stretch, a change of speaker lies halfway
// between the last frame of one and the first of the next; the stretch's ends bound its first
// and last turn. One speaker's neighbouring turns with a short gap between them become one, and
// speakers are numbered in the order they first speak.
std::vector<SpeakerTurn> speakerTurns(const std::vector<SpeechStretch>& stretches,
                                      const std::vector<std::uint32_t>& speakers, double duration, double joinGap) {
    std::vector<SpeakerTurn> turns;
    // Takes frame numbers with the end exclusive. Comparing with the last turn alone means that
    // another speaker's turn in between prevents a join, while a join across two stretches is
    // possible.
    auto add = [&](std::size_t speaker, std::size_t firstFrame, std::size_t endFrame) {
        const double start = frameStartSeconds(firstFrame);
        // The cap keeps a turn from ending after the audio does; a turn left empty by it is
        // dropped on the next line.
        const double end = std::min(frameStartSeconds(endFrame), duration);
        if (!(start < end)) return;
        if (!turns.empty() && turns.back().speaker == speaker && start - turns.back().end <= joinGap) {
            turns.back().end = std::max(turns.back().end, end);
        } else {
            turns.push_back(SpeakerTurn{speaker, start, end});
        }
    };
    std::size_t offset = 0;
    for (const auto& stretch : stretches) {
        const auto& voiced = stretch.voiced;
        // Starts at the stretch's own first frame, so unvoiced frames ahead of the first voiced
        // one belong to the first turn.
        std::size_t turnFirst = stretch.first;
        for (std::size_t i = 1; i < voiced.size(); ++i) {
            if (speakers[offset + i] == speakers[offset + i - 1]) continue;
            // The first frame of the new turn. If one speaker's last voiced frame is 10 and the
            // next speaker's first is 15, the change falls at (11 + 15) / 2 = 13; for neighbours
            // 10 and 11 it falls at 11, leaving no gap.
            const std::size_t change = (voiced[i - 1] + 1 + voiced[i]) / 2;
            add(speakers[offset + i - 1], turnFirst, change);
            turnFirst = change;
        }
        // The check also protects size() - 1, which would wrap around for a stretch without voiced
        // frames.
        if (!voiced.empty()) add(speakers[offset + voiced.size() - 1], turnFirst, stretch.end);
        offset += voiced.size();
    }
    constexpr auto kUnnumbered = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> number;
    std::size_t next = 0;
    // Numbering comes after dropping and joining, so a speaker left without a turn uses up no
    // number. Speakers 4, 1, 4 become 0, 1, 0.
    for (auto& turn : turns) {
        if (turn.speaker >= number.size()) number.resize(turn.speaker + 1, kUnnumbered);
        if (number[turn.speaker] == kUnnumbered) number[turn.speaker] = next++;
        turn.speaker = number[turn.speaker];
    }
    return turns;
}

// to_chars ignores the locale, so the decimal sign is always the point that JSON requires. It
// writes no terminating NUL, hence the append up to written.ptr; 0.52 comes out as 0.520.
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
    const auto speech = speechFrames(stretches);
    // Must come before segmentation and training, so that both work on the same normalised
    // cepstra.
    normaliseCepstralMean(features, speech.frames);
    const auto segments = segmentSpeech(stretches, features, thresholds);
    // Ends a recording without segments before training, which must not be given an empty frame
    // list.
    if (segments.empty()) return {};

    // Rounds to the nearest frame, so a quotient of 2999.9999 counts as 3000 and not 2999.
    const auto trainingFrames =
        static_cast<std::size_t>(std::lround(thresholds.backgroundTrainingSeconds / kFrameSeconds));
    const auto background = trainBackgroundModel(features, speech.frames, thresholds.backgroundComponents,
                                                 trainingFrames, thresholds.backgroundIterations);
    // Training, alignment and speaker models all get speech.frames, which keeps the alignment's
    // rows in step with the voiced positions.
    const auto alignment = alignFrames(background, features, speech.frames, thresholds.backgroundTopComponents);
    const SpeakerModels models(features, speech.frames, background, alignment, thresholds.backgroundRelevanceFactor);
    const auto segmentSpeakers = groupSpeakers(segments, clusterSegments(segments, thresholds), models, thresholds);

    auto speakers = frameSpeakers(segments, segmentSpeakers, speech.frames.size());
    // With every frame on speaker 0 there is no second voice to move frames to or from, so the
    // refinement is skipped.
    if (std::any_of(speakers.begin(), speakers.end(), [](std::uint32_t speaker) { return speaker != 0; })) {
        speakers = resegment(features, speech, std::move(speakers), thresholds);
    }
    return speakerTurns(stretches, speakers, static_cast<double>(count) / kSampleRate, thresholds.turnsJoinGapSeconds);
}

// Keeps the order of the turns and needs no escaping, as the values are all numbers. An empty list
// gives {"turns":[]}.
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
        // Closes both the time object and the turn around it.
        out += "}}";
    }
    out += "]}";
    return out;
}

}  // namespace tessaphon
