/*
 * Reads a bundle made of magic bytes, a four-byte length, a JSON manifest, a document and, if
 * present, audio, in that order and in one pass. The steps of readOpened share one input, so each
 * begins where the last one stopped. The manifest's numbers must add up to the file's size before
 * the document is read, and document and audio must match its digests. Damaged content comes back
 * as a DedoSessionBundleError, failed reads and writes as a VaultFileError. The document stays in
 * memory, while audio goes to a staged file.
 */
#include "sharing/session_bundle.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>
#include <system_error>
#include <utility>

#include "base/crypto.hpp"
#include "base/files.hpp"
#include "base/json_fields.hpp"
#include "base/secure_bytes.hpp"
#include "base/uuid.hpp"
#include "sharing/measured_input.hpp"

namespace fs = std::filesystem;

namespace rizi::sharing {

std::string_view description(DedoSessionBundleError error) {
    switch (error) {
        case DedoSessionBundleError::tooLarge:
            return "This session is larger than the 500 MiB Dedo sharing limit.";
        case DedoSessionBundleError::malformed:
            return "This Dedo session is damaged or incomplete.";
        case DedoSessionBundleError::unsupportedMedia:
            return "This Dedo session contains an unsupported audio format.";
        case DedoSessionBundleError::insufficientStorage:
            return "There isn\u2019t enough free space on this device to prepare the session.";
    }
    // Reached only by a value outside the enumerators; having no default label lets the compiler
    // point out a missing case.
    return "This Dedo session is damaged or incomplete.";
}

std::string BundleReadError::description() const {
    if (const auto* error = bundleError()) return std::string(sharing::description(*error));
    return std::get<sealing::VaultFileError>(cause).description();
}

// The first byte is the highest: 00 00 01 02 gives 1 * 256 + 2 = 258, whatever the byte order of
// the machine.
std::uint32_t readBigEndianUInt32(std::span<const std::uint8_t, 4> bytes) {
    std::uint32_t value = 0;
    for (const auto byte : bytes) value = (value << 8U) | byte;
    return value;
}

std::optional<std::uint64_t> volumeAvailableCapacity(const fs::path& directory) {
    struct statvfs volume {};
    if (::statvfs(directory.c_str(), &volume) != 0) return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, without those reserved for root, in units
    // of f_frsize. Both are widened before multiplying, so the product is not held to a narrower
    // type.
    return static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize);
}

