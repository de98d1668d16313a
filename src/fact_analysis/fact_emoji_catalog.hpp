#pragma once

// The fact emoji catalogue: the fixed vocabulary of emoji the language model may choose from.
// The build writes it from Unicode's emoji test file, keeping what the colour emoji font draws
// as one glyph (tools/emoji_catalog), to share/rizi-divirur/emoji-catalog.tsv; the program reads
// it once per process. Every analysis and automatic emoji request carries it, and answers name
// entries by id.

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "completion/completion_api_client.hpp"

namespace rizi::fact_analysis {

using FactEmojiCatalogEntry = completion::FactEmojiCatalogEntry;

// Lines "id TAB glyph TAB name" separated by line feeds; empty lines are skipped, fields taken as
// written, a line with any other number of fields is skipped. A line feed right after a carriage
// return does not end a line (the two are one character). Text that is not UTF-8 gives nothing.
[[nodiscard]] std::vector<FactEmojiCatalogEntry> parseFactEmojiCatalog(std::string_view text);
// The catalogue file's entries; nothing when it is missing or unreadable.
[[nodiscard]] std::vector<FactEmojiCatalogEntry> loadFactEmojiCatalog(const std::filesystem::path& path);
// Where the program keeps the catalogue, beside its other shared files.
[[nodiscard]] std::filesystem::path factEmojiCatalogPath();
// The program's catalogue, read on first use (safe from any thread) and never again.
[[nodiscard]] const std::vector<FactEmojiCatalogEntry>& factEmojiCatalog();

}  // namespace rizi::fact_analysis

namespace rizi::json {

// {"id","emoji","name"}, all three required strings.
template <>
struct Codec<completion::FactEmojiCatalogEntry> {
    static Json encode(const completion::FactEmojiCatalogEntry& entry);
    static completion::FactEmojiCatalogEntry decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
