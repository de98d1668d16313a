/*
 * Turns feed text into a checked item and back, and orders two version texts. Decoding goes from
 * cheap to specific: size, JSON shape, member types, value limits, then the signature's length,
 * with the same refusal text for each failure. The signature is only decoded here, not verified
 * against an archive. Versions are cut into runs of digits, runs of letters and single separators,
 * and the first pair of parts that differs decides; when no pair does, what the longer text adds
 * decides.
 */
#include "settings/update_feed.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/encoding.hpp"
#include "base/json.hpp"
#include "base/url.hpp"

namespace rizi::settings {
namespace {

using json::Json;

// A build names a folder of the install tree: plain characters only.
bool isPlainBuild(std::string_view build) {
    // No slash is allowed and no leading dot, which rules out "." and ".." too, so a build is
    // always a single visible folder name.
    if (build.empty() || build.size() > 64 || build.front() == '.') return false;
    return std::all_of(build.begin(), build.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_' || c == '+';
    });
}

enum class PartKind { number, letters, separator };

// The text is a view into the version it was cut from, which must outlive the part.
struct VersionPart {
    PartKind kind;
    std::string_view text;
};

PartKind kindOf(char c) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) return PartKind::number;
    if (c == '.' || c == '-' || c == '_' || c == '+' || std::isspace(static_cast<unsigned char>(c)) != 0) {
        return PartKind::separator;
    }
    return PartKind::letters;
}

// "1.0b12" becomes "1", ".", "0", "b", "12".
std::vector<VersionPart> partsOf(std::string_view version) {
    std::vector<VersionPart> parts;
    std::size_t start = 0;
    while (start < version.size()) {
        const auto kind = kindOf(version[start]);
        std::size_t end = start + 1;
        // A separator stands alone, so "1..2" has two separators in a row.
        while (kind != PartKind::separator && end < version.size() && kindOf(version[end]) == kind) ++end;
        parts.push_back({kind, version.substr(start, end - start)});
        start = end;
    }
    return parts;
}

// Digit runs of any length, by value.
std::strong_ordering compareNumbers(std::string_view left, std::string_view right) {
    // Without leading zeros the longer run is the larger number, and runs of equal length order as
    // text: "010" against "9" is two digits against one. No conversion means no overflow, and "0"
    // and "00" both trim to nothing and are equal.
    const auto trim = [](std::string_view text) {
        const auto first = text.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : text.substr(first);
    };
    left = trim(left);
    right = trim(right);
    if (left.size() != right.size()) return left.size() <=> right.size();
    return left.compare(right) <=> 0;
}

}  // namespace

Result<UpdateFeedItem, std::string> decodeUpdateFeed(std::string_view text) {
    const auto refused = [] { return fail(std::string(kUnreadableFeedText)); };
    // Comes before parsing, so an oversized answer costs no parse.
    if (text.size() > kLargestUpdateFeed) return refused();
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) return refused();
    const auto& object = *parsed;
    // The pointers lead into `parsed`, so they hold only while it lives; null stands for a missing
    // member or one that is not a string.
    const auto textMember = [&](const char* key) -> const std::string* {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string()) return nullptr;
        return &found->get_ref<const std::string&>();
    };
    const auto* version = textMember("version");
    const auto* build = textMember("build");
    const auto* address = textMember("archive_url");
    const auto* signature = textMember("signature");
    const auto length = object.find("length");
    // The length must be a non-negative whole number: -1, 1.5 and "5" are all refused.
    if (!version || !build || !address || !signature || length == object.end() || !length->is_number_unsigned()) {
        return refused();
    }
    UpdateFeedItem item;
    item.version = *version;
    item.build = *build;
    item.archiveURL = *address;
    item.length = length->get<std::uint64_t>();
    if (item.version.empty() || item.version.size() > 64 || !isPlainBuild(item.build) || item.length == 0 ||
        item.length > kLargestUpdateArchive || !isUsableUpdateAddress(item.archiveURL)) {
        return refused();
    }
    const auto bytes = encoding::base64Decode(*signature);
    // The array holds exactly 64 bytes, so this check also keeps the copy below inside it.
    if (!bytes || bytes->size() != item.signature.size()) return refused();
    std::copy(bytes->begin(), bytes->end(), item.signature.begin());
    return item;
}

// Writes the five members that decodeUpdateFeed requires but applies none of its limits, so an
// item outside them encodes and is then refused on reading.
std::string encodeUpdateFeed(const UpdateFeedItem& item) {
    Json object = Json::object();
    object["version"] = item.version;
    object["build"] = item.build;
    object["length"] = item.length;
    object["archive_url"] = item.archiveURL;
    object["signature"] = encoding::base64Encode(item.signature);
    return object.dump();
}

bool isUsableUpdateAddress(std::string_view address) {
    if (address.find("$(") != std::string_view::npos) return false;
    // libcurl reads "https:///a" as having the host "a"; the text itself must name one.
    const auto authority = address.find("://");
    if (authority == std::string_view::npos || authority + 3 >= address.size() ||
        std::string_view("/?#").find(address[authority + 3]) != std::string_view::npos) {
        return false;
    }
    const auto parsed = url::parse(address);
    return parsed && parsed->scheme == "https" && !parsed->host.empty();
}

std::strong_ordering compareVersions(std::string_view left, std::string_view right) {
    const auto a = partsOf(left);
    const auto b = partsOf(right);
    const auto shared = std::min(a.size(), b.size());
    for (std::size_t index = 0; index < shared; ++index) {
        const auto& x = a[index];
        const auto& y = b[index];
        if (x.kind == y.kind) {
            const auto order =
                x.kind == PartKind::number ? compareNumbers(x.text, y.text) : (x.text.compare(y.text) <=> 0);
            // "1.10" against "1.9" is settled at the third part, where 10 is greater than 9.
            if (order != 0) return order;
            continue;
        }
        // A pre-release's letters come before anything else at that place; a number comes
        // after a separator ("1.0.1" against "1.0b": the number is newer).
        if (x.kind == PartKind::letters) return std::strong_ordering::less;
        if (y.kind == PartKind::letters) return std::strong_ordering::greater;
        // Only a number and a separator are left here: "1.0" is newer than "1..0", whose third
        // part is a separator.
        return x.kind == PartKind::number ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    // Equal in value need not mean equal in text: "1.0" and "1.00" end here.
    if (a.size() == b.size()) return std::strong_ordering::equal;
    // One is the other with more added: letters added (at once or after a separator) make a
    // pre-release of it, anything else a later version.
    const bool leftLonger = a.size() > b.size();
    const auto& longer = leftLonger ? a : b;
    auto next = shared;
    while (next < longer.size() && longer[next].kind == PartKind::separator) ++next;
    // Separators are skipped first, so "1.0-beta" counts as a pre-release of "1.0" just as "1.0b1"
    // does.
    const bool preRelease = next < longer.size() && longer[next].kind == PartKind::letters;
    const bool longerIsNewer = !preRelease && next < longer.size();
    if (next == longer.size()) return std::strong_ordering::equal;  // only separators added
    // For "1.0.1" against "1.0" both flags are true, giving greater. For "1.0" against "1.0b1"
    // both are false, so the left is again newer.
    return (leftLonger == longerIsNewer) ? std::strong_ordering::greater : std::strong_ordering::less;
}

}  // namespace rizi::settings
