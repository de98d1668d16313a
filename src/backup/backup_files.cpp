/*
 * Opens, lists, reads, creates and removes files, mostly by way of folder descriptors, so that
 * later steps are tied to the folder already opened and not to a path looked up again. SourceFile
 * walks down to a file one component at a time and then reads by offset. NewFile collects bytes
 * under no name or a hidden one, and its commit gives them the final name only once they are
 * synced; dropping it before that discards them. Failures come back as a FileError with the
 * operation, the path and an error number.
 */
#include "backup/backup_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "base/crypto.hpp"
#include "base/date.hpp"
#include "base/encoding.hpp"

namespace rizi::backup {
namespace {

// The default argument reads errno at the call, so a caller that has to close something first
// saves errno and passes it in. A zero becomes EIO, so an error never carries the number that
// means success.
files::FileError fileErrorAt(std::string operation, const std::filesystem::path& path, int errorNumber = errno) {
    return files::FileError{std::move(operation), path.string(), errorNumber != 0 ? errorNumber : EIO};
}

EntryStatus statusOf(const struct stat& status) {
    EntryStatus entry;
    // Pipes, sockets and devices match none of these and keep the kind EntryStatus starts with.
    if (S_ISREG(status.st_mode)) {
        entry.kind = EntryStatus::Kind::regularFile;
    } else if (S_ISDIR(status.st_mode)) {
        entry.kind = EntryStatus::Kind::directory;
    } else if (S_ISLNK(status.st_mode)) {
        entry.kind = EntryStatus::Kind::symbolicLink;
    }
    entry.size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    // Whole seconds first, so the nanoseconds keep their precision.
    entry.modified = static_cast<double>(status.st_mtim.tv_sec - static_cast<time_t>(Date::kReferenceDateUnixSeconds)) +
                     static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    entry.fileNumber = static_cast<std::uint64_t>(status.st_ino);
    return entry;
}

// O_NOFOLLOW is left out here, so each use decides whether a link in the last place may be
// followed.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// O_NONBLOCK keeps the open from waiting when the name is a pipe without a writer; the file's type
// is checked after opening.
constexpr int kFileReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// The names of an open folder; takes the descriptor over.
Result<std::vector<std::string>, files::FileError> namesOf(int fd, const std::filesystem::path& folder) {
    // Once this succeeds the descriptor belongs to the listing and closedir closes it. When it
    // fails the descriptor is still ours to close.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        const int error = errno;
        ::close(fd);
        return fail(fileErrorAt("list", folder, error));
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call and saved before closedir can change it.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;
        const std::string_view name(entry->d_name);
        // Leaving these two out also matters to removeEntry, which would otherwise climb into the
        // parent or loop on the folder itself.
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) return fail(fileErrorAt("list", folder, error));
    return names;
}

// Removes `name` inside the open folder `parent`, a folder with everything in it.
Result<void, files::FileError> removeEntry(int parent, const std::string& name, const std::filesystem::path& path) {
    // The entry itself is looked at, not what a link points to, so a symbolic link is unlinked
    // below and its target stays. An entry that is already gone counts as removed, here and at
    // both unlinks.
    struct stat status {};
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return fail(fileErrorAt("remove", path));
    }
    if (S_ISDIR(status.st_mode)) {
        // O_NOFOLLOW makes this fail if the folder was replaced by a link since it was looked at.
        const int fd = ::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
        if (fd < 0) return fail(fileErrorAt("remove", path));
        // namesOf closes the descriptor it is given, so a second one is kept to reach the children
        // by.
        const files::UniqueFd folder(::dup(fd));
        auto names = namesOf(fd, path);
        if (!names) return fail(std::move(names).error());
        if (!folder.valid()) return fail(fileErrorAt("remove", path));
        // The names were all read before the first removal, so deleting does not disturb the
        // listing. The first child that fails ends the work, and what was removed by then stays
        // removed.
        for (const auto& child : *names) {
            if (auto removed = removeEntry(folder.get(), child, path / child); !removed) return removed;
        }
        // This removes only an empty folder: an entry added since the listing makes it fail, and
        // the folder stays.
        if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            return fail(fileErrorAt("remove", path));
        }
        return {};
    }
    if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) return fail(fileErrorAt("remove", path));
    return {};
}

}  // namespace

