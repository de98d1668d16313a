/*
 * Captures a sealed notebook into a folder of objects named by their digests, rebuilds it from
 * them and compares the result with the source. The fixture puts a database and sealed files under
 * root, capture() writes a new folder in the outbox, and rebuild() gathers the objects of one or
 * more captures and restores them elsewhere. A capture given an earlier manifest reuses its
 * chunks, so its own folder is not enough for a rebuild. The remaining tests alter the source, the
 * manifest or the objects and expect a particular error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>

#include "backup/backup_files.hpp"
#include "backup/notebook_archive.hpp"
#include "backup_fixture.hpp"
#include "base/uuid.hpp"
#include "support/file_modes.hpp"

namespace rizi::backup {
namespace {

using testing::BackupTest;
using testing::fileBytes;
using testing::kNotebook;
namespace fs = std::filesystem;

// Lists one level only: a subfolder counts by its own name and what it holds is not seen. The set
// makes comparisons independent of the order in which the directory is read.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class NotebookArchiveTest : public BackupTest {
protected:
    void SetUp() override {
        makeDatabase(1'200, 1'000);  // a few chunks' worth
        writeSealed("preferences.vault", "prefs");
        // With the sealing overhead this is a little over 700,000 bytes, so it is cut into two
        // chunks at 500,000. The rebuild test that swaps chunks 0 and 1 needs both.
        writeSealed("FolderCovers/cover.jpg", std::string(700'000, 'c'));
    }

    // With a previous manifest the revision becomes one more than its own, without one it is 1.
    // The hook runs inside the capture just before its consistency check, so a test can change the
    // source at the moment that check has to notice.
    BackupResult<NotebookArchive> capture(const NotebookManifest* previous = nullptr,
                                          std::function<void()> beforeCheck = {}) {
        NotebookArchive::CaptureRequest request;
        request.root = root;
        request.access = access;
        request.notebook = kNotebook;
        request.revision = previous != nullptr ? previous->revision + 1 : 1;
        request.previousManifest = previous;
        // A fresh name each time, because a capture refuses a folder that already exists. The name
        // is also what the archive reports as its id.
        request.directory = outbox / Uuid::random().toLowerString();
        request.clock = &clock;
        request.beforeConsistencyCheck = std::move(beforeCheck);
        // Kept aside because a failed capture returns no archive that could be asked for its
        // folder.
        lastDirectory = request.directory;
        return NotebookArchive::capture(request);
    }

    // The files of a capture rebuilt into a new folder from the objects of the given captures.
    BackupResult<void> rebuild(const NotebookArchive& archive, const fs::path& into,
                               std::initializer_list<const NotebookArchive*> from) {
        // A folder for this call alone, so objects gathered for an earlier rebuild cannot fill in
        // for ones the given captures lack.
        const auto objects = folder / ("objects-" + Uuid::random().toLowerString());
        fs::create_directories(objects);
        for (const auto* source : from) {
            for (const auto& name : namesIn(source->directory)) {
                // Objects are named by the digest of their bytes, so an equal name means equal
                // content and the first copy will do.
                if (!fs::exists(objects / name)) fs::copy_file(source->directory / name, objects / name);
            }
        }
        return NotebookArchive::restore(archive.manifest, objects, into, key(), clock);
    }

    std::shared_ptr<sealing::VaultAccess> access = newAccess();
    // Root belongs to the base fixture, which is constructed before these members are initialised.
    fs::path outbox = root / ".backup-outbox";
    fs::path lastDirectory;
};

TEST_F(NotebookArchiveTest, ACaptureRebuildsIntoTheSameFiles) {
    auto archive = capture();
    ASSERT_TRUE(archive) << archive.error().description();
    const auto& manifest = archive->manifest;
    EXPECT_EQ(archive->id, archive->directory.filename().string());
    EXPECT_EQ(rizi::testing::permissionsOf(archive->directory), 0700u);
    EXPECT_EQ(manifest.account, "account-1");
    EXPECT_EQ(manifest.notebook, kNotebook);
    EXPECT_EQ(manifest.revision, 1);
    std::vector<std::string> paths;
    for (const auto& file : manifest.files) paths.push_back(file.path);
    // Capitals sort before small letters in byte order, so the cover is files[0] and the database
    // files[1]. The chunk count below and the later tests that alter a manifest rely on these
    // positions.
    EXPECT_EQ(paths, (std::vector<std::string>{"FolderCovers/cover.jpg", "clinical.vault", "preferences.vault"}));

    // The folder holds exactly the objects, each named by the digest of its bytes; no snapshot.
    const auto names = namesIn(archive->directory);
    EXPECT_EQ(names, std::set<std::string>(archive->objects.begin(), archive->objects.end()));
    EXPECT_TRUE(std::is_sorted(archive->objects.begin(), archive->objects.end()));
    for (const auto& name : names) EXPECT_EQ(sha256Hex(fileBytes(archive->directory / name)), name);
    EXPECT_GT(manifest.files[1].chunks.size(), 2u) << "the database spans several chunks";

    // Only the sealed manifest leaves: it opens for its account and notebook only.
    const auto sealed = fileBytes(archive->directory / archive->manifestID);
    auto opened = NotebookManifest::open(sealed, key(), "account-1", kNotebook);
    ASSERT_TRUE(opened) << opened.error().description();
    EXPECT_EQ(*opened, manifest);
    EXPECT_FALSE(NotebookManifest::open(sealed, key(), "account-2", kNotebook));
    EXPECT_FALSE(NotebookManifest::open(sealed, key(), "account-1", Uuid::random().toLowerString()));

    const auto into = folder / "rebuilt";
    auto rebuilt = rebuild(*archive, into, {&*archive});
    ASSERT_TRUE(rebuilt) << rebuilt.error().description();
    EXPECT_EQ(namesIn(into), (std::set<std::string>{"FolderCovers", "clinical.vault", "preferences.vault"}));
    for (const char* path : {"FolderCovers/cover.jpg", "preferences.vault"}) {
        EXPECT_EQ(fileBytes(into / path), fileBytes(root / path)) << path;
        EXPECT_EQ(rizi::testing::permissionsOf(into / path), 0600u);
    }
    EXPECT_EQ(rizi::testing::permissionsOf(into / "FolderCovers"), 0700u);
    // The database as captured: the bytes of a copy of the unchanged notebook.
    ASSERT_TRUE(NotebookArchive::snapshotDatabase(root / "clinical.vault", folder / "copy.vault"));
    EXPECT_EQ(fileBytes(into / "clinical.vault"), fileBytes(folder / "copy.vault"));
    EXPECT_FALSE(rebuild(*archive, into, {&*archive})) << "a rebuild never replaces a file";
}

// The fixture's database handle is released first, because another file is then put at the same
// path.
TEST_F(NotebookArchiveTest, ANotebookNotSavedSinceItWasMadeIsCapturedInItsSingleDocumentForm) {
    // Until its first save a new notebook's records are one sealed document, not SQLite.
    database.reset();
    const auto document =
        sealing::sealVaultData(encoding::asBytes(R"({"version":1})"), key(), sealing::labels::archive("account-1"));
    ASSERT_TRUE(files::atomicReplace(root / "clinical.vault", document));
    EXPECT_TRUE(NotebookArchive::verifySource(root, access));
    auto archive = capture();
    ASSERT_TRUE(archive) << archive.error().description();
    EXPECT_TRUE(rebuild(*archive, folder / "rebuilt", {&*archive}));
    EXPECT_EQ(fileBytes(folder / "rebuilt/clinical.vault"), document);

    // Saved meanwhile: the capture would mix two notebooks.
    auto rewritten = capture(nullptr, [&] {
        // Sealing again puts different bytes at the same path while the capture is under way. A
        // failed assertion in here leaves only the lambda, not the test.
        ASSERT_TRUE(files::atomicReplace(root / "clinical.vault",
                                         sealing::sealVaultData(encoding::asBytes(R"({"version":2})"), key(),
                                                                sealing::labels::archive("account-1"))));
    });
    EXPECT_TRUE(!rewritten && rewritten.error().is(CaptureError::sourceChanged));
}

TEST_F(NotebookArchiveTest, FilesAreCutAtHalfAMillionBytes) {
    // Sealed sizes of exactly 1,000,000 and 1,000,001 bytes.
    writeSealed("ChatPhotos/two.jpg", std::string(1'000'000 - sealing::kSealedOverhead, 'x'));
    // Taking the overhead off beforehand fixes the size on disk. 1,000,000 bytes make two chunks
    // of 500,000; one byte more leaves a third chunk holding just that byte.
    writeSealed("ChatPhotos/three.jpg", std::string(1'000'001 - sealing::kSealedOverhead, 'y'));
    auto archive = capture();
    ASSERT_TRUE(archive) << archive.error().description();
    std::map<std::string, std::size_t> chunks;
    for (const auto& file : archive->manifest.files) chunks[file.path] = file.chunks.size();
    // A path missing from the manifest reads as 0 through operator[], so it fails the comparison
    // like a wrong count.
    EXPECT_EQ(chunks["ChatPhotos/two.jpg"], 2u);
    EXPECT_EQ(chunks["ChatPhotos/three.jpg"], 3u);
    const auto& three = *std::find_if(archive->manifest.files.begin(), archive->manifest.files.end(),
                                      [](const auto& file) { return file.path == "ChatPhotos/three.jpg"; });
    // The third chunk starts at offset 1,000,000 and covers only the file's last byte. Its source
    // hash is taken over the file's own bytes, unlike the chunk's id, which is the digest of the
    // stored object.
    EXPECT_EQ(three.chunks[2].sourceHash, sha256Hex(std::vector<std::uint8_t>{fileBytes(root / three.path).back()}));
    EXPECT_TRUE(rebuild(*archive, folder / "rebuilt", {&*archive}));
    EXPECT_EQ(fileBytes(folder / "rebuilt/ChatPhotos/three.jpg"), fileBytes(root / three.path));
}

TEST_F(NotebookArchiveTest, ASecondCaptureWritesOnlyWhatChanged) {
    auto first = capture();
    ASSERT_TRUE(first) << first.error().description();
    // Without a previous manifest nothing is shared: fresh nonces give fresh names.
    auto unrelated = capture();
    ASSERT_TRUE(unrelated);
    std::vector<std::string> shared;
    // The algorithm needs both ranges sorted, a property of the object lists that the first test
    // checks.
    std::set_intersection(first->objects.begin(), first->objects.end(), unrelated->objects.begin(),
                          unrelated->objects.end(), std::back_inserter(shared));
    EXPECT_TRUE(shared.empty());
    EXPECT_NE(first->manifestID, unrelated->manifestID);

    writeSealed("preferences.vault", "changed prefs");
    auto second = capture(&first->manifest);
    ASSERT_TRUE(second) << second.error().description();
    EXPECT_EQ(second->manifest.revision, 2);
    // Written: the changed file's one chunk and the manifest; every other chunk is reused.
    EXPECT_EQ(namesIn(second->directory).size(), 2u);
    EXPECT_TRUE(namesIn(second->directory).contains(second->manifestID));
    // The count stays the same although only two objects were written: the list names what the
    // manifest needs, reused chunks included. One chunk and the manifest took the place of their
    // older versions.
    EXPECT_EQ(second->objects.size(), first->objects.size());
    for (const auto& file : second->manifest.files) {
        for (const auto& chunk : file.chunks) {
            const bool reused = std::binary_search(first->objects.begin(), first->objects.end(), chunk.id);
            // Both directions are checked: a chunk of an untouched file must be found in the first
            // capture, and one of preferences.vault must not be.
            EXPECT_EQ(reused, file.path != "preferences.vault") << file.path;
        }
    }
    auto rebuilt = rebuild(*second, folder / "rebuilt", {&*first, &*second});
    ASSERT_TRUE(rebuilt) << rebuilt.error().description();
    EXPECT_EQ(fileBytes(folder / "rebuilt/preferences.vault"), fileBytes(root / "preferences.vault"));
}

TEST_F(NotebookArchiveTest, AChangeDuringTheCaptureOrALockEndsItWithNoFolderLeft) {
    // Exactly one of the two optionals is set in a row, and it chooses the kind of error expected.
    // The check dereferences the second whenever the first is empty, so a row must not leave both
    // unset.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::optional<CaptureError> capture;
        std::optional<sealing::VaultError> vault;
    };
    // The rows run in order on one notebook and their changes are not undone. The lock has to stay
    // last, because it invalidates the access that the captures share.
    const Case cases[] = {
        {"a save of the records", [&] { save(5'000, 1); }, CaptureError::sourceChanged, std::nullopt},
        {"a rewritten file", [&] { writeSealed("preferences.vault", "other"); }, CaptureError::sourceChanged,
         std::nullopt},
        {"a new file", [&] { writeSealed("ChatPhotos/new.jpg", "new"); }, CaptureError::sourceChanged, std::nullopt},
        {"the notebook locked", [&] { access->invalidate(); }, std::nullopt, sealing::VaultError::locked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = capture(nullptr, c.change);
        ASSERT_FALSE(archive);
        const bool expected = c.capture ? archive.error().is(*c.capture) : archive.error().is(*c.vault);
        EXPECT_TRUE(expected) << archive.error().description();
        EXPECT_FALSE(fs::exists(lastDirectory));
    }
}

TEST_F(NotebookArchiveTest, ACaptureIntoAnExistingFolderFailsAndRemovesNothing) {
    const auto existing = outbox / Uuid::random().toLowerString();
    fs::create_directories(existing);
    // A file that would vanish if the failing capture cleaned up a folder it had not made itself.
    std::ofstream(existing / "pending.json") << "{}";
    // The values follow the field order of the request: after the revision come an unset optional,
    // no previous manifest, the directory and the clock. A field added in between would shift
    // them.
    NotebookArchive::CaptureRequest request{root, access, kNotebook, 1, std::nullopt, nullptr, existing, &clock};
    auto archive = NotebookArchive::capture(request);
    ASSERT_FALSE(archive);
    ASSERT_NE(archive.error().fileError(), nullptr);
    // The system's own error number has to reach the caller, so a folder already there is not
    // taken for a changed source or a locked notebook.
    EXPECT_EQ(archive.error().fileError()->errorNumber, EEXIST);
    EXPECT_TRUE(fs::exists(existing / "pending.json"));
}

TEST_F(NotebookArchiveTest, TheManifestOpensOnlyWhenItDescribesThisNotebook) {
    auto archive = capture();
    ASSERT_TRUE(archive);
    const auto valid = archive->manifest;
    // Seals the altered manifest with the right key, account and notebook, so it decrypts normally
    // and a refusal has to come from the check of its content. Any error other than
    // invalidEnvelope counts as not refused.
    const auto refusedWith = [&](const std::function<void(NotebookManifest&)>& change) {
        auto manifest = valid;
        change(manifest);
        auto sealed = manifest.seal(key());
        EXPECT_TRUE(sealed);
        auto opened = NotebookManifest::open(*sealed, key(), "account-1", kNotebook);
        return !opened && opened.error().is(sealing::VaultError::invalidEnvelope);
    };
    // The control: an unaltered manifest must open, or the refusals below could all have one
    // unrelated cause.
    EXPECT_FALSE(refusedWith([](NotebookManifest&) {}));
    EXPECT_TRUE(refusedWith([](NotebookManifest& m) { m.version = 2; }));
    EXPECT_TRUE(refusedWith([](NotebookManifest& m) { m.revision = 0; }));
    EXPECT_TRUE(refusedWith([](NotebookManifest& m) { m.files.clear(); }));
    EXPECT_TRUE(refusedWith([](NotebookManifest& m) { m.files.push_back(m.files[0]); }));
    EXPECT_TRUE(refusedWith([](NotebookManifest& m) { m.files[0].path = "FolderCovers/a/cover.jpg"; }));
    // The second entry is clinical.vault, so renaming it brings in a new name and also leaves the
    // manifest without its database. The next case only takes the database away.
    EXPECT_TRUE(refusedWith([](NotebookManifest& m) { m.files[1].path = "other.vault"; }));
    EXPECT_TRUE(refusedWith(
        [](NotebookManifest& m) { std::erase_if(m.files, [](auto& f) { return f.path == "clinical.vault"; }); }));
    EXPECT_TRUE(refusedWith([](NotebookManifest& m) {
        NotebookManifest::File cover{"FolderCovers/x", std::string(64, 'a'), {}};
        // The index makes the names while the condition counts the files, so the three already
        // present are included: 9,998 covers, named 0 to 9997, bring the total to 10,001. The
        // paths are distinct and empty chunk lists are accepted, so only the number is wrong.
        for (int i = 0; m.files.size() < NotebookManifest::kMostFiles + 1; ++i) {
            cover.path = "FolderCovers/" + std::to_string(i);
            m.files.push_back(cover);
        }
    })) << "10,001 files";

    // A manifest without "previous" and with any other key missing.
    const auto sealedText = [&](std::string_view text) {
        // Seals handwritten JSON under the label that opening expects, so a member can be left out
        // that the manifest's own encoder would write.
        return sealing::sealVaultData(encoding::asBytes(text), key(),
                                      sealing::labels::manifest("account-1", kNotebook));
    };
    // Opening does not judge the form of a digest or ask for chunks: "h" and an empty list pass.
    // The two texts below therefore differ only in the revision.
    const std::string files = R"([{"path":"clinical.vault","hash":"h","chunks":[]}])";
    EXPECT_TRUE(NotebookManifest::open(sealedText(R"({"version":1,"account":"account-1","notebook":")" + kNotebook +
                                                  R"(","revision":3,"files":)" + files + "}"),
                                       key(), "account-1", kNotebook));
    EXPECT_FALSE(NotebookManifest::open(
        sealedText(R"({"version":1,"account":"account-1","notebook":")" + kNotebook + R"(","files":)" + files + "}"),
        key(), "account-1", kNotebook));
}

TEST_F(NotebookArchiveTest, ARebuildChecksEveryObjectAgainstItsName) {
    auto archive = capture();
    ASSERT_TRUE(archive);
    const auto& valid = archive->manifest;
    // The cover comes first in path order and has two chunks, which lets the cases swap them or
    // put one in place of the other.
    const auto cover = [](NotebookManifest& m) -> NotebookManifest::File& { return m.files[0]; };
    struct Case {
        const char* name;
        std::function<void(NotebookManifest&, const fs::path& objects)> change;
        bool invalidEnvelope;  // else another failure (the file system's, the cipher's)
    };
    // The rows marked true break a rule on names, digests or order. Swapped chunks still agree
    // with their own digests, so it takes the digest of the whole file to refuse them. The last
    // two rows fail elsewhere: a missing object in the file system, a renamed path in the cipher,
    // since sealed chunks are bound to the path they were made for.
    const Case cases[] = {
        {"an object whose bytes are not its name",
         [&](NotebookManifest& m, const fs::path& objects) {
             const auto id = cover(m).chunks[0].id;
             // Chunk 1's bytes go under chunk 0's name. They are a well-formed sealed object, so
             // expecting invalidEnvelope means the bytes are compared with the name.
             ASSERT_TRUE(files::atomicReplace(objects / id, fileBytes(objects / cover(m).chunks[1].id)));
         },
         true},
        {"an upper-case name",
         [&](NotebookManifest& m, const fs::path& objects) {
             auto& chunk = cover(m).chunks[0];
             std::string upper = chunk.id;
             std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
             // The file is renamed along with the manifest's entry, so the object can be found and
             // only the case of its digits is wrong.
             fs::rename(objects / chunk.id, objects / upper);
             chunk.id = upper;
         },
         true},
        {"a name of 63 digits", [&](NotebookManifest& m, const fs::path&) { cover(m).chunks[0].id.pop_back(); }, true},
        {"a name that is not hexadecimal",
         [&](NotebookManifest& m, const fs::path&) { cover(m).chunks[0].id.back() = 'g'; }, true},
        {"a plain digest that does not match",
         [&](NotebookManifest& m, const fs::path&) { cover(m).chunks[0].sourceHash = std::string(64, '0'); }, true},
        {"a file digest that does not match",
         [&](NotebookManifest& m, const fs::path&) { cover(m).hash = std::string(64, '0'); }, true},
        {"chunks in another order",
         [&](NotebookManifest& m, const fs::path&) { std::swap(cover(m).chunks[0], cover(m).chunks[1]); }, true},
        {"a missing object",
         [&](NotebookManifest& m, const fs::path& objects) { fs::remove(objects / cover(m).chunks[0].id); }, false},
        {"a file restored under another path's label",
         [&](NotebookManifest& m, const fs::path&) { cover(m).path = "FolderCovers/renamed.jpg"; }, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manifest = valid;
        // The numbered folders keep a damaged object or a half-made restore of one round out of
        // the next, and the manifest is copied anew for the same reason.
        const auto objects = folder / ("objects-" + std::to_string(++round));
        fs::copy(archive->directory, objects);
        c.change(manifest, objects);
        auto restored =
            NotebookArchive::restore(manifest, objects, folder / ("into-" + std::to_string(round)), key(), clock);
        ASSERT_FALSE(restored);
        // The match must hold both ways: the last two rows have to fail with some other error, not
        // merely fail.
        EXPECT_EQ(restored.error().is(sealing::VaultError::invalidEnvelope), c.invalidEnvelope)
            << restored.error().description();
    }
}

}  // namespace
}  // namespace rizi::backup
