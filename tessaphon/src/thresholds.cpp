// Reading the thresholds file: every value required, numeric and in range, nothing unknown, and
// a sentence for the first thing that is not.

#include "thresholds.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaphon {

namespace {

// One value of the file. Counts are whole numbers kept as std::size_t; everything else is a
// double. A count that must be a power of two says so.
struct ThresholdField {
    // Both names point at string literals in the table and are compared by content, never by
    // address.
    const char* group;
    const char* key;
    // Exactly one of the two member pointers is set. parseThresholds looks at count first and
    // writes through real when count is null.
    double Thresholds::*real;
    std::size_t Thresholds::*count;
    // Both ends are allowed values. They are doubles for counts as well, so one range check serves
    // both kinds.
    double minimum;
    double maximum;
    bool powerOfTwo = false;
};

constexpr ThresholdField realField(const char* group, const char* key, double Thresholds::*member, double minimum,
                                   double maximum) {
    return {group, key, member, nullptr, minimum, maximum};
}
constexpr ThresholdField countField(const char* group, const char* key, std::size_t Thresholds::*member, double minimum,
                                    double maximum, bool powerOfTwo = false) {
    return {group, key, nullptr, member, minimum, maximum, powerOfTwo};
}

// The whole file, group by group. Ranges keep each value where the algorithm still makes sense
// and bound its work: no accepted set of values makes a pass over an hour of audio run away.
constexpr std::array kThresholdFields{
    realField("activity", "minimumLevelDecibels", &Thresholds::activityMinimumLevelDecibels, -120, 0),
    realField("activity", "speechLevelQuantile", &Thresholds::activitySpeechLevelQuantile, 0.5, 1),
    realField("activity", "marginFraction", &Thresholds::activityMarginFraction, 0, 1),
    realField("activity", "smallestMarginDecibels", &Thresholds::activitySmallestMarginDecibels, 0.5, 60),
    realField("activity", "largestMarginDecibels", &Thresholds::activityLargestMarginDecibels, 0.5, 60),
    realField("activity", "floorRiseDecibelsPerSecond", &Thresholds::activityFloorRiseDecibelsPerSecond, 0.01, 100),
    realField("activity", "leadSeconds", &Thresholds::activityLeadSeconds, 0, 2),
    realField("activity", "hangoverSeconds", &Thresholds::activityHangoverSeconds, 0, 2),
    realField("activity", "bridgeSeconds", &Thresholds::activityBridgeSeconds, 0, 5),
    realField("activity", "minimumSpeechSeconds", &Thresholds::activityMinimumSpeechSeconds, 0, 5),
    realField("change", "windowSeconds", &Thresholds::changeWindowSeconds, 0.2, 10),
    realField("change", "stepSeconds", &Thresholds::changeStepSeconds, 0.01, 1),
    realField("change", "distance", &Thresholds::changeDistance, 0.001, 100),
    realField("change", "longestSegmentSeconds", &Thresholds::changeLongestSegmentSeconds, 0.5, 600),
    realField("clustering", "penaltyWeight", &Thresholds::clusteringPenaltyWeight, 0, 100),
    countField("clustering", "largestClusterCount", &Thresholds::clusteringLargestClusterCount, 1, 16),
    realField("grouping", "splitDivergence", &Thresholds::groupingSplitDivergence, 0.01, 100),
    realField("grouping", "shortHalfSeconds", &Thresholds::groupingShortHalfSeconds, 0, 600),
    realField("grouping", "smallestSeconds", &Thresholds::groupingSmallestSeconds, 0, 600),
    countField("grouping", "iterations", &Thresholds::groupingIterations, 1, 10),
    countField("background", "components", &Thresholds::backgroundComponents, 2, 64, true),
    realField("background", "trainingSeconds", &Thresholds::backgroundTrainingSeconds, 10, 1200),
    countField("background", "iterations", &Thresholds::backgroundIterations, 1, 5),
    countField("background", "topComponents", &Thresholds::backgroundTopComponents, 1, 8),
    realField("background", "relevanceFactor", &Thresholds::backgroundRelevanceFactor, 0.1, 1000),
    realField("resegmentation", "switchPenalty", &Thresholds::resegmentationSwitchPenalty, 0, 1000),
    realField("resegmentation", "pauseSwitchPenalty", &Thresholds::resegmentationPauseSwitchPenalty, 0, 1000),
    countField("resegmentation", "iterations", &Thresholds::resegmentationIterations, 0, 5),
    realField("turns", "joinGapSeconds", &Thresholds::turnsJoinGapSeconds, 0, 10),
};

// A thresholds file is a few hundred bytes; anything much larger is not one.
constexpr std::size_t kMaximumThresholdsFileBytes = 64 * 1024;

// Zero means that no field names this group, which is how parseThresholds recognises an unknown
// one. The table is the only list of groups, so a new field there makes its group known without
// another change.
std::size_t thresholdKeysInGroup(std::string_view group) {
    std::size_t count = 0;
    for (const auto& field : kThresholdFields) {
        if (field.group == group) ++count;
    }
    return count;
}

// The pair has to match within one field: "iterations" belongs to grouping, background and
// resegmentation, but "turns.iterations" is unknown.
bool knownKey(std::string_view group, std::string_view key) {
    for (const auto& field : kThresholdFields) {
        if (field.group == group && field.key == key) return true;
    }
    return false;
}

// Writes the shortest text that reads back as the same double, whatever the locale: 0.5 gives
// "0.5" and 1200 gives "1200". No double needs more than 24 characters in this form, so the buffer
// of 32 cannot run out and the error code is not looked at.
std::string numberText(double value) {
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), written.ptr};
}

