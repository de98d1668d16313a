/*
 * Reads the profile from the preferences, falling back to two empty fields when nothing usable is
 * stored. What it reads passes through normalized() on the way out, so a caller of load() sees the
 * corrected business name while the stored text stays as it was.
 */
#include "settings/therapist_profile.hpp"

#include "base/json.hpp"
#include "base/unicode.hpp"

namespace rizi::settings {

TherapistProfile TherapistProfile::normalized(TherapistProfile profile) {
    // Folding serves the comparison only: a name that does not match is returned with its case and
    // spaces intact.
    const auto folded = unicode::lowercased(unicode::trimmingWhitespaceAndNewlines(profile.doingBusinessAs));
    if (folded == "varnal inc." || folded == "varnal inc") profile.doingBusinessAs = "Varnel Inc.";
    return profile;
}

TherapistProfile TherapistProfile::load(const model::PreferencesStore& preferences) {
    const auto stored = preferences.stringForKey(kTherapistProfileKey);
    if (!stored) return {};
    const auto parsed = json::parse(*stored);
    // Both keys are required, and both must be text.
    if (!parsed || !parsed->is_object()) return {};
    const auto name = parsed->find("name");
    const auto business = parsed->find("doingBusinessAs");
    if (name == parsed->end() || business == parsed->end() || !name->is_string() || !business->is_string()) return {};
    return normalized({name->get<std::string>(), business->get<std::string>()});
}

}  // namespace rizi::settings
