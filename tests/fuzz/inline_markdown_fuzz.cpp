// The inline Markdown of insight cards (model output, so untrusted), read both ways.

#include "fuzz_support.hpp"
#include "ui_kit/inline_markdown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto text = fuzz::asText(data, size);
    static_cast<void>(insights::markdown::parseInline(text));
    static_cast<void>(insights::markdown::parseInlineRuns(text));
    return 0;
}
