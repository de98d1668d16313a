#pragma once

// A shared session's link: an https address on the share host that names the share and carries,
// in its fragment, the content's format version and the 32-byte key that opens it:
//
//   https://<share host>/s/<lower-case UUID>#v=<version>&k=<key in unpadded Base64url>
//
// The reader is strict (no user, password, port or query; exactly two fragment items) and the
// writer's link reads back as the same route. A link carries a key: it is never logged, shown or
// sent anywhere but the keyring. Qt-free and pure, so it is fuzzed as it is.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/uuid.hpp"

namespace rizi::sharing {

// The sharing service's one host name, a build-time value; links on any other host are refused.
[[nodiscard]] std::string_view shareHost();

// The errors of the whole share-link road, in their fixed order, each with the sentence shown.
enum class DedoShareLinkError {
    invalidLink,
    notAuthenticated,
    unavailable,
    expired,
    tooLarge,
    unsupportedFormat,
    integrityFailure,
    network,
    serviceUnavailable,
    server,
};

[[nodiscard]] std::string_view describe(DedoShareLinkError error);
// The analytics category of a failure ("invalid_link", "network", ...).
[[nodiscard]] std::string_view errorCategory(DedoShareLinkError error);
// True for the failures that may pass with the same link later: no sign-in, no connection, the
// service away or failing.
[[nodiscard]] bool isRetryable(DedoShareLinkError error);

struct DedoShareRoute {
    static constexpr std::size_t kKeySize = 32;

    Uuid shareID;
    std::array<std::uint8_t, kKeySize> key{};
    std::int64_t version = 0;

    DedoShareRoute() = default;
    DedoShareRoute(Uuid shareID, const std::array<std::uint8_t, kKeySize>& key, std::int64_t version)
        : shareID(shareID), key(key), version(version) {}
    DedoShareRoute(const DedoShareRoute&) = default;
    DedoShareRoute& operator=(const DedoShareRoute&) = default;
    ~DedoShareRoute();

    // Reads a share link on `host`; the first failing check decides the error (invalidLink, or
    // unsupportedFormat for a well-formed link of a version other than 1 or 2).
    [[nodiscard]] static Result<DedoShareRoute, DedoShareLinkError> parse(std::string_view address,
                                                                          std::string_view host = shareHost());
    // The link in its written form; the caller wipes it when done (crypto::wipe).
    [[nodiscard]] std::string url(std::string_view host = shareHost()) const;

    friend bool operator==(const DedoShareRoute&, const DedoShareRoute&) = default;
};

}  // namespace rizi::sharing
