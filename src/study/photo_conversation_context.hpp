#pragma once

// The conversation a photographed page belongs to, sent with the page: its text and reference
// images given inline. Keys are the field names.

#include <cstdint>
#include <string>
#include <vector>

#include "study/record_codecs.hpp"

namespace rizi::study {

struct PhotoConversationContext {
    struct ReferenceImage {
        std::string label;
        std::string base64;      // the encoded image
        std::int64_t width = 0;  // of the encoded image, in pixels
        std::int64_t height = 0;

        friend bool operator==(const ReferenceImage&, const ReferenceImage&) = default;
    };

    std::string text;
    std::vector<ReferenceImage> images;  // in order; another order is another context

    friend bool operator==(const PhotoConversationContext&, const PhotoConversationContext&) = default;
};

template <>
struct RecordFields<PhotoConversationContext::ReferenceImage> {
    using Image = PhotoConversationContext::ReferenceImage;
    static constexpr auto table =
        json::fields<Image>(json::required("label", &Image::label), json::required("base64", &Image::base64),
                            json::required("width", &Image::width), json::required("height", &Image::height));
};

template <>
struct RecordFields<PhotoConversationContext> {
    static constexpr auto table =
        json::fields<PhotoConversationContext>(json::required("text", &PhotoConversationContext::text),
                                               json::required("images", &PhotoConversationContext::images));
};

}  // namespace rizi::study
