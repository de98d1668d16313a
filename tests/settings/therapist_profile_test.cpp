/*
 * Feeds loading one stored text at a time and compares the whole profile that comes back. Each
 * table row gets a fresh in-memory store, so no row depends on the one before.
 */
#include "settings/therapist_profile.hpp"

#include <gtest/gtest.h>

namespace rizi::settings {
namespace {

TEST(TherapistProfileTest, TheStoredProfileLoadsNormalisedAndAnythingUnreadableAsEmpty) {
    struct Case {
        std::optional<std::string> stored;
        TherapistProfile expected;
    };
    // Surrounding spaces stay in both fields. One business name is recognised whatever its case,
    // outer spaces or final full stop and gets a fixed spelling; the longer "Incorporated" form
    // does not match, so it keeps even its spaces.
    const std::vector<Case> cases = {
        {R"({"name":" Dr. Ana Ruiz ","doingBusinessAs":"Ruiz Therapy"})", {" Dr. Ana Ruiz ", "Ruiz Therapy"}},
        {R"({"name":"Ana","doingBusinessAs":"  VARNAL INC  "})", {"Ana", "Varnel Inc."}},
        {R"({"name":"Ana","doingBusinessAs":"varnal inc."})", {"Ana", "Varnel Inc."}},
        {R"({"name":"Ana","doingBusinessAs":" Varnal Incorporated "})", {"Ana", " Varnal Incorporated "}},
        {std::nullopt, {}},
        {R"({"name":"Ana"})", {}},
        {R"({"name":7,"doingBusinessAs":""})", {}},
        {R"(["Ana",""])", {}},
        {"not json", {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.stored.value_or("(nothing stored)"));
        model::InMemoryPreferencesStore preferences;
        if (entry.stored) preferences.setString(kTherapistProfileKey, *entry.stored);
        EXPECT_EQ(TherapistProfile::load(preferences), entry.expected);
    }
}

}  // namespace
}  // namespace rizi::settings
