/*
 * Reads, replaces and protects files through POSIX calls, reporting failures as an operation, a
 * path and an errno. Reads open without following a link in the last component, or in any
 * component below a given root, and accept regular files. Replacement goes through a writer: begin
 * creates a temporary file beside the target, write fills it, and commit syncs it, renames it over
 * the target and syncs the directory. A writer that is dropped or fails before the rename removes
 * its temporary file and leaves the target as it was. Folder creation and permission changes
 * refuse a link at the path itself.
 */
#include "base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "base/contracts.hpp"
#include "base/crypto.hpp"
#include "base/encoding.hpp"

namespace rizi::files {
namespace {

// The default argument reads errno at the call, so call this before anything else can change it.
// Pass a number where the code picks the error itself.
FileError errorAt(std::string operation, const std::filesystem::path& path, int errorNumber = errno) {
    return FileError{std::move(operation), path.string(), errorNumber};
}

std::string randomSuffix() {
    // Eight random bytes become 16 characters.
    return encoding::hexEncode(crypto::randomBytes(8));
}

// `target` serves the error text alone; the bytes go to whatever `fd` is open on.
Result<void, FileError> writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& target) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than offered, so the loop goes on from where the last one
        // ended.
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errorAt("write", target));
        }
        if (count == 0) {
            // A zero count would otherwise repeat forever, and it sets no errno, so EIO is given.
            return fail(errorAt("write", target, EIO));
        }
        written += static_cast<std::size_t>(count);
    }
    return {};
}

