// Saving a shared session into a real encrypted notebook: a separate copy with fresh identifiers,
// its recording sealed in the account's recordings, retention applied, and nothing left behind
// when any step fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "common/tool_notebook.hpp"
#include "model/in_memory_store.hpp"
#include "model/preferences_store.hpp"
#include "model/transcript_values.hpp"
#include "sealing/vault_files.hpp"
#include "session_fixtures.hpp"
#include "sharing/imported_session.hpp"
#include "support/temp_dir.hpp"

namespace rizi::sharing {
namespace {

namespace fs = std::filesystem;
using namespace sharing::testing;
using namespace ::testing;
using Kind = DedoSessionImportError::Kind;
using SavedSession = std::shared_ptr<model::TranscriptionSession>;

// Differs in case from the "account-7" that opens the notebook and that the retention preference
// is stored under. Saving with this spelling must still find that preference, while the session
// keeps the owner exactly as written here.
constexpr const char* kOwner = "Account-7";

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failed
// decode the test is already marked as failed and continues with an empty document.
DedoSessionDocumentV1 documentOf(const Json& json) {
    auto decoded = DedoSessionDocumentV1::decode(bytesOf(json));
    EXPECT_TRUE(decoded) << decoded.error().description();
    return decoded ? std::move(decoded).value() : DedoSessionDocumentV1{};
}

// Keeps one folder and one key for the whole test while the notebook object can be replaced. A
// test saves, calls reopen() and reads again, which tells what reached the disk from what was only
// held in memory.
class ImportedSessionTest : public ::testing::Test {
protected:
    ImportedSessionTest() { reopen(true); }
    ~ImportedSessionTest() override { static_cast<void>(notebook->close()); }

    // The old notebook is closed and destroyed before the new one is built on the same folder, so
    // two are never open at once. Only the constructor passes true; later calls expect the
    // notebook to exist. The function returns void, which the ASSERT macros need, and a fatal
    // failure leaves only this function, not the test that called it.
    void reopen(bool create = false) {
        if (notebook) {
            ASSERT_FALSE(notebook->close());
        }
        // Without this, the assignment below would build the new notebook while the old object
        // still existed.
        notebook.reset();
        // The key is rebuilt from the same bytes each time, so a reopened notebook can read what
        // the earlier one sealed.
        notebook = std::make_unique<rizi::tools::ToolNotebook>(dir.path(), "account-7",
                                                               *crypto::SymmetricKey::fromBytes(key.bytes()));
        ASSERT_FALSE(notebook->open(create));
    }

    [[nodiscard]] fs::path recordings() const { return notebook->paths()->recordingsDirectory; }

    // A recording staged as the import stages it: sealed in the account's staging folder.
    DedoSessionAudioAttachment stagedAudio(const std::vector<std::uint8_t>& bytes) {
        // The name is fixed, so a second call overwrites the first file. A test that saves twice
        // must let the first save finish before it stages again.
        const auto staged = notebook->accountRoot / "PendingDedoImports" / "Audio" / "A.m4a";
        fs::create_directories(staged.parent_path());
        EXPECT_TRUE(sealing::writeVaultFile(bytes, staged));
        // The duration of 61.5 is unlike the 2 seconds in the good document, so a check on the
        // saved session can tell which of the two was used. The size is that of the plain bytes,
        // not of the sealed file.
        return {staged, 61.5, static_cast<std::int64_t>(bytes.size())};
    }

    // Starts the save and lets the notebook run it to its end, so tests get a plain result. The
    // defaults describe an ordinary import without a recording, with the volume's real free space
    // and the account's own recordings folder; a failure test replaces just the part it needs.
    Result<SavedSession, DedoSessionImportError> save(const Json& document,
                                                      std::optional<DedoSessionAudioAttachment> audio = std::nullopt,
                                                      AvailableCapacity capacity = volumeAvailableCapacity,
                                                      std::optional<fs::path> into = std::nullopt) {
        return notebook->finish(saveImportedSession(documentOf(document), std::move(audio), kOwner,
                                                    {.context = &notebook->context(),
                                                     .preferences = &notebook->preferences(),
                                                     .recordingsDirectory = into.value_or(recordings()),
                                                     .availableCapacity = std::move(capacity)}));
    }

    // Asks whichever notebook is open now, so after reopen() the answer comes from a new context.
    std::vector<SavedSession> sessions() { return notebook->context().fetch<model::TranscriptionSession>().value(); }

