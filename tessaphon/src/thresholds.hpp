#pragma once

// Every tunable number of the speaker separation, read from "tessaphon.json" in the model
// folder. Nothing has a built-in default: a folder whose file is missing, malformed or out of
// range is refused as a whole, with a sentence that names the file and what is wrong in it.

#include <cstddef>
#include <optional>
#include <string>

namespace tessaphon {

struct Thresholds {
    // Speech activity: a frame is speech when its level is above the minimum level and above the
    // noise floor by a margin: the given fraction of the distance from the floor to the speech
    // level (the level that this share of the frames stays below), kept between the smallest
    // and the largest margin. The floor falls at once to a quieter frame and rises this fast.
    double activityMinimumLevelDecibels = 0;
    double activitySpeechLevelQuantile = 0;
    double activityMarginFraction = 0;
    double activitySmallestMarginDecibels = 0;
    double activityLargestMarginDecibels = 0;
    double activityFloorRiseDecibelsPerSecond = 0;
    double activityLeadSeconds = 0;           // speech starts this long before the level rises
    double activityHangoverSeconds = 0;       // speech goes on this long after the level falls
    double activityBridgeSeconds = 0;         // shorter pauses stay inside one stretch of speech
    double activityMinimumSpeechSeconds = 0;  // shorter bursts are dropped
    // Change detection inside a stretch of speech: two adjacent windows of this length, moved
    // by this step, have means further apart than this distance at a change (squared, in units
    // of each coefficient's variance over all speech, averaged over the coefficients).
    double changeWindowSeconds = 0;
    double changeStepSeconds = 0;
    double changeDistance = 0;
    double changeLongestSegmentSeconds = 0;  // of voiced frames; longer segments are cut evenly
    // The first grouping of segments: the pair whose merge costs least by the Bayesian
    // information criterion (weighted penalty) merges first, while merging still pays or more
    // clusters than the largest count remain.
    double clusteringPenaltyWeight = 0;
    std::size_t clusteringLargestClusterCount = 0;
    // The number of speakers: all speech is split in two, and each half again, as long as the two
    // halves (refined by at most this many passes of reassigning segments) diverge by at least
    // the split divergence (nats per frame, full-covariance Gaussians) and each holds at least
    // the smallest speaker's voiced speech. The divergence asked of halves whose smaller one
    // holds s seconds is splitDivergence × (1 + shortHalfSeconds / s).
    double groupingSplitDivergence = 0;
    double groupingShortHalfSeconds = 0;
    double groupingSmallestSeconds = 0;
    std::size_t groupingIterations = 0;
    // The session's own background model: a mixture of this many diagonal Gaussians (a power of
    // two), trained on at most this many seconds of its speech with this many expectation-
    // maximisation passes per doubling; each frame keeps its most likely components.
    std::size_t backgroundComponents = 0;
    double backgroundTrainingSeconds = 0;
    std::size_t backgroundIterations = 0;
    std::size_t backgroundTopComponents = 0;
    // Speaker models adapt the background model's means to their frames: a component moves as
    // far as the frames it takes outweigh this many frames of the background model.
    double backgroundRelevanceFactor = 0;
    // Where each speaker's turns begin and end: a Viterbi pass over the voiced frames, each
    // speaker one full-covariance Gaussian, pays this many nats of log-likelihood for a change of
    // speaker (the pause penalty where a pause lies between the two frames); this many passes.
    double resegmentationSwitchPenalty = 0;
    double resegmentationPauseSwitchPenalty = 0;
    std::size_t resegmentationIterations = 0;
    // One speaker's turns with a shorter gap between them become one turn.
    double turnsJoinGapSeconds = 0;
};

inline constexpr int kThresholdsFormat = 2;
inline constexpr const char* kThresholdsFileName = "tessaphon.json";

// The thresholds of `directory`/tessaphon.json. Absent when the folder or the file cannot be
// read, the file is not a regular file, or it is not a thresholds document of this format with
// every value in range; then `problem`, when given, holds one sentence naming the file and the
// group, key or value at fault. May throw std::bad_alloc only.
[[nodiscard]] std::optional<Thresholds> loadThresholds(const std::string& directory, std::string* problem = nullptr);
// The same checks on the file's text; `problem` names the key or value at fault.
[[nodiscard]] std::optional<Thresholds> parseThresholds(const std::string& text, std::string* problem = nullptr);

}  // namespace tessaphon
