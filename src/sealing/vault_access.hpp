#pragma once

// The lease on an unlocked notebook key: the key of one account with two deadlines, one on the
// wall clock and one on the continuous clock (uptime including sleep), so setting the clock back
// does not extend an unlock. Invalidation drops the key (its bytes are wiped) and tells everyone
// who registered. Any thread may use it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/crypto.hpp"
#include "base/result.hpp"
#include "sealing/sealed_data.hpp"
#include "sealing/vault_error.hpp"

namespace rizi::sealing {

class VaultAccess final {
public:
    // The continuous deadline lies as far ahead as the wall-clock one (none when it is past).
    VaultAccess(std::string accountID, crypto::SymmetricKey key, Date deadline, const Clock& clock);
    VaultAccess(const VaultAccess&) = delete;
    VaultAccess& operator=(const VaultAccess&) = delete;

    [[nodiscard]] const std::string& accountID() const { return accountID_; }
    [[nodiscard]] Date deadline() const { return deadline_; }

    // A key is held and both deadlines lie ahead.
    [[nodiscard]] bool isUnlocked() const;
    // A copy of the key while unlocked, else locked.
    [[nodiscard]] Result<crypto::SymmetricKey, VaultError> currentKey() const;
    // Seals with the key as long as it is held, deadlines or not: changes that were pending
    // when a deadline passed can still be written before the lock sequence ends the access.
    [[nodiscard]] Result<std::vector<std::uint8_t>, VaultError> seal(std::span<const std::uint8_t> plaintext,
                                                                     std::string_view label) const;

    void addInvalidator(std::function<void()> invalidator);
    // Drops the key and runs each invalidator once, in registration order, outside the lock.
    void invalidate();

    // For a caller that reads the key and then checks again under one hold of the lock.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> hold() const { return std::unique_lock(mutex_); }

private:
    bool unlockedLocked() const;

    const std::string accountID_;
    const Clock& clock_;
    mutable std::recursive_mutex mutex_;
    std::optional<crypto::SymmetricKey> key_;
    const Date deadline_;
    ContinuousInstant continuousDeadline_;
    std::vector<std::function<void()>> invalidators_;
};

}  // namespace rizi::sealing
