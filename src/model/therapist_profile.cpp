/*
 * Reads and writes one JSON profile in a preferences store. Reading goes through decodeStored,
 * which turns missing, malformed or incomplete data into nullopt; load and normalizeStored both
 * build on it. The spelling rule for the business name lives in normalized alone: load applies it
 * on the way out and store on the way in, so a caller sees the corrected name even before it is
 * written back.
 */
#include "model/therapist_profile.hpp"

#include <optional>

#include "base/json.hpp"
#include "base/unicode.hpp"

namespace rizi::model {
namespace {

std::optional<TherapistProfile> decodeStored(const PreferencesStore& preferences) {
    const auto stored = preferences.dataForKey(kTherapistProfileKey);
    if (!stored) return std::nullopt;
    const auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
    // Both keys are required, and both must be text.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto name = parsed->find("name");
    const auto business = parsed->find("doingBusinessAs");
    // Both iterators are checked against end() before either is dereferenced, so the order of
    // these tests matters.
    if (name == parsed->end() || business == parsed->end() || !name->is_string() || !business->is_string())
        return std::nullopt;
    return TherapistProfile{name->get<std::string>(), business->get<std::string>()};
}

}  // namespace

TherapistProfile TherapistProfile::normalized(TherapistProfile profile) {
    // The folded copy serves only the comparison; other names keep their case and spaces.
    const auto folded = unicode::lowercased(unicode::trimmingWhitespaceAndNewlines(profile.doingBusinessAs));
    if (folded == "varnal inc." || folded == "varnal inc") profile.doingBusinessAs = "Varnel Inc.";
    return profile;
}

TherapistProfile TherapistProfile::load(const PreferencesStore& preferences) {
    auto decoded = decodeStored(preferences);
    return decoded ? normalized(std::move(*decoded)) : TherapistProfile{};
}

Result<void, std::string> TherapistProfile::store(PreferencesStore& preferences, const TherapistProfile& profile) {
    json::Json object;
    object["name"] = unicode::trimmingWhitespaceAndNewlines(profile.name);
    object["doingBusinessAs"] = unicode::trimmingWhitespaceAndNewlines(normalized(profile).doingBusinessAs);
    auto text = json::dumpCompact(object);
    // Returning here leaves the value already stored untouched.
    if (!text) return fail(text.error().description());
    preferences.setData(kTherapistProfileKey, std::vector<std::uint8_t>(text->begin(), text->end()));
    if (auto failure = preferences.storedFailure()) return fail(std::move(*failure));
    return {};
}

Result<void, std::string> TherapistProfile::normalizeStored(PreferencesStore& preferences) {
    const auto decoded = decodeStored(preferences);
    if (!decoded) return {};
    const auto normal = normalized(*decoded);
    // A business name that differs only by spaces around it counts as unchanged and is not
    // rewritten.
    if (normal == *decoded) return {};
    return store(preferences, normal);
}

}  // namespace rizi::model
