// Share blobs of both versions opened as the program opens them. The blobs come from an
// independent writer (make_share_blob.py, on python3-cryptography), and two small ones made
// once are pinned here: if a label or the format ever changed, shared links would stop opening.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>

#include "base/clock.hpp"
#include "base/encoding.hpp"
#include "base/task.hpp"
#include "sealing/vault_files.hpp"
#include "share_fixtures.hpp"
#include "sharing/share_blob.hpp"
#include "support/temp_dir.hpp"

namespace rizi::sharing {
namespace {

namespace fs = std::filesystem;
using Link = DedoShareLinkError;

// The chunk size of version 2 blobs, 4 × 1,024 × 1,024 bytes; the tests place their sizes around
// it.
constexpr std::uint64_t kMiB4 = 4'194'304;

// The bytes 0 to 31. The pinned blobs were made with this key, so it cannot change without
// replacing them.
std::array<std::uint8_t, 32> countingKey() {
    std::array<std::uint8_t, 32> key{};
    std::iota(key.begin(), key.end(), std::uint8_t{0});
    return key;
}

// The default id belongs to the pinned blobs as much as the key does. Another id must be a valid
// UUID, because the parse result is dereferenced unchecked.
DedoShareRoute routeOf(std::int64_t version, std::string_view id = "3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b") {
    return {*Uuid::parse(id), countingKey(), version};
}

std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    // Takes two digits at a time, so "54" becomes 5 × 16 + 4 = 84. A single digit left at the end
    // is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(encoding::hexDigitValue(hex[i]) * 16 + encoding::hexDigitValue(hex[i + 1])));
    }
    return bytes;
}

std::vector<std::uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators keep whitespace, which formatted reading would skip. A file that
    // cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // The temporary stream is destroyed at the end of the statement, so the file is complete on
    // return.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> textBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> plaintextOf(std::uint64_t size) {
    std::vector<std::uint8_t> bytes(size);
    // Starts 7, 38, 69 and repeats every 251 bytes. A chunk is not a multiple of 251 long, so the
    // second one starts at another point of the pattern (with 160, not 7) and chunks put in the
    // wrong place would show.
    for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + 7) % 251);
    return bytes;
}

// Keeps blobs, plaintext and the opened bundle in one temporary folder. Blobs get numbered names
// so that several can exist together, while the bundle has a single path, which a test must clear
// before it can tell one result from the next.
class ShareBlobTest : public ::testing::Test {
protected:
    // The writer's blob of `plaintext` for `route`, damaged as asked.
    fs::path blob(const DedoShareRoute& route, std::span<const std::uint8_t> plaintext,
                  const std::string& damage = "") {
        // The counter is also used for patched copies, so names do not repeat within a test.
        const auto out = dir.path() / ("blob" + std::to_string(++made));
        // The plaintext file "plain" is overwritten by each call and stays in the folder, which
        // matters to tests that list what is left.
        testing::writeShareBlob(route, plaintext, out, dir.path() / "plain", damage);
        return out;
    }

    [[nodiscard]] fs::path bundle() const { return dir.path() / "session.dedo"; }

    rizi::testing::TempDir dir;
    int made = 0;
};

TEST_F(ShareBlobTest, PinnedBlobsOfBothVersionsStillOpen) {
    // 61 bytes for five bytes of text, the same 56 bytes of overhead as in the one-byte case of
    // the next test.
    const auto v2 = fromHex(
        "54415649454e43320040000000000000000000050000000100000021000000000000000000000001b2a8cff9f6205e2d762c4e46e5b0"
        "e7dc85a15b0346");
    writeAll(dir.path() / "pinned", v2);
    ASSERT_TRUE(decryptShareBundleFile(dir.path() / "pinned", bundle(), routeOf(2)));
    EXPECT_EQ(readAll(bundle()), textBytes("hello"));

    // Version 1 adds 28 bytes to the text (33 for 5) and is opened in memory, while version 2 goes
    // from file to file.
    const auto v1 = fromHex("0000000000000000000000017db3d3902b698487e938afde4678e07bf9384221fb");
    const auto opened = decryptShareV1(v1, routeOf(1));
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::vector<std::uint8_t>(opened->data(), opened->data() + opened->size()), textBytes("hello"));
}

