#include "base/files.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "base/contracts.hpp"

namespace rizi::files {
namespace {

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
    // Closes now and reports the result; close can be where a deferred write error shows up.
    [[nodiscard]] int close() { return ::close(std::exchange(fd_, -1)); }
    void reset() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }

private:
    int fd_ = -1;
};

FileError errorAt(std::string operation, const std::filesystem::path& path, int errorNumber = errno) {
    return FileError{std::move(operation), path.string(), errorNumber};
}

std::string randomSuffix() {
    std::array<std::uint8_t, 8> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        // The name only has to be unlikely to clash; O_EXCL catches a clash.
        static std::atomic<std::uint64_t> counter{0};
        const auto mix = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(mix >> (8 * i));
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

Result<void, FileError> writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& target) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errorAt("write", target));
        }
        if (count == 0) {
            return fail(errorAt("write", target, EIO));
        }
        written += static_cast<std::size_t>(count);
    }
    return {};
}

// Writes, syncs and closes the new file; the caller renames it into place.
Result<void, FileError> fillTemporary(UniqueFd file, std::span<const std::uint8_t> bytes, mode_t mode,
                                      const std::filesystem::path& target) {
    // The umask applied at creation can only have removed bits; put back exactly `mode`.
    if (::fchmod(file.get(), mode) != 0) {
        return fail(errorAt("set the permissions of", target));
    }
    if (auto written = writeAll(file.get(), bytes, target); !written) {
        return written;
    }
    if (::fsync(file.get()) != 0) {
        return fail(errorAt("save", target));
    }
    if (file.close() != 0) {
        return fail(errorAt("save", target));
    }
    return {};
}

std::atomic<bool> gOpenat2Missing{false};

// Opens for reading without following a symbolic link anywhere in the path when the kernel
// offers openat2, else at least not in the last component. O_NONBLOCK keeps a FIFO from
// blocking the open; the caller refuses anything but a regular file.
int openReadNoFollow(const std::filesystem::path& path) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!gOpenat2Missing.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = kFlags;
        how.resolve = RESOLVE_NO_SYMLINKS;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        if (fd >= 0) {
            return static_cast<int>(fd);
        }
        if (errno == ENOSYS) {
            gOpenat2Missing.store(true, std::memory_order_relaxed);
        } else if (errno != EPERM) {  // EPERM: a seccomp filter refusing the call itself
            return -1;
        }
    }
    return ::open(path.c_str(), kFlags | O_NOFOLLOW);
}

Result<std::vector<std::uint8_t>, FileError> readOpenFile(int fd, const std::filesystem::path& path) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return fail(errorAt("read", path));
    }
    if (!S_ISREG(status.st_mode)) {
        return fail(errorAt("read", path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(errorAt("read", path));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)));
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            // Expected end of file; confirm it (the file may have grown) without growing the buffer.
            std::array<std::uint8_t, 4096> extra{};
            const ssize_t count = ::read(fd, extra.data(), extra.size());
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail(errorAt("read", path));
            }
            if (count == 0) {
                break;
            }
            bytes.insert(bytes.end(), extra.begin(), extra.begin() + count);
            used = bytes.size();
            continue;
        }
        const ssize_t count = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errorAt("read", path));
        }
        if (count == 0) {
            break;  // the file shrank
        }
        used += static_cast<std::size_t>(count);
    }
    bytes.resize(used);
    return bytes;
}

// What is at `path` already: 0 when it is a usable directory, else an errno for the caller.
int checkExisting(const std::filesystem::path& path, bool isTarget) {
    struct stat status {};
    // Links above the target are followed like any path; only the target itself must be real.
    if ((isTarget ? ::lstat(path.c_str(), &status) : ::stat(path.c_str(), &status)) != 0) {
        return errno;
    }
    if (S_ISLNK(status.st_mode)) {
        return ELOOP;
    }
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

Result<void, FileError> ensureDirectoryAt(const std::filesystem::path& path, mode_t mode, ExistingDirectory existing,
                                          bool isTarget) {
    const int existingState = checkExisting(path, isTarget);
    if (existingState == 0) {
        if (isTarget && existing == ExistingDirectory::enforceMode) {
            return setMode(path, mode);
        }
        return {};
    }
    if (existingState != ENOENT) {
        return fail(errorAt("use the folder", path, existingState));
    }
    const auto parent = path.parent_path();
    if (!parent.empty() && parent != path) {
        if (auto made = ensureDirectoryAt(parent, mode, ExistingDirectory::keepMode, false); !made) {
            return made;
        }
    }
    if (::mkdir(path.c_str(), mode) != 0) {
        const int mkdirError = errno;
        // EEXIST: someone else made it first (fine if it is a directory), or a dangling link.
        if (mkdirError == EEXIST && checkExisting(path, isTarget) == 0) {
            if (isTarget && existing == ExistingDirectory::enforceMode) {
                return setMode(path, mode);
            }
            return {};
        }
        return fail(errorAt("create the folder", path, mkdirError));
    }
    return setMode(path, mode);
}

std::filesystem::path withoutTrailingSeparators(std::filesystem::path path) {
    while (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return path;
}

}  // namespace

std::string FileError::description() const {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) {
        name = path;
    }
    // One event, one line: a control character in a name must not break it.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    return "Could not " + operation + " " + name + ": " + std::generic_category().message(errorNumber);
}

