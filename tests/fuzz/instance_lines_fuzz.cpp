// The lines a later start hands the running program over its socket, cut from the bytes as they
// arrive. Whatever the pieces, a line is bounded, trimmed and holds no line end, and the same
// bytes in other pieces give the same lines.

#include <string>
#include <vector>

#include "base/line_reader.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    if (size == 0) return 0;
    // The first byte sets the pieces' length, the rest is the stream.
    const std::size_t piece = 1 + data[0] % 16;
    const auto stream = fuzz::asText(data + 1, size - 1);
    constexpr std::size_t kLimit = 64;

    auto read = [&](std::size_t length) {
        std::vector<std::string> lines;
        LineReader reader(kLimit);
        for (std::size_t at = 0; at < stream.size(); at += length) {
            reader.feed(stream.substr(at, length), [&](std::string_view line) { lines.emplace_back(line); });
        }
        return lines;
    };
    const auto lines = read(piece);
    for (const auto& line : lines) {
        fuzz::require(line.size() <= kLimit, "a line is no longer than the limit");
        fuzz::require(line.find('\n') == std::string::npos, "a line holds no line end");
        fuzz::require(line.empty() || (line.front() != ' ' && line.back() != ' '), "a line is trimmed");
    }
    fuzz::require(read(stream.size() + 1) == lines, "the pieces do not change the lines");
    return 0;
}
