#pragma once

// Where the one current sign-in session lives between launches: an item in the user's keyring
// under a service and account name, holding the session's JSON. The older sign-in mode also
// moves a copy that an older version kept in the user defaults into the keyring.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "account/auth_session.hpp"
#include "base/result.hpp"
#include "base/secret_service.hpp"
#include "store/user_defaults.hpp"

namespace rizi::account {

inline constexpr std::string_view kFederatedSessionService = "com.varnel.zudovadudod.auth.cognito";
inline constexpr std::string_view kLegacySessionService = "com.varnel.zudovadudod.auth";
inline constexpr std::string_view kSessionAccount = "varnel.auth.session";
inline constexpr std::string_view kLegacySessionDefaultsKey = "varnel.auth.session";

// One keyring schema for every session item; service and account are its attributes, so
// `secret-tool lookup service <service> account <account>` shows the item.
inline constexpr std::string_view kSessionSchemaName = "com.varnel.zudovadudod.auth.session";
inline constexpr std::string_view kSessionServiceAttribute = "service";
inline constexpr std::string_view kSessionAccountAttribute = "account";

// Keychain-style status of an unreachable or refusing keyring.
inline constexpr std::int32_t kSessionStoreUnavailableStatus = -25291;

struct KeychainSessionStoreError {
    enum class Kind { unexpectedStatus, encodingFailed, decodingFailed };
    Kind kind = Kind::unexpectedStatus;
    std::int32_t status = 0;

    [[nodiscard]] std::string description() const {
        switch (kind) {
            case Kind::unexpectedStatus:
                return "Keychain error (" + std::to_string(status) + ").";
            case Kind::encodingFailed:
                return "Could not encode the auth session for Keychain storage.";
            case Kind::decodingFailed:
                return "Could not decode the auth session from Keychain storage.";
        }
        return {};
    }
    bool operator==(const KeychainSessionStoreError&) const = default;
};

class AuthSessionStoring {
public:
    virtual ~AuthSessionStoring() = default;
    [[nodiscard]] virtual Result<std::optional<AuthSession>, KeychainSessionStoreError> load() = 0;
    [[nodiscard]] virtual Result<void, KeychainSessionStoreError> save(const AuthSession& session) = 0;
    // Removing when nothing is stored succeeds.
    [[nodiscard]] virtual Result<void, KeychainSessionStoreError> clear() = 0;
};

class KeychainSessionStore final : public AuthSessionStoring {
public:
    // `defaults` is read and written only when `migrateLegacySession` is set.
    KeychainSessionStore(std::string service, std::string account, store::UserDefaults& defaults,
                         bool migrateLegacySession);
    // The federated configuration: its own service, no migration.
    [[nodiscard]] static KeychainSessionStore federated(store::UserDefaults& defaults);

    [[nodiscard]] Result<std::optional<AuthSession>, KeychainSessionStoreError> load() override;
    [[nodiscard]] Result<void, KeychainSessionStoreError> save(const AuthSession& session) override;
    [[nodiscard]] Result<void, KeychainSessionStoreError> clear() override;

private:
    [[nodiscard]] Result<std::optional<AuthSession>, KeychainSessionStoreError> readItem() const;
    [[nodiscard]] secrets::Attributes query() const;

    secrets::SecretItems items_;
    std::string service_;
    std::string account_;
    store::UserDefaults& defaults_;
    bool migrateLegacySession_;
};

class InMemoryAuthSessionStore final : public AuthSessionStoring {
public:
    [[nodiscard]] Result<std::optional<AuthSession>, KeychainSessionStoreError> load() override;
    [[nodiscard]] Result<void, KeychainSessionStoreError> save(const AuthSession& session) override;
    [[nodiscard]] Result<void, KeychainSessionStoreError> clear() override;

private:
    std::mutex mutex_;
    std::optional<AuthSession> session_;
};

}  // namespace rizi::account
