/*
 * Keeps one share link as a secret item found by its service and account. save writes the text
 * route.url() gives and load parses it again, so the two must agree on that form; all three
 * operations address the item through query().
 */
#include "sharing/pending_share_store.hpp"

#include "base/crypto.hpp"
#include "base/encoding.hpp"

namespace rizi::sharing {
namespace {

constexpr std::string_view kSchemaName = "com.varnel.zudovadudod.pending-share";

}  // namespace

DedoPendingShareStore::DedoPendingShareStore(std::string service, std::string account)
    : items_(std::string(kSchemaName), {"service", "account"}),
      service_(std::move(service)),
      account_(std::move(account)) {}

secrets::Attributes DedoPendingShareStore::query() const {
    return {{"service", service_}, {"account", account_}};
}

Result<void, DedoShareLinkError> DedoPendingShareStore::save(const DedoShareRoute& route) const {
    // With the old link cleared first, a store that then fails leaves none.
    if (auto cleared = clear(); !cleared) return cleared;
    std::string link = route.url();
    const auto stored = items_.store(service_, encoding::asBytes(link), query());
    // Wiped before the result is looked at, so this copy of the text goes whether or not storing
    // worked.
    crypto::wipe(link);
    if (!stored) return fail(DedoShareLinkError::server);
    return {};
}

std::optional<DedoShareRoute> DedoPendingShareStore::load() const {
    const auto secret = items_.lookup(query());
    if (!secret || !secret->has_value()) return std::nullopt;
    const auto& bytes = **secret;
    auto route = DedoShareRoute::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!route) return std::nullopt;
    return *route;
}

Result<void, DedoShareLinkError> DedoPendingShareStore::clear() const {
    if (!items_.clear(query())) return fail(DedoShareLinkError::server);
    return {};
}

}  // namespace rizi::sharing
