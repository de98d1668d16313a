#pragma once

// Stored JSON arrays read element by element: one element that no longer reads is set aside as
// the text it was stored as, and written back in its place by the next write, so a list is
// never lost for one damaged or newer element. The element type has an `id` (a Uuid) that the
// kept elements use to remember their place.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/uuid.hpp"

namespace rizi::json {

// The text of each element of a JSON array, in order, for a text that already parsed as one
// (so strings are closed and brackets balance); surrounding white space is left out.
[[nodiscard]] std::vector<std::string_view> arrayElementTexts(std::string_view text);

template <class T, class Kept>
struct ElementwiseArray {
    std::vector<T> values;   // the elements that read, in stored order
    std::vector<Kept> kept;  // those that did not, each with the id of the readable one before it
};

// Nothing when the text is not a JSON array (the caller tells "nothing readable" from "empty").
// `Kept` is an aggregate of the element's text and the optional Uuid it follows.
template <class T, class Kept>
[[nodiscard]] std::optional<ElementwiseArray<T, Kept>> decodeElementwise(std::string_view text) {
    const auto root = parse(text);
    if (!root || !root->is_array()) return std::nullopt;
    const auto texts = arrayElementTexts(text);
    ElementwiseArray<T, Kept> array;
    std::optional<Uuid> follows;
    for (std::size_t i = 0; i < root->size(); ++i) {
        const auto& element = (*root)[i];
        if (auto value = decode<T>(element)) {
            follows = value->id;
            array.values.push_back(std::move(value).value());
            continue;
        }
        // The stored text itself; the parsed element written out again is the fallback should
        // the two counts ever differ.
        std::string keptText;
        if (texts.size() == root->size()) {
            keptText = std::string(texts[i]);
        } else if (auto written = dumpCompact(element)) {
            keptText = std::move(written).value();
        } else {
            return std::nullopt;
        }
        array.kept.push_back(Kept{std::move(keptText), follows});
    }
    return array;
}

// The values as one compact JSON array with the kept elements written back as they are: each
// right after the first value with the id it followed, at the start when it followed none, and
// at the end (in their order) when that value is gone. Nothing when a value cannot be written.
template <class T, class Kept>
[[nodiscard]] std::optional<std::string> encodeElementwise(const std::vector<T>& values,
                                                           const std::vector<Kept>& kept) {
    std::vector<bool> placed(kept.size(), false);
    std::string text = "[";
    const auto append = [&](std::string_view element) {
        if (text.size() > 1) text += ',';
        text += element;
    };
    const auto appendFollowing = [&](const std::optional<Uuid>& follows) {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (placed[i] || kept[i].follows != follows) continue;
            append(kept[i].text);
            placed[i] = true;
        }
    };
    appendFollowing(std::nullopt);
    for (const auto& value : values) {
        auto encoded = encodeText(value);
        if (!encoded) return std::nullopt;
        append(*encoded);
        appendFollowing(value.id);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!placed[i]) append(kept[i].text);
    }
    text += ']';
    return text;
}

}  // namespace rizi::json
