// The import coordinator over a real encrypted notebook: a picked file staged in the account's
// staging folder, previewed, confirmed into a saved session or cancelled, failures published with
// their sentence, and the analytics of each step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/session_import_coordinator.hpp"
#include "common/tool_notebook.hpp"
#include "session_fixtures.hpp"
#include "support/recording_analytics.hpp"
#include "support/temp_dir.hpp"

namespace rizi::app {
namespace {

namespace fs = std::filesystem;
using namespace sharing::testing;
using namespace ::testing;
using platform::AnalyticsEvent;

std::string fileAddress(const fs::path& path) {
    std::string address = "file://";
    for (const char c : path.string()) {
        if (c == ' ') {
            address += "%20";
        } else {
            address += c;
        }
    }
    return address;
}

// A real notebook in a temporary folder, an analytics client that records, and a coordinator over
// both. The tests hand the coordinator an address, then compare its own state, the files in the
// staging folder and the recorded events.
class ImportCoordinatorTest : public ::testing::Test {
protected:
    // The analytics client is shared by the whole process, so the recording one is set here before
    // any test body runs. A false result from open() means there was no error.
    ImportCoordinatorTest() {
        platform::Analytics::shared().setClient(analytics);
        fs::create_directories(downloads);
        notebook =
            std::make_unique<rizi::tools::ToolNotebook>(dir.path(), "account-7", crypto::SymmetricKey::generate());
        EXPECT_FALSE(notebook->open(true));
    }
    // Puts a disabled client back, so a later test in the same process does not record into this
    // fixture's list.
    ~ImportCoordinatorTest() override {
        static_cast<void>(notebook->close());
        platform::Analytics::shared().setClient(std::make_shared<platform::DisabledAnalyticsClient>());
    }

    // Confirms under the account id the notebook was made with, and returns once finish() does, so
    // a test can check the outcome on the next line.
    void confirm() { notebook->finish(coordinator.confirmImport("account-7", notebook->context())); }

    // The files waiting in the account's staging folder.
    [[nodiscard]] std::vector<fs::path> staged() const {
        return filesBelow(notebook->accountRoot / "PendingDedoImports");
    }

    [[nodiscard]] std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& tracked : analytics->events) names.emplace_back(platform::displayName(tracked.event));
        return names;
    }

    // Walks from the newest event back, so a repeated event gives its latest properties. If there
    // is none, the test is marked failed but goes on with empty properties.
    [[nodiscard]] platform::AnalyticsProperties last(AnalyticsEvent event) const {
        for (auto it = analytics->events.rbegin(); it != analytics->events.rend(); ++it) {
            if (it->event == event) return it->properties;
        }
        ADD_FAILURE() << "no " << platform::displayName(event);
        return {};
    }

    rizi::testing::TempDir dir;
    fs::path downloads = dir / "Downloads";
    std::shared_ptr<rizi::testing::RecordingAnalytics> analytics =
        std::make_shared<rizi::testing::RecordingAnalytics>();
    std::unique_ptr<rizi::tools::ToolNotebook> notebook;
    std::optional<fs::path> recordings;  // none: the open account's
    // Built before the constructor body creates the notebook, so the callback must not be called
    // during construction. It reads recordings and notebook afresh on each call, which lets a test
    // redirect the save and undo it. As the last member it is destroyed first.
    DedoSessionImportCoordinator coordinator{{
        .preferences = &vault::VaultPreferences::shared(),
        .recordingsDirectory =
            [this] { return recordings ? recordings : std::optional(notebook->paths()->recordingsDirectory); },
    }};
};

