// The fake backup service through the real gateway, as the upload and restore will speak to it:
// enrolment, an upload of objects and its commit, the refusals a later pass must survive.

#include <gtest/gtest.h>

#include <algorithm>

#include "../account/sign_in_fixture.hpp"
#include "account/cognito_configuration.hpp"
#include "backup/backup_service_gateway.hpp"
#include "backup/notebook_backup_coordinator.hpp"
#include "backup/notebook_manifest.hpp"
#include "backup_fixture.hpp"
#include "base/encoding.hpp"
#include "service_identifiers.hpp"

namespace rizi::backup {
namespace {

using testing::kSecondUpload;
using testing::kUpload;

// An object's name is the SHA-256 of its bytes in hex, so equal bytes share a name across uploads
// and altered bytes no longer match theirs.
std::string nameOf(const std::string& bytes) {
    return sha256Hex(encoding::asBytes(bytes));
}

// Signs in at the fake and speaks to its backup service through the real gateway. Tests use `send`
// for single requests and `upload` for the whole sequence of prepare, put and commit.
class BackupServiceFakeTest : public ::testing::Test {
protected:
    BackupServiceFakeTest() {
        // The clock is tied to the executor before the sign-in, which is given both.
        clock.drive(main);
        token = account::testing::signInAtFake(fake, main, clock, testing::kServiceAccount);
    }

    // The executor moves only when driven, so a task is started and the executor run until the
    // task is done.
    template <class T>
    T finish(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    // A request comes from "device-1" unless a test names another device; `nullopt` sends no
    // device at all.
    BackupResult<std::string> send(std::string method, std::string path, std::string body,
                                   std::optional<std::string> device = "device-1") {
        return finish(gateway.sendRequest(std::move(method), std::move(path), std::move(body), std::move(device),
                                          testing::kServiceAccount));
    }
    BackupResult<vault::NotebookRemoteStatus> status() { return finish(gateway.fetchStatus()); }

    // Enrols, prepares `objects` under `upload`, sends what is missing and commits.
    BackupResult<std::string> upload(const std::string& id, std::int64_t base, const std::vector<std::string>& objects,
                                     std::vector<std::string>* sent = nullptr) {
        // The first object is taken as the manifest through `names.front()`, so the list must not
        // be empty and its order matters.
        std::vector<std::string> names;
        for (const auto& object : objects) names.push_back(nameOf(object));
        auto prepared = send("POST", "prepare", prepareBody(id, base, names.front(), names));
        // A refusal at any step is returned as it is, so a test reads the service's error from the
        // result of the whole upload.
        if (!prepared) return prepared;
        auto preparation = decodePreparation(*prepared);
        EXPECT_TRUE(preparation);
        for (const auto& missing : preparation->missing) {
            // The service answers with names, so the position in `names` leads back to the bytes.
            // This relies on it asking only for names that were offered.
            const auto index = std::find(names.begin(), names.end(), missing) - names.begin();
            if (sent) sent->push_back(missing);
            auto put = send("PUT", *objectPath(id, missing), objects[static_cast<std::size_t>(index)]);
            if (!put) return put;
        }
        return send("POST", "commit", commitBody(id));
    }
    // The assertion ends this helper, not the calling test. The key is a fixed text, which will do
    // where nothing is signed; the activation test enrols with a real one.
    void enroll() { ASSERT_TRUE(send("POST", "enroll", enrollBody(testing::kNotebook, "ZW52ZWxvcGU=", "a2V5"))); }

    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    std::string token;
    // The token callback reads `token` at each request, so it may be built before the
    // constructor's body has signed in.
    BackupServiceGateway gateway{{.baseURL = account::accountGatewayOrigin(), .clientOptions = fake.clientOptions()},
                                 [] { return std::optional<std::string>(testing::kServiceAccount); },
                                 [this](std::string) -> Task<Result<std::string, std::string>> { co_return token; }};
};

TEST_F(BackupServiceFakeTest, AnEnrolledNotebookCommitsRevisionsAndSendsOnlyWhatTheServiceLacks) {
    auto before = status();
    ASSERT_TRUE(before) << before.error().description();
    EXPECT_FALSE(before->exists);
    enroll();

    // The base is the revision an upload builds on: 0 for the first commit, which makes revision
    // 1, then 1 for the second, which makes revision 2.
    auto first = upload(kUpload, 0, {"manifest one", "chunk a", "chunk b"});
    ASSERT_TRUE(first) << first.error().description();
    auto committed = decodeRemoteStatus(*first);
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->revision, 1);
    ASSERT_TRUE(committed->current);
    EXPECT_EQ(committed->current->id, kUpload);
    EXPECT_EQ(committed->current->manifest, nameOf("manifest one"));
    EXPECT_EQ(committed->notebook, testing::kNotebook);
    EXPECT_EQ(*status(), *committed);

