/*
 * Runs requests through a clinical transport against scripted fake services, and checks that they
 * are sent and answered while an unlocked, unexpired access is attached. A test attaches an
 * access, scripts an answer, starts a request on the manual executor and runs that executor until
 * the request is done. The test advances the clock itself, so a lapse falls at a chosen step. The
 * fake's log tells a request refused before sending from one whose answer was dropped.
 */
#include "vault/clinical_transport.hpp"

#include <gtest/gtest.h>

#include "base/task_handle.hpp"
#include "support/fake_services.hpp"

namespace rizi::vault {
namespace {

class ClinicalTransportTest : public ::testing::Test {
public:
    // The deadline is an hour on the fake clock, counted from this call, so an advance of 3600
    // seconds lands exactly on it.
    std::shared_ptr<sealing::VaultAccess> unlock() {
        return std::make_shared<sealing::VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                                      clock.now().addingSeconds(3600), clock);
    }
    TaskHandle<Result<http::Response, ClinicalTransportError>> start(const std::string& path = "/v1/cards") {
        return spawn(main,
                     transport.data({.method = "POST", .url = "https://services.rizi.test" + path, .body = "{}"}));
    }
    Result<http::Response, ClinicalTransportError> finish(
        const TaskHandle<Result<http::Response, ClinicalTransportError>>& handle) {
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    static bool isLocked(const Result<http::Response, ClinicalTransportError>& result) {
        // The variant is checked first because std::get throws when the error is an http::Error
        // instead.
        return !result && std::holds_alternative<sealing::VaultError>(result.error()) &&
               std::get<sealing::VaultError>(result.error()) == sealing::VaultError::locked;
    }

    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    ClinicalTransport transport{fake.clientOptions()};
};

TEST_F(ClinicalTransportTest, RequestsGoOnlyWhileAnUnlockedAccessIsAttached) {
    EXPECT_TRUE(isLocked(finish(start()))) << "detached";

    auto access = unlock();
    transport.attach(access);
    fake.script({.method = "POST", .path = "/v1/cards", .body = R"({"cards":[]})"});
    auto answered = finish(start());
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->body, R"({"cards":[]})");

    // Exactly the deadline: the access counts as lapsed at that instant, not one tick later.
    clock.advance(seconds(3600));
    EXPECT_TRUE(isLocked(finish(start()))) << "lapsed";
    // A fresh access with an hour left, so the next refusal can come from invalidate alone.
    transport.attach(unlock());
    transport.invalidate();
    EXPECT_TRUE(isLocked(finish(start()))) << "invalidated";
    EXPECT_EQ(fake.log().size(), 1U) << "only the unlocked request was sent";
}

TEST_F(ClinicalTransportTest, AnAnswerThatArrivesAfterTheAccessLapsedIsDropped) {
    transport.attach(unlock());
    fake.script({.method = "POST", .path = "/v1/slow", .body = R"({"transcript":"private"})", .delayMs = 500});
    auto handle = start("/v1/slow");
    // The request has to be on its way before the clock moves; otherwise it would be refused
    // unsent and the log would stay empty.
    main.runUntilIdle();
    clock.advance(seconds(3600));  // the deadline passes while the service is answering
    EXPECT_TRUE(isLocked(finish(handle)));
    EXPECT_EQ(fake.log().size(), 1U) << "the service did answer";
}

TEST_F(ClinicalTransportTest, InvalidatingAnOldAccessLeavesTheNewSessionWorking) {
    auto old = unlock();
    transport.attach(old);
    fake.script({.method = "POST", .path = "/v1/slow", .delayMs = 3000});
    auto inFlight = start("/v1/slow");
    main.runUntilIdle();

    transport.attach(unlock());  // ends the old session: its request stops
    auto stopped = finish(inFlight);
    ASSERT_FALSE(stopped);
    ASSERT_TRUE(std::holds_alternative<http::Error>(stopped.error()));
    EXPECT_EQ(std::get<http::Error>(stopped.error()).kind, http::ErrorKind::cancelled);

    old->invalidate();
    // No answer is scripted for this path, yet the result holds a response: what counts is that
    // the transport let the request through.
    EXPECT_TRUE(finish(start("/nothing"))) << "the newer access still has its session";
}

TEST_F(ClinicalTransportTest, ACancelledTaskSendsNothing) {
    transport.attach(unlock());
    auto handle = start();
    handle.cancel();
    EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    EXPECT_TRUE(handle.wasCancelled());
    EXPECT_TRUE(fake.log().empty());
}

}  // namespace
}  // namespace rizi::vault
