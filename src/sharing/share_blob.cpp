#include "sharing/share_blob.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/encoding.hpp"
#include "base/files.hpp"
#include "base/task.hpp"
#include "sealing/vault_files.hpp"
#include "sharing/session_bundle.hpp"

namespace rizi::sharing {
namespace {

using Link = DedoShareLinkError;

// Reads until `out` is full or the file ends; how many bytes came, or nothing on a read error.
std::optional<std::size_t> readFully(int fd, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const auto got = ::read(fd, out.data() + done, out.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool readExactly(int fd, std::span<std::uint8_t> out) {
    const auto got = readFully(fd, out);
    return got && *got == out.size();
}

struct Header {
    std::uint64_t total = 0;
    std::uint64_t count = 0;
};

// The header's four fields and their rules, and the file's length that they imply.
std::optional<Header> readHeader(int fd, std::uint64_t fileSize) {
    std::array<std::uint8_t, kShareBlobHeaderSize> bytes{};
    if (!readExactly(fd, bytes)) return std::nullopt;
    const std::span<const std::uint8_t> all(bytes);
    if (std::string_view(reinterpret_cast<const char*>(bytes.data()), 8) != kShareBlobMagic) return std::nullopt;
    const auto chunkSize = readBigEndianUInt32(all.subspan<8, 4>());
    const auto total = readBigEndianUInt64(all.subspan<12, 8>());
    const auto count = readBigEndianUInt32(all.subspan<20, 4>());
    if (chunkSize != kShareChunkSize || total < 1 || total > kMaxShareBlobV2Size) return std::nullopt;
    if (count != (total + kShareChunkSize - 1) / kShareChunkSize) return std::nullopt;
    // Known before any chunk is read: a header that promises more or less than the file holds
    // is refused before its total is set aside.
    if (fileSize != kShareBlobHeaderSize + total + (4 + kShareBoxOverhead) * count) return std::nullopt;
    return Header{total, count};
}

// A failed write of the bundle: a lock under it is no damaged link, so the link is kept for the
// next unlock; anything else is.
ShareRoadError writeError(const sealing::VaultFileError& error) {
    if (error.is(sealing::VaultError::locked)) return ShareRoadError{sealing::VaultError::locked};
    return linkError(Link::integrityFailure);
}

}  // namespace

std::string ShareRoadError::description() const {
    if (const auto* link = std::get_if<DedoShareLinkError>(&cause)) return std::string(describe(*link));
    if (const auto* import = std::get_if<DedoSessionImportError>(&cause)) return import->description();
    return std::string(sealing::description(std::get<sealing::VaultError>(cause)));
}

std::string_view ShareRoadError::category() const {
    if (const auto* link = std::get_if<DedoShareLinkError>(&cause)) return errorCategory(*link);
    if (const auto* import = std::get_if<DedoSessionImportError>(&cause)) {
        return import->kind == DedoSessionImportError::Kind::insufficientStorage ? "storage" : "unknown";
    }
    return "unknown";
}

bool ShareRoadError::isRetryable() const {
    if (const auto* link = std::get_if<DedoShareLinkError>(&cause)) return sharing::isRetryable(*link);
    // The notebook locked under the download: the link waits for the next unlock.
    return std::holds_alternative<sealing::VaultError>(cause);
}

bool ShareRoadError::is(DedoShareLinkError error) const {
    const auto* link = std::get_if<DedoShareLinkError>(&cause);
    return link != nullptr && *link == error;
}

std::uint64_t readBigEndianUInt64(std::span<const std::uint8_t, 8> bytes) {
    std::uint64_t value = 0;
    for (const auto byte : bytes) value = (value << 8) | byte;
    return value;
}

crypto::SymmetricKey shareBundleKey(const DedoShareRoute& route) {
    const auto salt = route.shareID.toLowerString();
    const auto derived =
        crypto::hkdfSha256(route.key, encoding::asBytes(salt), encoding::asBytes(kShareBundleKeyLabel), 32);
    return *crypto::SymmetricKey::fromBytes(derived.span());
}

std::string shareChunkAAD(const DedoShareRoute& route, std::uint64_t index, std::uint64_t count, std::uint64_t total) {
    return std::string(kShareChunkLabel) + route.shareID.toLowerString() + ":" + std::to_string(index) + ":" +
           std::to_string(count) + ":" + std::to_string(total);
}

std::string shareV1AAD(const DedoShareRoute& route) {
    return std::string(kShareV1Label) + route.shareID.toLowerString();
}

Result<SecureBytes, DedoShareLinkError> decryptShareV1(std::span<const std::uint8_t> blob,
                                                       const DedoShareRoute& route) {
    if (route.version != 1) return fail(Link::unsupportedFormat);
    const auto key = crypto::SymmetricKey::fromBytes(route.key);
    const auto aad = shareV1AAD(route);
    auto opened = crypto::openCombined(*key, blob, encoding::asBytes(aad));
    if (!opened) return fail(Link::integrityFailure);
    return std::move(*opened);
}

Result<void, ShareRoadError> decryptShareBundleFile(const std::filesystem::path& encrypted,
                                                    const std::filesystem::path& bundle, const DedoShareRoute& route,
                                                    const CancellationToken& cancel) {
    if (route.version != 2) return fail(linkError(Link::unsupportedFormat));
    files::UniqueFd input(::open(encrypted.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!input.valid() || ::fstat(input.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return fail(linkError(Link::integrityFailure));
    }
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    if (fileSize > kMaxShareBlobV2Size) return fail(linkError(Link::tooLarge));
    // Shorter than a header and one byte is a damaged download, not an oversized one.
    const auto header = readHeader(input.get(), fileSize);
    if (!header) return fail(linkError(Link::integrityFailure));

    // The plaintext goes out as each chunk opens, sealed when the bundle lies in a notebook, so
    // nothing holds more than one chunk of it; nothing is at `bundle` before the commit.
    auto output = sealing::VaultFileOutput::create(bundle);
    if (!output) return fail(writeError(output.error()));

    crypto::GcmOpener opener(shareBundleKey(route));
    std::vector<std::uint8_t> box;
    SecureBytes plaintext;
    std::uint64_t produced = 0;
    for (std::uint64_t index = 0; index < header->count; ++index) {
        if (cancel.isCancelled()) throw CancelledError();
        const std::uint64_t expected = std::min(kShareChunkSize, header->total - produced);
        std::array<std::uint8_t, 4> lengthBytes{};
        if (!readExactly(input.get(), lengthBytes)) return fail(linkError(Link::integrityFailure));
        if (readBigEndianUInt32(lengthBytes) != expected + kShareBoxOverhead) {
            return fail(linkError(Link::integrityFailure));
        }
        box.resize(static_cast<std::size_t>(expected + kShareBoxOverhead));
        if (!readExactly(input.get(), box)) return fail(linkError(Link::integrityFailure));
        const auto aad = shareChunkAAD(route, index, header->count, header->total);
        if (!opener.openCombined(box, {encoding::asBytes(aad)}, plaintext) || plaintext.size() != expected) {
            return fail(linkError(Link::integrityFailure));
        }
        if (auto written = output->write(plaintext.span()); !written) return fail(writeError(written.error()));
        produced += expected;
    }
    std::array<std::uint8_t, 1> after{};
    const auto trailing = readFully(input.get(), after);
    if (!trailing || *trailing != 0) return fail(linkError(Link::integrityFailure));

    // A lock that came while committing leaves the file written: it goes like any other failure.
    auto committed = output->commit();
    if (committed && files::protectOwnerOnly(bundle)) return {};
    static_cast<void>(files::removeFile(bundle));
    return fail(committed ? linkError(Link::integrityFailure) : writeError(committed.error()));
}

}  // namespace rizi::sharing
