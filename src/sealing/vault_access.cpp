/*
 * Guards one account's key behind a mutex and two deadlines, and hands out copies of it. Reading
 * the key needs both deadlines ahead, while sealing needs only that the key is still held.
 * Invalidation ends both.
 */
#include "sealing/vault_access.hpp"

#include <algorithm>

namespace rizi::sealing {

VaultAccess::VaultAccess(std::string accountID, crypto::SymmetricKey key, Date deadline, const Clock& clock)
    : accountID_(std::move(accountID)), clock_(clock), key_(std::move(key)), deadline_(deadline) {
    // A past deadline counts as zero seconds ahead; as the checks are strict, the access then
    // starts out locked.
    const double secondsAhead = std::max(0.0, deadline.secondsSince(clock.now()));
    // The most distant deadlines (accesses that live for one operation) must not overflow.
    constexpr double kFarAhead = 100.0 * 365 * 24 * 3600;
    continuousDeadline_ = clock.continuousNow() + seconds(std::min(secondsAhead, kFarAhead));
}

// The caller must hold mutex_.
bool VaultAccess::unlockedLocked() const {
    if (!key_) return false;
    if (!(clock_.now() < deadline_)) return false;
    return clock_.continuousNow() < continuousDeadline_;
}

bool VaultAccess::isUnlocked() const {
    std::lock_guard lock(mutex_);
    return unlockedLocked();
}

Result<crypto::SymmetricKey, VaultError> VaultAccess::currentKey() const {
    std::lock_guard lock(mutex_);
    if (!unlockedLocked()) return fail(VaultError::locked);
    // The copy is independent, so a later invalidate does not wipe it.
    return *crypto::SymmetricKey::fromBytes(key_->bytes());
}

Result<std::vector<std::uint8_t>, VaultError> VaultAccess::seal(std::span<const std::uint8_t> plaintext,
                                                                std::string_view label) const {
    std::optional<crypto::SymmetricKey> key;
    {
        std::lock_guard lock(mutex_);
        if (!key_) return fail(VaultError::locked);
        // Copied so that encryption runs without the mutex.
        key = crypto::SymmetricKey::fromBytes(key_->bytes());
    }
    return sealVaultData(plaintext, *key, label);
}

void VaultAccess::addInvalidator(std::function<void()> invalidator) {
    std::lock_guard lock(mutex_);
    invalidators_.push_back(std::move(invalidator));
}

void VaultAccess::invalidate() {
    std::vector<std::function<void()>> taken;
    {
        std::lock_guard lock(mutex_);
        key_.reset();  // SymmetricKey wipes its bytes
        // Swapped out under the lock, so two concurrent calls cannot run the same invalidator
        // twice.
        taken.swap(invalidators_);
    }
    for (auto& invalidator : taken) invalidator();
}

}  // namespace rizi::sealing
