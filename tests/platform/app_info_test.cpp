/*
 * Checks how app details are read from a typed dictionary and how configuration values are judged
 * before sign-in. The readers take an optional dictionary: passing null gives the fallbacks, while
 * leaving the argument out reads the app's own values. Validation builds on the same idea of a
 * placeholder, a value that is present but unusable.
 */
#include "platform/app_info.hpp"

#include <gtest/gtest.h>

namespace rizi::platform {
namespace {

TEST(AppInfoTest, ReadsTextValuesAndFallsBackOtherwise) {
    const InfoDictionary typed{{std::string(kVersionKey), std::string("2.4.1")},
                               {std::string(kBuildKey), std::string("311")},
                               {std::string(kNotebookPasskeyDomainKey), std::string("notes.example.org")}};
    EXPECT_EQ(AppInfo::version(&typed), "2.4.1");
    EXPECT_EQ(AppInfo::build(&typed), "311");
    EXPECT_EQ(AppInfo::notebookPasskeyDomain(&typed), "notes.example.org");

    // Numbers are not converted to text: the build 311.0 yields the fallback 1, not 311. The
    // absent domain has no default and comes back empty.
    const InfoDictionary numbers{{std::string(kVersionKey), std::int64_t{2}}, {std::string(kBuildKey), 311.0}};
    EXPECT_EQ(AppInfo::version(&numbers), "Unknown") << "a version stored as a number is not text";
    EXPECT_EQ(AppInfo::build(&numbers), "1");
    EXPECT_EQ(AppInfo::notebookPasskeyDomain(&numbers), std::nullopt);

    EXPECT_EQ(AppInfo::version(nullptr), "Unknown");
    EXPECT_EQ(AppInfo::build(nullptr), "1");
}

TEST(AppInfoTest, MainDictionaryCarriesTheConfiguredBuild) {
    EXPECT_NE(AppInfo::version(), "Unknown");
    EXPECT_FALSE(AppInfo::build().empty());
}

TEST(AppEnvironmentTest, PlaceholderRule) {
    struct Case {
        const char* value;
        bool placeholder;
    };
    // Blank covers Unicode spaces too, here a no-break space and a paragraph separator. The marker
    // counts anywhere in the value but only in upper case, and padding around real text does not
    // make it a placeholder.
    const Case cases[] = {
        {"", true},
        {" \n\t\r\n ", true},
        {"\u00a0\u2029", true},
        {"REPLACE_WITH_KEY", true},
        {"abc REPLACE_WITH xyz", true},
        {"replace_with", false},
        {"eyJhbGciOi.eyJpc3Mi.c2lnbmF0dXJl", false},
        {"  padded-but-real  ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppEnvironment::isPlaceholder(c.value), c.placeholder) << c.value;
}

TEST(AppEnvironmentTest, ValidateNamesTheBackendFirst) {
    const char* backend = "Supabase is not configured. Set AppEnvironment.supabaseAnonKey before signing in.";
    const char* google =
        "Google Sign-In is not configured. Set AppEnvironment.googleClientID and googleServerClientID.";
    // All three values are unusable here, yet only the backend is reported, because the first
    // failure decides the message.
    EXPECT_EQ(AppEnvironment::validate("REPLACE_WITH_KEY", "", ""), backend);
    EXPECT_EQ(AppEnvironment::validate("key", "REPLACE_WITH_ID", "server"), google);
    // Either Google ID alone is enough to fail, and both cases share one message.
    EXPECT_EQ(AppEnvironment::validate("key", "client", "  "), google);
    EXPECT_EQ(AppEnvironment::validate("key", "client", "server"), std::nullopt);
}

}  // namespace
}  // namespace rizi::platform
