#include "clients/client_names.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

#include "base/unicode.hpp"
#include "model/folder.hpp"
#include "model/transcription_session.hpp"

namespace rizi::clients {
namespace {

// Making a collator loads the locale's tables, so each thread keeps one per locale; none when
// ICU cannot make one, and names are then compared by their bytes.
const icu::Collator* clientNameCollator(std::string_view localeName) {
    const icu::Locale locale =
        localeName.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(std::string(localeName).c_str());
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>, std::less<>> collators;
    const std::string_view key = locale.getName();
    auto found = collators.find(key);
    if (found == collators.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_SUCCESS(status) && made) made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        if (U_FAILURE(status)) made.reset();
        found = collators.emplace(std::string(key), std::move(made)).first;
    }
    return found->second.get();
}

// ICU indexes text by int32_t; a longer name is compared by its first 2 GiB.
icu::StringPiece clientNamePiece(std::string_view name) {
    return {name.data(), static_cast<int32_t>(std::min<std::size_t>(name.size(), std::numeric_limits<int32_t>::max()))};
}

// <0, 0 or >0 as `a` sorts before, with or after `b`.
int compareClientNames(const icu::Collator* collator, std::string_view a, std::string_view b) {
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = collator->compareUTF8(clientNamePiece(a), clientNamePiece(b), status);
        if (U_SUCCESS(status)) return result;
    }
    return a.compare(b);
}

// Bytes that compare (unsigned, as std::string does) as the collator compares the names.
std::string clientNameSortKey(const icu::Collator* collator, std::string_view name) {
    if (!collator) return std::string(name);
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(clientNamePiece(name));
    std::string key(name.size() * 2 + 16, '\0');
    for (;;) {
        const int32_t length =
            collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (length <= 0) return std::string(name);
        if (static_cast<std::size_t>(length) <= key.size()) {
            key.resize(static_cast<std::size_t>(length));
            return key;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

}  // namespace

std::vector<std::string> searchWords(std::string_view text) {
    std::vector<std::string> words;
    const bool wellFormed = unicode::isWellFormedUtf8(text);
    for (const std::string_view word : unicode::words(text)) {
        if (wellFormed) {
            words.emplace_back(word);
        } else {
            // Ill-formed bytes come out as U+FFFD, as everywhere else text is read.
            words.push_back(unicode::fromScalars(unicode::scalars(word)));
        }
    }
    return words;
}

std::string clientName(std::string_view name) {
    std::string trimmed = unicode::trimmingWhitespaceAndNewlines(name);
    if (trimmed.empty()) return std::string(kUnnamedClientText);
    return trimmed;
}

std::string clientDisplayName(std::string_view name, bool hideNames) {
    std::string trimmed = unicode::trimmingWhitespaceAndNewlines(name);
    if (trimmed.empty()) return std::string(kUnnamedClientText);
    if (!hideNames) return trimmed;
    std::string initials;
    for (const auto& word : searchWords(trimmed)) {
        if (!initials.empty()) initials += ' ';
        initials += unicode::firstGrapheme(word);
    }
    return initials;
}

bool clientPrecedes(std::string_view aName, const Uuid& aID, std::string_view bName, const Uuid& bID,
                    std::string_view localeName) {
    const int order = compareClientNames(clientNameCollator(localeName), clientName(aName), clientName(bName));
    if (order != 0) return order < 0;
    return aID.toString() < bID.toString();
}

bool clientPrecedes(const model::Folder& a, const model::Folder& b, std::string_view localeName) {
    return clientPrecedes(a.name(), a.id(), b.name(), b.id(), localeName);
}

std::vector<std::shared_ptr<model::Folder>> matchingClients(std::vector<std::shared_ptr<model::Folder>> clients,
                                                            std::string_view query, std::string_view localeName) {
    std::vector<std::string> words;
    for (const std::string_view word : unicode::words(query)) {
        words.push_back(unicode::searchFolded(word));
        // A word that folds to nothing (a lone accent) is contained in no name.
        if (words.back().empty()) return {};
    }
    struct Kept {
        std::size_t index;
        std::string sortKey;
        Uuid id;
    };
    const icu::Collator* collator = clientNameCollator(localeName);
    std::vector<Kept> kept;
    kept.reserve(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (!clients[i]) continue;
        const std::string name = clientName(clients[i]->name());
        if (!words.empty()) {
            // Folded once per name, however many words there are.
            const std::string folded = unicode::searchFolded(name);
            const auto contains = [&folded](const std::string& word) { return folded.find(word) != std::string::npos; };
            if (!std::all_of(words.begin(), words.end(), contains)) continue;
        }
        kept.push_back(Kept{i, clientNameSortKey(collator, name), clients[i]->id()});
    }
    // Sort keys order as the collator compares; the identifiers' bytes order as their upper-case
    // hexadecimal text does, so this is the order of clientPrecedes.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (const int order = a.sortKey.compare(b.sortKey); order != 0) return order < 0;
        return a.id < b.id;
    });
    std::vector<std::shared_ptr<model::Folder>> matching;
    matching.reserve(kept.size());
    for (const auto& entry : kept) matching.push_back(std::move(clients[entry.index]));
    return matching;
}

bool sessionPrecedes(Date aCreated, const Uuid& aID, Date bCreated, const Uuid& bID) {
    if (aCreated == bCreated) return aID.toString() < bID.toString();
    return aCreated > bCreated;
}

bool sessionPrecedes(const model::TranscriptionSession& a, const model::TranscriptionSession& b) {
    return sessionPrecedes(a.createdDate(), a.id(), b.createdDate(), b.id());
}

std::vector<std::shared_ptr<model::TranscriptionSession>> matchingSessions(
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions) {
    std::sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) { return sessionPrecedes(*a, *b); });
    return sessions;
}

}  // namespace rizi::clients
