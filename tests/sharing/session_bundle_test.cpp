/*
 * Feeds bundle files to DedoSessionBundleV2::read and checks both the result and what is left on
 * disk. A test takes bytes from the fixtures, often with one thing changed, writes them to a path
 * in its temporary folder and reads them with a callback that reports free space. It then compares
 * the decoded document, the staged recording or the error, and often looks at the staging folder
 * as well. The later tests repeat this below a mounted vault folder, where files are sealed on
 * disk and a fake clock decides when access has run out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "base/clock.hpp"
#include "sealing/vault_files.hpp"
#include "session_fixtures.hpp"
#include "sharing/session_bundle.hpp"
#include "support/file_modes.hpp"
#include "support/temp_dir.hpp"

namespace rizi::sharing {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Error = DedoSessionBundleError;

// With no figure for free space the read goes ahead, so tests that are not about storage do not
// depend on the disk they run on.
std::optional<std::uint64_t> unknownCapacity(const fs::path&) {
    return std::nullopt;
}

// Each test gets its own folder, one bundle path that later writes replace, and an audio folder
// that does not exist yet. Leaving it uncreated lets a test see whether a read made it.
class SessionBundleTest : public ::testing::Test {
protected:
    // Goes through a real file because the reader takes a path. The bytes replace those of an
    // earlier call, but recordings staged by earlier calls stay, so a test that counts them must
    // count before reading again.
    Result<DedoSessionBundleContents, BundleReadError> readBytes(const std::vector<std::uint8_t>& bytes,
                                                                 const AvailableCapacity& capacity = unknownCapacity) {
        writeFile(bundlePath, bytes);
        return DedoSessionBundleV2::read(bundlePath, audioDirectory, capacity);
    }
    // Counts the direct entries of the audio folder. The check for existence comes first because
    // directory_iterator throws on a missing folder, and a missing folder is a normal outcome
    // here.
    [[nodiscard]] std::size_t stagedFiles() const {
        if (!fs::exists(audioDirectory)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(audioDirectory), {}));
    }

    // Declared before the paths, which are built from it: members are initialised in the order of
    // declaration.
    rizi::testing::TempDir dir;
    fs::path bundlePath = dir / "shared.dedo";
    // Two levels are missing at the start, so a test can look at the parent, "staging", to prove
    // that not even the outer folder was made.
    fs::path audioDirectory = dir / "staging" / "Audio";
    // The same bytes that goodBundle() embeds, since both serialise goodDocument().
    std::vector<std::uint8_t> document = bytesOf(goodDocument());
    std::vector<std::uint8_t> audio = someAudio();
};

TEST_F(SessionBundleTest, StagesTheVerifiedRecordingUnderAFreshNameBesideNothingElse) {
    const auto contents = readBytes(goodBundle(audio));
    ASSERT_TRUE(contents) << contents.error().description();
    EXPECT_EQ(contents->document.session.title, "Weekly check-in");
    ASSERT_TRUE(contents->audio);
    const auto& staged = *contents->audio;
    EXPECT_EQ(staged.byteSize, static_cast<std::int64_t>(audio.size()));
    // The default duration of manifestFor. 61.5 has an exact binary form, so comparing for
    // equality is sound.
    EXPECT_EQ(staged.durationSeconds, 61.5);
    EXPECT_EQ(staged.stagedPath.parent_path(), audioDirectory);
    // The name must be an upper-case UUID with the extension m4a.
    EXPECT_TRUE(std::regex_match(staged.stagedPath.filename().string(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a")));
    EXPECT_EQ(rizi::testing::permissionsOf(staged.stagedPath), 0600);
    // No vault is mounted in this test, and the staged bytes must equal the recording exactly.
    const auto written = sealing::readVaultFile(staged.stagedPath);
    ASSERT_TRUE(written);
    EXPECT_EQ(std::vector<std::uint8_t>(written->span().begin(), written->span().end()), audio);
    // One entry in total, so no half-written or temporary file was left beside the recording.
    EXPECT_EQ(stagedFiles(), 1U);

    // Reading the same bundle twice must give two paths: the staged name may not depend on the
    // bundle's path or content, or a second read would collide with the first.
    const auto again = readBytes(goodBundle(audio));
    ASSERT_TRUE(again);
    EXPECT_NE(again->audio->stagedPath, staged.stagedPath);
}

TEST_F(SessionBundleTest, ABundleWithoutRecordingLeavesNothingBehind) {
    // A recording can be missing in two ways, with no "audio" key or with the key set to null.
    // Both must read as a bundle without audio.
    for (const bool nullAudio : {false, true}) {
        auto manifest = manifestFor(document, std::nullopt);
        if (nullAudio) manifest["audio"] = nullptr;
        const auto contents = readBytes(bundleBytes(manifest.dump(), document));
        ASSERT_TRUE(contents) << nullAudio;
        EXPECT_FALSE(contents->audio);
        // Looks at "staging" and not only "Audio": with nothing to stage, no folder may be made at
        // all.
        EXPECT_FALSE(fs::exists(audioDirectory.parent_path()));
    }
    auto manifest = manifestFor(document, audio, std::nullopt);  // no duration given: accepted
    const auto contents = readBytes(bundleBytes(manifest.dump(), document, audio));
    ASSERT_TRUE(contents);
    EXPECT_FALSE(contents->audio->durationSeconds);
}

// One row of the table below. The bytes come from a function so that a row can derive them from
// the fixture's document and audio, and the name labels a failure.
struct BundleCase {
    const char* name;
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& document,
                                            const std::vector<std::uint8_t>& audio)>
        bytes;
    std::optional<Error> error;  // nothing: the bundle reads
};

// A bundle with the audio's manifest entry changed by `edit`.
std::vector<std::uint8_t> withManifest(const std::vector<std::uint8_t>& document,
                                       const std::vector<std::uint8_t>& audio, const std::function<void(Json&)>& edit) {
    // The edit touches only the manifest. bundleBytes then recomputes the length field from the
    // edited text, so a refusal comes from the edited key and not from a length that no longer
    // fits.
    auto manifest = manifestFor(document, audio);
    edit(manifest);
    return bundleBytes(manifest.dump(), document, audio);
}

TEST_F(SessionBundleTest, EveryByteLengthKeyAndDigestIsChecked) {
    using Bytes = std::vector<std::uint8_t>;
    // Takes and captures the edit by value, because the returned function runs later, when the
    // table is walked.
    auto manifestEdit = [](std::function<void(Json&)> edit) {
        return [edit](const Bytes& d, const Bytes& a) { return withManifest(d, a, edit); };
    };
    // Pads the manifest with spaces, which JSON ignores at the end, so the two padded rows differ
    // only in length: 65,536 bytes is the longest manifest accepted and 65,537 is refused.
    auto paddedManifest = [](std::size_t length) {
        return [length](const Bytes& d, const Bytes& a) {
            auto text = manifestFor(d, a).dump();
            // The wanted length must not be below that of the text, or the unsigned subtraction
            // wraps. The manifest here is only a few hundred bytes.
            text.append(length - text.size(), ' ');
            return bundleBytes(text, d, a);
        };
    };
    // Faults in framing, keys or types give malformed, while an audio entry of the right shape
    // with a value that is not accepted gives unsupportedMedia. The row for the size limit sets
    // the audio length so that both lengths add up to 524,288,001, one more than 500 MiB
    // (524,288,000), without building such a file.
    const std::vector<BundleCase> cases = {
        {"a manifest of 65,536 bytes", paddedManifest(65'536), std::nullopt},
        {"a manifest of 65,537 bytes", paddedManifest(65'537), Error::malformed},
        {"a manifest of no bytes", [](const Bytes& d, const Bytes&) { return bundleBytes("", d); }, Error::malformed},
        {"the wrong magic",
         [](const Bytes& d, const Bytes& a) { return bundleBytes(manifestFor(d, a).dump(), d, a, "TAVIBND1"); },
         Error::malformed},
        {"one trailing byte",
         [](const Bytes& d, const Bytes& a) {
             auto bytes = bundleBytes(manifestFor(d, a).dump(), d, a);
             // The lengths in the manifest now end one byte before the file does.
             bytes.push_back(0);
             return bytes;
         },
         Error::malformed},
        {"one trailing byte after the document",
         [](const Bytes& d, const Bytes&) {
             // Without audio the document is the last part, so the end of the file has to be
             // checked on this path too. A newline would be harmless to a JSON parser, but the
             // reader still refuses it.
             auto bytes = bundleBytes(manifestFor(d, std::nullopt).dump(), d);
             bytes.push_back('\n');
             return bytes;
         },
         Error::malformed},
        {"one byte too few",
         [](const Bytes& d, const Bytes& a) {
             auto bytes = bundleBytes(manifestFor(d, a).dump(), d, a);
             // The manifest still declares 3,000 bytes of audio, but 2,999 remain.
             bytes.pop_back();
             return bytes;
         },
         Error::malformed},
        {"only the magic", [](const Bytes&, const Bytes&) { return bytesOf(std::string("TAVIBND2")); },
         Error::malformed},
        {"a fifth manifest key", manifestEdit([](Json& m) { m["note"] = "x"; }), Error::malformed},
        {"no document digest", manifestEdit([](Json& m) { m.erase("documentSHA256"); }), Error::malformed},
        {"a sixth audio key", manifestEdit([](Json& m) { m["audio"]["codec"] = "aac"; }), Error::malformed},
        {"no audio digest", manifestEdit([](Json& m) { m["audio"].erase("sha256"); }), Error::malformed},
        {"audio that is a list", manifestEdit([](Json& m) { m["audio"] = Json::array(); }), Error::malformed},
        {"version 1", manifestEdit([](Json& m) { m["version"] = 1; }), Error::malformed},
        {"version 3", manifestEdit([](Json& m) { m["version"] = 3; }), Error::malformed},
        {"a length as text", manifestEdit([](Json& m) { m["documentLength"] = "10"; }), Error::malformed},
        {"an upper-case document digest", manifestEdit([](Json& m) {
             auto digest = m["documentSHA256"].get<std::string>();
             // The cast to unsigned char is needed because toupper is undefined for negative
             // values other than EOF.
             for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             m["documentSHA256"] = digest;
         }),
         Error::malformed},
        {"an upper-case audio digest", manifestEdit([](Json& m) {
             // The same change as in the row above, but in the audio entry, where it counts as
             // unsupportedMedia.
             auto digest = m["audio"]["sha256"].get<std::string>();
             for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             m["audio"]["sha256"] = digest;
         }),
         Error::unsupportedMedia},
        {"a media type in another case", manifestEdit([](Json& m) { m["audio"]["mediaType"] = "Audio/mp4"; }),
         Error::unsupportedMedia},
        {"an extension in another case", manifestEdit([](Json& m) { m["audio"]["fileExtension"] = "M4A"; }),
         Error::unsupportedMedia},
        {"a negative duration", manifestEdit([](Json& m) { m["audio"]["durationSeconds"] = -1.0; }),
         Error::unsupportedMedia},
        {"an empty recording",
         [](const Bytes& d, const Bytes&) {
             // An empty vector is not the same as no audio: manifestFor still writes an audio
             // entry, with length 0.
             const Bytes none;
             return withManifest(d, none, [](Json&) {});
         },
         Error::unsupportedMedia},
        {"a document and audio one byte over the limit",
         manifestEdit([](Json& m) { m["audio"]["length"] = 524'288'001 - m["documentLength"].get<std::int64_t>(); }),
         Error::malformed},
        {"a document that does not match its digest",
         [](const Bytes& d, const Bytes& a) {
             // Made from the unchanged document, before the flip below, so the digest belongs to
             // the old bytes.
             auto manifest = manifestFor(d, a);
             auto changed = d;
             // Flipping one bit keeps the length, so the length checks cannot be what catches it.
             changed[changed.size() / 2] ^= 1U;
             return bundleBytes(manifest.dump(), changed, a);
         },
         Error::malformed},
        {"a document that matches its digest but is no document",
         [](const Bytes&, const Bytes& a) {
             // Valid JSON with the version goodDocument() uses and a matching digest, so only the
             // missing fields can cause the refusal.
             const auto notDocument = bytesOf(std::string("{\"version\":1}"));
             return bundleBytes(manifestFor(notDocument, a).dump(), notDocument, a);
         },
         Error::malformed},
    };
    for (const auto& testCase : cases) {
        const auto contents = readBytes(testCase.bytes(document, audio));
        if (!testCase.error) {
            EXPECT_TRUE(contents) << testCase.name;
            continue;
        }
        ASSERT_FALSE(contents) << testCase.name;
        // bundleError() is empty when the cause is of another kind, so it is checked before it is
        // dereferenced below.
        ASSERT_TRUE(contents.error().bundleError()) << testCase.name << ": " << contents.error().description();
        EXPECT_EQ(*contents.error().bundleError(), *testCase.error) << testCase.name;
    }
}

TEST_F(SessionBundleTest, ARecordingThatDoesNotMatchItsDigestIsNeverStaged) {
    auto bytes = goodBundle(audio);
    // The last byte belongs to the audio. The manifest, the lengths and the document stay intact,
    // which leaves the audio digest as the only mismatch.
    bytes.back() ^= 1U;
    const auto contents = readBytes(bytes);
    ASSERT_FALSE(contents);
    EXPECT_EQ(*contents.error().bundleError(), Error::malformed);
    // Counts files instead of asking for the folder, since the folder itself may have been made
    // before the digest was known.
    EXPECT_EQ(stagedFiles(), 0U);
}

TEST_F(SessionBundleTest, SizeIsCheckedBeforeAnythingIsRead) {
    writeFile(bundlePath, bytesOf(std::string("TAVIBND2")));
    // resize_file fills the added space with zero bytes, so a file of this size needs no buffer in
    // memory.
    fs::resize_file(bundlePath, DedoSessionBundleV2::kMaxBundleSize + 1);
    auto tooLarge = DedoSessionBundleV2::read(bundlePath, audioDirectory, unknownCapacity);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(*tooLarge.error().bundleError(), Error::tooLarge);
    EXPECT_EQ(tooLarge.error().description(), "This session is larger than the 500 MiB Dedo sharing limit.");

    // The four bytes after the magic are zeros from the resize, so the manifest length reads as 0,
    // which is malformed just as in the table row with an empty manifest.
    fs::resize_file(bundlePath, DedoSessionBundleV2::kMaxBundleSize);  // passes the size, not the length field
    auto atLimit = DedoSessionBundleV2::read(bundlePath, audioDirectory, unknownCapacity);
    ASSERT_FALSE(atLimit);
    EXPECT_EQ(*atLimit.error().bundleError(), Error::malformed);
}

TEST_F(SessionBundleTest, TooLittleFreeSpaceRefusesBeforeTheAudioFolderIsMade) {
    // The recording's size plus a fixed margin. One byte less is refused and exactly this much is
    // enough, which the last line of the test checks.
    const std::uint64_t needed = audio.size() + DedoSessionBundleV2::kFreeSpaceMargin;
    std::vector<fs::path> asked;
    const auto shortBy = readBytes(goodBundle(audio), [&](const fs::path& at) -> std::optional<std::uint64_t> {
        // Records the path that was asked about, to show that the question is put once and for a
        // folder that already exists.
        asked.push_back(at);
        return needed - 1;
    });
    ASSERT_FALSE(shortBy);
    EXPECT_EQ(*shortBy.error().bundleError(), Error::insufficientStorage);
    EXPECT_EQ(shortBy.error().description(),
              "There isn\u2019t enough free space on this device to prepare the session.");
    EXPECT_FALSE(fs::exists(audioDirectory.parent_path()));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked.front(), dir.path());  // the nearest folder that exists

    EXPECT_TRUE(readBytes(goodBundle(audio), [&](const fs::path&) { return std::optional<std::uint64_t>(needed); }));
}

TEST_F(SessionBundleTest, TellsABundleByItsMagicAlone) {
    EXPECT_FALSE(DedoSessionBundleV2::hasBundleMagic(dir / "missing.dedo"));
    // Five bytes, fewer than the magic has: a short file must answer false and not fail.
    writeFile(bundlePath, bytesOf(std::string("TAVIB")));
    EXPECT_FALSE(DedoSessionBundleV2::hasBundleMagic(bundlePath));
    writeFile(bundlePath, document);
    EXPECT_FALSE(DedoSessionBundleV2::hasBundleMagic(bundlePath));
    writeFile(bundlePath, goodBundle(audio));
    EXPECT_TRUE(DedoSessionBundleV2::hasBundleMagic(bundlePath));

    // 00 01 00 00 gives 65,536 only in big-endian order; read the other way round it would be 256.
    EXPECT_EQ(readBigEndianUInt32(std::array<std::uint8_t, 4>{0x00, 0x01, 0x00, 0x00}), 65'536U);
    // The top bit is set, so a signed step on the way would turn this into -2.
    EXPECT_EQ(readBigEndianUInt32(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFE}), 4'294'967'294U);
}

// Below the notebook's folder the bundle is read opened and the recording staged sealed.
class SealedBundleTest : public SessionBundleTest {
protected:
    // Access lasts 3,600 seconds on the fake clock, so a test locks the vault by advancing that
    // clock. Members are initialised before this body runs, so the clock and the paths are ready
    // for the mount.
    SealedBundleTest() {
        fs::create_directories(staging);
        sealing::mountVault(root, std::make_shared<sealing::VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                                                         clock.now().addingSeconds(3600), clock));
    }
    // unmountVault takes no argument: the mount is shared by the process and would otherwise reach
    // into later tests. This body runs before the clock is destroyed.
    ~SealedBundleTest() override { sealing::unmountVault(); }

    FakeClock clock;
    fs::path root = dir / "ViviRudadavEzuzivir" / "account-1";
    fs::path staging = root / "PendingDedoImports";
    fs::path sealedBundle = staging / "C0FFEE00-1111-4222-8333-444455556666.dedo";
};

TEST_F(SealedBundleTest, ReadsOpenedAndStagesSealed) {
    ASSERT_TRUE(sealing::writeVaultFile(goodBundle(audio), sealedBundle));
    // The file on disk is sealed, so the magic can only be found by opening it first.
    EXPECT_TRUE(DedoSessionBundleV2::hasBundleMagic(sealedBundle));
    const auto contents = DedoSessionBundleV2::read(sealedBundle, staging / "Audio", unknownCapacity);
    ASSERT_TRUE(contents) << contents.error().description();
    const auto raw = sealing::readVaultFile(contents->audio->stagedPath);
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::vector<std::uint8_t>(raw->span().begin(), raw->span().end()), audio);
    // readVaultFile above returned the plain audio, so the differing size shows that the sealing
    // is on disk.
    EXPECT_NE(fs::file_size(contents->audio->stagedPath), audio.size());  // sealed on disk

    // Two hours is past the one hour of access given in the constructor.
    clock.advance(std::chrono::hours(2));
    const auto locked = DedoSessionBundleV2::read(sealedBundle, staging / "Audio", unknownCapacity);
    ASSERT_FALSE(locked);
    // A locked vault must not be reported as a bundle error, since it says nothing about the
    // bundle. The line below relies on this to pick the vault's error from the cause.
    ASSERT_FALSE(locked.error().bundleError());
    EXPECT_TRUE(std::get<sealing::VaultFileError>(locked.error().cause).is(sealing::VaultError::locked));
}

TEST_F(SealedBundleTest, ASealedFileAboveTheLimitIsRefusedUnopened) {
    writeFile(sealedBundle, bytesOf(std::string("not sealed at all")));
    // A sealed file may exceed the bundle limit by the overhead of sealing, so the first refused
    // size is one byte above both together.
    fs::resize_file(sealedBundle, DedoSessionBundleV2::kMaxBundleSize + sealing::kSealedOverhead + 1);
    const auto contents = DedoSessionBundleV2::read(sealedBundle, staging / "Audio", unknownCapacity);
    ASSERT_FALSE(contents);
    ASSERT_TRUE(contents.error().bundleError());  // opening it would have failed to unseal
    EXPECT_EQ(*contents.error().bundleError(), Error::tooLarge);
}

}  // namespace
}  // namespace rizi::sharing
