/*
 * Unpacks a tar stream front to back in one pass, making each entry under a new folder as its
 * header is read. A header must pass its checksum, name and number checks before anything is made
 * for it; its type byte then picks file, folder or symbolic link. File data is consumed up to the
 * block boundary, because the next header is found only by position. The paths of links made so
 * far are kept, so that no later entry passes through one. Success needs a zero block after at
 * least one entry, and an error returns at once.
 */
#include "settings/update_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "base/files.hpp"

namespace rizi::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 512;
// Deeper trees or longer names than any release has are refused rather than walked.
constexpr std::size_t kDeepestEntry = 64;

using Block = std::array<unsigned char, kBlock>;

Result<void, std::string> damaged() {
    return fail(std::string(kDamagedArchiveText));
}

// A text field need not end in NUL: a name that fills all 100 bytes stops at the field's edge. The
// view points into the block and lasts only as long as it does.
std::string_view field(const Block& block, std::size_t offset, std::size_t length) {
    const auto* start = reinterpret_cast<const char*>(block.data() + offset);
    const auto* end = std::find(start, start + length, '\0');
    return {start, static_cast<std::size_t>(end - start)};
}

// An octal number field, NUL- or space-terminated; the base-256 form is refused.
std::optional<std::uint64_t> octal(const Block& block, std::size_t offset, std::size_t length) {
    std::uint64_t value = 0;
    std::size_t index = offset;
    const std::size_t end = offset + length;
    while (index < end && block[index] == ' ') ++index;
    bool digits = false;
    for (; index < end && block[index] >= '0' && block[index] <= '7'; ++index) {
        // Checked before the value grows: at most 2^60 times 8, plus 7, still fits 64 bits. Longer
        // numbers fail here instead of wrapping round to a small size.
        if (value > (std::uint64_t{1} << 60)) return std::nullopt;
        value = value * 8 + (block[index] - '0');
        digits = true;
    }
    // Only padding may follow the digits: "0000644" and a NUL read as 420, while "12x" is refused.
    for (; index < end; ++index) {
        if (block[index] != ' ' && block[index] != '\0') return std::nullopt;
    }
    // A blank field is an error, not a zero.
    if (!digits) return std::nullopt;
    return value;
}

bool checksumHolds(const Block& block) {
    const auto stored = octal(block, 148, 8);
    if (!stored) return false;
    std::uint64_t sum = 0;
    for (std::size_t index = 0; index < kBlock; ++index) {
        // The checksum's own eight bytes count as spaces, as they did when the sum was taken, so
        // they add 8 * 32 = 256 whatever they hold.
        sum += (index >= 148 && index < 156) ? ' ' : block[index];
    }
    return sum == *stored;
}

// The entry's name as plain components: relative, no "..", no empty or "." parts kept.
std::optional<std::vector<std::string>> componentsOf(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "./app//bin/" gives "app" and "bin". The last part sets start to one past the size, which
    // ends the loop.
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const auto part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    if (parts.size() > kDeepestEntry) return std::nullopt;
    return parts;
}

// Joins the first `count` parts, so a caller can ask for each leading folder of a path as well as
// for the whole.
std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) text += '/';
        text += parts[index];
    }
    return text;
}