Result<files::UniqueFd, files::FileError> openFolder(const std::filesystem::path& folder) {
    // An empty path stands for the current folder, which is what parent_path() gives for a bare
    // file name. A link as the last component is followed here, unlike in openFolderAt.
    files::UniqueFd fd(::open((folder.empty() ? std::filesystem::path(".") : folder).c_str(), kFolderFlags));
    if (!fd.valid()) return fail(fileErrorAt("open the folder", folder));
    return fd;
}

Result<files::UniqueFd, files::FileError> openFolderAt(const files::UniqueFd& parent, const std::string& name,
                                                       const std::filesystem::path& path) {
    // The name is looked up in the open parent; path serves only the error text.
    files::UniqueFd fd(::openat(parent.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!fd.valid()) return fail(fileErrorAt("open the folder", path));
    return fd;
}

Result<std::optional<EntryStatus>, files::FileError> entryStatusAt(const files::UniqueFd& folder,
                                                                   const std::string& name,
                                                                   const std::filesystem::path& path) {
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing entry is an answer, an empty optional, and not an error.
        if (errno == ENOENT) return std::optional<EntryStatus>();
        return fail(fileErrorAt("look at", path));
    }
    return std::optional<EntryStatus>(statusOf(status));
}

Result<std::vector<std::string>, files::FileError> folderEntries(const files::UniqueFd& folder,
                                                                 const std::filesystem::path& path) {
    // fdopendir takes its descriptor over; the caller keeps its own.
    const int fd = ::dup(folder.get());
    if (fd < 0) return fail(fileErrorAt("list", path));
    return namesOf(fd, path);
}

Result<std::optional<EntryStatus>, files::FileError> entryStatus(const std::filesystem::path& path) {
    struct stat status {};
    // lstat describes a link itself, so a link whose target is missing still counts as an entry.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::optional<EntryStatus>();
        return fail(fileErrorAt("look at", path));
    }
    return std::optional<EntryStatus>(statusOf(status));
}

Result<std::vector<std::string>, files::FileError> folderEntries(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0) return fail(fileErrorAt("list", folder));
    return namesOf(fd, folder);
}

// ---- Reading -------------------------------------------------------------------------------------