namespace {

using Bundle = DedoSessionBundleV2;
using Error = DedoSessionBundleError;

Failure<BundleReadError> refusal(Error error) {
    return fail(BundleReadError{error});
}
Failure<BundleReadError> passedOn(sealing::VaultFileError error) {
    return fail(BundleReadError{std::move(error)});
}

// Splits openMeasured's failure: a VaultFileError goes on unchanged, tooLarge keeps its meaning,
// and an unreadable plain file counts as malformed.
Result<MeasuredInput, BundleReadError> openBundle(const fs::path& bundle) {
    auto opened = openMeasured(bundle, Bundle::kMaxBundleSize);
    if (opened) return std::move(opened).value();
    auto failure = std::move(opened).error();
    if (auto* passed = std::get_if<sealing::VaultFileError>(&failure)) return passedOn(std::move(*passed));
    return refusal(std::get<MeasureRefusal>(failure) == MeasureRefusal::tooLarge ? Error::tooLarge : Error::malformed);
}

// Exactly `count` bytes: fewer is a damaged bundle, a failed read is passed on.
Result<SecureBytes, BundleReadError> readExactly(sealing::VaultFileInput& input, std::size_t count) {
    auto piece = input.read(count);
    if (!piece) return passedOn(std::move(piece).error());
    if (!*piece || (*piece)->size() != count) return refusal(Error::malformed);
    return std::move(**piece);
}

std::string_view asText(const SecureBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    return crypto::sha256HexString(crypto::sha256(bytes));
}

// The length is kept beside the manifest because checkManifest needs it for its sum and the
// manifest does not hold it.
struct ReadManifest {
    Bundle::Manifest manifest;
    std::uint32_t length = 0;
};

Result<ReadManifest, BundleReadError> readManifest(sealing::VaultFileInput& input) {
    auto lengthBytes = readExactly(input, 4);
    if (!lengthBytes) return fail(std::move(lengthBytes).error());
    const std::uint32_t length = readBigEndianUInt32(lengthBytes->span().first<4>());
    // Held to its range before it sizes a read: four bytes can claim up to 4294967295, and zero
    // leaves no manifest to parse.
    if (length < 1 || length > Bundle::kMaxManifestLength) return refusal(Error::malformed);
    auto bytes = readExactly(input, length);
    if (!bytes) return fail(std::move(bytes).error());
    // Works on the raw JSON, before decoding, where names that Manifest has no member for can
    // still be seen.
    if (!Bundle::hasExpectedManifestKeys(bytes->span())) return refusal(Error::malformed);
    auto manifest = json::decodeText<Bundle::Manifest>(asText(*bytes));
    if (!manifest) return refusal(Error::malformed);
    return ReadManifest{std::move(manifest).value(), length};
}

// Steps that need no more bytes: the manifest's own numbers, the audio's rules, the exact size.
Result<void, BundleReadError> checkManifest(const Bundle::Manifest& manifest, std::uint64_t manifestLength,
                                            std::uint64_t bundleSize) {
    if (manifest.version != 2 || manifest.documentLength < 1 || manifest.documentLength > Bundle::kMaxDocumentLength ||
        !Bundle::isSHA256Hex(manifest.documentSHA256)) {
        return refusal(Error::malformed);
    }
    const std::int64_t audioLength = manifest.audio ? manifest.audio->length : 0;
    // Subtracting avoids the overflow that adding two large lengths could cause, and
    // documentLength is already in range. A negative audio length gets past here and is refused as
    // below 1 further down, before it is cast for the sum.
    if (audioLength > Bundle::kMaxPayloadLength - manifest.documentLength) return refusal(Error::malformed);
    if (const auto& audio = manifest.audio) {
        const bool duration =
            !audio->durationSeconds || (std::isfinite(*audio->durationSeconds) && *audio->durationSeconds >= 0);
        if (audio->length < 1 || audio->fileExtension != "m4a" || audio->mediaType != "audio/mp4" ||
            !Bundle::isSHA256Hex(audio->sha256) || !duration) {
            return refusal(Error::unsupportedMedia);
        }
    }
    // The sum must be exact, so both a cut-off file and extra bytes at the end are refused. With a
    // manifest of 200, a document of 1000 and audio of 5000, the file must have 6204 bytes besides
    // the magic.
    const std::uint64_t expected = Bundle::kMagic.size() + 4 + manifestLength +
                                   static_cast<std::uint64_t>(manifest.documentLength) +
                                   static_cast<std::uint64_t>(audioLength);
    if (expected != bundleSize) return refusal(Error::malformed);
    return {};
}

// The recording, read in pieces, hashed and written (sealed) as it comes, and put in place at a
// name chosen here only once its digest matched; on any failure nothing is left at that name.
Result<DedoSessionAudioAttachment, BundleReadError> stageAudio(sealing::VaultFileInput& input,
                                                               const Bundle::Manifest::Audio& audio,
                                                               const fs::path& audioDirectory) {
    if (auto made = files::ensureDirectory(audioDirectory); !made) {
        return passedOn(sealing::VaultFileError{std::move(made).error()});
    }
    const fs::path staged = audioDirectory / (Uuid::random().toString() + ".m4a");
    // The steps run inside a lambda so that each early return meets the one clean-up below, with
    // the output already destroyed when the file is removed.
    auto staging = [&]() -> Result<void, BundleReadError> {
        auto output = sealing::VaultFileOutput::create(staged);
        if (!output) return passedOn(std::move(output).error());
        const auto length = static_cast<std::size_t>(audio.length);
        crypto::Sha256Hasher hasher;
        std::size_t filled = 0;
        // No read asks past the declared length: at two and a half pieces, after two full reads
        // the third asks for half a piece. An empty piece before that length means the bundle ends
        // early.
        while (filled < length) {
            auto piece = input.read(std::min(Bundle::kAudioReadPiece, length - filled));
            if (!piece) return passedOn(std::move(piece).error());
            if (!*piece || (*piece)->empty()) return refusal(Error::malformed);
            const auto bytes = (*piece)->span();
            hasher.update(bytes);
            if (auto written = output->write(bytes); !written) return passedOn(std::move(written).error());
            filled += bytes.size();
        }
        if (crypto::sha256HexString(hasher.finalize()) != audio.sha256) return refusal(Error::malformed);
        if (auto written = output->commit(); !written) return passedOn(std::move(written).error());
        // Needs the file at its name, so it follows commit; a failure here still removes the file.
        if (auto protectedFile = files::protectOwnerOnly(staged); !protectedFile) {
            return passedOn(sealing::VaultFileError{std::move(protectedFile).error()});
        }
        return {};
    }();
    if (!staging) {
        static_cast<void>(files::removeFile(staged));
        return fail(std::move(staging).error());
    }
    return DedoSessionAudioAttachment{staged, audio.durationSeconds, audio.length};
}

Result<DedoSessionBundleContents, BundleReadError> readOpened(MeasuredInput& opened, const fs::path& audioDirectory,
                                                              const AvailableCapacity& availableCapacity) {
    auto& input = opened.input;
    auto magic = readExactly(input, Bundle::kMagic.size());
    if (!magic) return fail(std::move(magic).error());
    if (asText(*magic) != Bundle::kMagic) return refusal(Error::malformed);

    auto read = readManifest(input);
    if (!read) return fail(std::move(read).error());
    const auto& manifest = read->manifest;
    // Has to pass before the document is read, since documentLength sizes that read and the
    // audio's length runs stageAudio's loop.
    if (auto checked = checkManifest(manifest, read->length, opened.size); !checked)
        return fail(std::move(checked).error());

    auto documentBytes = readExactly(input, static_cast<std::size_t>(manifest.documentLength));
    if (!documentBytes) return fail(std::move(documentBytes).error());
    if (sha256Hex(documentBytes->span()) != manifest.documentSHA256) return refusal(Error::malformed);
    auto document = DedoSessionDocumentV1::decode(documentBytes->span());
    if (!document) return refusal(Error::malformed);
    // Without audio the work ends here: free space is not asked for and the audio folder is not
    // made.
    if (!manifest.audio) return DedoSessionBundleContents{std::move(document).value(), std::nullopt};

    const auto audioLength = static_cast<std::uint64_t>(manifest.audio->length);
    if (auto space = Bundle::ensureFreeSpace(audioLength, audioDirectory, availableCapacity); !space) {
        return fail(std::move(space).error());
    }
    auto attachment = stageAudio(input, *manifest.audio, audioDirectory);
    if (!attachment) return fail(std::move(attachment).error());
    return DedoSessionBundleContents{std::move(document).value(), std::move(attachment).value()};
}

}  // namespace

