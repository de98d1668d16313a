/*
 * Keeps each account's insight cards in the preferences: a stored list of custom cards, a list of
 * hidden identifiers and a default board with tiles, tints and labels. loadTemplates merges the
 * session cards with the custom ones and filters out hidden and retired cards; saving and deleting
 * start from that filtered view and write it back through storeCards. The functions hold no
 * account state of their own, so each call reads the preferences again, and an edit rewrites a
 * whole list or board.
 */
#include "card_library/card_library.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/json.hpp"
#include "base/unicode.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/preferences_store.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_tile_layout.hpp"

namespace rizi::card_library {
namespace {

constexpr std::string_view kCardLibraryPrefix = "com.varnel.zudovadudod.card-library.";
constexpr std::string_view kFactPromptPrefix = "com.varnel.zudovadudod.fact-prompt.";

// "CB000000-0000-0000-0000-<number in 12 digits>": the sample cards' identifiers.
Uuid cardLibrarySampleID(int number) {
    // Room for 36 characters and the closing NUL. The number must not be negative: a minus sign
    // would sit where parse wants a hex digit, and the result of parse is dereferenced unchecked.
    // The number 9 gives a last group of "000000000009".
    char text[37];
    std::snprintf(text, sizeof text, "CB000000-0000-0000-0000-%012d", number);
    return *Uuid::parse(text);
}

// Tells session cards from custom ones by identifier alone, so a session card whose title or
// prompt was edited is still recognised. nullopt means a custom card.
std::optional<model::SessionInsightKind> cardLibrarySessionKind(const Uuid& id) {
    for (const auto kind : model::kSessionInsightKinds) {
        if (model::defaultTemplate(kind).id == id) return kind;
    }
    return std::nullopt;
}

// The hidden identifiers; unreadable or absent text hides nothing.
std::set<std::string> cardLibraryHiddenIDs(const std::optional<std::string>& owner,
                                           const model::PreferencesStore& preferences) {
    const auto stored = preferences.stringForKey(hiddenTemplatesKey(owner));
    if (!stored) return {};
    auto decoded = json::decodeText<std::vector<std::string>>(*stored);
    if (!decoded) return {};
    return {decoded->begin(), decoded->end()};
}

bool isRetired(const Uuid& id) {
    const auto& retired = retiredTemplateIDs();
    return std::find(retired.begin(), retired.end(), id) != retired.end();
}

// No account and an empty account name both use "local". Names are lower-cased, so "User1" and
// "user1" share one set of keys.
std::string accountPart(std::optional<std::string_view> account) {
    return account && !account->empty() ? unicode::lowercased(*account) : std::string("local");
}

// The returned view points into `owner`, which must outlive it.
std::optional<std::string_view> accountOf(const std::optional<std::string>& owner) {
    if (!owner) return std::nullopt;
    return std::string_view(*owner);
}

// The visible custom cards: the library list less the three session cards.
std::vector<model::InsightTemplate> visibleCustomCards(const std::optional<std::string>& owner,
                                                       model::PreferencesStore& preferences) {
    // Session cards are left out because saveTemplate hands them to the model's own storage; kept
    // here, they would be written into the custom list as well and show up twice.
    auto custom = loadTemplates(owner, std::nullopt, preferences);
    std::erase_if(custom, [](const model::InsightTemplate& entry) { return cardLibrarySessionKind(entry.id); });
    return custom;
}

// Writes `cards` as the stored list, with the elements of the stored list that did not read put
// back in their places. A stored list that is no array at all is kept aside first; when the
// place aside already holds other text, nothing is written, so neither is lost.
Result<void, CardLibraryWriteError> storeCards(const std::vector<model::InsightTemplate>& cards,
                                               const std::optional<std::string>& owner,
                                               model::PreferencesStore& preferences) {
    const auto key = cardLibraryKey(accountOf(owner));
    std::vector<UnreadableCard> kept;
    if (const auto stored = preferences.stringForKey(key); stored && !stored->empty()) {
        // A readable array can still hold elements that did not decode. They are carried over from
        // the present text on each write, so editing one card does not drop another that this code
        // cannot read.
        if (auto list = decodeStoredCardList(*stored)) {
            kept = std::move(list->kept);
        } else {
            const auto asideKey = unreadableCardLibraryKey(accountOf(owner));
            const auto aside = preferences.stringForKey(asideKey);
            // Text already aside that equals the stored text is no conflict, so a repeat after a
            // failed encoding can go on.
            if (aside && *aside != *stored) return fail(CardLibraryWriteError::notWritten);
            // The copy must be made before the list's own key is overwritten below, which destroys
            // the old text.
            if (!aside) preferences.setString(asideKey, *stored);
        }
    }
    // When encoding fails, the stored list is still as it was.
    auto encoded = json::encodeElementwise(cards, kept);
    if (!encoded) return fail(CardLibraryWriteError::notWritten);
    preferences.setString(key, std::move(*encoded));
    return {};
}

// The one place that picks the board's key, so deleting, pruning, resetting and remembering a look
// all work on the same board.
std::string defaultBoardKey(const std::optional<std::string>& owner) {
    return model::SessionTileLayout::defaultStorageKey(accountOf(owner));
}

}  // namespace

// The stem of three keys: the list itself, and with ".deleted" or ".unreadable" added, the hidden
// identifiers and the text kept aside. Changing it would cut accounts off from all three.
std::string cardLibraryKey(std::optional<std::string_view> account) {
    return std::string(kCardLibraryPrefix) + accountPart(account);
}

std::string unreadableCardLibraryKey(std::optional<std::string_view> account) {
    return cardLibraryKey(account) + ".unreadable";
}

std::string factPromptDefaultsKey(std::optional<std::string_view> account) {
    return std::string(kFactPromptPrefix) + accountPart(account);
}

// Has two levels of failure. nullopt means the text as a whole is no list, while single elements
// that do not read are handed back in `kept` beside the values that do.
std::optional<StoredCardList> decodeStoredCardList(std::string_view data) {
    return json::decodeElementwise<model::InsightTemplate, UnreadableCard>(data);
}

std::string hiddenTemplatesKey(std::optional<std::string_view> account) {
    return cardLibraryKey(account) + ".deleted";
}

// Sample numbers 1 to 8. loadTemplates filters these out and pruneDefaultLayout removes them from
// storage. The Intake card is number 9 and must stay outside this range, or it would never be
// listed. The vector is built on the first call and lives as long as the program.
const std::vector<Uuid>& retiredTemplateIDs() {
    static const std::vector<Uuid> ids = [] {
        std::vector<Uuid> result;
        for (int number = 1; number <= 8; ++number) result.push_back(cardLibrarySampleID(number));
        return result;
    }();
    return ids;
}

// The custom cards of an account that has no readable list. The fixed identifier lets the hidden
// list and the board refer to the Intake card before it has ever been stored.
const std::vector<model::InsightTemplate>& defaultStoredTemplates() {
    static const std::vector<model::InsightTemplate> templates = [] {
        model::InsightTemplate intake;
        intake.id = cardLibrarySampleID(9);
        intake.title = "Intake";
        // Adjacent literals join into one string, so the space at the end of a line, or at the
        // start of the last sentence group, is what keeps two words apart.
        intake.prompt =
            "Produce a detailed initial intake record from this first-session transcript for the therapist to review. "
            "Organize the record with clear headings and concise paragraphs or bullets. Capture relevant details, "
            "chronology, frequency, duration, severity, functional impact, and the client's own stated goals where "
            "discussed.\n\n"
            "Include: presenting concerns and reason for seeking care; history and course of current concerns; current "
            "symptoms and impact on daily functioning; prior mental health treatment, hospitalizations, and reported "
            "diagnoses; medical history, current medications, and allergies; substance use; family and developmental "
            "history; relationships, household, and social supports; education, employment, finances, and housing; "
            "cultural, identity, spiritual, and contextual factors raised by the client; trauma or significant life "
            "events; strengths, coping strategies, and protective factors; safety concerns and any explicitly "
            "discussed risk assessment; client goals, preferences, and expectations; interventions, consent or "
            "confidentiality discussions, and agreed next steps.\n\n"
            "Include only information supported by the transcript. Label unaddressed sections \u201cNot "
            "discussed\u201d; do not turn silence into a denial or a negative finding. Distinguish client reports, "
            "therapist observations, historical information, and third-party reports. Retain important uncertainties "
            "or conflicting statements. Do not infer diagnoses, mental status findings, risk levels, trauma history, "
            "consent, or treatment recommendations. Include sensitive details only when relevant to the intake, and "
            "avoid unnecessary identifying information. End with a short list of gaps or clarifying questions for the "
            "therapist, clearly separated from the factual intake record."
            " Use only transcript evidence. Refer to the person receiving care as the client. Preserve uncertainty; do "
            "not invent clinical findings or diagnoses.";
        intake.format = model::InsightFormat::text;
        intake.color = model::InsightColor::purple;
        intake.runsByDefault = false;
        return std::vector{intake};
    }();
    return templates;
}

std::vector<model::InsightTemplate> loadTemplates(const std::optional<std::string>& owner,
                                                  std::optional<std::string_view> data,
                                                  model::PreferencesStore& preferences) {
    std::string stored;
    // Text given by the caller wins over the preferences, even when it is empty. The hidden
    // identifiers and the session cards still come from the preferences.
    if (data) {
        stored = std::string(*data);
    } else {
        stored = preferences.stringForKey(cardLibraryKey(owner)).value_or(std::string());
    }
    auto decoded = decodeStoredCardList(stored);
    // The defaults step in only when the text does not decode as a list. A list that decodes but
    // has no cards stays empty, so deleting the last custom card does not bring Intake back.
    // Elements that did not read are not shown.
    const auto custom = decoded ? std::move(decoded->values) : defaultStoredTemplates();

    std::vector<model::InsightTemplate> all;
    for (const auto kind : model::kSessionInsightKinds)
        all.push_back(model::resolvedTemplate(kind, owner, preferences));
    all.insert(all.end(), custom.begin(), custom.end());

    // The filter runs over the merged list, so a session card can be hidden just like a custom
    // one. Identifiers are compared as upper-case text, the form deleteTemplate writes.
    const auto hidden = cardLibraryHiddenIDs(owner, preferences);
    std::erase_if(all, [&](const model::InsightTemplate& entry) {
        return isRetired(entry.id) || hidden.contains(entry.id.toString());
    });
    return all;
}

std::vector<model::InsightTemplate> availableInsightTemplates(const std::vector<model::InsightTemplate>& templates,
                                                              const std::vector<std::string>& tileIDs) {
    // Cards not yet on the board, in the order given. The set makes each lookup cheap, and
    // repeated tile identifiers do no harm.
    const std::set<std::string> onBoard(tileIDs.begin(), tileIDs.end());
    std::vector<model::InsightTemplate> result;
    for (const auto& entry : templates) {
        if (!onBoard.contains(insights::insightTileID(entry))) result.push_back(entry);
    }
    return result;
}

Result<void, CardLibraryWriteError> saveTemplate(const model::InsightTemplate& insightTemplate,
                                                 const std::optional<std::string>& owner,
                                                 model::PreferencesStore& preferences) {
    // A message means the card is not valid; it is refused before anything is written.
    if (insightTemplate.validationMessage()) return fail(CardLibraryWriteError::invalid);
    // Session cards never enter the custom list. A refusal by the model's own saveTemplate is
    // reported as invalid, not as notWritten.
    if (const auto kind = cardLibrarySessionKind(insightTemplate.id)) {
        if (!model::saveTemplate(insightTemplate, *kind, owner, preferences))
            return fail(CardLibraryWriteError::invalid);
        return {};
    }
    // Rebuilt from what the library shows: hidden and retired cards drop out of the stored list.
    auto custom = visibleCustomCards(owner, preferences);
    // A known card is replaced where it stands, so editing keeps the order; a new one goes to the
    // end. On an account without a stored list, `custom` starts with Intake, so the first new card
    // stores a list of two and Intake does not vanish once the defaults stop applying.
    const auto same = std::find_if(custom.begin(), custom.end(),
                                   [&](const model::InsightTemplate& entry) { return entry.id == insightTemplate.id; });
    if (same != custom.end()) {
        *same = insightTemplate;
    } else {
        custom.push_back(insightTemplate);
    }
    return storeCards(custom, owner, preferences);
}

Result<void, CardLibraryWriteError> deleteTemplate(const Uuid& templateID, const std::optional<std::string>& owner,
                                                   model::PreferencesStore& preferences) {
    // Three writes in a fixed order: the hidden list, the board, then the card list. Earlier
    // writes are not undone when a later one fails, so the card may already be hidden when
    // notWritten is returned. Calling again is harmless, as the set takes an identifier once.
    auto hidden = cardLibraryHiddenIDs(owner, preferences);
    hidden.insert(templateID.toString());
    auto hiddenText = json::encodeText(std::vector<std::string>(hidden.begin(), hidden.end()));
    if (!hiddenText) return fail(CardLibraryWriteError::notWritten);
    preferences.setString(hiddenTemplatesKey(accountOf(owner)), std::move(*hiddenText));

    const auto boardKey = defaultBoardKey(owner);
    const auto board = accountDefaultBoard(owner, preferences);
    // insightTileID takes a whole template, so a blank one is given the identifier of the deleted
    // card.
    model::InsightTemplate named;
    named.id = templateID;
    if (!board.removingTile(insights::insightTileID(named)).store(preferences, boardKey))
        return fail(CardLibraryWriteError::notWritten);

    // The view is read after the hidden list was written, so it no longer holds the deleted card
    // and the stored list loses it too. For a session card the list is rewritten without it either
    // way, and hiding is what removes it.
    return storeCards(visibleCustomCards(owner, preferences), owner, preferences);
}

// Clears retired cards out of the stored list and the stored board. Each is rewritten only when
// something was removed, so repeated calls settle into doing nothing.
void pruneDefaultLayout(const std::optional<std::string>& owner, model::PreferencesStore& preferences) {
    const auto key = cardLibraryKey(accountOf(owner));
    // An absent list is left absent, so that loadTemplates goes on using the defaults. One that
    // does not decode is left untouched, and the elements that did not read are written back with
    // the rest.
    if (const auto stored = preferences.stringForKey(key)) {
        if (auto list = decodeStoredCardList(*stored)) {
            const auto before = list->values.size();
            std::erase_if(list->values, [](const model::InsightTemplate& entry) { return isRetired(entry.id); });
            if (list->values.size() != before) {
                if (auto encoded = json::encodeElementwise(list->values, list->kept))
                    preferences.setString(key, std::move(*encoded));
            }
        }
    }
    const auto boardKey = defaultBoardKey(owner);
    const auto storedBoard = preferences.stringForKey(boardKey);
    // No board is created for an account that has none.
    if (!storedBoard) return;
    const auto board = model::SessionTileLayout::decode(*storedBoard);
    // removingTile returns a new layout, so `board` keeps the state as read and can be compared
    // with the result below.
    auto pruned = board;
    for (const auto& id : retiredTemplateIDs()) pruned = pruned.removingTile(id.toString());
    // An unwritable board keeps its stored text; the next opening tries again.
    if (pruned != board) (void)pruned.store(preferences, boardKey);
}

void resetToDefaults(const std::optional<std::string>& owner, model::PreferencesStore& preferences) {
    const auto account = accountOf(owner);
    // Removing the list, and not storing an empty one, is what brings the default cards back:
    // loadTemplates falls back to them only when no list decodes. Text kept aside as unreadable is
    // not removed here.
    preferences.removeObject(cardLibraryKey(account));
    preferences.removeObject(hiddenTemplatesKey(account));
    preferences.removeObject(model::promptsKey(owner));
    preferences.removeObject(factPromptDefaultsKey(account));
    // Nothing is hidden afresh: a fresh account lists Action Items, and so does a reset one.
    (void)model::SessionTileLayout::defaultLayout().store(preferences, defaultBoardKey(owner));
}

model::SessionTileLayout accountDefaultBoard(const std::optional<std::string>& owner,
                                             const model::PreferencesStore& preferences) {
    // A missing board reaches decode as empty text, so decode alone settles what an account
    // without a board gets.
    return model::SessionTileLayout::decode(preferences.stringForKey(defaultBoardKey(owner)).value_or(std::string()));
}

model::SessionHeaderTint cardTint(const model::SessionTileLayout& accountDefault,
                                  const model::InsightTemplate& insightTemplate) {
    // A card with no remembered tint is purple.
    const auto tint = accountDefault.headerTints.find(insights::insightTileID(insightTemplate));
    return tint != accountDefault.headerTints.end() ? tint->second : model::SessionHeaderTint::purple;
}

// Works on its own copy of the board and writes nothing to the preferences. An earlier tint or
// label for the same tile is replaced, and the other tiles keep theirs.
model::SessionTileLayout rememberingCardLook(model::SessionTileLayout accountDefault,
                                             const model::InsightTemplate& insightTemplate,
                                             model::SessionHeaderTint tint) {
    const auto tileID = insights::insightTileID(insightTemplate);
    accountDefault.headerTints[tileID] = tint;
    accountDefault.labels[tileID] = insightTemplate.title;
    return accountDefault;
}

Result<void, CardLibraryWriteError> rememberCardLook(const model::InsightTemplate& insightTemplate,
                                                     model::SessionHeaderTint tint,
                                                     const std::optional<std::string>& owner,
                                                     model::PreferencesStore& preferences) {
    // Reads the whole board, changes one card's entries and stores the whole board again, so the
    // board must be read afresh here; writing back an older copy would undo changes made in
    // between.
    const auto board = rememberingCardLook(accountDefaultBoard(owner, preferences), insightTemplate, tint);
    if (!board.store(preferences, defaultBoardKey(owner))) return fail(CardLibraryWriteError::notWritten);
    return {};
}

}  // namespace rizi::card_library