    [[nodiscard]] std::vector<fs::path> recordingFiles() const {
        std::vector<fs::path> found;
        // directory_iterator throws on a missing folder, and the folder may not exist before a
        // recording is saved, so its absence counts as no files.
        if (!fs::exists(recordings())) return found;
        for (const auto& entry : fs::directory_iterator(recordings())) found.push_back(entry.path());
        return found;
    }

    // Declared before the notebook so that it is destroyed after it; otherwise the folder would be
    // removed under an open notebook.
    rizi::testing::TempDir dir;
    crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    std::unique_ptr<rizi::tools::ToolNotebook> notebook;
};

// Every identifier a session carries, for comparing two imports.
std::set<std::string> identifiersOf(model::TranscriptionSession& session) {
    // Only identifiers that objects carry themselves are gathered. References, such as a marker's
    // line or an item's source, are left out and compared separately in the test.
    std::set<std::string> ids{session.id().toString()};
    for (const auto& item : session.transcriptItems()) {
        ids.insert(item.id.toString());
        // Word timings are optional, so a line without them adds only its own identifier.
        for (const auto& word : item.wordTimings.value_or(std::vector<model::WordTiming>{})) {
            ids.insert(word.id.toString());
        }
    }
    for (const auto& marker : session.persistedMarkers()) ids.insert(marker->id().toString());
    const auto envelope = session.insightEnvelope().value();
    for (const auto& card : envelope.cards) {
        ids.insert(card.id.toString());
        // value_or returns the vector by value, so the loop owns what it walks through even though
        // the content it was taken from is a temporary. A card with no content or no items gives
        // an empty loop.
        for (const auto& item :
             card.content.value_or(model::InsightContent{}).items.value_or(std::vector<model::InsightItem>{})) {
            ids.insert(item.id.toString());
        }
    }
    return ids;
}

TEST_F(ImportedSessionTest, SavesASeparateCopyWithItsRecordingThatOutlastsTheNotebookClosing) {
    Json document = goodDocument();
    // The good document already has an analysis. Adding cards of its own checks that these two
    // alone are saved, with no built-in ones made from the analysis beside them.
    document["insightCards"] =
        Json::array({textCard("1A2B3C4D-1111-4222-8333-444455556666"),
                     checklistCard("2B3C4D5E-1111-4222-8333-444455556666",
                                   Json::array({checklistItem("3C4D5E6F-1111-4222-8333-444455556666")}))});
    // Points the checklist item at a line by the sender's identifier. The saved item must name the
    // new line instead, which is checked further down.
    document["insightCards"][1]["content"]["items"][0]["sourceSegmentId"] = "9a1c3e5f-1111-4222-8333-444455556666";
    // Set before the saves, because the new session takes its retention policy from the
    // preferences it is given.
    notebook->preferences().setString(model::defaultsKey(std::string_view("account-7")), "oneHour");
    const auto audio = someAudio();

    auto first = save(document, stagedAudio(audio));
    ASSERT_TRUE(first) << first.error().description();
    auto second = save(document, stagedAudio(audio));
    ASSERT_TRUE(second) << second.error().description();
    // Refers into the session held by first, so first must stay alive as long as this is used.
    auto& session = **first;

    EXPECT_EQ(session.customName(), std::optional<std::string>("Weekly check-in"));
    EXPECT_EQ(session.ownerUserID(), std::optional<std::string>(kOwner));
    EXPECT_EQ(iso8601(session.createdDate()), "2025-03-04T15:00:00Z");
    EXPECT_FALSE(session.isActive());
    EXPECT_TRUE(session.folders().empty()) << "an imported session belongs to no client";
    EXPECT_EQ(session.transcriptionProcessingStateRawValue(), "completed");
    EXPECT_EQ(session.analysisStateRawValue(), "ready");
    EXPECT_EQ(session.transcriptRetentionPolicy(), model::TranscriptRetentionPolicy::oneHour)
        << "the owner's setting, found whatever the case of the identifier";
    EXPECT_TRUE(session.transcriptRetentionStartedAt());

    // The recording: named after the new session, sealed like every file of the notebook.
    EXPECT_EQ(session.audioFileName(), std::optional(session.id().toString() + ".m4a"));
    // The size recorded is that of the plain audio, 3000 bytes, though the sealed file on disk has
    // another length.
    EXPECT_EQ(session.audioByteSize(), std::optional<std::int64_t>(3000));
    EXPECT_EQ(session.audioDurationSeconds(), std::optional(61.5));
    const auto copy = recordings() / *session.audioFileName();
    auto read = sealing::readVaultFile(copy);
    ASSERT_TRUE(read);
    // Both ranges are given with their ends, so a copy that is too short or too long fails as
    // well.
    EXPECT_TRUE(std::equal(read->span().begin(), read->span().end(), audio.begin(), audio.end()));
    EXPECT_NE(fs::file_size(copy), audio.size()) << "sealed on disk";

    // The highlight and the cards point at the new line and words, never the sender's.
    const auto items = session.transcriptItems();
    // The size checks are fatal because the lines after them index into these lists.
    ASSERT_EQ(items.size(), 1U);
    ASSERT_EQ(items[0].wordTimings->size(), 2U);
    ASSERT_EQ(session.persistedMarkers().size(), 1U);
    const auto& marker = *session.persistedMarkers()[0];
    EXPECT_EQ(marker.startSegmentID(), items[0].id);
    EXPECT_EQ(marker.startWordTimingID(), (*items[0].wordTimings)[0].id);
    EXPECT_EQ(marker.endWordTimingID(), (*items[0].wordTimings)[1].id);
    const auto cards = session.insightEnvelope().value().cards;
    ASSERT_EQ(cards.size(), 2U) << "exactly the shared cards";
    EXPECT_EQ(cards[1].content->items->at(0).sourceSegmentId, std::optional(items[0].id.toString()));
    EXPECT_TRUE(cards[0].hasUserEdits);

    const auto firstIDs = identifiersOf(session);
    const auto secondIDs = identifiersOf(**second);
    std::vector<std::string> shared;
    // The algorithm needs sorted input, which std::set gives, and whatever it outputs is an
    // identifier that both imports carry.
    std::set_intersection(firstIDs.begin(), firstIDs.end(), secondIDs.begin(), secondIDs.end(),
                          std::back_inserter(shared));
    EXPECT_THAT(shared, IsEmpty()) << "two imports of one file share no identifier";
    // Identifiers from the good document. None may appear in the saved session, so an import can't
    // be mixed up with the sender's own session or with another import of the same file.
    const std::set<std::string> sender = {kExportID, kLineID, kFirstWordID, kSecondWordID,
                                          "6F8B0C2E-1111-4222-8333-444455556666"};
    for (const auto& id : sender) EXPECT_FALSE(firstIDs.contains(id)) << id;

    // Copied before reopen(), which destroys the notebook that the session was saved through.
    const auto id = session.id();
    reopen();
    const auto kept = sessions();
    ASSERT_EQ(kept.size(), 2U);
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto& one) { return one->id() == id; }));
}