// Whether a link at `parts` pointing to `target` stays inside the tree: relative, and its ".."
// only at the start, climbing no higher than the link's own folder, whose folders are real ones
// (nothing is unpacked through a link). A ".." after a name could climb out of a link the
// archive makes later ("x" -> "y/.." with "y" -> "."), so it is refused; every link then
// resolves inside the tree, also through other links.
bool linkStaysInside(const std::vector<std::string>& parts, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // A link "bin/app" starts at depth 1: "../lib/app" drops to 0 and passes, while "../../lib"
    // reaches -1 and is refused.
    std::ptrdiff_t depth = static_cast<std::ptrdiff_t>(parts.size()) - 1;  // the link's folder
    bool descended = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        auto end = target.find('/', start);
        if (end == std::string_view::npos) end = target.size();
        const auto part = target.substr(start, end - start);
        if (part == "..") {
            if (descended || --depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            descended = true;
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

class ArchiveReader final {
public:
    // Borrows the descriptor: the caller keeps it open while reading and closes it.
    explicit ArchiveReader(int fd) : fd_(fd) {}

    // False at a clean end of file before the block; a short block is an error.
    Result<bool, std::string> read(unsigned char* into, std::size_t length) {
        std::size_t done = 0;
        while (done < length) {
            // One call may deliver less than was asked, so the loop goes on until the whole length
            // is there.
            const auto got = ::read(fd_, into + done, length - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail(std::string(kDamagedArchiveText));
            if (got == 0) {
                if (done == 0) return false;
                return fail(std::string(kDamagedArchiveText));
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
};

// Copies the data in pieces of up to 32 KiB, so a large file is not held in memory whole. Even a
// clean end of file is an error here, since the header promised these bytes.
Result<void, std::string> writeEntry(ArchiveReader& reader, int out, std::uint64_t size) {
    std::vector<unsigned char> buffer(64 * kBlock);
    std::uint64_t left = size;
    while (left > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        auto got = reader.read(buffer.data(), chunk);
        if (!got || !*got) return damaged();
        std::size_t written = 0;
        while (written < chunk) {
            const auto put = ::write(out, buffer.data() + written, chunk - written);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return fail(std::string("The update could not be written to disk."));
            written += static_cast<std::size_t>(put);
        }
        left -= chunk;
    }
    // Data fills whole blocks: 700 bytes use 188 of the second block, so 324 more are skipped. For
    // 1024 bytes the outer remainder turns 512 into 0. Without the skip, padding would be read as
    // the next header.
    const auto padding = static_cast<std::size_t>((kBlock - size % kBlock) % kBlock);
    if (padding > 0) {
        Block skipped{};
        auto got = reader.read(skipped.data(), padding);
        if (!got || !*got) return damaged();
    }
    return {};
}

}  // namespace

Result<void, std::string> unpackUpdateArchive(const fs::path& archive, const fs::path& destination) {
    files::UniqueFd input(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!input.valid()) return damaged();
    // mkdir fails when the path exists, so an archive is not mixed into older contents.
    if (::mkdir(destination.c_str(), 0755) != 0) return fail(std::string("The update could not be written to disk."));
    ArchiveReader reader(input.get());
    std::set<std::string> links;  // nothing may be written through a link the archive made
    bool sawEntry = false;
    while (true) {
        Block header{};
        auto got = reader.read(header.data(), kBlock);
        if (!got) return fail(std::move(got).error());
        if (!*got) return damaged();  // no end marker: the archive was cut short
        if (std::all_of(header.begin(), header.end(), [](unsigned char c) { return c == 0; })) {
            // An archive that ends before its first entry is refused rather than reported as an
            // empty success.
            if (!sawEntry) return damaged();
            return {};
        }
        if (!checksumHolds(header) || field(header, 257, 5) != "ustar") return damaged();
        std::string name(field(header, 0, 100));
        const auto prefix = field(header, 345, 155);
        // A long path is stored in two fields: prefix "a/b" and name "c" make "a/b/c".
        if (!prefix.empty()) name = std::string(prefix) + "/" + name;
        const auto parts = componentsOf(name);
        const auto size = octal(header, 124, 12);
        const auto mode = octal(header, 100, 8);
        if (!parts || !size || !mode) return damaged();
        const char type = static_cast<char>(header[156]);
        // Tests every leading path and the full one: after a link "lib", both "lib/x" and a second
        // "lib" are refused. This has to come before create_directories, which would follow the
        // link.
        for (std::size_t count = 1; count <= parts->size(); ++count) {
            if (links.contains(joined(*parts, count))) return damaged();
        }
        if (parts->empty()) {
            // The tree's own folder ("./"): already there.
            if (type != '5') return damaged();
            sawEntry = true;
            continue;
        }
        const fs::path target = destination / joined(*parts, parts->size());
        std::error_code failed;
        // Parents are made on demand, so a file may come before the entry of its own folder.
        fs::create_directories(target.parent_path(), failed);
        if (failed) return fail(std::string("The update could not be written to disk."));
        switch (type) {
            case '0':
            case '\0': {
                // The archive decides only whether a file is executable; other mode bits, such as
                // set-user-ID, are dropped.
                const mode_t fileMode = (*mode & 0111) != 0 ? 0755 : 0644;
                files::UniqueFd out(
                    ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode));
                if (!out.valid()) return damaged();  // a name given twice
                auto written = writeEntry(reader, out.get(), *size);
                if (!written) return written;
                // fsync and close can report disk errors that write did not, so the entry counts
                // only after both succeed.
                if (::fsync(out.get()) != 0 || out.close() != 0) {
                    return fail(std::string("The update could not be written to disk."));
                }
                break;
            }
            case '5':
                if (*size != 0) return damaged();
                // An existing folder is accepted, since an earlier child may have caused it to be
                // made. symlink_status does not follow links, so the next check passes only for a
                // real folder.
                if (::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) return damaged();
                if (!fs::is_directory(fs::symlink_status(target))) return damaged();
                break;
            case '2': {
                const std::string linkTarget(field(header, 157, 100));
                if (*size != 0 || !linkStaysInside(*parts, linkTarget)) return damaged();
                if (::symlink(linkTarget.c_str(), target.c_str()) != 0) return damaged();
                links.insert(joined(*parts, parts->size()));
                break;
            }
            default:
                return damaged();  // hard links, devices, extended headers
        }
        sawEntry = true;
    }
}

}  // namespace rizi::settings
