/*
 * Drives SecurityKeyPasskeys::assertRecoveryKey against an in-process authenticator and scripted
 * prompts. The fixture seals a random notebook key under the authenticator's own hmac-secret
 * output, so a returned key is proved right by opening the envelope with it. A test first sets up
 * the envelope, the opener and the surface, then start() builds a service from them and spawns the
 * assertion on the main executor. The test thread pumps that executor itself and afterwards
 * compares the result with what the surface and the authenticator recorded.
 */
#include "vault/security_key_passkeys.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/task_handle.hpp"
#include "sealing/envelope_fixture.hpp"
#include "software_authenticator.hpp"

namespace rizi::vault {
namespace {

using testing::SoftwareAuthenticator;

// Answers the prompts from public fields and records what was shown. Tests set anchored and pin
// before asking and read the counters afterwards.
class ScriptedSurface final : public PasskeyPromptSurface {
public:
    [[nodiscard]] bool hasAnchorWindow() const override { return anchored; }
    [[nodiscard]] Task<std::optional<SecureBytes>> askForPin() override {
        ++pinAsked;
        // An unset pin plays the person closing the PIN prompt, which is still counted as asked.
        if (!pin) co_return std::nullopt;
        co_return SecureBytes(std::span(reinterpret_cast<const std::uint8_t*>(pin->data()), pin->size()));
    }
    void showTouchRequest(std::function<void()> onDismiss) override {
        // Kept so that a test can press Cancel later by calling dismiss(); hiding the request
        // leaves the callback in place.
        dismiss = std::move(onDismiss);
        ++shown;
        visible = true;
    }
    void hideTouchRequest() override { visible = false; }

    bool anchored = true;
    std::optional<std::string> pin;
    std::function<void()> dismiss;
    int pinAsked = 0;
    int shown = 0;
    bool visible = false;
};

// Members are destroyed in reverse order, so service must stay last: it goes before the surface,
// opener and worker it was built with.
class SecurityKeyPasskeysTest : public ::testing::Test {
public:
    SecurityKeyPasskeysTest() {
        envelope = sealing::testing::sampleEnvelope();
        // Runs after the members are initialised, so the notebook key and the authenticator
        // already exist. The key is derived from this envelope's salt, which therefore must not
        // change afterwards.
        envelope.wrappedKey =
            sealing::sealVaultData(notebookKey.bytes(), prfKeyOf(authenticator), envelope.associatedData());
    }
    // The key a given authenticator's hmac-secret output makes for the envelope's PRF input.
    crypto::SymmetricKey prfKeyOf(const SoftwareAuthenticator& key) const {
        // Uses the secret for a verified person, so an assertion without verification yields a key
        // that does not open the envelope.
        const auto output = key.hmacSecret(sealing::hmacSecretSalt(envelope.salt));
        return crypto::SymmetricKey::fromBytes(output).value();
    }
    // The opener keeps a reference, so the key must outlive the assertions started through it.
    void useAuthenticator(SoftwareAuthenticator& key) {
        opener = [&key]() -> Result<FidoDevice, std::string> { return key.open(); };
    }
    TaskHandle<Result<crypto::SymmetricKey, std::string>> start(
        std::optional<std::string> domain = "notebook.example") {
        // Built anew per start, so changes to the opener or domain take effect. This destroys the
        // previous service, whose task should be done by then.
        service = std::make_unique<SecurityKeyPasskeys>(std::move(domain), surface, opener, worker);
        return spawn(main, service->assertRecoveryKey(envelope));
    }
    Result<crypto::SymmetricKey, std::string> ask(std::optional<std::string> domain = "notebook.example") {
        auto handle = start(std::move(domain));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        EXPECT_FALSE(surface.visible) << "the touch request is never left up";
        const auto& result = handle.value();
        if (!result) return fail(result.error());
        // The result belongs to the local handle and is reached by const reference, so the key is
        // rebuilt from its bytes before the handle goes.
        return crypto::SymmetricKey::fromBytes(result->bytes()).value();
    }