// The lines are given out of order, and the sources in a different case from the lines they name,
// so both the sorting and the lookup are needed for the expected result.
TEST_F(ImportedSessionTest, OrdersLinesByOrdinalAndMapsAnalysisSourcesByLowerCase) {
    Json document = goodDocument();
    // Lines made here have no endSeconds and no words, and the import accepts both.
    auto line = [](const char* id, int ordinal, double start, const char* text) {
        return Json{{"id", id},     {"ordinal", ordinal},    {"startSeconds", start}, {"speaker", "Speaker 2"},
                    {"text", text}, {"words", Json::array()}};
    };
    // The document's own line stays first in the array but gets ordinal 3, so keeping the array's
    // order would give the wrong result.
    document["transcript"][0]["ordinal"] = 3;
    document["transcript"][0]["startSeconds"] = 9.0;
    document["transcript"][0]["endSeconds"] = 11.0;
    document["transcript"].push_back(line("A0000000-1111-4222-8333-444455556666", 1, 1.0, "first"));
    // Shares ordinal 1 with the line before it. Such a tie must come out as "first", then
    // "second", which is both the order of their start times (1.0 and 2.0) and the order in the
    // file.
    document["transcript"].push_back(line("B0000000-1111-4222-8333-444455556666", 1, 2.0, "second"));
    // The first due date names the line B0000000 with a small b and must resolve to "second", at
    // index 1 after sorting. The second names E0000000, which is no line here: the item is still
    // saved, but without a source.
    document["analysis"]["dueDates"] = Json::array({{{"id", "C0000000-1111-4222-8333-444455556666"},
                                                     {"title", "Bring the form"},
                                                     {"spokenDate", "next week"},
                                                     {"sourceSegmentID", "b0000000-1111-4222-8333-444455556666"},
                                                     {"isCompleted", false}},
                                                    {{"id", "D0000000-1111-4222-8333-444455556666"},
                                                     {"title", "Call"},
                                                     {"spokenDate", "soon"},
                                                     {"sourceSegmentID", "E0000000-1111-4222-8333-444455556666"},
                                                     {"isCompleted", true}}});
    // Written in capitals, this must resolve to the document's own line, which sorting puts at
    // index 2.
    document["analysis"]["actionItems"][0]["sourceSegmentID"] = "9A1C3E5F-1111-4222-8333-444455556666";

    auto saved = save(document);
    ASSERT_TRUE(saved) << saved.error().description();
    auto& session = **saved;
    const auto items = session.transcriptItems();
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(item.text);
    EXPECT_THAT(texts, ElementsAre("first", "second", "okay thanks"));
    EXPECT_FALSE(session.audioFileName());
    EXPECT_THAT(recordingFiles(), IsEmpty()) << "no recording, no file";

    const auto envelope = session.insightEnvelope().value();
    // Gathers the sources of all items on all cards. The three expected values are the two due
    // dates and the action item, so no other card may hold items of its own.
    std::vector<std::optional<std::string>> sources;
    for (const auto& card : envelope.cards) {
        for (const auto& item :
             card.content.value_or(model::InsightContent{}).items.value_or(std::vector<model::InsightItem>{})) {
            sources.push_back(item.sourceSegmentId);
        }
    }
    EXPECT_THAT(sources, UnorderedElementsAre(std::optional(items[1].id.toString()), std::nullopt,
                                              std::optional(items[2].id.toString())))
        << "an upper-case source is found; one naming no line keeps none";
    // The session and its first card must carry the same transcript hash, since both belong to the
    // one analysis of this transcript.
    EXPECT_EQ(session.analysisTranscriptHash(), envelope.cards[0].transcriptHash);
}

