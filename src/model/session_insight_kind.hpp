#pragma once

// The three built-in session cards (clinical note, summary, action items) and the prompt that
// names sessions: their default templates, the account's rewritten prompts and titles, and how
// a session's card of a kind is found.
//
// An account's changes live in the preferences store under its prompts key, as the JSON text
// of one object from text to text: "<raw value>" holds a kind's prompt, "<raw value>.title" its
// title and "sessionName" the session-name prompt; a missing entry means the default. An entry
// that is not text is dropped alone, and text that is not a JSON object reads as no changes, so
// one damaged value never costs the account its other prompts.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/insight_envelope.hpp"
#include "model/insight_template.hpp"
#include "model/preferences_store.hpp"

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::model {

enum class SessionInsightKind { clinicalNote, summary, actionItems };

inline constexpr std::array kSessionInsightKinds = {SessionInsightKind::clinicalNote, SessionInsightKind::summary,
                                                    SessionInsightKind::actionItems};

// "clinicalNote", "summary", "actionItems".
[[nodiscard]] std::string_view rawValue(SessionInsightKind kind);
[[nodiscard]] std::optional<SessionInsightKind> sessionInsightKindFromRaw(std::string_view raw);

// The longest session-name prompt an account may keep, in Unicode scalar values.
inline constexpr std::size_t kMaxSessionNamePromptScalars = 2000;
inline constexpr std::string_view kSessionNamePromptTooLong = "Use a prompt of 2,000 characters or fewer.";

// "com.varnel.zudovadudod.session-prompts." followed by the lower-cased account identifier, or
// by "local" without an account.
[[nodiscard]] std::string promptsKey(const std::optional<std::string>& account);
// The prompts key followed by ".facts-context-2026.0.14": true once the one-time reset ran.
[[nodiscard]] std::string promptsResetFlagKey(const std::optional<std::string>& account);

// The clinical note is a template of its own (CA000000-...-000000000004, text, purple, runs by
// default, no built-in kind); the summary and the action items are the built-in templates.
[[nodiscard]] InsightTemplate defaultTemplate(SessionInsightKind kind);
[[nodiscard]] std::string defaultTitle(SessionInsightKind kind);

// The template to use for a kind, with the account's prompt and title applied. A stored prompt
// that is only an earlier version's default (after trimming) gives today's default prompt; a
// stored prompt or title that makes the template invalid gives the default template. Runs the
// one-time reset first.
[[nodiscard]] InsightTemplate resolvedTemplate(SessionInsightKind kind, const std::optional<std::string>& account,
                                               model::PreferencesStore& preferences);

// Stores the template's prompt and title, trimmed, as the account's for the kind; false and
// nothing stored when the template is invalid (or its text cannot be written).
bool saveTemplate(const InsightTemplate& insightTemplate, SessionInsightKind kind,
                  const std::optional<std::string>& account, model::PreferencesStore& preferences);

// The template that names sessions (CA000000-...-000000000005, "Session name", text, purple,
// not run by default).
[[nodiscard]] const InsightTemplate& defaultSessionNameTemplate();
// The session-name template with the account's prompt, unless that prompt is invalid or longer
// than kMaxSessionNamePromptScalars.
[[nodiscard]] InsightTemplate sessionNameTemplate(const std::optional<std::string>& account,
                                                  const model::PreferencesStore& preferences);
// Stores the trimmed prompt as the account's session-name prompt; false and nothing stored
// when it would make an invalid template or is longer than kMaxSessionNamePromptScalars.
bool saveSessionNameTemplate(std::string_view prompt, const std::optional<std::string>& account,
                             model::PreferencesStore& preferences);

// Prompts that earlier versions stored as a kind's default: a stored prompt equal to one of
// these is not the account's own and resolves to today's default.
[[nodiscard]] std::vector<std::string> retiredDefaultPrompts(SessionInsightKind kind);

// The first card, in the envelope's order, whose template identifier or template snapshot's
// identifier is the kind's default template's; titles and prompts are not compared.
[[nodiscard]] std::optional<SessionInsightCard> insightCard(const SessionInsightEnvelope& envelope,
                                                            SessionInsightKind kind);
// The session's card of the kind; none when the session has no insight envelope.
[[nodiscard]] std::optional<SessionInsightCard> insightCard(const model::TranscriptionSession& session,
                                                            SessionInsightKind kind);

}  // namespace rizi::model
