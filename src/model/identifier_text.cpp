#include "model/identifier_text.hpp"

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