// Writes, syncs and closes the new file; the caller renames it into place.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// Opens `relative` below the directory `root` one component at a time, refusing a symbolic
// link at every step, so nothing below the root can redirect the read. O_NONBLOCK keeps a
// FIFO from blocking the open; the caller refuses anything but a regular file.
int openBeneathNoFollow(const std::filesystem::path& root, const std::filesystem::path& relative) {
    // The root itself may be a link; links are refused from the first component below it.
    UniqueFd directory(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return -1;
    std::vector<std::string> names;
    // For "a/b/c.txt" the folders "a" and "b" are opened in turn, each from the handle of the one
    // before, and "c.txt" last. An absolute path yields "/" as its first part and a trailing slash
    // yields an empty last one; both fail the component check.
    for (const auto& part : relative) names.push_back(part.string());
    if (names.empty()) {
        errno = EINVAL;
        return -1;
    }
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (!isPlainPathComponent(names[i])) {
            errno = EINVAL;
            return -1;
        }
        UniqueFd next(::openat(directory.get(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!next.valid()) {
            // O_DIRECTORY reports a link as "not a folder"; say what it is.
            struct stat status {};
            if (errno == ENOTDIR && ::fstatat(directory.get(), names[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                errno = ELOOP;
            }
            return -1;
        }
        directory = std::move(next);
    }
    if (!isPlainPathComponent(names.back())) {
        errno = EINVAL;
        return -1;
    }
    // The last component opens with read flags, not O_DIRECTORY, so a folder here gets through and
    // is refused later by readOpenFile.
    return ::openat(directory.get(), names.back().c_str(), kReadFlags);
}

Result<std::vector<std::uint8_t>, FileError> readOpenFile(int fd, const std::filesystem::path& path) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return fail(errorAt("read", path));
    }
    if (!S_ISREG(status.st_mode)) {
        // A folder gets its own error; devices, sockets and FIFOs share EINVAL.
        return fail(errorAt("read", path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode was wanted for the open alone, so the reads below use a plain descriptor.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(errorAt("read", path));
    }
    // The reported size is a first guess. A file that reports 0 but has content is still read
    // whole, through the extra buffer below.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)));
    std::size_t used = 0;
    for (;;) {
        // With 10 bytes expected and read, this probe returns 0 and ends the loop. Had the file
        // grown by 5, they would be appended, `used` would become 15 and the probe would run
        // again.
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
    // Cuts off the unread tail when the file turned out shorter than its reported size.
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
    // Can be true for the target alone, since stat has already followed links for the folders
    // above.
    if (S_ISLNK(status.st_mode)) {
        return ELOOP;
    }
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

Result<void, FileError> ensureDirectoryAt(const std::filesystem::path& path, mode_t mode, ExistingDirectory existing,
                                          bool isTarget) {
    // Works upward until a folder exists, then creates on the way back. For "/a/b/c" with only
    // "/a" present, "/a" is kept as it is, then "b" and "c" are made, both with `mode`.
    const int existingState = checkExisting(path, isTarget);
    if (existingState == 0) {
        if (isTarget && existing == ExistingDirectory::enforceMode) {
            return setMode(path, mode);
        }
        return {};
    }
    // Anything but absence ends here, such as a file in the way (ENOTDIR) or a link at the target
    // (ELOOP).
    if (existingState != ENOENT) {
        return fail(errorAt("use the folder", path, existingState));
    }
    const auto parent = path.parent_path();
    // The parent of "/" is "/" itself and the parent of a bare name is empty; both end the
    // recursion.
    if (!parent.empty() && parent != path) {
        if (auto made = ensureDirectoryAt(parent, mode, ExistingDirectory::keepMode, false); !made) {
            return made;
        }
    }
    if (::mkdir(path.c_str(), mode) != 0) {
        // Saved because checkExisting can overwrite errno.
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
    // mkdir applies the umask, so the exact bits are set afterwards.
    return setMode(path, mode);
}

std::filesystem::path withoutTrailingSeparators(std::filesystem::path path) {
    // "/a/b/" becomes "/a/b", while "/" has no relative part and stays. A trailing slash would
    // make lstat follow a link at the target and hide it from the check.
    while (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return path;
}

}  // namespace

int UniqueFd::close() {
    // The descriptor is forgotten before the result is known, so a failed close is not tried
    // again. commit needs the result, because a write error may surface here.
    return ::close(std::exchange(fd_, -1));
}

void UniqueFd::reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::string FileError::description() const {
    // Just the last path component is shown, or the whole path when there is none, as for "/". The
    // operation is a verb phrase that reads on from "Could not", as in "Could not read notes.txt:
    // No such file or directory".
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) {
        name = path;
    }
    // One event, one line: a control character in a name must not break it.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    return "Could not " + operation + " " + name + ": " + std::generic_category().message(errorNumber);
}

Result<AtomicFileWriter, FileError> AtomicFileWriter::begin(const std::filesystem::path& target, mode_t mode) {
    RIZI_EXPECTS((mode & ~mode_t{07777}) == 0);
    AtomicFileWriter writer;
    writer.target_ = target;
    writer.name_ = target.filename().string();
    // A target ending in a slash has an empty name and is refused here, as are "." and "..".
    if (!isPlainPathComponent(writer.name_)) {
        return fail(errorAt("replace", target, EINVAL));
    }
    const auto parent = target.parent_path();
    const std::filesystem::path directoryPath = parent.empty() ? std::filesystem::path(".") : parent;
    // Everything below is relative to this one directory handle, so the temporary file, the
    // rename and the sync all happen in the same directory even if its path changes meanwhile.
    writer.directory_ = UniqueFd(::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!writer.directory_.valid()) {
        return fail(errorAt("open the folder", directoryPath));
    }

    // Long names are shortened so the temporary name stays within NAME_MAX.
    const std::string stem = writer.name_.substr(0, 200);
    // O_EXCL guarantees a new file, so a taken name gives EEXIST and a fresh suffix is tried, up
    // to 16 times. Any other error would recur and ends the loop, with errno kept for the report.
    for (int attempt = 0; attempt < 16 && !writer.file_.valid(); ++attempt) {
        writer.temporaryName_ = "." + stem + "." + randomSuffix() + ".tmp";
        writer.file_ = UniqueFd(::openat(writer.directory_.get(), writer.temporaryName_.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!writer.file_.valid() && errno != EEXIST) {
            break;
        }
    }
    if (!writer.file_.valid()) {
        // No file was made, so the writer's destructor must find no name to unlink.
        writer.temporaryName_.clear();
        return fail(errorAt("create a temporary file for", target));
    }
    // The umask applied at creation can only have removed bits; put back exactly `mode`.
    if (::fchmod(writer.file_.get(), mode) != 0) {
        // Returning destroys the writer, which removes the temporary file.
        return fail(errorAt("set the permissions of", target));
    }
    return writer;
}

// The name is exchanged for an empty string because a moved-from string may keep its content, and
// the old writer's destructor would then have a name to unlink.
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : directory_(std::move(other.directory_)),
      file_(std::move(other.file_)),
      temporaryName_(std::exchange(other.temporaryName_, std::string())),
      name_(std::move(other.name_)),
      target_(std::move(other.target_)) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
    if (this != &other) {
        // This writer's own unfinished file is removed first, while its directory handle is still
        // held.
        discard();
        directory_ = std::move(other.directory_);
        file_ = std::move(other.file_);
        temporaryName_ = std::exchange(other.temporaryName_, std::string());
        name_ = std::move(other.name_);
        target_ = std::move(other.target_);
    }
    return *this;
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

// Harmless to repeat: an empty name means there is nothing to remove. The unlink is relative to
// the directory handle, so it reaches the right file even if the folder was renamed.
void AtomicFileWriter::discard() {
    file_.reset();
    if (!temporaryName_.empty() && directory_.valid()) ::unlinkat(directory_.get(), temporaryName_.c_str(), 0);
    temporaryName_.clear();
}

Result<void, FileError> AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
    // The file is closed after a commit or a failed write, so later calls end here with EBADF.
    if (!file_.valid()) return fail(errorAt("write", target_, EBADF));
    auto written = writeAll(file_.get(), bytes, target_);
    // Dropping the file at once means a later commit cannot put a partial one in place.
    if (!written) discard();
    return written;
}

Result<void, FileError> AtomicFileWriter::commit() {
    if (!file_.valid()) return fail(errorAt("save", target_, EBADF));
    Result<void, FileError> saved;
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file. If fsync fails, close is skipped here and discard closes the file.
    if (::fsync(file_.get()) != 0 || file_.close() != 0) saved = fail(errorAt("save", target_));
    // The rename swaps the name in one step, so a reader finds the old file or the new one. A link
    // at the target is itself replaced, not followed.
    if (saved && ::renameat(directory_.get(), temporaryName_.c_str(), directory_.get(), name_.c_str()) != 0) {
        saved = fail(errorAt("replace", target_));
    }
    if (!saved) {
        discard();
        return saved;
    }
    // The temporary name no longer exists, so discard must not look for it.
    temporaryName_.clear();
    // The rename is durable only once the directory is synced. Some file systems cannot sync
    // a directory (EINVAL); there the rename is as durable as it gets.
    if (::fsync(directory_.get()) != 0 && errno != EINVAL) {
        // The new content is already at the target here; the error says that its durability is
        // uncertain, not that the old file remains.
        return fail(errorAt("save the folder of", target_));
    }
    return {};
}

Result<void, FileError> atomicReplace(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                      mode_t mode) {
    auto writer = AtomicFileWriter::begin(target, mode);
    if (!writer) return fail(std::move(writer).error());
    // On an early return the writer has already discarded its file.
    if (auto written = writer->write(bytes); !written) return written;
    return writer->commit();
}

Result<void, FileError> atomicReplace(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    return atomicReplace(target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), mode);
}

Result<void, FileError> ensureDirectory(const std::filesystem::path& path, mode_t mode, ExistingDirectory existing) {
    RIZI_EXPECTS((mode & ~mode_t{07777}) == 0);
    RIZI_EXPECTS(!path.empty());
    // The last argument marks this path as the target; the recursion passes false for the folders
    // above.
    return ensureDirectoryAt(withoutTrailingSeparators(path), mode, existing, true);
}

Result<void, FileError> setMode(const std::filesystem::path& path, mode_t mode) {
    RIZI_EXPECTS((mode & ~mode_t{07777}) == 0);
    // With a relative path, AT_FDCWD means the current directory.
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
    // Setting the mode through a handle avoids /proc. O_NOFOLLOW still matters after the lstat, as
    // a link could take the path's place in between. This way needs read permission on the file.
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
    // The explicit length 3 takes in the zero byte, which would otherwise end the literal. A
    // backslash is refused although Linux allows it in names.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

namespace {

Result<std::optional<std::vector<std::uint8_t>>, FileError> readOpened(UniqueFd fd, const std::filesystem::path& path,
                                                                       bool missingIsAbsent) {
    // errno must still be the one from the failed open. For reads below a root, a missing folder
    // on the way gives ENOENT too and counts as absence.
    if (!fd.valid()) {
        if (missingIsAbsent && errno == ENOENT) {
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

Result<std::vector<std::uint8_t>, FileError> requirePresent(
    Result<std::optional<std::vector<std::uint8_t>>, FileError> read) {
    if (!read) {
        return fail(std::move(read).error());
    }
    // The inner optional holds a value because callers pass missingIsAbsent as false, which turns
    // absence into an error.
    return std::move(*std::move(read).value());
}

}  // namespace

Result<std::vector<std::uint8_t>, FileError> readFileNoFollow(const std::filesystem::path& path) {
    // Links in the folders above the file are followed; readFileBeneath is the stricter form.
    return requirePresent(readOpened(UniqueFd(::open(path.c_str(), kReadFlags)), path, false));
}

Result<std::optional<std::vector<std::uint8_t>>, FileError> readFileIfPresent(const std::filesystem::path& path) {
    // A missing file gives an empty optional, an empty file a present vector of size 0.
    return readOpened(UniqueFd(::open(path.c_str(), kReadFlags)), path, true);
}

Result<std::vector<std::uint8_t>, FileError> readFileBeneath(const std::filesystem::path& root,
                                                             const std::filesystem::path& relative) {
    return requirePresent(readOpened(UniqueFd(openBeneathNoFollow(root, relative)), root / relative, false));
}

Result<std::optional<std::vector<std::uint8_t>>, FileError> readFileBeneathIfPresent(
    const std::filesystem::path& root, const std::filesystem::path& relative) {
    return readOpened(UniqueFd(openBeneathNoFollow(root, relative)), root / relative, true);
}

Result<std::vector<std::uint8_t>, FileError> readFilePrefix(const std::filesystem::path& path, std::size_t limit) {
    UniqueFd fd(::open(path.c_str(), kReadFlags));
    if (!fd.valid()) return fail(errorAt("read", path));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return fail(errorAt("read", path));
    if (!S_ISREG(status.st_mode)) return fail(errorAt("read", path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
    // The whole limit is allocated up front, however small the file, so it should stay moderate.
    std::vector<std::uint8_t> bytes(limit);
    std::size_t used = 0;
    while (used < limit) {
        const ssize_t count = ::read(fd.get(), bytes.data() + used, limit - used);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(errorAt("read", path));
        }
        // The file ended before the limit; the result is cut to what was read.
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
    }
    bytes.resize(used);
    return bytes;
}

Result<bool, FileError> existsNoFollow(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return false;
        return fail(errorAt("open", path));
    }
    // A link is an error, not a yes or no, even when it dangles. Folders and other kinds count as
    // existing.
    if (S_ISLNK(status.st_mode)) return fail(errorAt("open", path, ELOOP));
    return true;
}

namespace {

// Sets `mode` on an opened file of the wanted kind when it has any permission bit outside it.
Result<void, FileError> tightenOpened(const UniqueFd& fd, mode_t mode, bool folder, const std::filesystem::path& path) {
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return fail(errorAt("look at", path));
    // Another kind of file is left alone and counts as success.
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) return {};
    // A shared folder above (a temporary folder, say) is its owner's to protect.
    if (folder && status.st_uid != ::geteuid()) return {};
    // Tests for excess bits alone. With mode 0600, a file at 0644 has 0044 too many and is set to
    // 0600, while one at 0400 has none and is not widened.
    if ((status.st_mode & 07777 & ~mode) == 0) return {};
    if (::fchmod(fd.get(), mode) != 0) return fail(errorAt("set the permissions of", path));
    return {};
}

Result<void, FileError> tighten(const std::filesystem::path& path, mode_t mode, bool folder) {
    const int kind = folder ? O_DIRECTORY : 0;
    // The checks and the change go through this one handle, so they concern the same file even if
    // the path is replaced meanwhile.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | kind));
    if (!fd.valid()) {
        // Nothing there, or a link (reported as ENOTDIR when a folder is asked for): left alone.
        if (errno == ENOENT || errno == ELOOP || (folder && errno == ENOTDIR)) return {};
        return fail(errorAt("open", path));
    }
    return tightenOpened(fd, mode, folder, path);
}

}  // namespace

Result<void, FileError> protectOwnerOnly(const std::filesystem::path& file) {
    // A missing file counts as success, so its folder is still tightened; a real failure stops
    // before the folder.
    if (auto tightened = tighten(file, 0600, false); !tightened) return tightened;
    const auto parent = file.parent_path();
    return tighten(parent.empty() ? std::filesystem::path(".") : parent, 0700, true);
}

Result<void, FileError> removeFile(const std::filesystem::path& path) {
    // Absence is the wanted end state, so ENOENT is success. A link is removed itself and its
    // target stays.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return fail(errorAt("remove", path));
    }
    return {};
}

}  // namespace rizi::files
