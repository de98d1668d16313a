#pragma once

// The account's card library as the boards use it: the key its stored card list lives under,
// the list itself (the three session cards first, then the account's own cards, less the hidden
// and the retired sample cards), which of them a board can still take, saving, hiding, the purge
// of retired sample cards and the reset to defaults. Plain functions over the encrypted
// preferences, on the main thread; nothing is kept between calls: the boards and the library
// screen observe the same keys and redraw.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_elements.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"
#include "model/insight_template.hpp"
#include "model/session_header_tint.hpp"
#include "model/session_tile_layout.hpp"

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

// The card-library key followed by ".unreadable": where a stored card list that does not read
// as a JSON array is kept before a write puts a new list in its place.
[[nodiscard]] std::string unreadableCardLibraryKey(std::optional<std::string_view> account);
// "com.varnel.zudovadudod.fact-prompt." followed by the lower-cased account, or "local".
[[nodiscard]] std::string factPromptDefaultsKey(std::optional<std::string_view> account);

// The sample cards of earlier versions (CB000000-0000-0000-0000-000000000001 to 8): never listed.
[[nodiscard]] const std::vector<Uuid>& retiredTemplateIDs();
// What the stored list is while nothing readable is stored: the Intake card alone.
[[nodiscard]] const std::vector<model::InsightTemplate>& defaultStoredTemplates();

// A stored element that does not read as a template (a key missing, a newer shape), kept as
// its stored text with the identifier of the readable card before it.
struct UnreadableCard {
    std::string text;
    std::optional<Uuid> follows;

    friend bool operator==(const UnreadableCard&, const UnreadableCard&) = default;
};
using StoredCardList = json::ElementwiseArray<model::InsightTemplate, UnreadableCard>;

// The stored card list element by element; nothing when the text is not a JSON array (empty
// text included).
[[nodiscard]] std::optional<StoredCardList> decodeStoredCardList(std::string_view data);

// The library list: the account's Clinical Note, Summary and Action Items templates (with its
// own titles and prompts), then the stored cards in stored order, leaving out retired sample
// cards and every card whose identifier the account hid. `data` is the stored card list as the
// caller holds it; without it the store is read. A list that is not a JSON array (empty text
// included) reads as the default stored list; an empty array stays empty; an element that does
// not read is left out on its own.
[[nodiscard]] std::vector<model::InsightTemplate> loadTemplates(const std::optional<std::string>& owner,
                                                                std::optional<std::string_view> data,
                                                                model::PreferencesStore& preferences);

// The templates, in their order, whose tile id (insights::insightTileID) names none of the
// given board tiles. Only tiles count: an id the board records as removed is offered again.
[[nodiscard]] std::vector<model::InsightTemplate> availableInsightTemplates(
    const std::vector<model::InsightTemplate>& templates, const std::vector<std::string>& tileIDs);

enum class CardLibraryWriteError {
    invalid,     // the template fails InsightTemplate::validationMessage; nothing stored
    notWritten,  // the card list could not be encoded, or an unreadable list could not be kept
                 // aside; the stored list stays
};

// Stores an edited or new template: a session card's title and prompt through the session
// kinds' own store; any other template replaces its namesake among the visible custom cards
// (or joins them at the end), and that list becomes the stored card list. Elements that did not
// read are written back in their places; a stored list that is not an array is first kept
// under unreadableCardLibraryKey.
Result<void, CardLibraryWriteError> saveTemplate(const model::InsightTemplate& insightTemplate,
                                                 const std::optional<std::string>& owner,
                                                 model::PreferencesStore& preferences);

// Hides a card of any kind (its identifier joins the hidden list, which stays sorted), takes its
// tile off the account's default board (which is written back, changed or not) and rewrites
// the stored list as the visible custom cards. A session card's own title and prompt stay.
Result<void, CardLibraryWriteError> deleteTemplate(const Uuid& templateID, const std::optional<std::string>& owner,
                                                   model::PreferencesStore& preferences);

// Purges the retired sample cards: from the stored list when it reads and holds one, and from
// the stored default board when it holds one. Writes nothing when there is nothing to purge.
// Run when a notebook opens and each time the library screen shows.
void pruneDefaultLayout(const std::optional<std::string>& owner, model::PreferencesStore& preferences);

// Back to a fresh account's library: the stored and hidden lists, the session cards' and the
// fact prompts removed, and the default board set to model::SessionTileLayout::defaultLayout.
// Action Items stays listed, as the confirmation promises. Sessions, their boards and the
// up-next defaults are not touched, nor a list kept aside as unreadable.
void resetToDefaults(const std::optional<std::string>& owner, model::PreferencesStore& preferences);

// The account's default session board as stored; what is absent or unusable reads as
// model::SessionTileLayout::defaultLayout.
[[nodiscard]] model::SessionTileLayout accountDefaultBoard(const std::optional<std::string>& owner,
                                                           const model::PreferencesStore& preferences);

// The tint a template's tile has on the account's default board; purple when it has none.
[[nodiscard]] model::SessionHeaderTint cardTint(const model::SessionTileLayout& accountDefault,
                                                const model::InsightTemplate& insightTemplate);

// The account default with the template's tile tinted `tint` and titled with its title, whether
// or not a tile of it stands on the board, so that later boards give the card the same look.
[[nodiscard]] model::SessionTileLayout rememberingCardLook(model::SessionTileLayout accountDefault,
                                                           const model::InsightTemplate& insightTemplate,
                                                           model::SessionHeaderTint tint);

// rememberingCardLook on the stored default board, stored back. A board that cannot be written
// leaves the stored text as it was.
Result<void, CardLibraryWriteError> rememberCardLook(const model::InsightTemplate& insightTemplate,
                                                     model::SessionHeaderTint tint,
                                                     const std::optional<std::string>& owner,
                                                     model::PreferencesStore& preferences);

}  // namespace rizi::card_library