    ManualExecutor main;
    WorkerPool worker{1, "security-key"};
    sealing::VaultRecoveryEnvelope envelope = sealing::testing::sampleEnvelope();
    crypto::SymmetricKey notebookKey = crypto::SymmetricKey::generate();
    // Relies on sampleEnvelope() giving the same credential and user ids on every call; otherwise
    // the authenticator would not hold the envelope's credential.
    SoftwareAuthenticator authenticator{"notebook.example", sealing::testing::sampleEnvelope().credentialID,
                                        sealing::testing::sampleEnvelope().userID};
    FidoDeviceOpener opener = [this]() -> Result<FidoDevice, std::string> { return authenticator.open(); };
    ScriptedSurface surface;
    std::unique_ptr<SecurityKeyPasskeys> service;
};

TEST_F(SecurityKeyPasskeysTest, TheKeysOutputForTheEnvelopesSaltOpensTheWrappedKey) {
    auto key = ask();
    ASSERT_TRUE(key) << key.error();
    const auto opened = envelope.openWrappedKey(*key);
    ASSERT_TRUE(opened);
    // The four-iterator form compares lengths too, so a truncated key fails.
    EXPECT_TRUE(std::equal(opened->span().begin(), opened->span().end(), notebookKey.bytes().begin(),
                           notebookKey.bytes().end()));

    const auto seen = authenticator.seen();
    EXPECT_EQ(seen.rpID, "notebook.example");
    EXPECT_EQ(seen.allowList, std::vector<std::vector<std::uint8_t>>{envelope.credentialID}) << "only its credential";
    EXPECT_EQ(seen.uvOption, std::optional<bool>(true)) << "the person must be verified";
    EXPECT_EQ(surface.shown, 1);
    EXPECT_EQ(surface.pinAsked, 0) << "a key that verifies by itself needs no PIN";
}

TEST_F(SecurityKeyPasskeysTest, AnswersThatCannotUnlockGiveTheirErrors) {
    const auto invalid = std::string(description(sealing::VaultPasskeyError::invalidCredential));
    const auto unsupported = std::string(description(sealing::VaultPasskeyError::unsupported));
    struct Case {
        const char* name;
        SoftwareAuthenticator::Behaviour behaviour;
        std::vector<std::uint8_t> storedCredential;
        std::string error;
    };
    const auto credential = envelope.credentialID;
    std::vector<std::uint8_t> otherCredential = credential;
    // Flipping one bit keeps the length, so the ids differ in content alone.
    otherCredential.back() ^= 1;
    // The first key refuses with a status. The other four answer successfully but with one wrong
    // or missing part, so those errors must come from checking the answer.
    const std::vector<Case> cases = {
        {"a key without the envelope's credential", {}, otherCredential, invalid},
        {"an answer for another credential", {.answeredCredentialID = otherCredential}, credential, invalid},
        {"an answer for another user", {.answeredUserID = std::vector<std::uint8_t>(32, 8)}, credential, invalid},
        {"the person was not verified", {.userVerified = false}, credential, invalid},
        {"no hmac-secret output", {.answerHmacSecret = false}, credential, unsupported},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SoftwareAuthenticator key("notebook.example", testCase.storedCredential, envelope.userID, testCase.behaviour);
        useAuthenticator(key);
        auto result = ask();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), testCase.error);
    }
}

TEST_F(SecurityKeyPasskeysTest, NothingIsAskedWithoutADomainOrAWindow) {
    int opened = 0;
    opener = [&]() -> Result<FidoDevice, std::string> {
        ++opened;
        return authenticator.open();
    };
    // A missing domain and a wrong one must end in the same error.
    for (const auto& domain : {std::optional<std::string>(), std::optional<std::string>("other.example")}) {
        auto result = ask(domain);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), description(sealing::VaultPasskeyError::notConfigured));
    }
    // The domain is the right one again, so the missing window alone causes this error.
    surface.anchored = false;
    auto result = ask();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), description(sealing::VaultError::locked));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(surface.shown, 0) << "nothing is shown";
}

TEST_F(SecurityKeyPasskeysTest, AKeyWithOnlyAPinAsksForIt) {
    SoftwareAuthenticator key("notebook.example", envelope.credentialID, envelope.userID, {.pin = "2468"});
    useAuthenticator(key);
    // Every SoftwareAuthenticator draws its own random secrets, so the envelope has to be sealed
    // again for this key.
    envelope.wrappedKey = sealing::sealVaultData(notebookKey.bytes(), prfKeyOf(key), envelope.associatedData());

    // All three attempts use one authenticator. The wrong PIN makes it replace its key agreement
    // key, so the last attempt also shows that a fresh exchange works.
    surface.pin = "1357";
    auto wrong = ask();
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "The security key\u2019s PIN is not correct. Try again.");

    surface.pin = std::nullopt;
    auto dismissed = ask();
    ASSERT_FALSE(dismissed);
    EXPECT_EQ(dismissed.error(), kPasskeyPromptDismissedMessage);

    surface.pin = "2468";
    auto unlocked = ask();
    ASSERT_TRUE(unlocked) << unlocked.error();
    EXPECT_TRUE(envelope.openWrappedKey(*unlocked));
    // One prompt per attempt: a wrong PIN ends the assertion and does not ask again.
    EXPECT_EQ(surface.pinAsked, 3);
    EXPECT_TRUE(key.seen().pinUsed);
}

TEST_F(SecurityKeyPasskeysTest, DismissingOrCancellingWhileTheKeyWaitsStopsIt) {
    SoftwareAuthenticator key("notebook.example", envelope.credentialID, envelope.userID, {.holdUntilCancelled = true});
    useAuthenticator(key);

    // The person presses Cancel on the sheet.
    auto handle = start();
    ASSERT_TRUE(main.runUntil([&] { return surface.visible; }));
    // The sheet being visible does not mean the key has the request, and the key ignores a cancel
    // with nothing waiting. This call blocks without pumping main, so it comes after the sheet is
    // up.
    key.waitForAssertionRequest();
    surface.dismiss();
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    // A dismissal completes the task with an error as its value, unlike the cancellation below,
    // which wasCancelled() reports.
    ASSERT_TRUE(handle.hasValue());
    EXPECT_EQ(handle.value().error(), kPasskeyPromptDismissedMessage);
    EXPECT_TRUE(key.seen().cancelled);

    // The awaiting work is cancelled: the key is told, and the work ends as cancelled, once.
    SoftwareAuthenticator second("notebook.example", envelope.credentialID, envelope.userID,
                                 {.holdUntilCancelled = true});
    useAuthenticator(second);
    handle = start();
    ASSERT_TRUE(main.runUntil([&] { return surface.visible; }));
    second.waitForAssertionRequest();
    handle.cancel();
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    EXPECT_TRUE(handle.wasCancelled());
    EXPECT_TRUE(second.seen().cancelled);
    EXPECT_FALSE(surface.visible);
    EXPECT_EQ(main.runUntilIdle(), 0U) << "resumed once, nothing left behind";
}

}  // namespace
}  // namespace rizi::vault