TEST_F(ImportedSessionTest, TheSessionsCardsComeFromTheAnalysisOrTheSharedCardsAlone) {
    struct Case {
        const char* name;
        bool analysis;
        // No value leaves the key out of the document, while an empty array writes the key with no
        // cards in it. The import must tell them apart: with an analysis, the first gives the
        // three built-in cards and the second gives none.
        std::optional<Json> cards;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"analysis only: the built-in cards", true, std::nullopt, 3},
        {"analysis and cards: the shared cards", true, Json::array({textCard("1A2B3C4D-1111-4222-8333-444455556666")}),
         1},
        {"analysis and no cards: none", true, Json::array(), 0},
        {"neither: none", false, std::nullopt, 0},
    };
    // All cases save into the same notebook, so each one checks the session its own save returned
    // and not the notebook's whole list.
    for (const auto& one : cases) {
        Json document = goodDocument();
        if (!one.analysis) document.erase("analysis");
        if (one.cards) document["insightCards"] = *one.cards;
        auto saved = save(document);
        ASSERT_TRUE(saved) << one.name << ": " << saved.error().description();
        const auto envelope = (*saved)->insightEnvelope();
        ASSERT_TRUE(envelope) << one.name;
        // Holds in every case, even with no cards at all: the session still gets an envelope that
        // can be read.
        EXPECT_EQ(envelope->version, 2) << one.name;
        EXPECT_EQ(envelope->cards.size(), one.expected) << one.name;
        // Only here do the cards come from the analysis, so only here must the first one show the
        // analysis's text.
        if (one.analysis && !one.cards) {
            EXPECT_THAT(envelope->cards[0].content.value_or(model::InsightContent{}).plainText(),
                        HasSubstr("Brief greeting."))
                << one.name;
        }
    }
}

// Makes the save fail at three points: in validation, in the check for free space, and when the
// recording can't be written to its folder. One look at the end then covers what all three left
// behind.
TEST_F(ImportedSessionTest, AFailureLeavesNeitherSessionNorRecordingBehind) {
    Json broken = goodDocument();
    // Changes only the word index of the start anchor. The document still decodes, which
    // documentOf checks, so the refusal comes from the save and not from reading the file.
    broken["markers"][0]["startAnchor"]["wordIndex"] = 1;
    auto refused = save(broken, stagedAudio(someAudio()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), DedoSessionImportError::of(Kind::brokenMarkerAnchor)) << "validation's own error";

    // A recording of 100,000,000 bytes needs 32 MiB more than itself free.
    auto large = stagedAudio(someAudio());
    // The staged file is really 3000 bytes long. Raising the stated size is enough, as the space
    // check goes by the attachment's byteSize, and no large file has to be written.
    large.byteSize = 100'000'000;
    // The need is 100,000,000 + 33,554,432 = 133,554,432 bytes, and the volume reports
    // 133,554,431, one byte too few.
    auto full = save(goodDocument(), large, [](const fs::path&) { return std::optional<std::uint64_t>(133'554'431); });
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), DedoSessionImportError::of(Kind::insufficientStorage));

    // A regular file in the place of the recordings folder: nothing can be created inside it,
    // whatever the user's permissions, so the copy fails on any machine.
    const auto blocked = dir / "not-a-folder";
    { std::ofstream(blocked) << "x"; }
    auto unwritable = save(goodDocument(), stagedAudio(someAudio()), volumeAvailableCapacity, blocked);
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error(), DedoSessionImportError::of(Kind::couldNotSave));
    EXPECT_THAT(sessions(), IsEmpty());
    EXPECT_THAT(recordingFiles(), IsEmpty());

    // The checks above ask the context that was used for the failed saves. Opening the notebook
    // again shows that nothing had reached the store either.
    reopen();
    EXPECT_THAT(sessions(), IsEmpty());
}

