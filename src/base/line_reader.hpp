#pragma once

// Cuts a stream of bytes into lines of bounded length. A line longer than the limit is dropped
// whole: the bytes up to its end are skipped and the line after it is read as usual. At most one
// line is held, so a peer that never ends its line costs no more than the limit.

#include <cstddef>
#include <string>
#include <string_view>

namespace rizi {

class LineReader final {
public:
    explicit LineReader(std::size_t maximumLine) : maximumLine_(maximumLine) {}

    // Calls `take` with each line completed by `bytes`, without its newline and with ASCII white
    // space trimmed at both ends (an empty line too).
    template <class Take>
    void feed(std::string_view bytes, Take&& take) {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = end == std::string_view::npos ? bytes : bytes.substr(0, end);
            if (!skipping_) {
                if (pending_.size() + piece.size() > maximumLine_) {
                    skipping_ = true;
                    pending_.clear();
                } else {
                    pending_.append(piece);
                }
            }
            if (end == std::string_view::npos) return;
            if (!skipping_) take(trimmed(pending_));
            pending_.clear();
            skipping_ = false;
            bytes.remove_prefix(end + 1);
        }
    }

private:
    [[nodiscard]] static std::string_view trimmed(std::string_view line) {
        constexpr std::string_view kSpace = " \t\r\n\v\f";
        const std::size_t first = line.find_first_not_of(kSpace);
        if (first == std::string_view::npos) return {};
        return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
    }

    std::size_t maximumLine_;
    std::string pending_;
    bool skipping_ = false;
};

}  // namespace rizi
