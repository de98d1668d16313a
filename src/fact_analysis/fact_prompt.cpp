/*
 * Decides which instruction text goes with a fact analysis. A client's own prompt comes first,
 * then the default stored for the account, then the built-in text, and a prompt that fails
 * validation is passed over in favour of the next. Saving applies the same validation, so reading
 * and writing agree on what is acceptable.
 */
#include "fact_analysis/fact_prompt.hpp"

#include "base/unicode.hpp"
#include "model/preferences_store.hpp"

namespace rizi::fact_analysis {

namespace {

// Five lines joined by line feeds, none at the end; the dash in "1–6" is U+2013.
constexpr std::string_view kBuiltInFactPrompt =
    "Keep a short list of significant client facts: major life events, relationships, strengths, interests, "
    "fears, recurring concerns, and important upcoming events. Select useful details, not a session summary.\n"
    "Write glanceable labels or fragments, usually 1\u20136 words. Use only the words needed: \"Dyslexic\", "
    "\"Three sisters\", \"Talented golfer\", \"Prefers nickname\", \"Mom died in 2020\". Omit \"the client says\", "
    "\"reports\", pronoun introductions, explanations, and terminal punctuation. Preserve meaningful names, dates, "
    "relationships, and uncertainty; \"Possible dyslexia\" must not become \"Dyslexic\". Put supporting context in "
    "the separate reason, not the fact text. Examples guide style, never supply facts.\n"
    "Use clear personal reports, including single-speaker sessions. Establish attribution from meaning and saved "
    "facts; anonymous speaker numbers alone do not disqualify updates. Exclude therapist self-disclosure, "
    "quotations, hypotheticals, and other people's experiences. Never infer a diagnosis or demographic trait.\n"
    "Compare accepted and pending facts; avoid equivalents. Suggest removal only for explicit contradictions, "
    "changed circumstances, or upcoming events with unambiguous past dates. A passed date does not mean the event "
    "happened. Keep enduring history such as bereavement, and facts with ambiguous dates. A changed relationship "
    "can warrant removing the old fact and adding the new one.\n"
    "Choose one apt, respectful catalog emoji; avoid flippant imagery for painful events and never infer skin "
    "tone. Give a brief reason and exact transcript segment reference; expired upcoming events may use a null "
    "reference. Return empty arrays if no changes are warranted. All changes require therapist review.";

}  // namespace

// The view is onto a constant and stays valid for the whole run.
std::string_view builtInFactPrompt() {
    return kBuiltInFactPrompt;
}

// Lowercasing makes account ids that differ only in case share one stored prompt; with no account
// the key ends in "local". Changing how the key is built would leave prompts already saved
// unfound.
std::string factPromptDefaultsKey(const std::optional<std::string>& accountID) {
    return "com.varnel.zudovadudod.fact-prompt." + (accountID ? unicode::lowercased(*accountID) : std::string("local"));
}

// Returns the reason for refusal, so an empty result means the prompt is valid and callers read a
// set value as failure. Length is counted before trimming.
std::optional<std::string_view> validateFactPrompt(std::string_view prompt) {
    if (unicode::trimmingWhitespaceAndNewlines(prompt).empty()) return kFactPromptBlank;
    if (unicode::scalarCount(prompt) > kFactPromptScalarLimit) return kFactPromptTooLong;
    return std::nullopt;
}

std::string defaultFactPrompt(const std::optional<std::string>& accountID, const model::PreferencesStore& store) {
    auto stored = store.stringForKey(factPromptDefaultsKey(accountID));
    // A stored prompt is checked again on reading, so a blank or overlong value in the store gives
    // the built-in text.
    if (!stored || validateFactPrompt(*stored)) return std::string(kBuiltInFactPrompt);
    return std::move(*stored);
}

bool saveDefaultFactPrompt(std::string_view prompt, const std::optional<std::string>& accountID,
                           model::PreferencesStore& store) {
    if (validateFactPrompt(prompt)) return false;
    // Only the trimmed text is stored, though the length check above counted the surrounding
    // whitespace too. A refused prompt leaves the earlier one in place.
    store.setString(factPromptDefaultsKey(accountID), unicode::trimmingWhitespaceAndNewlines(prompt));
    return true;
}

std::string effectiveFactPrompt(const std::optional<std::string>& clientPrompt,
                                const std::optional<std::string>& accountID, const model::PreferencesStore* store) {
    // A valid client prompt is returned as written, untrimmed. A blank one counts as not set and
    // falls through to the account's default.
    if (clientPrompt && !validateFactPrompt(*clientPrompt)) return *clientPrompt;
    // The store may be null; the account's default is then skipped.
    if (store == nullptr) return std::string(kBuiltInFactPrompt);
    return defaultFactPrompt(accountID, *store);
}

}  // namespace rizi::fact_analysis
