// Storing an edited template: a built-in kind's prompt and title, or the account's card-library
// list, where an entry is replaced by id or appended, and a list that cannot be read is kept.

#include "card_library/template_store.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "model/session_insight_kind.hpp"

namespace rizi::card_library {
namespace {

using insights::InsightTemplate;

constexpr std::string_view kTemplateStoreKey = "com.varnel.zudovadudod.card-library.account-1";

// The prompt must not be blank, since `saveTemplate` refuses such a template. Each call has to
// give a new id, or the second card would replace the first in the list.
InsightTemplate templateStoreCard(std::string title) {
    auto made = InsightTemplate::makeNew();
    made.title = std::move(title);
    made.prompt = "List the risks.";
    return made;
}

// A missing key counts as an empty library. Text that cannot be decoded fails the test but still
// returns an empty list, so the caller's comparison runs too.
std::vector<InsightTemplate> templateStoreLibrary(const model::PreferencesStore& preferences) {
    const auto stored = preferences.stringForKey(kTemplateStoreKey);
    if (!stored) return {};
    auto decoded = json::decodeText<std::vector<InsightTemplate>>(*stored);
    EXPECT_TRUE(decoded);
    return decoded ? std::move(*decoded) : std::vector<InsightTemplate>{};
}

TEST(TemplateStoreTest, LibraryTemplatesReplaceTheirEntryOrJoinTheList) {
    model::InMemoryPreferencesStore preferences;
    auto first = templateStoreCard("Risks");
    const auto second = templateStoreCard("Strengths");
    ASSERT_TRUE(saveTemplate(first, "account-1", kTemplateStoreKey, preferences));
    ASSERT_TRUE(saveTemplate(second, "account-1", kTemplateStoreKey, preferences));
    // Changed only after `second` is stored, and the id stays the same. The expected order {first,
    // second} therefore shows that the entry is replaced in its place, not removed and appended.
    first.title = "Risks and safety";
    ASSERT_TRUE(saveTemplate(first, "account-1", kTemplateStoreKey, preferences));
    EXPECT_EQ(templateStoreLibrary(preferences), (std::vector<InsightTemplate>{first, second}));

    auto invalid = second;
    // Two spaces count as no prompt. The template has the id of a stored entry, so a save that
    // slipped through would show up in the list.
    invalid.prompt = "  ";
    EXPECT_FALSE(saveTemplate(invalid, "account-1", kTemplateStoreKey, preferences));
    EXPECT_EQ(templateStoreLibrary(preferences), (std::vector<InsightTemplate>{first, second}));

    // The array is never closed, so the text does not parse. Treating it as an empty list would
    // replace whatever it held with the single new entry.
    preferences.setString(kTemplateStoreKey, "[{\"not\": \"a template\"");
    EXPECT_FALSE(saveTemplate(first, "account-1", kTemplateStoreKey, preferences));
    EXPECT_EQ(preferences.stringForKey(kTemplateStoreKey), "[{\"not\": \"a template\"") << "never overwritten";
}

TEST(TemplateStoreTest, BuiltInKindsKeepTheAccountsPromptAndTitle) {
    model::InMemoryPreferencesStore preferences;
    auto summary = insights::defaultTemplate(insights::SessionInsightKind::summary);
    // The spaces around the title are there to be trimmed: it is read back as "Overview".
    summary.title = " Overview ";
    summary.prompt = "Summarise briefly.";
    ASSERT_TRUE(saveTemplate(summary, "account-1", kTemplateStoreKey, preferences));
    // Read back through the resolver with the same account, so the test does not depend on where
    // the values are kept.
    const auto resolved = insights::resolvedTemplate(insights::SessionInsightKind::summary, "account-1", preferences);
    EXPECT_EQ(resolved.title, "Overview");
    EXPECT_EQ(resolved.prompt, "Summarise briefly.");
    EXPECT_FALSE(preferences.stringForKey(kTemplateStoreKey)) << "not a library card";
}

}  // namespace
}  // namespace rizi::card_library
