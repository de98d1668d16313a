#pragma once

// One line of an HTTP reply's header block, as the server sent it. Kept apart from the client
// so that it can be checked on its own against any bytes.

#include <optional>
#include <string>
#include <string_view>

namespace rizi::http {

struct HeaderLine {
    std::string name;   // lower case
    std::string value;  // without the blanks around it

    friend bool operator==(const HeaderLine&, const HeaderLine&) = default;
};

// True for the line that starts a reply ("HTTP/1.1 200 OK"), an interim one included.
[[nodiscard]] bool isStatusLine(std::string_view line);

// The name and value of one header line (its line end may be included). Nothing for a status
// line, the blank line that ends the block, a folded continuation line, a name that is not an
// HTTP token, or a value with control characters in it.
[[nodiscard]] std::optional<HeaderLine> parseHeaderLine(std::string_view line);

// The text in lower case (ASCII letters only), as header names are compared.
[[nodiscard]] std::string lowercaseASCII(std::string_view text);

}  // namespace rizi::http
