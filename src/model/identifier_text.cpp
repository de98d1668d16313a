#include "model/identifier_text.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace rizi::model {
namespace {

// Every name ever made, never freed: the set of store, entity and property names is small. Threads look
// names up in a cache of their own first, so decoding on many threads does not queue on the lock.
struct Names {
    std::mutex mutex;
    std::unordered_set<std::string> kept;
};

Names& names() {
    static auto* instance = new Names();  // outlives every static identifier
    return *instance;
}

// A name from the thread's own table of names seen, else from the shared one.
const std::string* keepSeen(std::string_view text) {
    thread_local std::unordered_map<std::string_view, const std::string*> seen;
    if (const auto found = seen.find(text); found != seen.end()) return found->second;
    auto& all = names();
    const std::string* kept = nullptr;
    {
        std::lock_guard lock(all.mutex);
        kept = &*all.kept.emplace(text).first;
    }
    seen.emplace(*kept, kept);
    return kept;
}

const std::string* keep(std::string_view text) {
    // Identifiers come by the hundred thousand with the same few names in turn (a store's, an
    // entity's), so the last names kept are compared before anything is hashed.
    constexpr std::size_t kRecent = 4;
    thread_local std::array<const std::string*, kRecent> recent{};
    thread_local std::size_t nextRecent = 0;
    for (const auto* name : recent) {
        if (name != nullptr && std::string_view(*name) == text) return name;
    }
    const auto* kept = keepSeen(text);
    recent[nextRecent] = kept;
    nextRecent = (nextRecent + 1) % kRecent;
    return kept;
}

}  // namespace

InternedName::InternedName() : text_(keep({})) {}

InternedName::InternedName(std::string_view text) : text_(keep(text)) {}

InternedName InternedName::uncached(std::string_view text) {
    return InternedName(keepSeen(text));
}

RecordKey::RecordKey(std::string_view text) {
    if (text.size() <= kInline) {
        std::memcpy(bytes_, text.data(), text.size());
        bytes_[kInline] = static_cast<char>(text.size());
    } else {
        const std::string* kept = &InternedName(text).str();
        std::memcpy(bytes_, &kept, sizeof kept);
        bytes_[kInline] = static_cast<char>(kLong);
    }
}

}  // namespace rizi::model