Result<SourceFile, files::FileError> SourceFile::openBeneath(const std::filesystem::path& root,
                                                             std::string_view relative) {
    // For "a/b/c.txt" this opens the root, then a in it, b in a, and last c.txt in b. Only the
    // root may be reached through a link; each component below it is opened with O_NOFOLLOW.
    const auto path = root / relative;
    auto folder = openFolder(root);
    if (!folder) return fail(std::move(folder).error());
    files::UniqueFd current = std::move(folder).value();
    std::string_view rest = relative;
    for (;;) {
        const auto slash = rest.find('/');
        const std::string name(rest.substr(0, slash));
        // The check comes before the name is used for any open, and it runs on every component,
        // the last one too.
        if (!files::isPlainPathComponent(name)) return fail(fileErrorAt("read", path, EINVAL));
        if (slash == std::string_view::npos) {
            files::UniqueFd file(::openat(current.get(), name.c_str(), kFileReadFlags));
            if (!file.valid()) return fail(fileErrorAt("read", path));
            // Type and size are taken from the open descriptor, so they belong to the very file
            // that will be read, even if the name is given to another one meanwhile.
            struct stat status {};
            if (::fstat(file.get(), &status) != 0) return fail(fileErrorAt("read", path));
            if (!S_ISREG(status.st_mode))
                return fail(fileErrorAt("read", path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
            return SourceFile(std::move(file), statusOf(status).size, path);
        }
        files::UniqueFd next(::openat(current.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
        // O_DIRECTORY reports a link as "not a folder"; either way nothing is followed.
        if (!next.valid()) return fail(fileErrorAt("read", path, errno == ENOTDIR ? ELOOP : errno));
        current = std::move(next);
        rest.remove_prefix(slash + 1);
    }
}

Result<SourceFile, files::FileError> SourceFile::open(const std::filesystem::path& file) {
    // The parent path is the root here, so links in it are followed, while the file name itself
    // must not be a link.
    const auto folder = file.parent_path();
    return openBeneath(folder.empty() ? std::filesystem::path(".") : folder, file.filename().string());
}

Result<std::size_t, files::FileError> SourceFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t filled = 0;
    // pread may return less than asked, so it is repeated until the span is full or the file ends.
    // Asking for 100 bytes at offset 950 of a 1000-byte file returns 50. The file position is not
    // used, so reads do not affect each other.
    while (filled < into.size()) {
        const ssize_t count =
            ::pread(fd_.get(), into.data() + filled, into.size() - filled, static_cast<off_t>(offset + filled));
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(fileErrorAt("read", path_));
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

Result<std::vector<std::uint8_t>, files::FileError> SourceFile::readAll() const {
    // The size seen at opening, then whatever the file has grown by since.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
    auto read = readAt(0, bytes);
    if (!read) return fail(std::move(read).error());
    bytes.resize(*read);
    // Fewer bytes than the size at opening mean that the end has been met already: the file
    // shrank, and there is nothing more to look for.
    if (*read < size_) return bytes;
    std::array<std::uint8_t, 65536> more{};
    for (;;) {
        // Each round goes on at the end of what has been collected; a read of nothing marks the
        // end of the file.
        auto extra = readAt(bytes.size(), more);
        if (!extra) return fail(std::move(extra).error());
        if (*extra == 0) return bytes;
        bytes.insert(bytes.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(*extra));
    }
}

// ---- Writing -------------------------------------------------------------------------------------

Result<NewFile, files::FileError> NewFile::create(const std::filesystem::path& folder, std::string_view name,
                                                  mode_t mode) {
    const auto path = folder / name;
    if (!files::isPlainPathComponent(name)) return fail(fileErrorAt("create", path, EINVAL));
    auto opened = openFolder(folder);
    if (!opened) return fail(std::move(opened).error());
    // The folder stays open in the object, so commit links the name into this same folder even if
    // its path has come to mean another.
    NewFile made;
    made.folder_ = std::move(opened).value();
    made.name_ = std::string(name);
    made.path_ = path;
    made.mode_ = mode;
    // An unnamed file vanishes with its last descriptor, so a crash before commit leaves nothing
    // in the folder.
    made.file_ = files::UniqueFd(::openat(made.folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (made.file_.valid()) return made;
    // These three errors are taken to mean that unnamed files are not supported; any other is a
    // real failure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(fileErrorAt("create", path));
    // No unnamed files here: a hidden name of its own, which a crash can leave behind.
    for (int attempt = 0; attempt < 16 && !made.file_.valid(); ++attempt) {
        // At most 200 bytes of the name are used: with two dots, 16 hex digits and ".tmp" that
        // makes 222, below the usual limit of 255.
        made.temporaryName_ =
            "." + made.name_.substr(0, 200) + "." + encoding::hexEncode(crypto::randomBytes(8)) + ".tmp";
        made.file_ = files::UniqueFd(::openat(made.folder_.get(), made.temporaryName_.c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        // A name already taken is worth another draw, up to 16 in all; other errors would only
        // repeat.
        if (!made.file_.valid() && errno != EEXIST) break;
    }
    if (!made.file_.valid()) {
        // No file was made under this name, so it is cleared before the destructor could unlink an
        // entry that is not ours.
        made.temporaryName_.clear();
        return fail(fileErrorAt("create", path));
    }
    return made;
}

// The temporary name is exchanged for an empty one, as a moved-from string need not be empty and
// the old object's destructor would unlink the file the new one owns.
NewFile::NewFile(NewFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      name_(std::move(other.name_)),
      temporaryName_(std::exchange(other.temporaryName_, {})),
      path_(std::move(other.path_)),
      mode_(other.mode_) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        // The old file has to be discarded first, while folder_ still is the folder its temporary
        // name lies in.
        discard();
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        name_ = std::move(other.name_);
        temporaryName_ = std::exchange(other.temporaryName_, {});
        path_ = std::move(other.path_);
        mode_ = other.mode_;
    }
    return *this;
}

NewFile::~NewFile() {
    discard();
}

// Runs from the destructor, from assignment and after a successful commit. Clearing the name makes
// a second call do nothing; a final name already linked is not touched.
void NewFile::discard() noexcept {
    file_.reset();
    if (!temporaryName_.empty() && folder_.valid()) ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
    temporaryName_.clear();
}

Result<void, files::FileError> NewFile::append(std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file_.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(fileErrorAt("write", path_));
        }
        // A write of nothing sets no errno and would keep the loop going for ever, so it is
        // reported as EIO.
        if (count == 0) return fail(fileErrorAt("write", path_, EIO));
        written += static_cast<std::size_t>(count);
    }
    return {};
}

// The contents are synced before the final name appears, so the name does not stand for data still
// unwritten. Linking, unlike renaming, fails when the name exists, so no file is replaced. The new
// name itself becomes durable with syncFolder.
Result<void, files::FileError> NewFile::commit() {
    // The umask applied at creation can only have removed bits; put back exactly the mode asked.
    if (::fchmod(file_.get(), mode_) != 0 || ::fsync(file_.get()) != 0) {
        return fail(fileErrorAt("save", path_));
    }
    int linked = 0;
    if (temporaryName_.empty()) {
        // An unnamed file has no path to link from, so its entry in /proc is used, and the flag
        // follows that link to the file. Only where /proc is not there is the descriptor linked
        // directly, which may need extra rights.
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        linked = ::linkat(AT_FDCWD, self.c_str(), folder_.get(), name_.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
            linked = ::linkat(file_.get(), "", folder_.get(), name_.c_str(), AT_EMPTY_PATH);
        }
    } else {
        linked = ::linkat(folder_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str(), 0);
    }
    if (linked != 0) return fail(fileErrorAt("create", path_));
    // Closes the file and removes the hidden name, if there was one; the data lives on under the
    // final name.
    discard();
    return {};
}

Result<void, files::FileError> createWholeFile(const std::filesystem::path& folder, std::string_view name,
                                               std::span<const std::uint8_t> bytes, mode_t mode) {
    auto file = NewFile::create(folder, name, mode);
    if (!file) return fail(std::move(file).error());
    // On a failure the file's destructor discards what was written, and nothing appears under the
    // final name.
    if (auto appended = file->append(bytes); !appended) return appended;
    return file->commit();
}

Result<void, files::FileError> syncFolder(const std::filesystem::path& folder) {
    auto fd = openFolder(folder);
    if (!fd) return fail(std::move(fd).error());
    // Some file systems cannot sync a folder (EINVAL); there the names are as durable as they get.
    if (::fsync(fd->get()) != 0 && errno != EINVAL) return fail(fileErrorAt("save the folder", folder));
    return {};
}

Result<void, files::FileError> removeTree(const std::filesystem::path& folder) {
    const auto parent = folder.parent_path();
    auto fd = openFolder(parent);
    if (!fd) {
        // Without the parent there is no folder to remove, which counts as done, just as a missing
        // folder does in removeEntry.
        if (fd.error().errorNumber == ENOENT) return {};
        return fail(std::move(fd).error());
    }
    return removeEntry(fd->get(), folder.filename().string(), folder);
}

}  // namespace rizi::backup
