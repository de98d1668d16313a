/*
 * Carries out the operations on a facts document in memory: merging an analysis answer, editing
 * facts, and accepting or rejecting suggestions. Resolving a suggestion records its decision key,
 * and merging skips candidates whose key is recorded. Saved facts are matched by normalised text
 * for additions and by whole value for removals and updates, so a change to the facts is followed
 * by pruning the suggestions that no longer fit. An edited suggestion keeps its first key, which
 * also protects it from replacement by a later merge.
 */
#include <algorithm>

#include "base/unicode.hpp"
#include "model/client_fact_review.hpp"

namespace rizi::model {

using Kind = model::ClientFactSuggestion::Kind;

std::string normalizedFactText(std::string_view text) {
    const auto folded = unicode::foldForSearch(text).text;
    std::string joined;
    std::string word;
    // The space is added only before a later word, so leading, trailing and repeated whitespace
    // leaves nothing behind.
    const auto flush = [&] {
        if (word.empty()) return;
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
        word.clear();
    };
    for (const char32_t scalar : unicode::scalars(folded)) {
        if (unicode::isWhitespaceOrNewline(scalar)) {
            flush();
        } else {
            unicode::appendUtf8(word, scalar);
        }
    }
    // The last word may have no whitespace after it and would be lost without this call.
    flush();
    // Trimming works on whole scalars, so no multi-byte character is split. Text made only of
    // punctuation becomes empty.
    const auto scalars = unicode::scalars(joined);
    std::size_t first = 0;
    std::size_t last = scalars.size();
    while (first < last && unicode::isPunctuation(scalars[first])) ++first;
    while (last > first && unicode::isPunctuation(scalars[last - 1])) --last;
    return unicode::fromScalars(std::span<const char32_t>(scalars).subspan(first, last - first));
}

std::string model::ClientFactSuggestion::decisionKey() const {
    std::string key(rawValue(kind));
    key += '|';
    // An addition leaves its id out, so the same proposal under a fresh id gives the same key:
    // "Likes tea." in session S with hash h gives "add||likes tea|S|h".
    if (kind != Kind::add) key += fact.id.toString();
    key += '|';
    key += normalizedFactText(fact.text);
    key += '|';
    key += sessionID.toString();
    key += '|';
    key += transcriptHash;
    return key;
}

std::string model::ClientFactSuggestion::effectiveKey() const {
    return originalDecisionKey ? *originalDecisionKey : decisionKey();
}

bool model::ClientFactReview::needsRerun(const Uuid& sessionID, const model::ClientFactRun& run) const {
    if (!run.completed) return false;
    // A missing version counts as older than 2.
    if (run.analysisVersion && *run.analysisVersion >= 2) return false;
    const bool pending = std::any_of(suggestions.begin(), suggestions.end(),
                                     [&](const model::ClientFactSuggestion& s) { return s.sessionID == sessionID; });
    if (pending) return false;
    // The session id stands between bars in a key, so this finds the session's decisions whatever
    // their transcript hash.
    const std::string marker = "|" + sessionID.toString() + "|";
    return std::none_of(decisions.begin(), decisions.end(),
                        [&](const std::string& key) { return key.find(marker) != std::string::npos; });
}

namespace {

bool sameOriginal(const std::optional<model::ClientFact>& a, const std::optional<model::ClientFact>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// The key without its transcript hash, the last "|" kept.
std::string keyWithoutHash(const std::string& key) {
    // With the hash cut off, "add||likes tea|S|h1" becomes "add||likes tea|S|", a prefix shared by
    // the same proposal under other hashes.
    const auto bar = key.rfind('|');
    return bar == std::string::npos ? key : key.substr(0, bar + 1);
}

}  // namespace

void model::ClientFactReview::mergeSuggestions(const std::vector<model::ClientFactSuggestion>& incoming,
                                               const Uuid& sessionID, bool includesLiveReviews) {
    if (!includesLiveReviews) {
        std::erase_if(suggestions, [&](const model::ClientFactSuggestion& s) {
            return s.sessionID == sessionID && !s.originalDecisionKey;
        });
    }
    for (const auto& candidate : incoming) {
        const auto key = candidate.effectiveKey();
        if (decisions.contains(key)) continue;
        if (includesLiveReviews) {
            const auto prefix = keyWithoutHash(key);
            const bool decidedEarlier = std::any_of(decisions.begin(), decisions.end(),
                                                    [&](const std::string& d) { return d.starts_with(prefix); });
            if (decidedEarlier) continue;
        }
        // An unedited pending update of the same fact, made from the same original, is refreshed
        // in place, even if another session proposed it. Its id survives, so a caller holding that
        // id can still resolve it.
        if (candidate.kind == Kind::update) {
            const auto refreshed = std::find_if(suggestions.begin(), suggestions.end(), [&](const auto& s) {
                return s.kind == Kind::update && s.fact.id == candidate.fact.id &&
                       sameOriginal(s.originalFact, candidate.originalFact) && !s.originalDecisionKey;
            });
            if (refreshed != suggestions.end()) {
                const Uuid kept = refreshed->id;
                *refreshed = candidate;
                refreshed->id = kept;
                continue;
            }
        }
        const auto text = normalizedFactText(candidate.fact.text);
        // Removals match by fact id; additions and updates match by normalised text, across
        // sessions.
        const bool duplicate = std::any_of(suggestions.begin(), suggestions.end(), [&](const auto& s) {
            if (s.effectiveKey() == key) return true;
            if (s.kind != candidate.kind) return false;
            if (candidate.kind == Kind::remove) return s.fact.id == candidate.fact.id;
            return normalizedFactText(s.fact.text) == text;
        });
        if (duplicate) continue;
        // The change already pending for a saved fact wins: a waiting removal blocks an update of
        // that fact, and the reverse.
        if (candidate.kind != Kind::add) {
            const bool concerned = std::any_of(suggestions.begin(), suggestions.end(), [&](const auto& s) {
                return s.kind != Kind::add && s.fact.id == candidate.fact.id;
            });
            if (concerned) continue;
        }
        suggestions.push_back(candidate);
    }
    // The loop does not look at the saved facts; this drops, for example, an addition whose text
    // is already saved.
    pruneSuggestions();
}

bool model::ClientFactReview::isSuggestionObsolete(const model::ClientFactSuggestion& suggestion) const {
    switch (suggestion.kind) {
        case Kind::add: {
            // An addition edited by the clinician stays pending even when its text matches a saved
            // fact.
            if (suggestion.originalDecisionKey) return false;
            const auto text = normalizedFactText(suggestion.fact.text);
            return std::any_of(facts.begin(), facts.end(),
                               [&](const model::ClientFact& f) { return normalizedFactText(f.text) == text; });
        }
        // The whole fact is compared, so a changed emoji alone makes the removal obsolete.
        case Kind::remove:
            return std::find(facts.begin(), facts.end(), suggestion.fact) == facts.end();
        case Kind::update:
            return !suggestion.originalFact ||
                   std::find(facts.begin(), facts.end(), *suggestion.originalFact) == facts.end();
    }
    return true;
}

void model::ClientFactReview::pruneSuggestions() {
    std::vector<model::ClientFactSuggestion> kept;
    kept.reserve(suggestions.size());
    for (auto& suggestion : suggestions) {
        // The test reads only the suggestion and the facts, so entries already moved out do not
        // affect it.
        if (!isSuggestionObsolete(suggestion)) kept.push_back(std::move(suggestion));
    }
    suggestions = std::move(kept);
}

bool model::ClientFactReview::updateFact(const model::ClientFact& edited) {
    const auto saved = std::find_if(facts.begin(), facts.end(), [&](const auto& f) { return f.id == edited.id; });
    if (saved != facts.end()) {
        if (*saved == edited) return true;
        // The loop below needs the old value after the assignment has overwritten it.
        const model::ClientFact old = *saved;
        *saved = edited;
        for (auto& suggestion : suggestions) {
            if (suggestion.kind == Kind::remove && suggestion.fact == old) {
                // The key must be fixed before the fact changes, or it would be built from the new
                // text. Pending updates are not carried along, so pruning drops those based on the
                // old fact.
                suggestion.originalDecisionKey = suggestion.effectiveKey();
                suggestion.fact = edited;
            }
        }
        pruneSuggestions();
        return true;
    }
    const auto addition = std::find_if(suggestions.begin(), suggestions.end(),
                                       [&](const auto& s) { return s.kind == Kind::add && s.fact.id == edited.id; });
    if (addition == suggestions.end()) return false;
    if (addition->fact == edited) return true;
    addition->originalDecisionKey = addition->effectiveKey();
    addition->fact = edited;
    pruneSuggestions();
    return true;
}

void model::ClientFactReview::resolveSuggestion(const Uuid& suggestionID, bool accept) {
    const auto found =
        std::find_if(suggestions.begin(), suggestions.end(), [&](const auto& s) { return s.id == suggestionID; });
    if (found == suggestions.end()) return;
    const model::ClientFactSuggestion suggestion = *found;
    // The first key blocks the proposal as the analysis made it, the second its edited wording.
    // Without an edit they are equal and the set holds one.
    decisions.insert(suggestion.effectiveKey());
    decisions.insert(suggestion.decisionKey());
    if (accept) {
        switch (suggestion.kind) {
            case Kind::add: {
                const auto text = normalizedFactText(suggestion.fact.text);
                const bool known = std::any_of(facts.begin(), facts.end(),
                                               [&](const auto& f) { return normalizedFactText(f.text) == text; });
                if (!known) facts.push_back(suggestion.fact);
                break;
            }
            case Kind::remove:
                std::erase(facts, suggestion.fact);
                break;
            case Kind::update:
                if (suggestion.originalFact) {
                    // If the original has since changed or gone, no fact is altered, yet the
                    // decision stays recorded.
                    const auto old = std::find(facts.begin(), facts.end(), *suggestion.originalFact);
                    if (old != facts.end()) *old = suggestion.fact;
                }
                break;
        }
    }
    std::erase_if(suggestions, [&](const auto& s) { return s.id == suggestionID; });
    // An accepted change can make other pending suggestions obsolete, such as a second addition
    // with the same text.
    pruneSuggestions();
}

void model::ClientFactReview::resolveAll(bool accept) {
    std::vector<Uuid> ids;
    ids.reserve(suggestions.size());
    // Ids are collected first because resolving shrinks `suggestions`. One pruned by an earlier
    // acceptance is no longer found and is passed over without a recorded decision.
    for (const auto& suggestion : suggestions) ids.push_back(suggestion.id);
    for (const auto& id : ids) resolveSuggestion(id, accept);
}

}  // namespace rizi::model
