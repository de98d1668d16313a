#pragma once

// Addresses taken apart by libcurl's URL parser, and the form encoding the sign-in requests use.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rizi::url {

struct Url {
    std::string scheme;  // lower case
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string host;
    std::optional<std::string> port;
    std::string path;  // "/" at least when there is a host
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Any scheme is accepted (a redirect address has the application's own); nothing when the text
// does not form an absolute address.
[[nodiscard]] std::optional<Url> parse(std::string_view text);

// `base` with one path component added, with exactly one "/" between them.
[[nodiscard]] std::string appendingPathComponent(std::string_view base, std::string_view component);

// The local path a "file:" address names ("file:///path" or "file://localhost/path"),
// percent-decoded; nothing for any other address, another host, a relative path or a NUL byte.
[[nodiscard]] std::optional<std::string> localFilePath(std::string_view address);

// "%XX" sequences as their bytes; a "%" not followed by two hex digits stays as it is.
[[nodiscard]] std::string percentDecoded(std::string_view text);

// The query's name-value pairs, percent-decoded ("+" stays a plus sign).
[[nodiscard]] std::vector<std::pair<std::string, std::string>> queryItems(std::string_view query);

// Letters, marks and numbers of any script and "-", ".", "_", "~" stay; every other character
// becomes its UTF-8 bytes as "%XX" with upper-case hex digits.
[[nodiscard]] std::string formEncoded(std::string_view text);
// "name=value" pairs joined with "&", each side form-encoded, in the given order.
[[nodiscard]] std::string formBody(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace rizi::url
