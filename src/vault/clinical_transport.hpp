#pragma once

// The only way clinical content leaves the computer: a private HTTPS session that exists
// only while an unlocked notebook's access is attached. Each request checks the access before
// it is sent and again when its answer arrives; an answer that comes back after the notebook
// locked is dropped.

#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "base/http_client.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "sealing/vault_access.hpp"
#include "sealing/vault_error.hpp"

namespace rizi::vault {

// Locked (no access, or it lapsed before or during the request), or the network's own error.
using ClinicalTransportError = std::variant<sealing::VaultError, http::Error>;
[[nodiscard]] std::string description(const ClinicalTransportError& error);

class ClinicalTransport final {
public:
    // The process-wide transport, made with the process's client options on first use.
    [[nodiscard]] static ClinicalTransport& shared();

    explicit ClinicalTransport(http::ClientOptions options = {});
    ClinicalTransport(const ClinicalTransport&) = delete;
    ClinicalTransport& operator=(const ClinicalTransport&) = delete;

    // Starts a new session for `access`, ending the previous one. The access's invalidation
    // ends this session, unless the transport has moved on to a newer access by then.
    void attach(const std::shared_ptr<sealing::VaultAccess>& access);
    // Stops every request of the session (they end with the network's cancelled error) and
    // drops the session and the access.
    void invalidate();

    // Throws CancelledError when the asking task is cancelled before the request is sent.
    [[nodiscard]] Task<Result<http::Response, ClinicalTransportError>> data(http::Request request);

private:
    struct State {
        http::ClientOptions options;
        std::mutex mutex;  // never held across an await or while the access runs invalidators
        std::shared_ptr<sealing::VaultAccess> access;
        std::shared_ptr<http::Client> session;

        void dropLocked();
    };
    std::shared_ptr<State> state_;
};

}  // namespace rizi::vault
