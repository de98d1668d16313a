/*
 * Shows when an unlocked access ends, with a fake clock that moves wall time and uptime by
 * command. Expiry withholds the key but leaves sealing possible; invalidation stops both for good.
 */
#include "sealing/vault_access.hpp"

#include <gtest/gtest.h>

namespace rizi::sealing {
namespace {

constexpr double kWeek = 604'800;

class VaultAccessTest : public ::testing::Test {
protected:
    std::shared_ptr<VaultAccess> unlockFor(double secondsAhead) {
        return std::make_shared<VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                             clock.now().addingSeconds(secondsAhead), clock);
    }
    FakeClock clock;
};

TEST_F(VaultAccessTest, EndsAtWhicheverDeadlineComesFirst) {
    auto access = unlockFor(kWeek);
    EXPECT_TRUE(access->isUnlocked());

    clock.setWallClock(clock.now().addingSeconds(-30 * 86'400));  // the clock set back a month
    // With the wall clock a month back, its deadline stays out of reach, so uptime must end the
    // access. One second short it is open; at exactly a week it is over.
    clock.advance(seconds(kWeek - 1));
    EXPECT_TRUE(access->isUnlocked());
    clock.advance(seconds(1));
    EXPECT_FALSE(access->isUnlocked()) << "a week of uptime ends it whatever the wall clock says";

    auto forward = unlockFor(kWeek);
    // The wall clock lands exactly on the deadline, which already counts as past.
    clock.setWallClock(clock.now().addingSeconds(kWeek));
    EXPECT_FALSE(forward->isUnlocked()) << "setting the clock past the deadline ends it at once";

    auto past = unlockFor(-5);
    EXPECT_FALSE(past->isUnlocked());
}

TEST_F(VaultAccessTest, AnExpiredAccessStillSealsUntilInvalidated) {
    auto access = unlockFor(10);
    clock.advance(seconds(11));
    EXPECT_FALSE(access->currentKey());
    const std::uint8_t data[] = {1, 2, 3};
    // Sealing looks at invalidation, not at the deadline.
    EXPECT_TRUE(access->seal(data, "label"));

    int told = 0;
    access->addInvalidator([&] { ++told; });
    access->invalidate();
    access->invalidate();
    // The second invalidate finds the access already ended and must not call back again.
    EXPECT_EQ(told, 1);
    auto sealed = access->seal(data, "label");
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error(), VaultError::locked);
}

}  // namespace
}  // namespace rizi::sealing
