/*
 * Cuts the array at the text's first `[` into views of its elements' source characters, tracking
 * only strings and nesting, without validating. The views point into the caller's text, which must
 * outlive them.
 */
#include "base/json_elements.hpp"

namespace rizi::json {
namespace {

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::vector<std::string_view> arrayElementTexts(std::string_view text) {
    std::vector<std::string_view> elements;
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos) return elements;
    int depth = 0;
    bool inString = false;
    std::size_t start = std::string_view::npos;
    std::size_t end = 0;  // one past the element's last character outside white space
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so the inner quote of `"a\"]"` does not end
                // the string.
                ++i;
            } else if (c == '"') {
                inString = false;
                end = i + 1;
            }
            continue;
        }
        if (isJsonSpace(c)) continue;
        if (depth == 0 && (c == ',' || c == ']')) {
            // An unset start means nothing preceded this separator, so `[]` yields no elements.
            if (start != std::string_view::npos) elements.push_back(text.substr(start, end - start));
            start = std::string_view::npos;
            if (c == ']') break;
            continue;
        }
        if (start == std::string_view::npos) start = i;
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
        // White space never reaches here, so `[1 , 2]` yields `1` without its trailing space.
        end = i + 1;
    }
    return elements;
}

}  // namespace rizi::json