TEST_F(ImportCoordinatorTest, APickedBundleIsStagedPreviewedAndSavedOnlyOnceConfirmed) {
    // The space and the upper-case extension are both part of the check: the address must be
    // unescaped and the extension matched without regard to case.
    const auto picked = downloads / "Jane Roe.DEDO";
    writeFile(picked, goodBundle(someAudio()));
    coordinator.handleIncomingURL(fileAddress(picked), true);

    ASSERT_TRUE(coordinator.pendingImport()) << coordinator.errorMessage().value_or("");
    const auto& pending = *coordinator.pendingImport();
    EXPECT_EQ(pending.preview.segmentCount, 1);
    EXPECT_TRUE(pending.preview.hasAudio);
    EXPECT_THAT(staged(), UnorderedElementsAre(pending.stagedPath, pending.audio->stagedPath))
        << "the copy and its recording wait in the account's staging folder";
    EXPECT_EQ(coordinator.stagedFiles(), (std::set<fs::path>{pending.stagedPath, pending.audio->stagedPath}));
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), {}), 1) << "nothing beside the picked file";
    // IsSupersetOf allows further properties, so a new one does not break this; a listed one with
    // another value or type does.
    EXPECT_THAT(last(AnalyticsEvent::sessionImportPreviewed),
                IsSupersetOf({Pair("segment_count", platform::AnalyticsValue(std::int64_t{1})),
                              Pair("marker_count", platform::AnalyticsValue(std::int64_t{1})),
                              Pair("has_insights", platform::AnalyticsValue(true)),
                              Pair("has_audio", platform::AnalyticsValue(true)),
                              Pair("audio_size_bucket", platform::AnalyticsValue(std::string("under_10_mib"))),
                              Pair("screen", platform::AnalyticsValue(std::string("session_import")))}));

    confirm();
    EXPECT_FALSE(coordinator.pendingImport());
    EXPECT_FALSE(coordinator.errorMessage());
    EXPECT_THAT(staged(), IsEmpty()) << "the staged copies go once the session is on disk";
    const auto session = coordinator.takeImportedSession();
    ASSERT_TRUE(session);
    EXPECT_FALSE(coordinator.takeImportedSession()) << "handed over once";
    EXPECT_THAT(last(AnalyticsEvent::sessionImportSucceeded),
                IsSupersetOf({Pair("session_id", platform::AnalyticsValue(session->id().toString())),
                              Pair("segment_count", platform::AnalyticsValue(std::int64_t{1})),
                              Pair("marker_count", platform::AnalyticsValue(std::int64_t{1}))}));
    // Reads the notebook itself, so the check does not rest on the coordinator's word: there is
    // exactly one session and it is the one handed over.
    const auto saved = notebook->context().fetch<model::TranscriptionSession>().value();
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(saved[0]->id(), session->id());

    const auto before = analytics->events.size();
    confirm();
    EXPECT_EQ(analytics->events.size(), before) << "a second confirmation finds nothing pending";
}

TEST_F(ImportCoordinatorTest, AFailedSaveKeepsThePendingImportForAnotherTry) {
    const auto picked = downloads / "session.dedo";
    writeFile(picked, goodBundle(someAudio()));
    coordinator.handleIncomingURL(fileAddress(picked), true);
    ASSERT_TRUE(coordinator.pendingImport());
    const auto waiting = staged();

    // A regular file stands where the recordings folder should be, so the recording cannot be
    // written and the save fails after a good preview.
    recordings = dir / "not-a-folder";
    { std::ofstream(*recordings) << "x"; }
    confirm();
    EXPECT_EQ(coordinator.errorMessage(),
              std::optional<std::string>("Dedo couldn\u2019t save the imported session. No partial copy was kept."));
    EXPECT_THAT(last(AnalyticsEvent::sessionImportFailed),
                IsSupersetOf({Pair("phase", platform::AnalyticsValue(std::string("save"))),
                              Pair("error_category", platform::AnalyticsValue(std::string("storage")))}));
    EXPECT_TRUE(coordinator.pendingImport());
    EXPECT_THAT(staged(), UnorderedElementsAreArray(waiting));
    EXPECT_FALSE(coordinator.takeImportedSession());

    // Cleared by hand, so an error after the next confirm() can come only from that attempt.
    coordinator.setErrorMessage(std::nullopt);
    // With the override gone the callback gives the notebook's own folder again, and the same
    // pending import saves without being picked a second time.
    recordings.reset();
    confirm();
    EXPECT_FALSE(coordinator.errorMessage());
    EXPECT_TRUE(coordinator.takeImportedSession());
    EXPECT_THAT(staged(), IsEmpty());
}

TEST_F(ImportCoordinatorTest, CancellingThrowsTheStagedCopyAwayAndIsNeverAFailure) {
    const auto picked = downloads / "session.dedo";
    writeFile(picked, goodBundle(someAudio()));
    coordinator.handleIncomingURL(fileAddress(picked), true);
    ASSERT_TRUE(coordinator.pendingImport());
    coordinator.cancelPendingImport();
    EXPECT_FALSE(coordinator.pendingImport());
    EXPECT_FALSE(coordinator.errorMessage());
    EXPECT_THAT(staged(), IsEmpty());
    coordinator.cancelPendingImport();  // nothing pending: still reported
    EXPECT_THAT(events(),
                ElementsAre("Session Import Previewed", "Session Import Cancelled", "Session Import Cancelled"));
    EXPECT_TRUE(notebook->context().fetch<model::TranscriptionSession>().value().empty());
}

