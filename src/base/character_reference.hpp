#pragma once

// HTML character references as Markdown text writes them: "&#123;", "&#x1F600;" and the few
// named ones that turn up in written text.

#include <optional>
#include <string>
#include <string_view>

namespace rizi {

// The text a reference stands for, given what lies between "&" and ";". Numeric references of
// a code point that cannot be written (0, surrogates, past U+10FFFF) give U+FFFD; malformed ones
// and names not in the table give nothing, so the caller keeps the reference literally.
[[nodiscard]] std::optional<std::string> decodeCharacterReference(std::string_view body);

}  // namespace rizi
