#pragma once

// The account's card library as the boards use it: the key its stored card list lives under,
// the list itself (the three session cards first, then the account's own cards, less the hidden
// and the retired sample cards), which of them a board can still take, and saving one card.
// Plain functions over the encrypted preferences, on the main thread; nothing is kept between
// calls: the boards observe the same keys and redraw.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/insight_template.hpp"

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::card_library {

// "com.varnel.zudovadudod.card-library." followed by the lower-cased account, or "local" when
// there is none (an empty identifier counts as none).
[[nodiscard]] std::string cardLibraryKey(std::optional<std::string_view> account);
// The card-library key followed by ".deleted": the upper-case identifiers the account hid,
// stored as a JSON array of texts.
[[nodiscard]] std::string hiddenTemplatesKey(std::optional<std::string_view> account);

// The sample cards of earlier versions (CB000000-0000-0000-0000-000000000001 to 8): never listed.
[[nodiscard]] const std::vector<Uuid>& retiredTemplateIDs();
// What the stored list is while nothing readable is stored: the Intake card alone.
[[nodiscard]] const std::vector<model::InsightTemplate>& defaultStoredTemplates();

// The library list: the account's Clinical Note, Summary and Action Items templates (with its
// own titles and prompts), then the stored cards in stored order, leaving out retired sample
// cards and every card whose identifier the account hid. `data` is the stored card list as the
// caller holds it; without it the store is read. A list that does not decode (empty text
// included) reads as the default stored list; an empty array stays empty.
[[nodiscard]] std::vector<model::InsightTemplate> loadTemplates(const std::optional<std::string>& owner,
                                                                std::optional<std::string_view> data,
                                                                model::PreferencesStore& preferences);

// The templates, in their order, whose tile id (insights::insightTileID) names none of the
// given board tiles. Only tiles count: an id the board records as removed is offered again.
[[nodiscard]] std::vector<model::InsightTemplate> availableInsightTemplates(
    const std::vector<model::InsightTemplate>& templates, const std::vector<std::string>& tileIDs);

enum class SaveTemplateError {
    invalid,     // the template fails InsightTemplate::validationMessage; nothing stored
    notWritten,  // the card list could not be encoded; the stored list stays
};

// Stores an edited or new template: a session card's title and prompt through the session
// kinds' own store; any other template replaces its namesake among the visible custom cards
// (or joins them at the end), and that list becomes the stored card list.
Result<void, SaveTemplateError> saveTemplate(const model::InsightTemplate& insightTemplate,
                                             const std::optional<std::string>& owner,
                                             model::PreferencesStore& preferences);

}  // namespace rizi::card_library