// Stores the sentence if the caller wants one and returns the empty result, so a check can refuse
// in a single return statement.
std::optional<Thresholds> refuse(std::string* problem, std::string sentence) {
    if (problem != nullptr) *problem = std::move(sentence);
    return std::nullopt;
}

// Clearing the lowest set bit leaves nothing only when there was just one: 8 & 7 is 0, while 12 &
// 11 is 8. Zero has no set bit and would pass that test, so it is excluded first.
bool isPowerOfTwo(std::size_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

// Compares in both directions: first the document against the table, to find what is unknown, then
// the table against the document, to find what is missing or out of range. Checks between two
// values come last, when both are known to be valid. The sentences are fragments that begin with a
// verb, because loadThresholds puts the path in front of them.
std::optional<Thresholds> parseThresholds(const std::string& text, std::string* problem) {
    // The JSON reader takes a NUL for the end of its input; whatever followed would go unread.
    if (const auto nul = text.find('\0'); nul != std::string::npos) {
        return refuse(problem, "holds a NUL byte at byte " + std::to_string(nul));
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        return refuse(problem, "is not valid JSON (at byte " + std::to_string(error.byte) + ")");
    } catch (const nlohmann::json::exception&) {
        // Reached by the library's other exceptions, which carry no byte position. std::bad_alloc
        // is not one of them and goes on to the caller.
        return refuse(problem, "is not valid JSON");
    }
    if (!document.is_object()) return refuse(problem, "is not a JSON object");
    const auto format = document.find("format");
    if (format == document.end()) return refuse(problem, "lacks \"format\"");
    // The number has to be written as an integer: 2 is accepted, 2.0 is not.
    if (!format->is_number_integer() || *format != kThresholdsFormat) {
        return refuse(problem, "has \"format\" " + format->dump() + ", not " + std::to_string(kThresholdsFormat));
    }
    // Unknown groups or keys are refused too: a misspelt threshold must not go unnoticed.
    for (const auto& item : document.items()) {
        if (item.key() == "format") continue;
        if (thresholdKeysInGroup(item.key()) == 0)
            return refuse(problem, "has an unknown group \"" + item.key() + "\"");
        // The lookup by key further down relies on this: every group that gets there is an object.
        if (!item.value().is_object()) return refuse(problem, "has \"" + item.key() + "\" that is not an object");
        for (const auto& entry : item.value().items()) {
            if (!knownKey(item.key(), entry.key())) {
                return refuse(problem, "has an unknown key \"" + item.key() + "." + entry.key() + "\"");
            }
        }
    }

    // The zeros it starts with never reach a caller: it is returned only after each field of the
    // table has been written. A new member of Thresholds therefore needs its row in the table, or
    // it would stay zero unnoticed.
    Thresholds thresholds;
    for (const auto& field : kThresholdFields) {
        const std::string name = std::string(field.group) + "." + field.key;
        const auto group = document.find(field.group);
        if (group == document.end()) return refuse(problem, "lacks the group \"" + std::string(field.group) + "\"");
        const auto value = group->find(field.key);
        if (value == group->end()) return refuse(problem, "lacks \"" + name + "\"");
        // A number in quotes or a boolean is refused, not converted.
        if (!value->is_number()) return refuse(problem, "has \"" + name + "\" that is not a number");
        const double number = value->get<double>();
        const std::string range = numberText(field.minimum) + " to " + numberText(field.maximum);
        // NaN would slip through both comparisons, which are false for it, so finiteness is tested
        // separately.
        if (!std::isfinite(number) || number < field.minimum || number > field.maximum) {
            return refuse(problem, "has \"" + name + "\" " + value->dump() + ", outside " + range);
        }
        if (field.count != nullptr) {
            // Judged by value, not by spelling: 4.0 is accepted as 4, 4.5 is refused.
            if (number != std::floor(number)) {
                return refuse(problem, "has \"" + name + "\" " + value->dump() + ", not a whole number");
            }
            // The range check came first, so the cast only sees small values that are not
            // negative; the largest a count may have is 64.
            const auto count = static_cast<std::size_t>(number);
            if (field.powerOfTwo && !isPowerOfTwo(count)) {
                return refuse(problem, "has \"" + name + "\" " + value->dump() + ", not a power of two");
            }
            thresholds.*field.count = count;
        } else {
            thresholds.*field.real = number;
        }
    }
    // The two ranges are the same, so each value could pass alone with a smallest margin of 20 and
    // a largest of 10. Equal values are allowed and fix the margin.
    if (thresholds.activitySmallestMarginDecibels > thresholds.activityLargestMarginDecibels) {
        return refuse(problem, "has \"activity.smallestMarginDecibels\" above \"activity.largestMarginDecibels\"");
    }
    // A step may be as long as 1 second and a window as short as 0.2, so the separate ranges do
    // not rule this out.
    if (thresholds.changeStepSeconds > thresholds.changeWindowSeconds) {
        return refuse(problem, "has \"change.stepSeconds\" above \"change.windowSeconds\"");
    }
    // Needed because 8 top components and a model of 2 are each in range, yet a frame cannot keep
    // more components than the model has.
    if (thresholds.backgroundTopComponents > thresholds.backgroundComponents) {
        return refuse(problem, "has \"background.topComponents\" above \"background.components\"");
    }
    return thresholds;
}

// Goes from the folder to the file to its text and stops at the first refusal, so the sentence is
// about the outermost thing that is wrong.
std::optional<Thresholds> loadThresholds(const std::string& directory, std::string* problem) {
    struct stat status {};
    // Without this an empty name would lead to "/tessaphon.json" in the root folder.
    if (directory.empty()) return refuse(problem, "The model folder is not named.");
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return refuse(problem, "The model folder " + directory + " is not a folder that can be read.");
    }
    const std::string path = directory + "/" + kThresholdsFileName;
    // Without blocking: a FIFO or a device in the file's place must be refused, not waited on.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return refuse(problem, path + " cannot be opened: " + std::strerror(errno) + ".");
    // Closes the descriptor on every way out below, including an exception while the text grows.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that is
    // read next, even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return refuse(problem, path + " is not a regular file.");
    }
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        // A read may return fewer bytes than asked for, so only a count of zero ends the loop; one
        // interrupted by a signal is simply repeated.
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return refuse(problem, path + " cannot be read: " + std::strerror(errno) + ".");
        if (count == 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(count));
        // Tested after each block, so a huge file is given up early: at most 65536 + 4096 bytes
        // are ever held. A file of exactly 65536 bytes still passes.
        if (text.size() > kMaximumThresholdsFileBytes) {
            return refuse(problem, path + " is larger than a thresholds file can be.");
        }
    }
    std::string fault;
    auto thresholds = parseThresholds(text, &fault);
    // Joins path and fragment into one sentence, such as: models/tessaphon.json lacks "format".
    if (!thresholds) return refuse(problem, path + " " + fault + ".");
    return thresholds;
}

}  // namespace tessaphon
