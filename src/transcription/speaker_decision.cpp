/*
 * Builds the request from a transcript in one pass: final "Speaker " lines are filtered, grouped
 * by label, thinned evenly per label, then merged back into transcript order. Indexes into the
 * filtered list link these steps. No state outlives the call.
 */
#include "transcription/speaker_decision.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "base/unicode.hpp"

namespace rizi::transcription {

namespace {

constexpr std::size_t kDecisionMaximumSpeakers = 8;
// With eight labels at most, a request carries no more than 8 * 12 = 96 lines.
constexpr std::size_t kDecisionSamplesPerSpeaker = 12;
constexpr std::size_t kDecisionLineScalars = 400;
constexpr std::size_t kDecisionNameScalars = 200;

// Cuts between Unicode scalars, so a multi-byte character is never split; text within the limit is
// returned unchanged.
std::string firstScalars(std::string_view text, std::size_t count) {
    auto scalars = unicode::scalars(text);
    if (scalars.size() <= count) return std::string(text);
    scalars.resize(count);
    return unicode::fromScalars(scalars);
}

}  // namespace

std::optional<SpeakerDecisionRequest> SpeakerDecisionRequest::make(const std::vector<model::TranscriptItem>& items,
                                                                   std::string_view therapistName,
                                                                   std::string_view clientName) {
    // These pointers borrow from items; the request copies what it keeps.
    std::vector<const model::TranscriptItem*> eligible;
    for (const auto& item : items) {
        if (!item.isPartial && item.speaker.starts_with("Speaker ")) eligible.push_back(&item);
    }
    // Plain byte order: "Speaker 10" sorts before "Speaker 2", as the service expects.
    std::map<std::string, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < eligible.size(); ++i) positions[eligible[i]->speaker].push_back(i);
    if (positions.empty() || positions.size() > kDecisionMaximumSpeakers) return std::nullopt;

    // Ordered indexes, so lines of different speakers interleave as they were spoken.
    std::set<std::size_t> sampled;
    for (const auto& [label, list] : positions) {
        const std::size_t n = list.size();
        const std::size_t m = std::min(n, kDecisionSamplesPerSpeaker);
        // One line would make the divisor m - 1 below zero.
        if (m == 1) {
            sampled.insert(list.front());
            continue;
        }
        // Integer division spreads the picks: 30 lines give 0, 2, 5 and so on to 29; up to 12
        // lines are all taken.
        for (std::size_t k = 0; k < m; ++k) sampled.insert(list[k * (n - 1) / (m - 1)]);
    }

    SpeakerDecisionRequest request;
    request.therapistName = firstScalars(therapistName, kDecisionNameScalars);
    request.clientName = firstScalars(clientName, kDecisionNameScalars);
    for (const auto& entry : positions) request.speakers.push_back(entry.first);
    for (const auto position : sampled) {
        const auto& item = *eligible[position];
        request.transcript.push_back(Segment{item.speaker, firstScalars(item.text, kDecisionLineScalars)});
    }
    return request;
}

}  // namespace rizi::transcription
