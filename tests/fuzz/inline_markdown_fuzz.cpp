// The inline Markdown of insight cards (model output, so untrusted), read both ways.

#include "base/inline_markdown.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto text = fuzz::asText(data, size);
    static_cast<void>(markdown::parseInline(text));
    static_cast<void>(markdown::parseInlineRuns(text));
    return 0;
}
