/*
 * Turns a share link into a route (share ID, key and version) and back, and gives each link error
 * its sentence, its category and its retry answer. Parsing works from the outside in: the address
 * parts, the two path pieces, the two fragment items and last the key text, so an earlier failure
 * hides the later ones. The helpers keep no state between calls. The key is the part with a
 * lifetime to watch: a route wipes its own copy when it is destroyed.
 */
#include "sharing/share_link.hpp"

#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/http_header_line.hpp"
#include "base/url.hpp"
#include "platform/build_configuration.hpp"

namespace rizi::sharing {
namespace {

using Item = std::pair<std::string, std::optional<std::string>>;

// The fragment read as a query string: every "&"-separated piece is an item, empty ones
// included, so "v=1&&k=…" has three; an item without "=" has no value.
std::vector<Item> fragmentItems(std::string_view fragment) {
    std::vector<Item> items;
    for (;;) {
        // Without another "&" this is npos and substr takes the whole rest, so the last piece
        // needs no case of its own.
        const auto end = fragment.find('&');
        const auto piece = fragment.substr(0, end);
        const auto equals = piece.find('=');
        if (equals == std::string_view::npos) {
            items.emplace_back(url::percentDecoded(piece), std::nullopt);
        } else {
            // Splitting first and decoding afterwards keeps an escaped "%26" or "%3D" as data.
            // Only the first "=" splits, so "k=ab=" has the value "ab=".
            items.emplace_back(url::percentDecoded(piece.substr(0, equals)),
                               url::percentDecoded(piece.substr(equals + 1)));
        }
        // Leaving before remove_prefix matters: npos + 1 wraps to zero, and the loop would never
        // end.
        if (end == std::string_view::npos) break;
        fragment.remove_prefix(end + 1);
    }
    return items;
}

// The pointer leads into `items` and holds only while the vector is unchanged; null when no item
// has the name.
const Item* firstNamed(const std::vector<Item>& items, std::string_view name) {
    for (const auto& item : items) {
        if (item.first == name) return &item;
    }
    return nullptr;
}

// Decimal with an optional sign; nothing for anything else or a number past 64 bits.
std::optional<std::int64_t> decimal(std::string_view text) {
    // from_chars reads a minus but no plus, so one plus is dropped here; "++2" is refused on the
    // next line.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit and still reports success, so the end is compared
    // too: "2x" reads as 2 but stops one short.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty pieces are dropped, so "/s//ID/" gives just "s" and ID. The pieces are views and must not
// outlive the text of `path`.
std::vector<std::string_view> pathPieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto piece = path.substr(0, slash);
        if (!piece.empty()) pieces.push_back(piece);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return pieces;
}

}  // namespace

std::string_view shareHost() {
    return platform::build::kShareHost;
}

std::string_view describe(DedoShareLinkError error) {
    switch (error) {
        case DedoShareLinkError::invalidLink:
            return "This Dedo link is invalid.";
        case DedoShareLinkError::notAuthenticated:
            return "Sign in to open this shared Dedo session.";
        case DedoShareLinkError::unavailable:
            return "This Dedo link isn\u2019t available yet or no longer exists.";
        case DedoShareLinkError::expired:
            return "This Dedo link has expired.";
        case DedoShareLinkError::tooLarge:
            return "This shared session is larger than Dedo can import.";
        case DedoShareLinkError::unsupportedFormat:
            return "Update Dedo to open this shared session.";
        case DedoShareLinkError::integrityFailure:
            return "Dedo couldn\u2019t verify this shared session. The link may be damaged.";
        case DedoShareLinkError::network:
            return "Dedo couldn\u2019t reach the share service. Check your connection and try again.";
        case DedoShareLinkError::serviceUnavailable:
            return "Dedo link sharing isn\u2019t available right now. Please try again later.";
        case DedoShareLinkError::server:
            return "Dedo couldn\u2019t open this shared session right now.";
    }
    // Reached only by a value that is no named enumerator, since every case above returns.
    return "Dedo couldn\u2019t open this shared session right now.";
}

// The texts are independent of the enumerator names (tooLarge gives "oversized", unsupportedFormat
// "version"), so renaming an enumerator leaves the category as it was.
std::string_view errorCategory(DedoShareLinkError error) {
    switch (error) {
        case DedoShareLinkError::invalidLink:
            return "invalid_link";
        case DedoShareLinkError::notAuthenticated:
            return "authentication";
        case DedoShareLinkError::unavailable:
            return "unavailable";
        case DedoShareLinkError::expired:
            return "expired";
        case DedoShareLinkError::tooLarge:
            return "oversized";
        case DedoShareLinkError::unsupportedFormat:
            return "version";
        case DedoShareLinkError::integrityFailure:
            return "integrity";
        case DedoShareLinkError::network:
            return "network";
        case DedoShareLinkError::serviceUnavailable:
            return "service_unavailable";
        case DedoShareLinkError::server:
            return "server";
    }
    return "unknown";
}

// Any error not listed answers false, so a new enumerator is not retryable until it is added here.
bool isRetryable(DedoShareLinkError error) {
    return error == DedoShareLinkError::notAuthenticated || error == DedoShareLinkError::network ||
           error == DedoShareLinkError::serviceUnavailable || error == DedoShareLinkError::server;
}

// Copying is declared and moving is not, so a moved route is really copied; each copy wipes its
// own key here.
DedoShareRoute::~DedoShareRoute() {
    crypto::wipe(key);
}

Result<DedoShareRoute, DedoShareLinkError> DedoShareRoute::parse(std::string_view address, std::string_view host) {
    const auto invalid = fail(DedoShareLinkError::invalidLink);
    const auto parts = url::parse(address);
    if (!parts) return invalid;
    if (http::lowercaseASCII(parts->scheme) != "https") return invalid;
    if (parts->host.empty() || http::lowercaseASCII(parts->host) != http::lowercaseASCII(host)) return invalid;
    // Presence alone refuses the link, whatever the value is.
    if (parts->user || parts->password || parts->port || parts->query) return invalid;

    const auto pieces = pathPieces(parts->path);
    if (pieces.size() != 2 || pieces[0] != "s") return invalid;
    const auto shareID = Uuid::parse(pieces[1]);
    // Only the 36-character form, 32 hex digits and four hyphens, is taken, whatever else
    // Uuid::parse may accept.
    if (!shareID || pieces[1].size() != 36) return invalid;

    if (!parts->fragment) return invalid;
    auto items = fragmentItems(*parts->fragment);
    if (items.size() != 2) return invalid;
    const Item* versionItem = firstNamed(items, "v");
    if (versionItem == nullptr || !versionItem->second) return invalid;
    const auto version = decimal(*versionItem->second);
    if (!version) return invalid;
    const Item* keyItem = firstNamed(items, "k");
    if (keyItem == nullptr || !keyItem->second) return invalid;
    // Placed after the key's presence but before its decoding: "v=3&k=zz" is unsupportedFormat,
    // while "v=3&x=zz" is invalidLink.
    if (*version != 1 && *version != 2) return fail(DedoShareLinkError::unsupportedFormat);

    std::string keyText = *keyItem->second;
    // The item values are spent by now: `version` is a number and `keyText` a copy of its own.
    // Wiping any earlier would lose the key.
    for (auto& item : items) {
        if (item.second) crypto::wipe(*item.second);
    }
    // Back to the standard Base64 alphabet and padding: 32 bytes make 43 characters unpadded, so
    // one "=" brings them to 44, a multiple of four.
    for (char& c : keyText) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (keyText.size() % 4 != 0) keyText += '=';
    auto decoded = encoding::base64Decode(keyText);
    crypto::wipe(keyText);
    // The exact size is what keeps the copy below within the 32 bytes of `key`.
    if (!decoded || decoded->size() != kKeySize) {
        if (decoded) crypto::wipe(*decoded);
        return invalid;
    }
    DedoShareRoute route;
    route.shareID = *shareID;
    std::copy(decoded->begin(), decoded->end(), route.key.begin());
    route.version = *version;
    crypto::wipe(*decoded);
    return route;
}

// The version is written as it stands, so a default route with version 0 gives a link that parse
// refuses.
std::string DedoShareRoute::url(std::string_view host) const {
    return "https://" + std::string(host) + "/s/" + shareID.toLowerString() + "#v=" + std::to_string(version) +
           "&k=" + encoding::base64UrlEncode(key);
}

}  // namespace rizi::sharing
