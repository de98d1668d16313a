/*
 * Hashes checklist identities for unordered containers, chaining from origin kind to origin id to
 * item id.
 */
#include "study/class_checklist.hpp"

namespace {

// The arguments are not interchangeable, as only the seed is shifted: seed 1 adds 64 and 0 to the
// sum. Unsigned overflow simply wraps.
std::size_t mixedChecklistHash(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

std::size_t std::hash<rizi::study::ClassChecklistOrigin>::operator()(
    const rizi::study::ClassChecklistOrigin& origin) const noexcept {
    const auto kind = origin.kind == rizi::study::ClassChecklistOrigin::Kind::classFolder ? 0U : 1U;
    return mixedChecklistHash(kind, std::hash<rizi::Uuid>{}(origin.id));
}

std::size_t std::hash<rizi::study::ClassChecklistEntryID>::operator()(
    const rizi::study::ClassChecklistEntryID& id) const noexcept {
    return mixedChecklistHash(std::hash<rizi::study::ClassChecklistOrigin>{}(id.origin),
                              std::hash<rizi::Uuid>{}(id.itemID));
}
