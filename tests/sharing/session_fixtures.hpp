/*
 * Builds session bundles in layers, so that a test can replace one layer and keep the others
 * consistent. goodDocument gives the JSON, bytesOf its serialised text, manifestFor measures and
 * hashes those bytes, and bundleBytes joins everything into one file image. The digest covers the
 * serialised bytes and not the JSON value, so the same vector has to go to manifestFor and to
 * bundleBytes unless a mismatch is wanted. The card, checklist and time range builders make parts
 * that a test can put into a document.
 */
#pragma once

// Shared session files for the tests: a good document (one line of two words, one highlight
// over both, an analysis with one key point and one action item) and a bundle writer. The
// notebook never writes these files; only the tests make them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/crypto.hpp"
#include "base/json.hpp"

namespace rizi::sharing::testing {

using json::Json;

// Also serves as the id in timeRange().
inline constexpr const char* kExportID = "7C0F5A2E-1111-4222-8333-444455556666";
// Ties the document together: the transcript line, both highlight anchors and the action item's
// source refer to it.
inline constexpr const char* kLineID = "9A1C3E5F-1111-4222-8333-444455556666";
inline constexpr const char* kFirstWordID = "4D6F8A0C-1111-4222-8333-444455556666";
inline constexpr const char* kSecondWordID = "5E7A9B1D-1111-4222-8333-444455556666";

// The parts agree with each other, and an edit must keep that. The words fill the line without a
// gap (0 to 1 and 1 to 2 seconds), the line's text is the words joined by a space, and a timecode
// is recordedAt plus the offset, so 1.0 gives 15:00:01. A new object is returned on each call, so
// a test may change its copy.
inline Json goodDocument() {
    // Seconds and timecodes are passed separately and not derived from each other, so the caller
    // keeps them in step.
    auto word = [](const char* id, const char* text, double start, double end, const char* from, const char* to) {
        return Json{{"id", id},          {"text", text},          {"startSeconds", start},
                    {"endSeconds", end}, {"startTimecode", from}, {"endTimecode", to}};
    };
    // The time is the start of the anchored word, also for the end anchor: "thanks" gets 1.0,
    // although the highlight itself ends at 2.0.
    auto anchor = [](const char* wordID, int index, const char* token, double time) {
        return Json{{"segmentID", kLineID},
                    {"wordID", wordID},
                    {"wordIndex", index},
                    {"normalizedToken", token},
                    {"timeAtCreation", time}};
    };
    // Lists are spelled Json::array because nested braces holding key and value pairs would be
    // taken for an object.
    return Json{
        {"version", 1},
        {"exportID", kExportID},
        {"exportedAt", "2025-03-04T16:00:00Z"},
        {"sourceAppVersion", "1.0"},
        {"sourceSessionID", "2B8E4D10-1111-4222-8333-444455556666"},
        {"session", {{"title", "Weekly check-in"}, {"recordedAt", "2025-03-04T15:00:00Z"}, {"durationSeconds", 2.0}}},
        {"transcript", Json::array({{{"id", kLineID},
                                     {"ordinal", 0},
                                     {"startSeconds", 0.0},
                                     {"endSeconds", 2.0},
                                     {"speaker", "Speaker 1"},
                                     {"text", "okay thanks"},
                                     {"words", Json::array({word(kFirstWordID, "okay", 0.0, 1.0, "2025-03-04T15:00:00Z",
                                                                 "2025-03-04T15:00:01Z"),
                                                            word(kSecondWordID, "thanks", 1.0, 2.0,
                                                                 "2025-03-04T15:00:01Z", "2025-03-04T15:00:02Z")})}}})},
        {"markers", Json::array({{{"id", "6F8B0C2E-1111-4222-8333-444455556666"},
                                  {"startAnchor", anchor(kFirstWordID, 0, "okay", 0.0)},
                                  {"endAnchor", anchor(kSecondWordID, 1, "thanks", 1.0)},
                                  {"startSeconds", 0.0},
                                  {"endSeconds", 2.0},
                                  {"startTimecode", "2025-03-04T15:00:00Z"},
                                  {"endTimecode", "2025-03-04T15:00:02Z"},
                                  {"note", ""},
                                  {"color", "2D00D0"},
                                  {"createdAt", "2025-03-04T15:10:00Z"},
                                  {"updatedAt", "2025-03-04T15:10:00Z"}}})},
        {"timeRanges", Json::array()},
        {"analysis",
         {{"schemaVersion", 1},
          {"generatedAt", "2025-03-04T15:05:00.250Z"},
          {"model", "any"},
          {"transcriptHash", "any"},
          {"state", "ready"},
          {"overview", "Brief greeting."},
          {"keyPoints", Json::array({"Greeting"})},
          {"dueDates", Json::array()},
          {"actionItems", Json::array({{{"id", "3C5E7A9B-1111-4222-8333-444455556666"},
                                        {"title", "Send the worksheet"},
                                        {"sourceSegmentID", kLineID},
                                        {"isCompleted", false}}})}}},
    };
}

// A shared card of each format, for documents that carry cards.
inline Json textCard(const char* id, const char* builtin = nullptr) {
    Json card = {{"id", id},
                 {"title", "Summary"},
                 {"color", "blue"},
                 {"format", "text"},
                 {"content", {{"text", "Went well."}}},
                 {"isStale", false}};
    // Without a builtin the key is left out, not written as null.
    if (builtin != nullptr) card["builtin"] = builtin;
    return card;
}
// The format can be overridden while the content stays a list of items, which lets a test pair the
// two wrongly. This card is stale and the text card is not, so both values occur.
inline Json checklistCard(const char* id, Json items, const char* format = "checklist") {
    return {{"id", id},
            {"title", "To do"},
            {"color", "green"},
            {"format", format},
            {"content", {{"items", std::move(items)}}},
            {"isStale", true}};
}
inline Json checklistItem(const char* id, std::optional<std::string> dueAt = std::nullopt) {
    Json item = {{"id", id}, {"title", "Call back"}, {"isCompleted", false}};
    // As with builtin above, no date means no key.
    if (dueAt) item["dueAt"] = *dueAt;
    return item;
}

// Only the seconds follow the arguments. Both timecodes stay at 15:00:12, twelve seconds after the
// good document's recordedAt, and the id is fixed, so two ranges in one document share it.
inline Json timeRange(double start, double end) {
    return {{"id", kExportID},
            {"startSeconds", start},
            {"endSeconds", end},
            {"startTimecode", "2025-03-04T15:00:12Z"},
            {"endTimecode", "2025-03-04T15:00:12Z"}};
}

// Every file below `folder` (none when it does not exist): what waits in a staging folder.
inline std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    // The iterator below would throw on a missing folder.
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders are walked but not listed, so a tree of empty folders gives an empty result. The
        // order is unspecified: sort before comparing with a list.
        if (!entry.is_directory()) found.push_back(entry.path());
    }
    return found;
}

