#pragma once

// The encrypted blob a share link opens. Version 1 is one AES-GCM box (nonce, ciphertext, tag)
// under the link key, opened in memory. Version 2 is read from a file one chunk at a time:
//
//   "TAVIENC2" | chunk size (4 bytes, 4 MiB) | total length (8) | chunk count (4) |
//   per chunk: box length L (4) | box (nonce, P bytes of ciphertext, tag; L = P + 28)
//
// all integers big-endian, nothing after the last chunk. Its key is HKDF-SHA256 of the link key
// with the share identifier's lower-case text as salt; each chunk's associated data binds it to
// the share, its place, the chunk count and the total, so chunks cannot be swapped, dropped or
// carried over to another share. The three labels are fixed forever: every writer of share blobs
// uses the same.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/cancellation.hpp"
#include "base/crypto.hpp"
#include "base/result.hpp"
#include "sealing/vault_error.hpp"
#include "sharing/import_error.hpp"
#include "sharing/share_link.hpp"

namespace rizi::sharing {

inline constexpr std::string_view kShareBlobMagic = "TAVIENC2";
inline constexpr std::string_view kShareBundleKeyLabel = "dedo-share-bundle-v2";  // 20 bytes
inline constexpr std::string_view kShareChunkLabel = "dedo-chunk-v2:";            // 14 bytes
inline constexpr std::string_view kShareV1Label = "dedo-share-v1:";               // 14 bytes

inline constexpr std::uint64_t kShareChunkSize = 4'194'304;
inline constexpr std::uint64_t kShareBlobHeaderSize = 24;
inline constexpr std::uint64_t kShareBoxOverhead = 28;
inline constexpr std::uint64_t kMaxShareBlobV2Size = 525'336'576;
inline constexpr std::uint64_t kMaxShareBlobV1Size = 53'477'376;

// What the share road can end with: one of its own errors, an import error (too little free
// space), or the notebook locked under it, which keeps the link for later.
struct ShareRoadError {
    std::variant<DedoShareLinkError, DedoSessionImportError, sealing::VaultError> cause;

    [[nodiscard]] std::string description() const;
    [[nodiscard]] std::string_view category() const;
    // Whether the same link may succeed later (and so stays stored).
    [[nodiscard]] bool isRetryable() const;
    [[nodiscard]] bool is(DedoShareLinkError error) const;

    friend bool operator==(const ShareRoadError&, const ShareRoadError&) = default;
};

// The road's error for one of the link's own.
[[nodiscard]] inline ShareRoadError linkError(DedoShareLinkError error) {
    return {error};
}

[[nodiscard]] std::uint64_t readBigEndianUInt64(std::span<const std::uint8_t, 8> bytes);

[[nodiscard]] crypto::SymmetricKey shareBundleKey(const DedoShareRoute& route);
[[nodiscard]] std::string shareChunkAAD(const DedoShareRoute& route, std::uint64_t index, std::uint64_t count,
                                        std::uint64_t total);
[[nodiscard]] std::string shareV1AAD(const DedoShareRoute& route);

// Opens a version-1 blob: unsupportedFormat for a route of another version, integrityFailure
// for anything that does not open.
[[nodiscard]] Result<SecureBytes, DedoShareLinkError> decryptShareV1(std::span<const std::uint8_t> blob,
                                                                     const DedoShareRoute& route);

// Decrypts the version-2 blob in `encrypted` into a new file at `bundle`, one chunk at a time
// (sealed as it is written below "ViviRudadavEzuzivir"), so memory does not grow with the blob;
// `bundle` appears only once the last chunk opened and nothing followed it. A file above the
// limit is tooLarge before anything is read; one too short for a header, a wrong header, a chunk
// that does not open or a byte past the last chunk is integrityFailure; a lock under the sealed
// write passes on as locked. No failure leaves `bundle` behind. `cancel` is looked at before
// each chunk; a cancelled decryption leaves nothing and throws CancelledError. Blocking: runs on
// a worker.
[[nodiscard]] Result<void, ShareRoadError> decryptShareBundleFile(const std::filesystem::path& encrypted,
                                                                  const std::filesystem::path& bundle,
                                                                  const DedoShareRoute& route,
                                                                  const CancellationToken& cancel = {});

}  // namespace rizi::sharing