    std::vector<std::string> sent;
    ASSERT_TRUE(upload(kSecondUpload, 1, {"manifest two", "chunk a", "chunk c"}, &sent));
    // "chunk a" is held from the first upload, so only the new manifest and "chunk c" are asked
    // for and sent, in the order they were offered.
    EXPECT_EQ(sent, (std::vector<std::string>{nameOf("manifest two"), nameOf("chunk c")}));
    EXPECT_EQ(status()->revision, 2);
    // An object can be read under the second upload although it was sent under the first. Reading
    // needs no device.
    auto downloaded = finish(gateway.sendRequest("GET", *objectPath(kSecondUpload, nameOf("chunk a")), std::nullopt,
                                                 std::nullopt, testing::kServiceAccount));
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(*downloaded, "chunk a");
}

TEST_F(BackupServiceFakeTest, RefusalsReachTheClientAsTheirErrors) {
    enroll();
    // Another computer's device token, an upload on a stale base, an object not of the upload.
    EXPECT_EQ(
        send("POST", "prepare", prepareBody(kUpload, 0, nameOf("m"), {nameOf("m")}), "device-2").error().description(),
        kDeviceNotAuthorizedText);
    // The notebook has no commit yet, so base 5 does not match its revision.
    EXPECT_EQ(send("POST", "prepare", prepareBody(kUpload, 5, nameOf("m"), {nameOf("m")})).error().description(),
              kServerNotebookChangedText);
    // This prepare has to succeed, because the refusals that follow concern an upload the service
    // knows.
    ASSERT_TRUE(send("POST", "prepare", prepareBody(kUpload, 0, nameOf("m"), {nameOf("m")})));
    // The name fits the bytes, so the refusal is due to the object not being listed in the
    // prepare.
    EXPECT_FALSE(send("PUT", *objectPath(kUpload, nameOf("other")), "other"));

    // The prepared upload expires: object and commit say so.
    fake.setState({{"backup", {{"expire_uploads", true}}}});
    EXPECT_TRUE(send("PUT", *objectPath(kUpload, nameOf("m")), "m").error().is(TransferError::expired));
    EXPECT_TRUE(send("POST", "commit", commitBody(kUpload)).error().is(TransferError::expired));
}

TEST_F(BackupServiceFakeTest, ACommitWhoseAnswerIsLostIsCommittedAndCorruptObjectsComeBackAltered) {
    enroll();
    // One commit answer is dropped after the commit was done. The client sees an unavailable
    // service, and only the status tells that revision 1 exists.
    fake.setState({{"backup", {{"drop_commit_answers", 1}}}});
    EXPECT_EQ(upload(kUpload, 0, {"manifest", "chunk"}).error().description(), kBackupUnavailableText);
    const auto after = status();
    ASSERT_TRUE(after && after->current);
    EXPECT_EQ(after->current->id, kUpload);
    EXPECT_EQ(after->revision, 1);
    // The commit named again answers the committed status.
    auto again = send("POST", "commit", commitBody(kUpload));
    ASSERT_TRUE(again);
    // Still 1, so repeating a commit after a lost answer does not create a second revision.
    EXPECT_EQ(decodeRemoteStatus(*again)->revision, 1);

    fake.setState({{"backup", {{"corrupt_objects", true}}}});
    auto object = send("GET", *objectPath(kUpload, nameOf("chunk")), "", std::nullopt);
    ASSERT_TRUE(object);
    // The altered bytes arrive as a normal answer; only hashing them again and comparing with the
    // name reveals the change.
    EXPECT_NE(nameOf(*object), nameOf("chunk"));
}

TEST_F(BackupServiceFakeTest, AnActivationNeedsTheNotebookKeysSignatureOverAFreshChallengeAndReplacesTheDevice) {
    const auto notebookKey = crypto::SymmetricKey::generate();
    // The signing key is derived from the notebook key and the account, so whoever holds the
    // notebook key can prove it. The service gets only the public half at enrolment.
    const auto proof = vault::NotebookRecoveryEnvelope::deviceProofKey(notebookKey, testing::kServiceAccount);
    ASSERT_TRUE(send("POST", "enroll",
                     enrollBody(testing::kNotebook, "ZW52ZWxvcGU=", encoding::base64Encode(proof.publicKey()))));
    const auto challengeOf = [this](const std::string& device) {
        auto answer = send("POST", "challenge", std::string(kChallengeBody), device);
        EXPECT_TRUE(answer);
        // A failed request gives an empty challenge after the expectation has been recorded, so
        // nothing is decoded from an error.
        return answer ? *decodeChallenge(*answer) : Challenge();
    };
    // The signed message covers notebook, challenge, epoch and device, so a signature holds for
    // one activation by one device.
    const auto signature = [&](const Challenge& challenge, const std::string& device,
                               const crypto::Ed25519PrivateKey& signer) {
        const auto message = activationMessage(testing::kNotebook, challenge.challenge, challenge.epoch, device);
        return encoding::base64Encode(signer.sign(encoding::asBytes(message)));
    };

    const auto first = challengeOf("device-2");
    // The challenge carries the epoch the activation will bring, not the present one: 2 here, 2 in
    // the status after activation, and 3 in the next challenge.
    EXPECT_EQ(first.epoch, 2);
    // Another key's signature, or one made for another device, is refused.
    const auto stranger = crypto::Ed25519PrivateKey::generate();
    EXPECT_EQ(send("POST", "activate",
                   activateBody(first.challenge, first.epoch, signature(first, "device-2", stranger)), "device-2")
                  .error()
                  .description(),
              kDeviceNotAuthorizedText);
    // The right key signed for "device-3" but the request comes from "device-2", so the signed
    // message is not the one the service expects.
    EXPECT_FALSE(send("POST", "activate",
                      activateBody(first.challenge, first.epoch, signature(first, "device-3", proof)), "device-2"));

    // The two refusals did not use up the challenge, so the same one still works with a fitting
    // signature.
    auto activated = send("POST", "activate",
                          activateBody(first.challenge, first.epoch, signature(first, "device-2", proof)), "device-2");
    ASSERT_TRUE(activated) << activated.error().description();
    EXPECT_EQ(decodeRemoteStatus(*activated)->epoch, 2);
    // The challenge served once; the replaced computer is refused from now on.
    EXPECT_EQ(send("POST", "activate", activateBody(first.challenge, first.epoch, signature(first, "device-2", proof)),
                   "device-2")
                  .error()
                  .description(),
              kServerNotebookChangedText);
    // The same request is refused for "device-1" and accepted for "device-2", so the device alone
    // decides.
    EXPECT_EQ(send("POST", "prepare", prepareBody(kUpload, 0, nameOf("m"), {nameOf("m")})).error().description(),
              kDeviceNotAuthorizedText);
    EXPECT_TRUE(send("POST", "prepare", prepareBody(kUpload, 0, nameOf("m"), {nameOf("m")}), "device-2"));
    // The replaced computer may still ask for a challenge, the first step to becoming the active
    // device again.
    EXPECT_EQ(challengeOf("device-1").epoch, 3);
}

}  // namespace
}  // namespace rizi::backup