TEST_F(ImportCoordinatorTest, RefusedFilesPublishTheirSentenceAndLeaveNoStagedCopy) {
    // A row without a message or phase stands for an address that is ignored; the others name the
    // sentence, the phase and the category expected.
    struct Case {
        const char* name;
        std::string address;
        std::optional<std::string> message;
        const char* phase;
        const char* category;
    };
    auto damaged = goodBundle(someAudio());
    damaged.resize(damaged.size() - 1);
    writeFile(downloads / "damaged.dedo", damaged);
    Json version2 = goodDocument();
    version2["version"] = 2;
    writeFile(downloads / "newer.dedo", bytesOf(version2));
    // Holds a valid document under another extension, which shows that good content alone is not
    // enough to be imported.
    writeFile(downloads / "notes.txt", bytesOf(goodDocument()));
    const std::vector<Case> cases = {
        {"damaged bundle", fileAddress(downloads / "damaged.dedo"), "This Dedo file is damaged or incomplete.",
         "staging", "malformed"},
        {"newer format", fileAddress(downloads / "newer.dedo"),
         "This file uses Dedo format version 2, which this version of Dedo can\u2019t open.", "staging", "version"},
        {"missing file", fileAddress(downloads / "gone.dedo"), "Dedo couldn\u2019t safely copy this file for import.",
         "staging", "staging"},
        {"a link on another host", "https://share.example/s/abc", "This Dedo link is invalid.", "link_validation",
         "invalid_link"},
        {"another kind of file, ignored", fileAddress(downloads / "notes.txt"), std::nullopt, nullptr, nullptr},
    };
    for (const auto& one : cases) {
        coordinator.setErrorMessage(std::nullopt);
        // Emptied for each row, or last() could find the failure of the row before and match that
        // instead.
        analytics->events.clear();
        coordinator.handleIncomingURL(one.address, true);
        EXPECT_EQ(coordinator.errorMessage(), one.message) << one.name;
        EXPECT_FALSE(coordinator.pendingImport()) << one.name;
        EXPECT_THAT(staged(), IsEmpty()) << one.name;
        // Has to come before the check below, which builds strings from phase and category; both
        // are null in the ignored row.
        if (one.phase == nullptr) {
            EXPECT_THAT(events(), IsEmpty()) << one.name;
            continue;
        }
        EXPECT_THAT(last(AnalyticsEvent::sessionImportFailed),
                    IsSupersetOf({Pair("phase", platform::AnalyticsValue(std::string(one.phase))),
                                  Pair("error_category", platform::AnalyticsValue(std::string(one.category)))}))
            << one.name;
    }
}

TEST_F(ImportCoordinatorTest, AFileThatWaitedForSignInIsPreviewedWhenTheNotebookOpens) {
    const auto picked = downloads / "session.dedo";
    writeFile(picked, bytesOf(goodDocument()));
    // Passing false holds the preview back: the file is copied to staging and waits for
    // resumeAfterSignIn(). A plain document carries no recording, so one staged file is expected.
    coordinator.handleIncomingURL(fileAddress(picked), false);
    EXPECT_FALSE(coordinator.pendingImport());
    ASSERT_EQ(staged().size(), 1U);
    EXPECT_EQ(coordinator.stagedFiles(), std::set<fs::path>{staged()[0]}) << "the opening's sweep keeps it";
    coordinator.resumeAfterSignIn();
    ASSERT_TRUE(coordinator.pendingImport());
    EXPECT_FALSE(coordinator.pendingImport()->audio);

    // One that cannot be read any more goes, with its sentence.
    Json broken = goodDocument();
    // The copy itself succeeds and the colour is refused on reading, so the failure is reported in
    // the preview phase and not in staging.
    broken["markers"][0]["color"] = "nope";
    writeFile(picked, bytesOf(broken));
    // Drops the first import, whose staged copy would otherwise still be in the folder at the
    // final check.
    coordinator.cancelPendingImport();
    coordinator.handleIncomingURL(fileAddress(picked), false);
    coordinator.resumeAfterSignIn();
    EXPECT_EQ(coordinator.errorMessage(),
              std::optional<std::string>("This Dedo file contains a highlight that no longer matches its transcript."));
    EXPECT_EQ(std::get<std::string>(last(AnalyticsEvent::sessionImportFailed).at("phase")), "preview");
    EXPECT_THAT(staged(), IsEmpty());
}

TEST(ImportAnalyticsTest, RecordingSizesFallIntoTheirBuckets) {
    // A bucket begins at its lower bound, counted in MiB of 1,048,576 bytes. 10 MiB is 10,485,760,
    // so that size falls into 10_to_49_mib and one byte less into under_10_mib; 200 MiB is
    // 209,715,200 and starts the last bucket. No recording is its own case, apart from a size of
    // 0.
    const std::vector<std::pair<std::optional<std::int64_t>, std::string_view>> cases = {
        {std::nullopt, "none"},         {0, "under_10_mib"},
        {10'485'759, "under_10_mib"},   {10'485'760, "10_to_49_mib"},
        {12'000'000, "10_to_49_mib"},   {52'428'800, "50_to_199_mib"},
        {209'715'199, "50_to_199_mib"}, {209'715'200, "200_mib_or_more"},
    };
    for (const auto& [size, bucket] : cases) {
        EXPECT_EQ(DedoSessionImportCoordinator::audioSizeBucket(size), bucket) << size.value_or(-1);
    }
}

}  // namespace
}  // namespace rizi::app
