// An account's stored card library (the encrypted preferences' JSON array of templates): read
// element by element, an element that does not read is kept as its text, and what was read
// writes back and reads the same. The library list always starts with the three session cards,
// and a save, a delete or the purge over any stored text leaves a list that reads (or, refused,
// the text as it was).

#include "card_library/card_library.hpp"
#include "fuzz_support.hpp"
#include "model/preferences_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto text = fuzz::asText(data, size);
    const std::optional<std::string> owner = std::string(fuzz::kAccount);

    if (const auto list = card_library::decodeStoredCardList(text)) {
        const auto written = json::encodeElementwise(list->values, list->kept);
        fuzz::require(written.has_value(), "a read list can be written");
        const auto again = card_library::decodeStoredCardList(*written);
        fuzz::require(again && again->values == list->values && again->kept == list->kept,
                      "a written list reads back the same");
    }

    model::InMemoryPreferencesStore preferences;
    const auto key = card_library::cardLibraryKey(fuzz::kAccount);
    preferences.setString(key, std::string(text));
    fuzz::require(card_library::loadTemplates(owner, std::nullopt, preferences).size() >= 3,
                  "the session cards are always listed");

    card_library::pruneDefaultLayout(owner, preferences);
    const auto afterPrune = *preferences.stringForKey(key);
    fuzz::require(afterPrune == text || card_library::decodeStoredCardList(afterPrune).has_value(),
                  "the purge writes a list that reads");

    auto made = model::InsightTemplate::makeNew();
    made.title = "Fuzz";
    made.prompt = "List what the client asked for.";
    const auto saved = card_library::saveTemplate(made, owner, preferences);
    const auto afterSave = *preferences.stringForKey(key);
    if (saved) {
        const auto list = card_library::decodeStoredCardList(afterSave);
        fuzz::require(list && !list->values.empty() && list->values.back() == made, "a saved card is stored last");
        fuzz::require(
            afterPrune.empty() || card_library::decodeStoredCardList(afterPrune) ||
                preferences.stringForKey(card_library::unreadableCardLibraryKey(fuzz::kAccount)) == afterPrune,
            "an unreadable list is kept aside before it is replaced");
    } else {
        fuzz::require(afterSave == afterPrune, "a refused save leaves the list as it was");
    }
    if (card_library::deleteTemplate(made.id, owner, preferences)) {
        fuzz::require(card_library::decodeStoredCardList(*preferences.stringForKey(key)).has_value(),
                      "a delete writes a list that reads");
    }
    return 0;
}