// Callers wrap literals in std::string, because a bare literal could convert to either overload's
// parameter.
inline std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}
// The compact text of dump() is what gets measured, hashed and stored.
inline std::vector<std::uint8_t> bytesOf(const Json& document) {
    return bytesOf(document.dump());
}

// Gives lower-case digits, the only form the reader accepts for digests.
inline std::string sha256Hex(const std::vector<std::uint8_t>& bytes) {
    return crypto::sha256HexString(crypto::sha256(bytes));
}

// The manifest that describes `document` and `audio` truthfully; tests then break one thing.
inline Json manifestFor(const std::vector<std::uint8_t>& document,
                        const std::optional<std::vector<std::uint8_t>>& audio,
                        std::optional<double> durationSeconds = 61.5) {
    // Three keys without audio and four with it. The default duration of 61.5 seconds is not meant
    // to match the 2.0 in goodDocument(); the reader accepts the two side by side.
    Json manifest = {{"version", 2}, {"documentLength", document.size()}, {"documentSHA256", sha256Hex(document)}};
    // Asks whether a recording was given, not whether it has bytes: an empty vector still gets an
    // entry with length 0.
    if (audio) {
        Json entry = {{"length", audio->size()},
                      {"sha256", sha256Hex(*audio)},
                      {"mediaType", "audio/mp4"},
                      {"fileExtension", "m4a"}};
        // Passing nullopt leaves the key out, which gives an entry of four keys instead of five.
        if (durationSeconds) entry["durationSeconds"] = *durationSeconds;
        manifest["audio"] = entry;
    }
    return manifest;
}

// Magic, the manifest's length (big-endian), the manifest, the document, the audio.
inline std::vector<std::uint8_t> bundleBytes(const std::string& manifest, const std::vector<std::uint8_t>& document,
                                             const std::vector<std::uint8_t>& audio = {},
                                             const std::string& magic = "TAVIBND2") {
    // The magic is copied as given, without a terminator, so a test can pass a wrong one.
    std::vector<std::uint8_t> bytes(magic.begin(), magic.end());
    const auto length = static_cast<std::uint32_t>(manifest.size());
    // Writes the highest byte first; the cast keeps the low eight bits of each shift. A manifest
    // of 300 bytes (0x12C) gives 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    // No separators follow. With an eight-byte magic the manifest starts at offset 12, and the
    // document and audio are found only by adding up the declared lengths.
    bytes.insert(bytes.end(), manifest.begin(), manifest.end());
    bytes.insert(bytes.end(), document.begin(), document.end());
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    return bytes;
}

inline std::vector<std::uint8_t> goodBundle(const std::vector<std::uint8_t>& audio) {
    // Serialised once and used for both the digest and the body, so they cannot differ.
    const auto document = bytesOf(goodDocument());
    return bundleBytes(manifestFor(document, audio).dump(), document, audio);
}

inline std::vector<std::uint8_t> someAudio(std::size_t size = 3000) {
    std::vector<std::uint8_t> audio(size);
    // Starts 3, 10, 17. As 7 and 256 share no factor, each run of 256 bytes holds every byte value
    // once, so zeros and newlines occur too and text handling would show.
    for (std::size_t i = 0; i < size; ++i) audio[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return audio;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Truncating matters when a shorter bundle replaces a longer one, since leftover bytes would
    // count as trailing data. The folder must already exist; the stream closes on return, so the
    // file can be read at once.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace rizi::sharing::testing
