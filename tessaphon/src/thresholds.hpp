#pragma once

// Every tunable number of the speaker separation, read from "tessaphon.json" in the model
// folder. Nothing has a built-in default: a folder whose file is missing, malformed or out of
// range is refused as a whole.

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
    // Clustering merges the closest two clusters until every pair is further apart than the stop
    // distance: the information criterion's gain of keeping them apart (nats per frame), less
    // the weighted penalty for the parameters that keeping them apart costs.
    double clusteringPenaltyWeight = 0;
    double clusteringStopDistance = 0;
    // One speaker's turns with a shorter gap between them become one turn.
    double turnsJoinGapSeconds = 0;
};

inline constexpr int kThresholdsFormat = 1;
inline constexpr const char* kThresholdsFileName = "tessaphon.json";

// The thresholds of `directory`/tessaphon.json; absent when the folder or the file cannot be
// read, or the file is not a thresholds document of this format with every value in range. May
// throw std::bad_alloc only.
[[nodiscard]] std::optional<Thresholds> loadThresholds(const std::string& directory);
// The same checks on the file's text.
[[nodiscard]] std::optional<Thresholds> parseThresholds(const std::string& text);

}  // namespace tessaphon
