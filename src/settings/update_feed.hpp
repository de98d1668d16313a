#pragma once

// The update feed: one JSON object that names the newest build, read strictly (every field
// required and of its own type; other members are ignored), and the standard comparison of two
// version texts that decides whether a build is newer.
//
//   {"version": "1.4.0", "build": "140", "length": 48213504,
//    "archive_url": "https://…/rizi-divirur-140.tar",
//    "signature": "<base64 of the Ed25519 signature over the archive's bytes>"}

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace rizi::settings {

// The largest archive an update may be; a feed naming more is refused.
inline constexpr std::uint64_t kLargestUpdateArchive = std::uint64_t{2} << 30;
// A feed is a few hundred bytes; more than this is not a feed.
inline constexpr std::size_t kLargestUpdateFeed = 64 * 1024;

struct UpdateFeedItem {
    std::string version;  // shown to the clinician
    std::string build;    // compared with the running build; names the installed folder
    std::uint64_t length = 0;
    std::string archiveURL;
    std::array<std::uint8_t, 64> signature{};

    bool operator==(const UpdateFeedItem&) const = default;
};

inline constexpr std::string_view kUnreadableFeedText = "The update information could not be read.";

[[nodiscard]] Result<UpdateFeedItem, std::string> decodeUpdateFeed(std::string_view text);
[[nodiscard]] std::string encodeUpdateFeed(const UpdateFeedItem& item);

// An https address with a host that holds no unexpanded build variable ("$(").
[[nodiscard]] bool isUsableUpdateAddress(std::string_view address);

// Compares versions part by part: runs of digits by their value, runs of letters as text, a
// letter run (a pre-release such as "b2") before a number or a period at the same place, and
// when one version is a prefix of the other, the longer one newer unless what it adds starts
// with letters ("1.0b1" is older than "1.0").
[[nodiscard]] std::strong_ordering compareVersions(std::string_view left, std::string_view right);

}  // namespace rizi::settings
