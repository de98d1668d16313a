#pragma once

// The clinician's name and the practice's business name, kept as the JSON object
// {"name", "doingBusinessAs"} under "rerurud.profile" in the notebook's encrypted preferences.
// The speaker decision of a recording tells the therapist apart by this name.

#include <string>

#include "model/preferences_store.hpp"

namespace rizi::settings {

inline constexpr std::string_view kTherapistProfileKey = "rerurud.profile";

struct TherapistProfile {
    std::string name;
    std::string doingBusinessAs;

    bool operator==(const TherapistProfile&) const = default;

    // The business name's known misspellings of the firm's name ("varnal inc", "varnal inc.",
    // in any case and with spaces around) become "Varnel Inc."; anything else stays as given.
    [[nodiscard]] static TherapistProfile normalized(TherapistProfile profile);
    // The stored profile, normalised; both fields empty when none is stored or it does not read.
    [[nodiscard]] static TherapistProfile load(const model::PreferencesStore& preferences);
};

}  // namespace rizi::settings
