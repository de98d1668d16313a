#pragma once

// The session bundle: the one file in which a shared session travels with its recording.
//
//   offset      size  content
//   0           8     "TAVIBND2"
//   8           4     manifest length M, unsigned big-endian, 1 to 65,536
//   12          M     manifest, a JSON object with a strict key set
//   12+M        D     the shared session document (D = documentLength)
//   12+M+D      A     the recording (A = audio.length), only when the manifest lists audio
//
// The file ends exactly there. The reader checks every length, digest and limit before it hands
// anything back, reads nothing of a file above the size limit, and stages the recording as a
// file of its own in a directory the caller names. The notebook never writes a bundle.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "sealing/vault_files.hpp"
#include "sharing/session_import_preview.hpp"
#include "sharing/shared_session_document.hpp"

namespace rizi::sharing {

enum class DedoSessionBundleError { tooLarge, malformed, unsupportedMedia, insufficientStorage };

[[nodiscard]] std::string_view description(DedoSessionBundleError error);

// The reader's own refusal, or a failure passed on as it came: a read that failed (rather than
// came up short), a notebook that is locked while a sealed bundle is read, the audio directory
// that could not be made, the staged write and its protection.
struct BundleReadError {
    std::variant<DedoSessionBundleError, sealing::VaultFileError> cause;

    [[nodiscard]] std::string description() const;
    [[nodiscard]] const DedoSessionBundleError* bundleError() const {
        return std::get_if<DedoSessionBundleError>(&cause);
    }
};

struct DedoSessionBundleContents {
    DedoSessionDocumentV1 document;
    std::optional<DedoSessionAudioAttachment> audio;
};

// Four bytes, most significant first.
[[nodiscard]] std::uint32_t readBigEndianUInt32(std::span<const std::uint8_t, 4> bytes);

// The free space of the volume holding `directory`, for ordinary use; nothing when unknown.
using AvailableCapacity = std::function<std::optional<std::uint64_t>(const std::filesystem::path& directory)>;
[[nodiscard]] std::optional<std::uint64_t> volumeAvailableCapacity(const std::filesystem::path& directory);

class DedoSessionBundleV2 final {
public:
    DedoSessionBundleV2() = delete;

    static constexpr std::string_view kMagic = "TAVIBND2";
    static constexpr std::uint64_t kMaxBundleSize = 525'336'576;  // the file, 501 MiB
    static constexpr std::uint32_t kMaxManifestLength = 65'536;
    static constexpr std::int64_t kMaxDocumentLength = 52'428'800;  // 50 MiB
    static constexpr std::int64_t kMaxPayloadLength = 524'288'000;  // document and audio, 500 MiB
    static constexpr std::uint64_t kFreeSpaceMargin = 33'554'432;   // kept free beyond the audio
    static constexpr std::size_t kAudioReadPiece = 1'048'576;

    struct Manifest {
        struct Audio {
            std::int64_t length = 0;
            std::string sha256;
            std::string mediaType;
            std::string fileExtension;
            std::optional<double> durationSeconds;

            friend bool operator==(const Audio&, const Audio&) = default;
        };

        std::int64_t version = 0;
        std::int64_t documentLength = 0;
        std::string documentSHA256;
        std::optional<Audio> audio;

        friend bool operator==(const Manifest&, const Manifest&) = default;
    };

    // Reads the bundle at `bundle`, staging its recording below `audioDirectory` (created only
    // when there is a recording to stage) under a fresh UUID name with the extension "m4a".
    // A path below the notebook's folder is read opened and the recording written sealed. A
    // failure leaves no staged file behind.
    [[nodiscard]] static Result<DedoSessionBundleContents, BundleReadError> read(
        const std::filesystem::path& bundle, const std::filesystem::path& audioDirectory,
        const AvailableCapacity& availableCapacity = volumeAvailableCapacity);

    // The first eight bytes are the magic; false for anything that cannot be read.
    [[nodiscard]] static bool hasBundleMagic(const std::filesystem::path& file);

    // A JSON object holding only version, documentLength, documentSHA256 and audio (the first
    // three required); audio null, or an object with exactly the four audio keys, with or
    // without durationSeconds.
    [[nodiscard]] static bool hasExpectedManifestKeys(std::span<const std::uint8_t> manifest);

    // 64 characters, each 0-9 or a-f.
    [[nodiscard]] static bool isSHA256Hex(std::string_view text);

    // insufficientStorage when the volume of the nearest existing folder at or above `directory`
    // is known to hold less than `byteCount` plus the margin.
    [[nodiscard]] static Result<void, BundleReadError> ensureFreeSpace(std::uint64_t byteCount,
                                                                       const std::filesystem::path& directory,
                                                                       const AvailableCapacity& availableCapacity);
};

}  // namespace rizi::sharing

namespace rizi::json {

template <>
struct Codec<sharing::DedoSessionBundleV2::Manifest::Audio> {
    static Json encode(const sharing::DedoSessionBundleV2::Manifest::Audio& value);
    static sharing::DedoSessionBundleV2::Manifest::Audio decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<sharing::DedoSessionBundleV2::Manifest> {
    static Json encode(const sharing::DedoSessionBundleV2::Manifest& value);
    static sharing::DedoSessionBundleV2::Manifest decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
