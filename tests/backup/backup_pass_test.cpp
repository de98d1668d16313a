// Backup passes against the fake backup service: enrolment and the first commit, the skip of an
// unchanged notebook, incremental uploads, resuming after a stop at every step, and what each
// failure publishes.

#include <gtest/gtest.h>

#include "backup/backup_service_messages.hpp"
#include "backup/notebook_archive.hpp"
#include "backup_pass_fixture.hpp"
#include "base/encoding.hpp"

namespace rizi::backup {
namespace {

using testing::BackupPassTest;
using testing::kNotebook;
using testing::kServiceAccount;

using Requests = std::vector<std::string>;

TEST_F(BackupPassTest, AFirstPassEnrolsAndCommitsAndAnUnchangedNotebookSendsNothing) {
    load(setUpState());
    int busyMoments = 0;
    // Counts the change notices that arrive while the coordinator is busy. The count must be above
    // zero for a real upload and stay at zero for the pass that finds nothing to do.
    auto watch = coordinator.changed.connect([&] { busyMoments += coordinator.busy() ? 1 : 0; });

    const auto first = pass();
    const auto sent = sentObjects(first);
    Requests expected{"GET status", "POST enroll", "POST prepare"};
    // How many objects there are depends on the notebook, so the number is taken from the log. The
    // order is still checked: every object goes between prepare and commit.
    expected.insert(expected.end(), sent.size(), "PUT objects/…");
    expected.push_back("POST commit");
    EXPECT_EQ(requests(first), expected);
    const auto enrolled = nlohmann::json::parse(first[1]["body"].get<std::string>());
    EXPECT_EQ(enrolled["notebook"], kNotebook);
    EXPECT_EQ(enrolled["envelope"], *envelopeText(stateOnDisk().envelope));
    EXPECT_EQ(enrolled["publicKey"], deviceProofPublicKeyText(key(), kServiceAccount));
    const auto device = first[1]["headers"]["x-notebook-device"];
    for (const auto& entry : first) {
        // The status request is left out of this check; all the others must carry the device value
        // that was sent at enrolment.
        if (entry["path"] != "/v1/notebooks/status") {
            EXPECT_EQ(entry["headers"]["x-notebook-device"], device);
        }
    }

    const auto state = stateOnDisk();
    const auto remote = serviceStatus();
    // The state file and the service's record must describe the same commit, since later passes
    // start from both.
    EXPECT_EQ(state.revision, 1);
    ASSERT_TRUE(remote.current);
    EXPECT_EQ(state.manifestID, remote.current->manifest);
    EXPECT_EQ(state.currentID, remote.current->id);
    EXPECT_EQ(state.lastCommittedAt, remote.current->committed);
    EXPECT_FALSE(state.pendingID);
    EXPECT_TRUE(state.cleanFingerprint);
    EXPECT_EQ(sent.size(), remote.current->objects.size());
    EXPECT_EQ(coordinator.status(), kBackedUpText);
    EXPECT_TRUE(coordinator.lastBackupDate());
    EXPECT_FALSE(coordinator.busy());
    EXPECT_GT(busyMoments, 0);
    EXPECT_TRUE(captureFolders().empty());

    busyMoments = 0;
    // Not even the status is asked for, so the notebook is recognised as unchanged without the
    // service.
    EXPECT_TRUE(pass().empty());
    EXPECT_EQ(busyMoments, 0);
    EXPECT_EQ(coordinator.status(), kBackedUpText);
}

TEST_F(BackupPassTest, AChangedNotebookSendsOnlyItsChangedChunksAndTheManifest) {
    save(40, 2'000, 1'500);  // several chunks
    load(setUpState());
    const auto first = pass();
    const auto before = serviceStatus();
    ASSERT_TRUE(before.current);

    // A small edit after a large first save. Most chunks should keep their names, which lets the
    // service's stored copies be used again.
    save(5, 1, 1'500);
    const auto second = pass();
    const auto after = serviceStatus();
    ASSERT_TRUE(after.current);
    EXPECT_EQ(after.revision, 2);
    const auto sent = sentObjects(second);
    // Fewer objects sent than the new backup lists means that some were taken over from the
    // earlier one.
    EXPECT_LT(sent.size(), after.current->objects.size());
    EXPECT_NE(std::find(sent.begin(), sent.end(), after.current->manifest), sent.end());
    for (const auto& name : sent) {
        // A name that the first commit already listed must not be sent again.
        EXPECT_EQ(std::count(before.current->objects.begin(), before.current->objects.end(), name), 0) << name;
    }
    std::size_t bytes = 0;
    for (const auto& entry : second) {
        if (entry["method"] == "PUT") bytes += entry["body_size"].get<std::size_t>();
    }
    // The sizes are only recorded with the test's result; no limit is set on them.
    RecordProperty("incremental_bytes", std::to_string(bytes));
    RecordProperty("objects_sent", std::to_string(sent.size()) + "/" + std::to_string(after.current->objects.size()));
}

// Whether the next commit's answer arrives or is lost (and the commit is adopted from the
// service's status by the pass after), the folder an earlier stop left behind goes with it.
TEST_F(BackupPassTest, ACommittedCaptureThatAStopLeftBehindGoesWithTheNextCommit) {
    for (const bool answerLost : {false, true}) {
        SCOPED_TRACE(answerLost ? "the commit's answer lost" : "the commit answered");
        // Each round must start from nothing, so the service's record, the checkpoint in the
        // keyring and the outbox are all cleared before the state goes back to revision 0. The
        // revision expected at the end counts this round's commits only.
        fake.setState({{"backup", {{"forget", true}}}});
        static_cast<void>(keychain.remove(std::string(BackupLocalStore::kCheckpointItemPrefix) + kServiceAccount));
        std::filesystem::remove_all(root / ".backup-outbox");
        load(setUpState());
        pass();
        const auto committed = stateOnDisk();
        ASSERT_TRUE(committed.currentID);
        // Stopped after the commit was recorded, before its folder went.
        const auto left = root / ".backup-outbox" / *committed.currentID;
        // The pass has already removed this folder, so it is made again. It gets an object and a
        // "pending.json", both of which a capture folder may hold, so it is not taken for a
        // stranger.
        std::filesystem::create_directories(left);
        ASSERT_TRUE(files::atomicReplace(left / std::string(64, 'a'), encoding::asBytes(std::string_view("sealed"))));
        ASSERT_TRUE(files::atomicReplace(left / "pending.json", encoding::asBytes(std::string_view("{}"))));

        // The notebook has not changed, so the state still names this folder as its current
        // capture, and that protects it.
        pass();
        EXPECT_TRUE(std::filesystem::exists(left)) << "named as the committed upload, it stays";
        save(5, answerLost ? 2 : 1);
        if (answerLost) {
            // The service accepts the commit but its answer does not arrive, so the state still
            // holds the upload as pending.
            fake.setState({{"backup", {{"drop_commit_answers", 1}}}});
            pass();
            EXPECT_TRUE(stateOnDisk().pendingID);
        }
        pass();
        // The revision is 2 in both rounds. When the answer was lost, the extra pass must adopt
        // the commit already made and not add a third.
        EXPECT_EQ(stateOnDisk().revision, 2);
        EXPECT_FALSE(stateOnDisk().pendingID);
        EXPECT_FALSE(std::filesystem::exists(left));
        EXPECT_TRUE(captureFolders().empty());
    }
}

// A stop after each step of an upload, made by the service's failure at that step (or, where
// nothing is asked of the service, by the state a kill would leave); the next pass finishes the
// same content without sending again what the service already stored.
TEST_F(BackupPassTest, AnUploadStoppedAtAnyStepResumesWithoutSendingAgainWhatTheServiceHas) {
    enum class Stop { beforePendingIsRecorded, atPrepare, afterSomeObjects, atCommit, commitAnswerLost };
    for (const auto stop : {Stop::beforePendingIsRecorded, Stop::atPrepare, Stop::afterSomeObjects, Stop::atCommit,
                            Stop::commitAnswerLost}) {
        SCOPED_TRACE(static_cast<int>(stop));
        fake.setState({{"backup", {{"forget", true}}}});
        static_cast<void>(keychain.remove(std::string(BackupLocalStore::kCheckpointItemPrefix) + kServiceAccount));
        std::filesystem::remove_all(root / ".backup-outbox");
        load(setUpState());

        // The first pass stops at its prepare; the upload is recorded with its capture.
        fake.script({.method = "POST", .path = "/v1/notebooks/prepare", .status = 502});
        pass();
        auto recorded = stateOnDisk();
        // The rest of the round depends on this ID, which names both the capture folder and the
        // path its objects are sent to.
        ASSERT_TRUE(recorded.pendingID);
        const auto upload = *recorded.pendingID;
        const auto pendingBytes = testing::fileBytes(root / ".backup-outbox" / upload / "pending.json");
        // The upload's own object list tells the test which request to fail and which names the
        // service should hold afterwards.
        auto pending = json::decodeText<Pending>(std::string(pendingBytes.begin(), pendingBytes.end()));
        ASSERT_TRUE(pending);
        std::vector<std::string> storedBefore;

        switch (stop) {
            case Stop::beforePendingIsRecorded:
                // Killed between "pending.json" and the state file: nothing names the capture.
                recorded.pendingID.reset();
                ASSERT_TRUE(writeLocalStateFile(root, recorded));
                // The file alone is not enough: the coordinator has to load the state again, or it
                // would still know the upload from the stopped pass.
                reload();
                break;
            // The 502 before the switch has already stopped the upload at this step.
            case Stop::atPrepare:
                break;
            case Stop::afterSomeObjects:
                // Only the last object fails, which relies on objects being sent in the list's
                // order. With three objects, the first two are stored and the third is still to
                // come.
                fake.script({.method = "PUT",
                             .path = "/v1/notebooks/objects/" + upload + "/" + pending->objects.back(),
                             .status = 502});
                pass();
                storedBefore.assign(pending->objects.begin(), pending->objects.end() - 1);
                break;
            case Stop::atCommit:
                // By the time the commit is refused every object has been stored, so the next pass
                // should need to send none.
                fake.script({.method = "POST", .path = "/v1/notebooks/commit", .status = 503});
                pass();
                storedBefore = pending->objects;
                break;
            case Stop::commitAnswerLost:
                fake.setState({{"backup", {{"drop_commit_answers", 1}}}});
                pass();
                storedBefore = pending->objects;
                // The two sides disagree here: the service is at revision 1 while the state still
                // calls the upload pending.
                EXPECT_EQ(stateOnDisk().pendingID, upload);
                EXPECT_EQ(serviceStatus().revision, 1);
                break;
        }
        // Reloading a state without an upload shows a notebook that is not backed up. The other
        // four stops end in a failed pass, which asks for attention.
        EXPECT_EQ(coordinator.status(), stop == Stop::beforePendingIsRecorded ? kNotBackedUpText : kNeedsAttentionText);

        const auto resumed = pass();
        const auto sent = sentObjects(resumed);
        // For the first two stops `storedBefore` is empty, because no object had been sent, so
        // this check has effect only from the third on.
        for (const auto& name : sent) {
            EXPECT_EQ(std::count(storedBefore.begin(), storedBefore.end(), name), 0) << name;
        }
        const auto state = stateOnDisk();
        const auto remote = serviceStatus();
        ASSERT_TRUE(remote.current);
        // Exactly one commit, wherever the upload stopped.
        EXPECT_EQ(remote.revision, 1);
        EXPECT_EQ(state.revision, 1);
        EXPECT_EQ(state.manifestID, remote.current->manifest);
        EXPECT_FALSE(state.pendingID);
        EXPECT_EQ(coordinator.status(), kBackedUpText);
        EXPECT_FALSE(coordinator.error());
        if (stop == Stop::commitAnswerLost) {
            // The service's commit is adopted; the same content is then recognised, not sent.
            EXPECT_EQ(state.currentID, upload);
            // The status shows the commit and one object is read back; nothing is prepared, sent
            // or committed again.
            EXPECT_EQ(requests(resumed), (Requests{"GET status", "GET objects/…"}));
        } else if (stop != Stop::beforePendingIsRecorded) {
            // A recorded upload is finished under its own ID. The stop before recording is left
            // out, because nothing named that capture and the next pass may start a new one.
            EXPECT_EQ(remote.current->id, upload);
        }
        const auto left = captureFolders();
        // One folder may remain, since a prune keeps the newest capture that the state does not
        // name. The committed one must be gone.
        EXPECT_LE(left.size(), 1u);
        EXPECT_EQ(std::count(left.begin(), left.end(), state.currentID.value_or("")), 0);
    }
}

TEST_F(BackupPassTest, AServiceRecordThatIsNotThisNotebooksStopsTheUploadBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::string notebook, envelope, publicKey;
    };
    const auto state = setUpState();
    const auto envelope = *envelopeText(state.envelope);
    const auto otherSalt = *envelopeText(envelopeFor(9));
    const auto publicKey = deviceProofPublicKeyText(key(), kServiceAccount);
    // Each row changes one of the three values and keeps the other two right, so every value is
    // shown to be checked on its own.
    const Case cases[] = {
        {"another notebook", "0b6f3c1e-2d4a-4c8b-9e7f-1a2b3c4d5e6f", envelope, publicKey},
        {"another envelope", kNotebook, otherSalt, publicKey},
        {"another notebook key", kNotebook, envelope,
         deviceProofPublicKeyText(crypto::SymmetricKey::generate(), kServiceAccount)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.setState({{"backup", {{"forget", true}}}});
        load(state);
        // The record is enrolled with this machine's own device token, so an unknown device cannot
        // be what stops the pass.
        auto device = finish(BackupLocalStore(keychain).deviceToken(kServiceAccount));
        ASSERT_TRUE(device);
        ASSERT_TRUE(finish(coordinator.gateway().sendRequest(
            "POST", "enroll", enrollBody(c.notebook, c.envelope, c.publicKey), *device, kServiceAccount)));

        // The pass ends after reading the status: no enrolment, prepare or object follows.
        EXPECT_EQ(requests(pass()), (Requests{"GET status"}));
        EXPECT_EQ(coordinator.status(), kNeedsAttentionText);
        EXPECT_EQ(coordinator.error(), std::string(sealing::description(sealing::VaultError::invalidEnvelope)));
        EXPECT_EQ(stateOnDisk().revision, 0);
    }
}

TEST_F(BackupPassTest, NewRecoveryWordsReplaceTheServicesEnvelopeOnce) {
    load(setUpState());
    pass();
    const auto oldText = *envelopeText(stateOnDisk().envelope);

    auto replaced = stateOnDisk();
    replaced.envelope = envelopeFor(11);
    // The old envelope's text is kept next to the new one until the service is known to hold the
    // replacement.
    replaced.previousEnvelope = oldText;
    load(replaced);
    const auto log = pass();
    ASSERT_GE(log.size(), 2u);
    // The replacement comes straight after the status.
    EXPECT_EQ(requests(log)[1], "POST recovery");
    const auto body = nlohmann::json::parse(log[1]["body"].get<std::string>());
    // The service is sent the SHA-256 of the envelope being replaced, in hex, and not its text.
    EXPECT_EQ(body["previous"], sha256Hex(encoding::asBytes(oldText)));
    EXPECT_EQ(serviceStatus().envelope, *envelopeText(replaced.envelope));
    EXPECT_FALSE(stateOnDisk().previousEnvelope);
    EXPECT_EQ(coordinator.status(), kBackedUpText);

    // The answer was lost after the service took it: the next pass sees the new envelope there.
    auto again = stateOnDisk();
    // Putting the old text back while the service already has the new envelope gives the state
    // that a lost answer would leave.
    again.previousEnvelope = oldText;
    load(again);
    const auto confirmed = requests(pass());
    // Seeing its own envelope in the status is enough for the pass to clear the old text without a
    // second replacement.
    EXPECT_EQ(std::count(confirmed.begin(), confirmed.end(), "POST recovery"), 0);
    EXPECT_FALSE(stateOnDisk().previousEnvelope);
}

TEST_F(BackupPassTest, AnExpiredUploadIsDroppedAndSaysWhetherABackupIsThere) {
    for (const bool committedBefore : {false, true}) {
        SCOPED_TRACE(committedBefore);
        fake.setState({{"backup", {{"forget", true}, {"upload_lifetime_s", 86'400}}}});
        static_cast<void>(keychain.remove(std::string(BackupLocalStore::kCheckpointItemPrefix) + kServiceAccount));
        load(setUpState());
        if (committedBefore) {
            pass();
            // Without this edit the next pass would find the notebook unchanged and start no
            // upload that could expire.
            save(50, 1);
        }
        // With a lifetime of zero seconds, the upload has expired as soon as it has been prepared.
        fake.setState({{"backup", {{"upload_lifetime_s", 0}}}});
        pass();
        const auto state = stateOnDisk();
        EXPECT_FALSE(state.pendingID);
        EXPECT_TRUE(captureFolders().empty());
        // The same failure reads differently: after an earlier commit the notebook is waiting to
        // back up, and without one it is not backed up at all.
        EXPECT_EQ(coordinator.status(), committedBefore ? kWaitingToBackUpText : kNotBackedUpText);

        fake.setState({{"backup", {{"upload_lifetime_s", 86'400}}}});
        pass();
        // The expired upload does not count, so the revision is 2 after an earlier commit and 1
        // without.
        EXPECT_EQ(stateOnDisk().revision, committedBefore ? 2 : 1);
        EXPECT_EQ(coordinator.status(), kBackedUpText);
    }
}

TEST_F(BackupPassTest, RefusalsAndATooLargeNotebookNeedAttentionWithTheirSentence) {
    load(setUpState());
    // The scripted refusal is used up by one request, so the next pass succeeds with nothing
    // reset.
    fake.script({.method = "POST", .path = "/v1/notebooks/prepare", .status = 403});
    pass();
    EXPECT_EQ(coordinator.status(), kNeedsAttentionText);
    EXPECT_EQ(coordinator.error(), std::string(kDeviceNotAuthorizedText));
    pass();
    EXPECT_EQ(coordinator.status(), kBackedUpText);
    EXPECT_FALSE(coordinator.error()) << "a successful pass clears the last error";

    // More than one backup may hold: every cover is a chunk of its own and a line of the manifest.
    for (std::size_t i = 0; i <= NotebookArchive::kMostObjects; ++i) {
        // The loop runs up to and including the limit, which makes one cover more than a backup
        // may hold, so the covers alone go past it.
        writeSealed("FolderCovers/cover-" + std::to_string(i) + ".png", "cover " + std::to_string(i));
    }
    const auto log = pass();
    // The size is found to be too large before any prepare, so nothing is left half uploaded at
    // the service.
    EXPECT_EQ(requests(log), (Requests{"GET status", "GET objects/…"}));
    EXPECT_EQ(coordinator.status(), kNeedsAttentionText);
    EXPECT_EQ(coordinator.error(), std::string(kNotebookTooLargeText));
}

TEST_F(BackupPassTest, APassWaitsForNoOneAndLeavesNothingBehindAReset) {
    load(setUpState());
    {
        // Another holder of the outbox: the pass does not run and says nothing.
        auto held = NotebookBackupOutbox::open(root);
        ASSERT_TRUE(held && held->has_value());
        // `held` lives until the end of this block, so the pass finds the outbox taken and sends
        // no request at all.
        EXPECT_TRUE(pass().empty());
        EXPECT_EQ(coordinator.status(), kNotBackedUpText);
        EXPECT_FALSE(coordinator.busy());
    }

    // Reset while the pass waits for the service: nothing it learns afterwards is published.
    fake.resetLog();
    // The script must follow the log's reset, which would drop it. The delay of 300 ms leaves time
    // to reset the coordinator while this request is still open.
    fake.script({.method = "GET", .path = "/v1/notebooks/status", .body = R"({"exists":false})", .delayMs = 300});
    // Started without waiting, unlike pass, which would run to the end and leave no moment for a
    // reset.
    coordinator.startPass(root, access, kServiceAccount, main);
    // Taken before the reset, so the test can still follow the pass after the coordinator has let
    // go of it.
    const auto running = coordinator.operation();
    ASSERT_TRUE(main.runUntil([&] { return coordinator.busy(); }));
    coordinator.reset();
    // The pass has to run to its end before the checks below, or a result published late would go
    // unnoticed.
    EXPECT_TRUE(main.runUntil([&] { return running.isDone(); }));
    EXPECT_EQ(coordinator.status(), kNotBackedUpText);
    EXPECT_FALSE(coordinator.busy());
    EXPECT_FALSE(coordinator.owner());
    EXPECT_FALSE(coordinator.error());
    // No later step was sent either: once the delayed status came back, the pass stopped.
    for (const auto& request : requests(fake.log())) EXPECT_EQ(request, "GET status");
}

}  // namespace
}  // namespace rizi::backup
