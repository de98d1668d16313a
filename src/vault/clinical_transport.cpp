/*
 * Sends requests over an HTTP client that is tied to one vault access. attach() replaces the pair
 * of access and client, and invalidate() or the access's own invalidator drops it, all under the
 * state's mutex. data() copies the pair under that mutex, then works without it.
 */
#include "vault/clinical_transport.hpp"

namespace rizi::vault {

std::string description(const ClinicalTransportError& error) {
    if (const auto* vault = std::get_if<sealing::VaultError>(&error)) return std::string(description(*vault));
    return std::get<http::Error>(error).message;
}

ClinicalTransport& ClinicalTransport::shared() {
    static ClinicalTransport transport(http::processClientOptions());
    return transport;
}

ClinicalTransport::ClinicalTransport(http::ClientOptions options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
}

// The caller holds the mutex. Cancelling comes first because a running data() has its own
// reference to the client, so resetting the pointer alone would not stop its request.
void ClinicalTransport::State::dropLocked() {
    if (session) session->cancelAll();
    session.reset();
    access.reset();
}

void ClinicalTransport::attach(const std::shared_ptr<sealing::VaultAccess>& access) {
    {
        std::lock_guard lock(state_->mutex);
        state_->dropLocked();
        state_->access = access;
        // A client of its own: no connection, cache or cookie is shared with anything else.
        state_->session = std::make_shared<http::Client>(state_->options);
    }
    // Registered outside the lock because the callback takes the same mutex. It holds weak
    // pointers, so it keeps neither the state nor the access alive.
    access->addInvalidator(
        [weakState = std::weak_ptr<State>(state_), weakAccess = std::weak_ptr<sealing::VaultAccess>(access)] {
            const auto state = weakState.lock();
            const auto ended = weakAccess.lock();
            if (!state) return;
            std::lock_guard lock(state->mutex);
            // Only the access this session belongs to may end it.
            if (ended && state->access == ended) state->dropLocked();
        });
}

void ClinicalTransport::invalidate() {
    std::lock_guard lock(state_->mutex);
    state_->dropLocked();
}

Task<Result<http::Response, ClinicalTransportError>> ClinicalTransport::data(http::Request request) {
    std::shared_ptr<sealing::VaultAccess> access;
    std::shared_ptr<http::Client> session;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->access || !state_->session || !state_->access->isUnlocked()) {
            co_return fail(ClinicalTransportError(sealing::VaultError::locked));
        }
        // These copies keep both objects alive across the awaits, even if attach() or invalidate()
        // replaces them meanwhile.
        access = state_->access;
        session = state_->session;
    }
    co_await checkCancellation();
    // The access may have locked since the first check, which ran before the await.
    if (!access->isUnlocked()) co_return fail(ClinicalTransportError(sealing::VaultError::locked));
    auto response = co_await session->send(std::move(request));
    // An answer that arrives after the notebook locked is not handed out.
    if (!access->isUnlocked()) co_return fail(ClinicalTransportError(sealing::VaultError::locked));
    // Reached only while the access is unlocked, so a request cut off by locking reports locked,
    // while one cut off by invalidate() reports the network's error.
    if (!response) co_return fail(ClinicalTransportError(std::move(response.error())));
    co_return std::move(*response);
}

}  // namespace rizi::vault
