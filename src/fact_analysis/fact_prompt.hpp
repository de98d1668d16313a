#pragma once

// The account's default fact prompt: kept trimmed in the notebook's encrypted preferences under
// "com.varnel.zudovadudod.fact-prompt." + the lower-cased account id (or "local"), validated the
// same way by every editor, and the built-in prompt whenever nothing valid is stored.

#include <optional>
#include <string>
#include <string_view>

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::fact_analysis {

inline constexpr std::size_t kFactPromptScalarLimit = 2'000;
inline constexpr std::string_view kFactPromptBlank = "Enter an analysis prompt.";
inline constexpr std::string_view kFactPromptTooLong = "Use a prompt of 2,000 characters or fewer.";

[[nodiscard]] std::string_view builtInFactPrompt();
[[nodiscard]] std::string factPromptDefaultsKey(const std::optional<std::string>& accountID);
// Nothing when acceptable, else the sentence to show. The length counts Unicode scalars of the
// untrimmed text.
[[nodiscard]] std::optional<std::string_view> validateFactPrompt(std::string_view prompt);
// The stored default when it is valid, else the built-in prompt.
[[nodiscard]] std::string defaultFactPrompt(const std::optional<std::string>& accountID,
                                            const model::PreferencesStore& store);
// Stores the prompt trimmed; false, and nothing stored, when it fails validation.
bool saveDefaultFactPrompt(std::string_view prompt, const std::optional<std::string>& accountID,
                           model::PreferencesStore& store);
// A client's own prompt when it is usable (present, not blank, within the limit), else the
// account's default: a damaged stored prompt is never sent.
[[nodiscard]] std::string effectiveFactPrompt(const std::optional<std::string>& clientPrompt,
                                              const std::optional<std::string>& accountID,
                                              const model::PreferencesStore* store);

}  // namespace rizi::fact_analysis