TEST_F(ShareBlobTest, OpensChunkedBlobsAtTheChunkBoundaries) {
    // One byte, exactly one chunk, and one chunk and one byte (a second box of 29 bytes).
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {1, 57}, {kMiB4, 24 + kMiB4 + 32}, {kMiB4 + 1, 24 + kMiB4 + 1 + 64}};
    for (const auto& [size, blobSize] : cases) {
        const auto plaintext = plaintextOf(size);
        const auto encrypted = blob(routeOf(2), plaintext);
        // The header takes 24 bytes and each chunk adds 32, so one byte of text gives 24 + 32 + 1
        // = 57. At exactly 4 MiB there must be no empty second chunk, which would add another 32.
        EXPECT_EQ(fs::file_size(encrypted), blobSize);
        ASSERT_TRUE(decryptShareBundleFile(encrypted, bundle(), routeOf(2))) << size;
        EXPECT_EQ(readAll(bundle()), plaintext) << size;
        // The mask leaves only the permission bits, which must be read and write for the owner
        // alone.
        EXPECT_EQ(fs::status(bundle()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        // Removed so that the next size cannot pass on the file of the one before.
        fs::remove(bundle());
    }
}

TEST_F(ShareBlobTest, RefusesDamagedBlobsAndLeavesNoBundleBehind) {
    // One byte more than a chunk, so the blob has two boxes for the writer to swap or cut off.
    const auto plaintext = plaintextOf(kMiB4 + 1);
    const auto good = blob(routeOf(2), plaintext);
    // Overwrites bytes in a copy without changing its length, so the file size cannot give the
    // damage away. Offset and bytes must lie inside the blob.
    const auto patched = [&](std::size_t offset, std::vector<std::uint8_t> bytes) {
        auto copy = readAll(good);
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(offset));
        const auto path = dir.path() / ("patched" + std::to_string(++made));
        writeAll(path, copy);
        return path;
    };
    const auto shortFile = dir.path() / "short";
    writeAll(shortFile, textBytes("TAVIENC2\0\x40"));
    const auto oversized = dir.path() / "oversized";
    // resize_file needs an existing file, so an empty one is made first and then grown.
    std::ofstream(oversized).close();
    fs::resize_file(oversized, kMaxShareBlobV2Size + 1);

    // The patches follow the header: magic at 0, chunk size at 8, chunk count at 20, and the first
    // box's length at 24, right after the header. That box is 4,194,304 + 28 bytes, 0x40001C, and
    // the patch makes it 0x40001D. An intact blob is refused too when the route names another id,
    // and a version 1 route gives unsupportedFormat, not an integrity failure.
    const std::pair<fs::path, std::pair<DedoShareRoute, Link>> cases[] = {
        {blob(routeOf(2), plaintext, "swap"), {routeOf(2), Link::integrityFailure}},
        {blob(routeOf(2), plaintext, "truncate"), {routeOf(2), Link::integrityFailure}},
        {blob(routeOf(2), plaintext, "trailing"), {routeOf(2), Link::integrityFailure}},
        {good, {routeOf(2, "00000000-0000-4000-8000-000000000001"), Link::integrityFailure}},
        {good, {routeOf(1), Link::unsupportedFormat}},
        {patched(0, textBytes("TAVIENC1")), {routeOf(2), Link::integrityFailure}},
        {patched(8, {0, 0x20, 0, 0}), {routeOf(2), Link::integrityFailure}},  // another chunk size
        {patched(20, {0, 0, 0, 3}), {routeOf(2), Link::integrityFailure}},    // one chunk too many
        {patched(20, {0, 0, 0, 1}), {routeOf(2), Link::integrityFailure}},    // one too few
        {patched(12, {0, 0, 0, 0, 0, 0, 0, 0}), {routeOf(2), Link::integrityFailure}},
        {patched(24, {0, 0x40, 0, 0x1d}), {routeOf(2), Link::integrityFailure}},  // a box length off by one
        {shortFile, {routeOf(2), Link::integrityFailure}},
        {oversized, {routeOf(2), Link::tooLarge}},
    };
    for (const auto& [file, expectation] : cases) {
        const auto& [route, error] = expectation;
        const auto decrypted = decryptShareBundleFile(file, bundle(), route);
        ASSERT_FALSE(decrypted) << file;
        EXPECT_EQ(decrypted.error(), ShareRoadError{error}) << file;
        // The second chunk can be found bad after the first has opened, so output already written
        // has to be gone as well.
        EXPECT_FALSE(fs::exists(bundle())) << file;
    }
}

