/*
 * Tries each suggestion chip's bottom as the bottom of the visible area and counts the suggestion
 * chips whose middles fall inside.
 */
#include "facts_board/suggestion_reveal.hpp"

namespace rizi::facts_board {

std::optional<Uuid> revealTarget(const std::vector<Uuid>& ids, const std::set<Uuid>& suggested,
                                 const std::map<Uuid, FlowFrame>& frames, double height) {
    std::vector<FlowFrame> candidates;
    std::vector<Uuid> candidateIDs;
    for (const auto& id : ids) {
        if (!suggested.contains(id)) continue;
        const auto frame = frames.find(id);
        if (frame == frames.end()) return std::nullopt;  // not laid out yet: a later try
        candidates.push_back(frame->second);
        candidateIDs.push_back(id);
    }
    if (candidates.empty() || !(height > 0)) return std::nullopt;
    std::optional<Uuid> best;
    std::size_t bestCount = 0;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const double bottom = candidates[index].bottom();
        std::size_t count = 0;
        for (const auto& other : candidates) {
            const double middle = other.center().y;
            // With height 100 and chips 20 high at y 0, 60 and 120, the middles are 10, 70 and
            // 130. The second and third chips each count two, and the third wins through the >=
            // below.
            if (middle >= bottom - height && middle <= bottom) ++count;
        }
        if (!best || count >= bestCount) {
            best = candidateIDs[index];
            bestCount = count;
        }
    }
    return best;
}

}  // namespace rizi::facts_board