Result<void, FileError> atomicReplace(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                      mode_t mode) {
    RIZI_EXPECTS((mode & ~mode_t{07777}) == 0);
    const std::string name = target.filename().string();
    if (!isPlainPathComponent(name)) {
        return fail(errorAt("replace", target, EINVAL));
    }
    const auto parent = target.parent_path();
    const std::filesystem::path directoryPath = parent.empty() ? std::filesystem::path(".") : parent;
    // Everything below is relative to this one directory handle, so the temporary file, the
    // rename and the sync all happen in the same directory even if its path changes meanwhile.
    UniqueFd directory(::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        return fail(errorAt("open the folder", directoryPath));
    }

    // Long names are shortened so the temporary name stays within NAME_MAX.
    const std::string stem = name.substr(0, 200);
    std::string temporaryName;
    UniqueFd file;
    for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
        temporaryName = "." + stem + "." + randomSuffix() + ".tmp";
        file = UniqueFd(::openat(directory.get(), temporaryName.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!file.valid() && errno != EEXIST) {
            break;
        }
    }
    if (!file.valid()) {
        return fail(errorAt("create a temporary file for", target));
    }

    auto filled = fillTemporary(std::move(file), bytes, mode, target);
    if (filled && ::renameat(directory.get(), temporaryName.c_str(), directory.get(), name.c_str()) != 0) {
        filled = fail(errorAt("replace", target));
    }
    if (!filled) {
        ::unlinkat(directory.get(), temporaryName.c_str(), 0);
        return filled;
    }
    // The rename is durable only once the directory is synced. Some file systems cannot sync
    // a directory (EINVAL); there the rename is as durable as it gets.
    if (::fsync(directory.get()) != 0 && errno != EINVAL) {
        return fail(errorAt("save the folder of", target));
    }
    return {};
}

Result<void, FileError> atomicReplace(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    return atomicReplace(target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), mode);
}

Result<void, FileError> ensureDirectory(const std::filesystem::path& path, mode_t mode, ExistingDirectory existing) {
    RIZI_EXPECTS((mode & ~mode_t{07777}) == 0);
    RIZI_EXPECTS(!path.empty());
    return ensureDirectoryAt(withoutTrailingSeparators(path), mode, existing, true);
}

Result<void, FileError> setMode(const std::filesystem::path& path, mode_t mode) {
    RIZI_EXPECTS((mode & ~mode_t{07777}) == 0);
    if (::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) {
        return {};
    }
    if (errno != EOPNOTSUPP) {
        return fail(errorAt("set the permissions of", path));
    }
    // The C library says "not supported" both for a link and when it cannot reach /proc.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return fail(errorAt("set the permissions of", path));
    }
    if (S_ISLNK(status.st_mode)) {
        return fail(errorAt("set the permissions of", path, ELOOP));
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid() || ::fchmod(fd.get(), mode) != 0) {
        return fail(errorAt("set the permissions of", path));
    }
    return {};
}

bool isPlainPathComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<std::vector<std::uint8_t>, FileError> readFileNoFollow(const std::filesystem::path& path) {
    UniqueFd fd(openReadNoFollow(path));
    if (!fd.valid()) {
        return fail(errorAt("read", path));
    }
    return readOpenFile(fd.get(), path);
}

Result<std::optional<std::vector<std::uint8_t>>, FileError> readFileIfPresent(const std::filesystem::path& path) {
    UniqueFd fd(openReadNoFollow(path));
    if (!fd.valid()) {
        if (errno == ENOENT) {
            return std::optional<std::vector<std::uint8_t>>();
        }
        return fail(errorAt("read", path));
    }
    auto bytes = readOpenFile(fd.get(), path);
    if (!bytes) {
        return fail(std::move(bytes).error());
    }
    return std::optional<std::vector<std::uint8_t>>(std::move(bytes).value());
}

Result<void, FileError> removeFile(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return fail(errorAt("remove", path));
    }
    return {};
}

}  // namespace rizi::files