// Forwards to the notebook in memory, refusing every save: the disk is full.
class RefusingStore final : public model::DataStore {
public:
    // Shares the inner store, which never receives a save through this class and so stays as empty
    // as it was handed over.
    explicit RefusingStore(std::shared_ptr<model::InMemoryDataStore> inner) : inner_(std::move(inner)) {}
    [[nodiscard]] const std::string& identifier() const override { return inner_->identifier(); }
    [[nodiscard]] const model::Schema& schema() const override { return inner_->schema(); }
    [[nodiscard]] Result<model::StoreFetchResult, model::StoreError> fetch(
        const model::StoreFetchRequest& request) override {
        return inner_->fetch(request);
    }
    // Drops the request and reports failure each time. Reads still work, so the code under test
    // gets as far as saving and can afterwards be asked what its context holds.
    [[nodiscard]] Result<model::SaveResult, model::StoreError> save(model::SaveRequest) override {
        return fail(model::StoreError{model::StoreError::Kind::failed, "the disk is full"});
    }
    [[nodiscard]] Result<std::unordered_map<model::PersistentIdentifier, model::SnapshotRef>, model::StoreError>
    cachedSnapshots(const std::vector<model::PersistentIdentifier>& identifiers) override {
        return inner_->cachedSnapshots(identifiers);
    }

private:
    std::shared_ptr<model::InMemoryDataStore> inner_;
};

// Covers the latest failure, when the recording has already been copied and the session already
// inserted, and only the store's save fails. Both steps then have to be undone. It builds its own
// container instead of using the fixture, because the store has to be replaced.
TEST(ImportedSessionRefusedTest, ASaveTheStoreRefusesTakesTheSessionAndTheCopiedRecordingBack) {
    const rizi::testing::TempDir dir;
    const auto& schema = model::appSchemaV1();
    auto container = std::make_shared<model::ModelContainer>(
        schema, std::make_shared<RefusingStore>(std::make_shared<model::InMemoryDataStore>(schema, "refusing")));
    model::ModelContext context(container);
    model::InMemoryPreferencesStore preferences;
    // Runs work only when the test drives it, so the save makes no progress until runUntil below.
    ManualExecutor main;
    const auto staged = dir / "staged.m4a";
    writeFile(staged, someAudio());
    // Only named here, not created. The save has to make the folder itself, and counting its
    // entries at the end would throw if it did not exist.
    const auto recordings = dir / "recordings";

    // The context and preferences are passed as pointers, so they are declared before this task
    // and must outlive it. Free space is left to the default check.
    auto saving = spawn(
        main,
        saveImportedSession(documentOf(goodDocument()), DedoSessionAudioAttachment{staged, 2.0, 3000}, kOwner,
                            {.context = &context, .preferences = &preferences, .recordingsDirectory = recordings}));
    // Fatal if the task doesn't finish, since its value is read right after.
    ASSERT_TRUE(main.runUntil([&] { return saving.isDone(); }));
    ASSERT_FALSE(saving.value());
    // The same kind as for a folder that can't be written, so the user reads one sentence for
    // both. It promises that no partial copy was kept, which the checks below hold the save to.
    EXPECT_EQ(saving.value().error(), DedoSessionImportError::of(Kind::couldNotSave));
    EXPECT_EQ(saving.value().error().description(),
              "Dedo couldn\u2019t save the imported session. No partial copy was kept.");
    EXPECT_THAT(context.fetch<model::TranscriptionSession>().value(), IsEmpty()) << "the context holds no trace";
    EXPECT_EQ(std::distance(fs::directory_iterator(recordings), {}), 0) << "the copied recording was removed";
    // A failed save removes only what it made itself, its copy in the recordings folder, and
    // leaves its input where it was.
    EXPECT_TRUE(fs::exists(staged)) << "the staged recording is the coordinator's to remove";
}

}  // namespace
}  // namespace rizi::sharing
