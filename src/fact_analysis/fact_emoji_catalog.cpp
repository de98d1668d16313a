/*
 * Reads the emoji catalogue from a tab-separated file found relative to the running executable and
 * keeps it for the life of the process. The path leads to the loader, the loader to the parser,
 * and a failure along the way ends in an empty list, not an error. The JSON codec for an entry is
 * here too.
 */
#include "fact_analysis/fact_emoji_catalog.hpp"

#include <fstream>
#include <iterator>

#include "base/json_fields.hpp"
#include "base/unicode.hpp"

#ifndef RIZI_EMOJI_CATALOG_RELATIVE_DIR
#error \
    "RIZI_EMOJI_CATALOG_RELATIVE_DIR (the catalogue's folder relative to the executable's) comes from src/CMakeLists.txt"
#endif

namespace rizi::fact_analysis {

namespace {

// Cuts text at each separator. With keepEmpty, "a\t\tb" gives "a", "" and "b"; without it, "a" and
// "b". The pieces are views into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty, bool skipAfterCR) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Runs one step past the last character so that a final piece with no separator after it is
    // kept; the end test comes first, so that position is never read.
    for (std::size_t index = 0; index <= text.size(); ++index) {
        const bool end = index == text.size();
        if (!end && (text[index] != separator || (skipAfterCR && index > 0 && text[index - 1] == '\r'))) continue;
        const auto piece = text.substr(start, index - start);
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        start = index + 1;
    }
    return pieces;
}

}  // namespace

std::vector<FactEmojiCatalogEntry> parseFactEmojiCatalog(std::string_view text) {
    std::vector<FactEmojiCatalogEntry> entries;
    if (!unicode::isWellFormedUtf8(text)) return entries;
    for (const auto line : split(text, '\n', false, true)) {
        const auto fields = split(line, '\t', true, false);
        // Empty fields were kept by split, so a trailing tab makes a fourth field and the line is
        // skipped.
        if (fields.size() != 3) continue;
        entries.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2])});
    }
    return entries;
}

std::vector<FactEmojiCatalogEntry> loadFactEmojiCatalog(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return {};
    return parseFactEmojiCatalog(text);
}

std::filesystem::path factEmojiCatalogPath() {
    std::error_code error;
    // On Linux this link names the running binary, so the result does not depend on the working
    // directory. The error overload reports failure without throwing, and the empty path then
    // loads as an empty catalogue.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // Folds any ".." by text alone, without touching the file system.
    return (executable.parent_path() / RIZI_EMOJI_CATALOG_RELATIVE_DIR / "emoji-catalog.tsv").lexically_normal();
}

const std::vector<FactEmojiCatalogEntry>& factEmojiCatalog() {
    // A failed first read is kept as well: the list then stays empty until the program restarts.
    static const std::vector<FactEmojiCatalogEntry> catalog = loadFactEmojiCatalog(factEmojiCatalogPath());
    return catalog;
}

}  // namespace rizi::fact_analysis

namespace rizi::json {

namespace {

using completion::FactEmojiCatalogEntry;

constexpr auto kEntryFields = fields<FactEmojiCatalogEntry>(required("id", &FactEmojiCatalogEntry::id),
                                                            required("emoji", &FactEmojiCatalogEntry::emoji),
                                                            required("name", &FactEmojiCatalogEntry::name));

}  // namespace

Json Codec<completion::FactEmojiCatalogEntry>::encode(const completion::FactEmojiCatalogEntry& entry) {
    return kEntryFields.encode(entry);
}

completion::FactEmojiCatalogEntry Codec<completion::FactEmojiCatalogEntry>::decode(const Json& node,
                                                                                   DecodeContext& context) {
    return kEntryFields.decode(node, context);
}

}  // namespace rizi::json