TEST_F(ShareBlobTest, ACancelledDecryptionRemovesItsBundle) {
    // A single small chunk: cancellation must be noticed even when there is no second chunk to
    // stop before.
    const auto encrypted = blob(routeOf(2), plaintextOf(10));
    CancellationSource source;
    // Cancelled before the call, so the outcome does not depend on timing. It arrives as an
    // exception, not as an error in the result.
    source.cancel();
    EXPECT_THROW(static_cast<void>(decryptShareBundleFile(encrypted, bundle(), routeOf(2), source.token())),
                 CancelledError);
    // Nothing of the bundle, not even a half-written file beside it.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
    // The encrypted input and the writer's plaintext stay; comparing the whole set also catches
    // files with unexpected names.
    EXPECT_EQ(left, (std::set<std::string>{encrypted.filename().string(), "plain"}));
}

// In a notebook's staging folder the session file is sealed as each chunk opens; a lock under
// the write is the notebook locked (the link waits for the next unlock), never a damaged link,
// and leaves nothing in the folder.
TEST_F(ShareBlobTest, BelowANotebookTheBundleIsSealedAndALockPassesOn) {
    FakeClock clock;
    const auto root = dir.path() / "ViviRudadavEzuzivir" / "account-1";
    const auto staging = root / "PendingDedoImports";
    fs::create_directories(staging);
    // One hour of access on the fake clock, which the test later moves past.
    sealing::mountVault(root, std::make_shared<sealing::VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                                                     clock.now().addingSeconds(3600), clock));
    const auto plaintext = plaintextOf(kMiB4 + 1);
    const auto encrypted = blob(routeOf(2), plaintext);
    const auto sealedBundle = staging / "C0FFEE00-1111-4222-8333-444455556666.dedo";

    ASSERT_TRUE(decryptShareBundleFile(encrypted, sealedBundle, routeOf(2)));
    const auto opened = sealing::readVaultFile(sealedBundle);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::vector<std::uint8_t>(opened->data(), opened->data() + opened->size()), plaintext);
    // The raw file must differ from the plaintext that readVaultFile has just returned.
    EXPECT_NE(readAll(sealedBundle), plaintext);
    // Cleared so that the check for an empty folder at the end speaks only for the locked attempt.
    fs::remove(sealedBundle);

    clock.advance(std::chrono::hours(2));
    const auto locked = decryptShareBundleFile(encrypted, sealedBundle, routeOf(2));
    // Unmounted before the checks below, because a failing ASSERT leaves the test at once and the
    // mount would outlast it.
    sealing::unmountVault();
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), ShareRoadError{sealing::VaultError::locked});
    EXPECT_TRUE(fs::is_empty(staging));
}

TEST_F(ShareBlobTest, RefusesVersionOneBlobsThatDoNotOpen) {
    const auto plaintext = plaintextOf(100);
    const auto good = readAll(blob(routeOf(1), plaintext));
    // Shows first that the untouched blob opens, so each refusal below is due to the one thing
    // changed.
    const auto opened = decryptShareV1(good, routeOf(1));
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::vector<std::uint8_t>(opened->data(), opened->data() + opened->size()), plaintext);

    auto otherKey = routeOf(1);
    // One bit of the key differs: its first byte goes from 0 to 1.
    otherKey.key[0] ^= 1;
    // One byte less than the 28 that version 1 adds to any text, so it could not hold even an
    // empty one.
    const std::vector<std::uint8_t> tooShort(good.begin(), good.begin() + 27);
    // Each row changes one thing: the length, the key, the id or the route's version. Only the
    // version gives unsupportedFormat.
    const std::pair<std::pair<std::vector<std::uint8_t>, DedoShareRoute>, Link> cases[] = {
        {{tooShort, routeOf(1)}, Link::integrityFailure},
        {{good, otherKey}, Link::integrityFailure},
        {{good, routeOf(1, "00000000-0000-4000-8000-000000000001")}, Link::integrityFailure},
        {{good, routeOf(2)}, Link::unsupportedFormat},
    };
    for (const auto& [input, error] : cases) {
        const auto refused = decryptShareV1(input.first, input.second);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), error);
    }
}

}  // namespace
}  // namespace rizi::sharing