Result<DedoSessionBundleContents, BundleReadError> DedoSessionBundleV2::read(
    const fs::path& bundle, const fs::path& audioDirectory, const AvailableCapacity& availableCapacity) {
    auto opened = openBundle(bundle);
    if (!opened) return fail(std::move(opened).error());
    // The result is kept until the input is closed, so success and failure both close it.
    auto contents = readOpened(*opened, audioDirectory, availableCapacity);
    static_cast<void>(opened->input.close());
    return contents;
}

// Compares the opening bytes only and says nothing of the rest. A file that cannot be opened or is
// shorter than the magic also gives false, so false does not tell which of these it was.
bool DedoSessionBundleV2::hasBundleMagic(const fs::path& file) {
    auto input = sealing::VaultFileInput::open(file);
    if (!input) return false;
    auto magic = readExactly(*input, kMagic.size());
    static_cast<void>(input->close());
    return magic && asText(*magic) == kMagic;
}

// Checks names, not values: a key outside the allowed ones is refused, and all but audio must be
// there. Ranges and digests are left to checkManifest.
bool DedoSessionBundleV2::hasExpectedManifestKeys(std::span<const std::uint8_t> manifest) {
    const auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()));
    if (!parsed || !parsed->is_object()) return false;
    static const std::set<std::string> kAllowed = {"version", "documentLength", "documentSHA256", "audio"};
    for (const auto& [key, value] : parsed->items()) {
        if (!kAllowed.contains(key)) return false;
    }
    if (!parsed->contains("version") || !parsed->contains("documentLength") || !parsed->contains("documentSHA256")) {
        return false;
    }
    // An absent audio and a null one both mean no recording.
    const auto audio = parsed->find("audio");
    if (audio == parsed->end() || audio->is_null()) return true;
    if (!audio->is_object()) return false;
    std::set<std::string> keys;
    for (const auto& [key, value] : audio->items()) keys.insert(key);
    static const std::set<std::string> kWithoutDuration = {"length", "sha256", "mediaType", "fileExtension"};
    static const std::set<std::string> kWithDuration = {"length", "sha256", "mediaType", "fileExtension",
                                                        "durationSeconds"};
    // Set equality refuses a missing key as well as an added one; durationSeconds is the one key
    // audio may lack.
    return keys == kWithoutDuration || keys == kWithDuration;
}

