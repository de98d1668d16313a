/*
 * Keeps one sign-in session in the keyring as encoded text, or in memory behind a mutex. Loading
 * asks the keyring first; with migration on and no item there, it decodes the copy in the user
 * defaults and passes it through save. Nothing stored is a success with an empty optional, whereas
 * a refusing keyring and undecodable bytes come back as separate errors. The old copy is removed
 * only after the keyring holds a session or has been cleared.
 */
#include "account/session_store.hpp"

#include "base/crypto.hpp"

namespace rizi::account {
namespace {

KeychainSessionStoreError unavailable() {
    return {KeychainSessionStoreError::Kind::unexpectedStatus, kSessionStoreUnavailableStatus};
}
KeychainSessionStoreError decodingFailed() {
    return {KeychainSessionStoreError::Kind::decodingFailed, 0};
}

}  // namespace

KeychainSessionStore::KeychainSessionStore(std::string service, std::string account, store::UserDefaults& defaults,
                                           bool migrateLegacySession)
    : items_(std::string(kSessionSchemaName),
             {std::string(kSessionServiceAttribute), std::string(kSessionAccountAttribute)}),
      service_(std::move(service)),
      account_(std::move(account)),
      defaults_(defaults),
      migrateLegacySession_(migrateLegacySession) {}

KeychainSessionStore KeychainSessionStore::federated(store::UserDefaults& defaults) {
    return KeychainSessionStore(std::string(kFederatedSessionService), std::string(kSessionAccount), defaults, false);
}

// Lookup, store and clear share this pair, so stores with different services under the same
// account name don't touch each other's item.
secrets::Attributes KeychainSessionStore::query() const {
    return {{std::string(kSessionServiceAttribute), service_}, {std::string(kSessionAccountAttribute), account_}};
}

Result<std::optional<AuthSession>, KeychainSessionStoreError> KeychainSessionStore::readItem() const {
    auto secret = items_.lookup(query());
    if (!secret) return fail(unavailable());
    if (!secret->has_value()) return std::optional<AuthSession>();
    // A view over the secret's bytes, not a copy, so `secret` has to stay alive until decoding is
    // done.
    auto session = decodeSession(std::string_view(reinterpret_cast<const char*>((*secret)->data()), (*secret)->size()));
    if (!session) return fail(decodingFailed());
    return std::optional(std::move(*session));
}

Result<std::optional<AuthSession>, KeychainSessionStoreError> KeychainSessionStore::load() {
    auto read = readItem();
    // A keyring failure ends here, so the old copy isn't used in place of an item that couldn't be
    // read.
    if (!read) return read;
    if (read->has_value()) {
        if (migrateLegacySession_) defaults_.remove(kLegacySessionDefaultsKey);
        return read;
    }
    if (!migrateLegacySession_) return std::optional<AuthSession>();
    // Move the copy an older version kept in the user defaults; it stays there until stored.
    const auto older = defaults_.data(kLegacySessionDefaultsKey);
    if (!older) return std::optional<AuthSession>();
    auto session = decodeSession(std::string_view(reinterpret_cast<const char*>(older->data()), older->size()));
    if (!session) return fail(decodingFailed());
    if (auto saved = save(*session); !saved) return fail(saved.error());
    defaults_.remove(kLegacySessionDefaultsKey);
    return std::optional(std::move(*session));
}

Result<void, KeychainSessionStoreError> KeychainSessionStore::save(const AuthSession& session) {
    std::string text = encodeSession(session);
    const auto stored =
        items_.store(service_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), query());
    // Wiped before the result is looked at, so the encoded text is erased whether or not storing
    // worked.
    crypto::wipe(text);
    if (!stored) return fail(unavailable());
    if (migrateLegacySession_) defaults_.remove(kLegacySessionDefaultsKey);
    return {};
}

Result<void, KeychainSessionStoreError> KeychainSessionStore::clear() {
    if (!items_.clear(query())) return fail(unavailable());
    // Were the old copy left behind, the next load would find no item and move it back into the
    // keyring, undoing the clear.
    if (migrateLegacySession_) defaults_.remove(kLegacySessionDefaultsKey);
    return {};
}

Result<std::optional<AuthSession>, KeychainSessionStoreError> InMemoryAuthSessionStore::load() {
    std::lock_guard lock(mutex_);
    return session_;
}

Result<void, KeychainSessionStoreError> InMemoryAuthSessionStore::save(const AuthSession& session) {
    std::lock_guard lock(mutex_);
    session_ = session;
    return {};
}

Result<void, KeychainSessionStoreError> InMemoryAuthSessionStore::clear() {
    std::lock_guard lock(mutex_);
    session_.reset();
    return {};
}

}  // namespace rizi::account
