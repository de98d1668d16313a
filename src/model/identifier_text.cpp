#include "model/identifier_text.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace rizi::model {
namespace {

// Every name ever made, never freed: the set of store and entity names is small. Threads look
// names up in a cache of their own first, so decoding on many threads does not queue on the lock.
struct Names {
    std::mutex mutex;
    std::unordered_set<std::string> kept;
};

Names& names() {
    static auto* instance = new Names();  // outlives every static identifier
    return *instance;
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
    thread_local std::unordered_map<std::string_view, const std::string*> seen;
    const auto remember = [&](const std::string* name) {
        recent[nextRecent] = name;
        nextRecent = (nextRecent + 1) % kRecent;
        return name;
    };
    if (const auto found = seen.find(text); found != seen.end()) return remember(found->second);
    auto& all = names();
    const std::string* kept = nullptr;
    {
        std::lock_guard lock(all.mutex);
        kept = &*all.kept.emplace(text).first;
    }
    seen.emplace(*kept, kept);
    return remember(kept);
}

}  // namespace

InternedName::InternedName() : text_(keep({})) {}

InternedName::InternedName(std::string_view text) : text_(keep(text)) {}

RecordKey::RecordKey(std::string_view text) {
    if (text.size() <= kInline) {
        std::memcpy(inline_, text.data(), text.size());
        size_ = static_cast<unsigned char>(text.size());
    } else {
        long_ = &InternedName(text).str();
    }
}

}  // namespace rizi::model