Result<void, BundleReadError> DedoSessionBundleV2::ensureFreeSpace(std::uint64_t byteCount, const fs::path& directory,
                                                                   const AvailableCapacity& availableCapacity) {
    // The directory may not exist yet, so the nearest ancestor that does is measured: for /a/b/c
    // with just /a present, it is /a. The walk goes no higher than the root.
    fs::path existing = directory;
    std::error_code error;
    while (!fs::exists(fs::symlink_status(existing, error)) && existing.has_relative_path()) {
        existing = existing.parent_path();
    }
    const auto capacity = availableCapacity ? availableCapacity(existing) : std::nullopt;
    // An unknown capacity lets the work go on; only a known shortage refuses. For 100 bytes the
    // volume must have at least 100 plus the margin free.
    if (capacity && *capacity < byteCount + kFreeSpaceMargin) return refusal(Error::insufficientStorage);
    return {};
}

// Lower case only, as the manifest's digests are later compared as text with computed ones.
bool DedoSessionBundleV2::isSHA256Hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace rizi::sharing

namespace rizi::json {

using sharing::DedoSessionBundleV2;

namespace {

using BundleManifest = DedoSessionBundleV2::Manifest;

// One table serves both encode and decode, so the two cannot differ in a field's name. A key added
// here must also go into hasExpectedManifestKeys, or readManifest refuses bundles that carry it.
constexpr auto kBundleAudioFields = fields<BundleManifest::Audio>(
    required("length", &BundleManifest::Audio::length), required("sha256", &BundleManifest::Audio::sha256),
    required("mediaType", &BundleManifest::Audio::mediaType),
    required("fileExtension", &BundleManifest::Audio::fileExtension),
    optional("durationSeconds", &BundleManifest::Audio::durationSeconds));

// Decoding takes version as it comes; checkManifest is what insists on 2.
constexpr auto kBundleManifestFields = fields<BundleManifest>(
    required("version", &BundleManifest::version), required("documentLength", &BundleManifest::documentLength),
    required("documentSHA256", &BundleManifest::documentSHA256), optional("audio", &BundleManifest::audio));

}  // namespace

Json Codec<BundleManifest::Audio>::encode(const BundleManifest::Audio& value) {
    return kBundleAudioFields.encode(value);
}
BundleManifest::Audio Codec<BundleManifest::Audio>::decode(const Json& node, DecodeContext& context) {
    return kBundleAudioFields.decode(node, context);
}
Json Codec<BundleManifest>::encode(const BundleManifest& value) {
    return kBundleManifestFields.encode(value);
}
BundleManifest Codec<BundleManifest>::decode(const Json& node, DecodeContext& context) {
    return kBundleManifestFields.decode(node, context);
}

}  // namespace rizi::json
