// Reading the thresholds file: every value required, numeric and in range, nothing unknown.

#include "thresholds.hpp"

#include <sys/stat.h>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaphon {

namespace {

struct ThresholdField {
    const char* group;
    const char* key;
    double Thresholds::*member;
    double minimum;
    double maximum;
};

// The whole file, group by group; ranges keep each value where the algorithm still makes sense.
constexpr std::array kThresholdFields{
    ThresholdField{"activity", "minimumLevelDecibels", &Thresholds::activityMinimumLevelDecibels, -120, 0},
    ThresholdField{"activity", "speechLevelQuantile", &Thresholds::activitySpeechLevelQuantile, 0.5, 1},
    ThresholdField{"activity", "marginFraction", &Thresholds::activityMarginFraction, 0, 1},
    ThresholdField{"activity", "smallestMarginDecibels", &Thresholds::activitySmallestMarginDecibels, 0.5, 60},
    ThresholdField{"activity", "largestMarginDecibels", &Thresholds::activityLargestMarginDecibels, 0.5, 60},
    ThresholdField{"activity", "floorRiseDecibelsPerSecond", &Thresholds::activityFloorRiseDecibelsPerSecond, 0.01,
                   100},
    ThresholdField{"activity", "hangoverSeconds", &Thresholds::activityHangoverSeconds, 0, 2},
    ThresholdField{"activity", "bridgeSeconds", &Thresholds::activityBridgeSeconds, 0, 5},
    ThresholdField{"activity", "minimumSpeechSeconds", &Thresholds::activityMinimumSpeechSeconds, 0, 5},
    ThresholdField{"change", "windowSeconds", &Thresholds::changeWindowSeconds, 0.2, 10},
    ThresholdField{"change", "stepSeconds", &Thresholds::changeStepSeconds, 0.01, 1},
    ThresholdField{"change", "distance", &Thresholds::changeDistance, 0.001, 100},
    ThresholdField{"change", "longestSegmentSeconds", &Thresholds::changeLongestSegmentSeconds, 0.5, 600},
    ThresholdField{"clustering", "penaltyWeight", &Thresholds::clusteringPenaltyWeight, 0, 100},
    ThresholdField{"clustering", "stopDistance", &Thresholds::clusteringStopDistance, 0.001, 100},
    ThresholdField{"turns", "joinGapSeconds", &Thresholds::turnsJoinGapSeconds, 0, 10},
};

// A thresholds file is a few hundred bytes; anything much larger is not one.
constexpr std::streamsize kMaximumThresholdsFileBytes = 64 * 1024;

std::size_t thresholdKeysInGroup(std::string_view group) {
    std::size_t count = 0;
    for (const auto& field : kThresholdFields) {
        if (field.group == group) ++count;
    }
    return count;
}

}  // namespace

std::optional<Thresholds> parseThresholds(const std::string& text) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!document.is_object()) return std::nullopt;
    const auto format = document.find("format");
    if (format == document.end() || !format->is_number_integer() || *format != kThresholdsFormat) {
        return std::nullopt;
    }
    // Unknown groups or keys are refused too: a misspelt threshold must not go unnoticed.
    for (const auto& item : document.items()) {
        if (item.key() != "format" && thresholdKeysInGroup(item.key()) == 0) return std::nullopt;
    }

    Thresholds thresholds;
    for (const auto& field : kThresholdFields) {
        const auto group = document.find(field.group);
        if (group == document.end() || !group->is_object() || group->size() != thresholdKeysInGroup(field.group)) {
            return std::nullopt;
        }
        const auto value = group->find(field.key);
        if (value == group->end() || !value->is_number()) return std::nullopt;
        const double number = value->get<double>();
        if (!std::isfinite(number) || number < field.minimum || number > field.maximum) return std::nullopt;
        thresholds.*field.member = number;
    }
    if (thresholds.activitySmallestMarginDecibels > thresholds.activityLargestMarginDecibels ||
        thresholds.changeStepSeconds > thresholds.changeWindowSeconds) {
        return std::nullopt;
    }
    return thresholds;
}

std::optional<Thresholds> loadThresholds(const std::string& directory) {
    struct stat status {};
    if (directory.empty() || ::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    std::ifstream file(directory + "/" + kThresholdsFileName, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text;
    std::array<char, 4096> buffer{};
    while (file) {
        file.read(buffer.data(), buffer.size());
        text.append(buffer.data(), static_cast<std::size_t>(file.gcount()));
        if (static_cast<std::streamsize>(text.size()) > kMaximumThresholdsFileBytes) return std::nullopt;
    }
    if (file.bad()) return std::nullopt;
    return parseThresholds(text);
}

}  // namespace tessaphon
