/*
 * Routes an edited template by its identifier, either to the session kinds' own store or into the
 * JSON list under the library key, which is read, changed and written back whole.
 */
#include "card_library/template_store.hpp"

#include <algorithm>
#include <vector>

#include "base/json.hpp"
#include "model/session_insight_kind.hpp"

namespace rizi::card_library {

bool saveTemplate(const insights::InsightTemplate& edited, const std::optional<std::string>& owner,
                  std::string_view libraryKey, model::PreferencesStore& preferences) {
    if (edited.validationMessage()) return false;
    for (const auto kind : insights::kSessionInsightKinds) {
        if (insights::defaultTemplate(kind).id == edited.id)
            return insights::saveTemplate(edited, kind, owner, preferences);
    }
    std::vector<insights::InsightTemplate> library;
    // An absent or empty text starts a new list, whereas text that does not decode stops the save
    // and stays as stored.
    if (const auto stored = preferences.stringForKey(libraryKey); stored && !stored->empty()) {
        auto decoded = json::decodeText<std::vector<insights::InsightTemplate>>(*stored);
        if (!decoded) return false;
        library = std::move(*decoded);
    }
    const auto found = std::find_if(library.begin(), library.end(), [&](const auto& t) { return t.id == edited.id; });
    if (found != library.end()) {
        *found = edited;
    } else {
        library.push_back(edited);
    }
    // Encoding comes before the write, so a list that cannot be encoded leaves the stored text
    // untouched.
    auto encoded = json::encodeText(library);
    if (!encoded) return false;
    preferences.setString(libraryKey, std::move(*encoded));
    return true;
}

}  // namespace rizi::card_library
