#pragma once

// The one share link that waits in the keyring: opened before sign-in or unlock, or resolved
// and not yet confirmed, cancelled or refused for good. The item's secret is the link's written
// form; `secret-tool lookup service <service> account <account>` shows it. Saving replaces the
// stored link; an item that no longer reads as a link (another share host) loads as none.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/secret_service.hpp"
#include "sharing/share_link.hpp"

namespace rizi::sharing {

inline constexpr std::string_view kPendingShareService = "com.varnel.zudovadudod.pending-share";
inline constexpr std::string_view kPendingShareAccount = "current";

class DedoPendingShareStore final {
public:
    // The program's item: service "com.varnel.zudovadudod.pending-share", account "current".
    DedoPendingShareStore()
        : DedoPendingShareStore(std::string(kPendingShareService), std::string(kPendingShareAccount)) {}
    DedoPendingShareStore(std::string service, std::string account);

    // Clears first, then stores; a keyring failure is `server`.
    [[nodiscard]] Result<void, DedoShareLinkError> save(const DedoShareRoute& route) const;
    // Never fails: an unreachable keyring or an unreadable item read as no link.
    [[nodiscard]] std::optional<DedoShareRoute> load() const;
    // None stored is no failure.
    [[nodiscard]] Result<void, DedoShareLinkError> clear() const;

    [[nodiscard]] const std::string& service() const { return service_; }
    [[nodiscard]] const std::string& account() const { return account_; }

private:
    [[nodiscard]] secrets::Attributes query() const;

    secrets::SecretItems items_;
    std::string service_;
    std::string account_;
};

}  // namespace rizi::sharing
