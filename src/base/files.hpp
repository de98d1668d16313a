#pragma once

// POSIX file helpers for the notebook's own files. Errors are values carrying errno; nothing
// here follows a symbolic link where that could redirect a read or a write.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace rizi::files {

// An open file descriptor, closed when it goes.
class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over; this object no longer closes it.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }
    // Closes now and reports the result; close can be where a deferred write error shows up.
    [[nodiscard]] int close();
    void reset();

private:
    int fd_ = -1;
};

struct FileError {
    std::string operation;  // a verb phrase: "write", "create the directory", ...
    std::string path;
    int errorNumber = 0;

    // "Could not <operation> <file name>: <reason>", on one line.
    [[nodiscard]] std::string description() const;
};

// Replaces the target's contents all at once: a reader sees the old bytes or the new ones,
// never a mix, even after a crash. The new file has exactly `mode` whatever the umask. On
// failure the old target is left untouched and no temporary file remains.
[[nodiscard]] Result<void, FileError> atomicReplace(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes, mode_t mode = 0600);
[[nodiscard]] Result<void, FileError> atomicReplace(const std::filesystem::path& target, std::string_view bytes,
                                                    mode_t mode = 0600);

// A replacement written in pieces: the bytes go to a temporary file beside the target, which
// `commit` saves and renames over it, as atomicReplace does; a writer that goes without a
// commit (or whose write failed) removes its temporary file and leaves the target untouched.
class AtomicFileWriter final {
public:
    [[nodiscard]] static Result<AtomicFileWriter, FileError> begin(const std::filesystem::path& target,
                                                                   mode_t mode = 0600);
    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    [[nodiscard]] Result<void, FileError> write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] Result<void, FileError> commit();

private:
    AtomicFileWriter() = default;
    void discard();

    UniqueFd directory_;
    UniqueFd file_;
    std::string temporaryName_;
    std::string name_;
    std::filesystem::path target_;
};

enum class ExistingDirectory {
    keepMode,     // an existing directory is left as it is
    enforceMode,  // an existing directory is given `mode`
};

// Creates the directory and any missing parents; each directory created gets exactly `mode`.
// A symbolic link or anything other than a directory at `path` is an error.
[[nodiscard]] Result<void, FileError> ensureDirectory(const std::filesystem::path& path, mode_t mode = 0700,
                                                      ExistingDirectory existing = ExistingDirectory::keepMode);

// Sets the permission bits exactly; refuses a symbolic link rather than changing its target.
[[nodiscard]] Result<void, FileError> setMode(const std::filesystem::path& path, mode_t mode);

// A single name that cannot climb or descend: not empty, ".", "..", and no '/', '\\' or NUL.
[[nodiscard]] bool isPlainPathComponent(std::string_view name);

// Reads a whole regular file; a symbolic link as the file itself is refused (ELOOP), as is
// anything but a regular file. The folders above it are the caller's to trust.
[[nodiscard]] Result<std::vector<std::uint8_t>, FileError> readFileNoFollow(const std::filesystem::path& path);

// As readFileNoFollow, but a missing file is nullopt rather than an error.
[[nodiscard]] Result<std::optional<std::vector<std::uint8_t>>, FileError> readFileIfPresent(
    const std::filesystem::path& path);

// Reads `relative` below the trusted folder `root` without following a symbolic link at any
// step below the root; every component must be a plain name (no "..").
[[nodiscard]] Result<std::vector<std::uint8_t>, FileError> readFileBeneath(const std::filesystem::path& root,
                                                                           const std::filesystem::path& relative);
[[nodiscard]] Result<std::optional<std::vector<std::uint8_t>>, FileError> readFileBeneathIfPresent(
    const std::filesystem::path& root, const std::filesystem::path& relative);

// At most the first `limit` bytes of a regular file (fewer when it is shorter); a symbolic link
// as the file is refused.
[[nodiscard]] Result<std::vector<std::uint8_t>, FileError> readFilePrefix(const std::filesystem::path& path,
                                                                          std::size_t limit);

// Whether something is at `path`, looked at without following a symbolic link there: a link is
// refused (ELOOP), as the reads here refuse one, and a missing path is false.
[[nodiscard]] Result<bool, FileError> existsNoFollow(const std::filesystem::path& path);

// Makes an existing regular file owner-only: with any permission bit outside 0600 it is set to
// 0600, and its folder, with any bit outside 0700, to 0700. Each is changed through a descriptor
// opened without following a symbolic link; a link, a missing file and a folder of another
// owner are left as they are.
[[nodiscard]] Result<void, FileError> protectOwnerOnly(const std::filesystem::path& file);

// Removes a file; one that is already gone counts as removed.
[[nodiscard]] Result<void, FileError> removeFile(const std::filesystem::path& path);

}  // namespace rizi::files
