#pragma once

// The sealed list of one backup revision: every captured file with the digest of its bytes and
// its chunks, each chunk named by the digest of its sealed object. Only the sealed form leaves
// the computer, so the service never sees a digest of plain notebook data.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_failure.hpp"
#include "base/crypto.hpp"
#include "base/json.hpp"

namespace rizi::backup {

// The SHA-256 digest as 64 lower-case hexadecimal digits; it names every backup object.
[[nodiscard]] std::string sha256Hex(std::span<const std::uint8_t> bytes);

struct NotebookManifest {
    // The largest sealed manifest a capture writes, and the most files one may list.
    static constexpr std::size_t kLargestSealedSize = 524'288;
    static constexpr std::size_t kMostFiles = 10'000;

    struct Chunk {
        std::string id;          // digest of the sealed chunk object, and its name
        std::string sourceHash;  // digest of the chunk's plain bytes
        bool operator==(const Chunk&) const = default;
    };
    struct File {
        std::string path;  // relative to the account folder
        std::string hash;  // digest of the whole file as captured
        std::vector<Chunk> chunks;
        bool operator==(const File&) const = default;
    };

    std::int64_t version = 1;
    std::string account;
    std::string notebook;
    std::int64_t revision = 0;
    std::optional<std::string> previous;
    std::vector<File> files;

    bool operator==(const NotebookManifest&) const = default;

    // The manifest sealed under its label of `account` and `notebook`.
    [[nodiscard]] BackupResult<std::vector<std::uint8_t>> seal(const crypto::SymmetricKey& key) const;
    // Opens a sealed manifest and accepts it only for this account and notebook, version 1, a
    // revision of at least 1 and 1 to 10,000 files with distinct allowed paths, the record
    // database among them.
    [[nodiscard]] static BackupResult<NotebookManifest> open(std::span<const std::uint8_t> sealed,
                                                             const crypto::SymmetricKey& key, std::string_view account,
                                                             std::string_view notebook);
};

}  // namespace rizi::backup

namespace rizi::json {
template <>
struct Codec<backup::NotebookManifest::Chunk> {
    static Json encode(const backup::NotebookManifest::Chunk& chunk);
    static backup::NotebookManifest::Chunk decode(const Json& node, DecodeContext& context);
};
template <>
struct Codec<backup::NotebookManifest::File> {
    static Json encode(const backup::NotebookManifest::File& file);
    static backup::NotebookManifest::File decode(const Json& node, DecodeContext& context);
};
template <>
struct Codec<backup::NotebookManifest> {
    static Json encode(const backup::NotebookManifest& manifest);
    static backup::NotebookManifest decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
