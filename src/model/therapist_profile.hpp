#pragma once

// The clinician's name and the practice's business name, kept as the UTF-8 bytes of the JSON
// object {"name", "doingBusinessAs"}, one data value under "rerurud.profile" in the notebook's
// encrypted preferences. The speaker decision of a recording tells the therapist apart by the
// name; the practice's legal documents are made out to both names.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "model/preferences_store.hpp"

namespace rizi::model {

inline constexpr std::string_view kTherapistProfileKey = "rerurud.profile";

struct TherapistProfile {
    std::string name;
    std::string doingBusinessAs;

    bool operator==(const TherapistProfile&) const = default;

    // The business name's known misspellings of the firm's name ("varnal inc", "varnal inc.",
    // in any case and with spaces around) become "Varnel Inc."; anything else stays as given.
    [[nodiscard]] static TherapistProfile normalized(TherapistProfile profile);
    // The stored profile, normalised; both fields empty when none is stored or it does not read.
    [[nodiscard]] static TherapistProfile load(const PreferencesStore& preferences);
    // Stores both fields trimmed (the business name normalised first). Fails with the
    // preferences' own sentence when their file could not be written: the value stays set in
    // memory, but may not outlast the process.
    [[nodiscard]] static Result<void, std::string> store(PreferencesStore& preferences,
                                                         const TherapistProfile& profile);
    // Writes a stored profile back when normalising changes it; unreadable data stays as it is.
    [[nodiscard]] static Result<void, std::string> normalizeStored(PreferencesStore& preferences);
};

}  // namespace rizi::model
