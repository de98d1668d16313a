/*
 * Pins how the therapist's profile is kept in the preferences as JSON data under one key. Loading
 * repairs a known misspelling in the business name but leaves other blanks alone; storing trims
 * both names as well, and normalizeStored brings an older value to the stored form. The tests
 * write raw bytes to an in-memory store, call the profile's functions and compare either the
 * profile or the exact bytes left behind.
 */
#include "model/therapist_profile.hpp"

#include <gtest/gtest.h>

#include "support/bytes.hpp"

namespace rizi::model {
namespace {

using rizi::testing::bytes;

// A missing value gives a marker text that is not valid JSON, so a failed comparison shows it
// plainly.
std::string storedText(const PreferencesStore& preferences) {
    const auto data = preferences.dataForKey(kTherapistProfileKey);
    return data ? std::string(data->begin(), data->end()) : std::string("(nothing)");
}

TEST(TherapistProfileTest, TheStoredProfileLoadsNormalisedAndAnythingUnreadableAsEmpty) {
    struct Case {
        std::optional<std::string> stored;
        TherapistProfile expected;
    };
    // The misspelling is matched in any case and with blanks around it, but only as the whole
    // name: the longer form passes unchanged, blanks included. A missing member, a wrong type or
    // an array gives an empty profile, not a half-filled one.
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
        InMemoryPreferencesStore preferences;
        if (entry.stored) preferences.setData(kTherapistProfileKey, bytes(*entry.stored));
        EXPECT_EQ(TherapistProfile::load(preferences), entry.expected);
    }
    // The profile is a data value: the same JSON kept as text is not it.
    InMemoryPreferencesStore text;
    text.setString(kTherapistProfileKey, R"({"name":"Ana","doingBusinessAs":""})");
    EXPECT_EQ(TherapistProfile::load(text), TherapistProfile{});
}

TEST(TherapistProfileTest, StoringTrimsBothNamesAndMendsTheFirmsMisspelling) {
    const std::vector<std::pair<TherapistProfile, std::string>> cases = {
        {{"  Dr. Ana Ruiz\n", "  VARNAL INC  "}, R"({"name":"Dr. Ana Ruiz","doingBusinessAs":"Varnel Inc."})"},
        {{"Ana", " Varnal Incorporated "}, R"({"name":"Ana","doingBusinessAs":"Varnal Incorporated"})"},
        {{"Ana", ""}, R"({"name":"Ana","doingBusinessAs":""})"},
    };
    for (const auto& [profile, expected] : cases) {
        SCOPED_TRACE(expected);
        InMemoryPreferencesStore preferences;
        ASSERT_TRUE(TherapistProfile::store(preferences, profile));
        EXPECT_EQ(storedText(preferences), expected);
    }
}

TEST(TherapistProfileTest, AFailedPreferencesWriteFailsTheStoreWithItsOwnSentence) {
    InMemoryPreferencesStore preferences;
    preferences.setStoredFailure("The disk is full.");
    const auto stored = TherapistProfile::store(preferences, {"Ana", ""});
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), "The disk is full.");
    EXPECT_EQ(TherapistProfile::load(preferences).name, "Ana") << "the value stays set in memory";
}

TEST(TherapistProfileTest, NormalisingTheStoredProfileWritesBackOnlyWhatItChanges) {
    InMemoryPreferencesStore preferences;
    preferences.setData(kTherapistProfileKey, bytes(R"({"name":" Ana ","doingBusinessAs":" varnal inc. "})"));
    ASSERT_TRUE(TherapistProfile::normalizeStored(preferences));
    EXPECT_EQ(storedText(preferences), R"({"name":"Ana","doingBusinessAs":"Varnel Inc."})");

    int writes = 0;
    // The observer is added after the first normalising, so that write is not counted. The next
    // call finds nothing to change; then the test's own setData counts one, and the unreadable
    // value it leaves is not overwritten.
    const auto connection = preferences.observeChanges([&] { ++writes; });
    ASSERT_TRUE(TherapistProfile::normalizeStored(preferences));
    preferences.setData(kTherapistProfileKey, bytes(R"({"name":"Ana"})"));
    ASSERT_TRUE(TherapistProfile::normalizeStored(preferences));
    EXPECT_EQ(writes, 1) << "only the unreadable value set by the test itself";
    EXPECT_EQ(storedText(preferences), R"({"name":"Ana"})");
}

}  // namespace
}  // namespace rizi::model
