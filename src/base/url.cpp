/*
 * Takes addresses apart, and reads and writes percent-encoded text. parse hands a whole address to
 * libcurl and copies the pieces out through part, while localFilePath and queryItems split their
 * text by hand and only then pass the pieces to percentDecoded. That order matters: a decoded "&",
 * "=" or "?" must not count as a separator. formBody goes the other way and builds its pairs with
 * formEncoded.
 */
#include "base/url.hpp"

#include <curl/curl.h>

#include "base/c_handle.hpp"
#include "base/encoding.hpp"
#include "base/unicode.hpp"

namespace rizi::url {
namespace {

using Handle = CHandle<CURLU, curl_url_cleanup>;

// Copies one piece out of the parsed address. libcurl allocates the returned string, so it is
// released with curl_free after the copy. A piece the address lacks comes back from libcurl as an
// error code and becomes nullopt here, like any other failure.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Both digits must lie inside the text. In "%41" the index is 0 and 0 + 2 < 3, so it
        // decodes to 4 * 16 + 1 = 65, the letter "A"; in "%4" the test fails and the "%" is
        // copied.
        if (text[index] == '%' && index + 2 < text.size()) {
            const int high = encoding::hexDigitValue(text[index + 1]);
            const int low = encoding::hexDigitValue(text[index + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                // Skips the two digits, and the loop's own step passes the "%". Decoded bytes are
                // not scanned again, so "%2541" gives "%41" and not "A".
                index += 2;
                continue;
            }
        }
        decoded += text[index];
    }
    return decoded;
}

std::optional<Url> parse(std::string_view text) {
    Handle handle(curl_url());
    if (!handle) return std::nullopt;
    // curl_url_set reads up to a NUL, which a string_view does not promise to have, so the text is
    // copied first.
    const std::string input(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    Url parsed;
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    parsed.scheme = std::move(*scheme);
    parsed.host = std::move(*host);
    parsed.user = part(handle.get(), CURLUPART_USER);
    parsed.password = part(handle.get(), CURLUPART_PASSWORD);
    parsed.port = part(handle.get(), CURLUPART_PORT);
    parsed.path = part(handle.get(), CURLUPART_PATH).value_or("/");
    parsed.query = part(handle.get(), CURLUPART_QUERY);
    parsed.fragment = part(handle.get(), CURLUPART_FRAGMENT);
    return parsed;
}

std::optional<std::string> localFilePath(std::string_view address) {
    constexpr std::string_view kScheme = "file://";
    if (address.size() < kScheme.size() || unicode::lowercased(address.substr(0, kScheme.size())) != kScheme) {
        return std::nullopt;
    }
    auto rest = address.substr(kScheme.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto host = unicode::lowercased(rest.substr(0, slash));
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    // The query and fragment are cut before decoding, so an encoded "%3F" stays in the path as a
    // question mark. With neither present, find_first_of gives npos and substr keeps everything.
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto path = percentDecoded(rest);
    // Tested after decoding, because "%00" becomes a NUL byte only there. A C file call would stop
    // at it and see a shorter path.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

std::string appendingPathComponent(std::string_view base, std::string_view component) {
    std::string joined(base);
    // "a/" and "//b" give "a/b", and an empty base gives "/b".
    if (joined.empty() || joined.back() != '/') joined += '/';
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    joined += component;
    return joined;
}

std::vector<std::pair<std::string, std::string>> queryItems(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> items;
    while (!query.empty()) {
        const auto end = query.find('&');
        const auto item = query.substr(0, end);
        const auto equals = item.find('=');
        // Empty items, as in "a=1&&b=2", are skipped. Only the first "=" splits, so "a=b=c" gives
        // "a" and "b=c"; an item without "=" gets an empty value.
        if (!item.empty()) {
            items.emplace_back(percentDecoded(item.substr(0, equals)), equals == std::string_view::npos
                                                                           ? std::string()
                                                                           : percentDecoded(item.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return items;
}

std::string formEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    std::size_t index = 0;
    while (index < text.size()) {
        // An ill-formed byte reports length 0, and taking at least 1 keeps the loop moving. Such a
        // byte reads as U+FFFD, which is no letter, mark or number, so the raw byte itself is
        // written: 0xFF becomes "%FF".
        const std::size_t length = std::max<std::size_t>(1, unicode::wellFormedSequenceLength(text, index));
        const auto sequence = text.substr(index, length);
        const auto scalars = unicode::scalars(sequence);
        const bool kept = scalars.size() == 1 && (unicode::isLetter(scalars[0]) || unicode::isMark(scalars[0]) ||
                                                  unicode::isNumber(scalars[0]) || scalars[0] == U'-' ||
                                                  scalars[0] == U'.' || scalars[0] == U'_' || scalars[0] == U'~');
        if (kept) {
            encoded += sequence;
        } else {
            for (const unsigned char byte : sequence) {
                encoded += '%';
                // The high four bits come first: a space, 0x20, gives "%20", not "+".
                encoded += kHex[byte >> 4];
                encoded += kHex[byte & 15];
            }
        }
        index += length;
    }
    return encoded;
}

std::string formBody(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string body;
    for (const auto& [name, value] : pairs) {
        if (!body.empty()) body += '&';
        body += formEncoded(name) + "=" + formEncoded(value);
    }
    return body;
}

}  // namespace rizi::url
