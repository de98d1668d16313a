#include "clients/client_names.hpp"

#include <algorithm>

#include "base/unicode.hpp"
#include "model/transcription_session.hpp"

namespace rizi::clients {

std::vector<std::string> searchWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char32_t c : unicode::scalars(text)) {
        if (unicode::isWhitespace(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            unicode::appendUtf8(word, c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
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
