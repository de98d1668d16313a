#include "store/notebook_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace rizi::store {
namespace {

// A lock file replaced between our open and our flock is opened again; more than a few such
// races in a row mean something keeps replacing it.
constexpr int kAttempts = 8;
constexpr std::string_view kSideFileSuffixes[] = {"-journal", "-wal", "-shm"};

struct Held {
    int descriptor = -1;
    std::size_t holders = 0;
};

// The locks this process holds, by the lock file's device and inode. One mutex covers every
// step from open to flock, so two threads never flock one file through two descriptors.
struct HeldLocks {
    std::mutex mutex;
    std::map<NotebookLock::Key, Held> held;
};

HeldLocks& heldLocks() {
    static auto* instance = new HeldLocks;  // NOLINT: never destroyed, so holders may outlive main
    return *instance;
}

files::FileError errorAt(std::string operation, const std::filesystem::path& path, int errorNumber = errno) {
    return files::FileError{std::move(operation), path.string(), errorNumber};
}

using Key = NotebookLock::Key;

// Under the registry's mutex: joins this process's hold of the lock file, or takes the flock.
Result<Key, StoreFailure> holdLocked(HeldLocks& state, const std::filesystem::path& lockFile) {
    const auto name = lockFile.filename();
    const auto parent = lockFile.parent_path();
    const files::UniqueFd folder(
        ::open((parent.empty() ? std::filesystem::path(".") : parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return fail(StoreFailure{errorAt("open the folder of", lockFile)});

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // No O_EXCL: the file stays from earlier openings. A link there is refused.
        files::UniqueFd file(::openat(folder.get(), name.c_str(),
                                      O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
        if (!file.valid()) return fail(StoreFailure{errorAt("open", lockFile)});
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0) return fail(StoreFailure{errorAt("open", lockFile)});
        if (!S_ISREG(opened.st_mode)) return fail(StoreFailure{errorAt("open", lockFile, EINVAL)});
        const Key key{opened.st_dev, opened.st_ino};

        if (auto found = state.held.find(key); found != state.held.end()) {
            // Our own: `file` is a description of its own, so closing it leaves the flock alone.
            ++found->second.holders;
            return key;
        }
        int locked = 0;
        do {
            locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            if (errno == EWOULDBLOCK) return fail(StoreFailure{NotebookInUse{}});
            return fail(StoreFailure{errorAt("lock", lockFile)});
        }
        // The name must still lead to the file we locked: a file removed or replaced meanwhile
        // would be a lock nobody else can see.
        struct stat named {};
        if (::fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino) {
            continue;
        }
        state.held.emplace(key, Held{file.release(), 1});
        return key;
    }
    return fail(StoreFailure{errorAt("lock", lockFile, EAGAIN)});
}

Result<void, StoreFailure> protectFiles(const std::filesystem::path& storeFile, const std::filesystem::path& lockFile) {
    std::vector<std::filesystem::path> paths{lockFile, storeFile};
    for (const auto suffix : kSideFileSuffixes) {
        auto side = storeFile;
        side += suffix;
        paths.push_back(std::move(side));
    }
    for (const auto& path : paths) {
        if (auto tightened = files::protectOwnerOnly(path); !tightened) return fail(StoreFailure{tightened.error()});
    }
    return {};
}

}  // namespace

std::filesystem::path NotebookLock::fileFor(const std::filesystem::path& storeFile) {
    auto lockFile = storeFile;
    lockFile += kSuffix;
    return lockFile;
}

Result<NotebookLock, StoreFailure> NotebookLock::acquire(const std::filesystem::path& storeFile) {
    const auto lockFile = fileFor(storeFile);
    auto& state = heldLocks();
    Result<Key, StoreFailure> key = [&] {
        std::scoped_lock guard(state.mutex);
        return holdLocked(state, lockFile);
    }();
    if (!key) return fail(std::move(key).error());
    NotebookLock lock(key.value());
    if (auto protectedFiles = protectFiles(storeFile, lockFile); !protectedFiles) {
        return fail(std::move(protectedFiles).error());
    }
    return lock;
}

NotebookLock::NotebookLock(NotebookLock&& other) noexcept
    : key_(other.key_), held_(std::exchange(other.held_, false)) {}

NotebookLock& NotebookLock::operator=(NotebookLock&& other) noexcept {
    if (this != &other) {
        release();
        key_ = other.key_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

NotebookLock::~NotebookLock() {
    release();
}

void NotebookLock::release() noexcept {
    if (!std::exchange(held_, false)) return;
    auto& state = heldLocks();
    std::scoped_lock guard(state.mutex);
    const auto found = state.held.find(key_);
    if (found == state.held.end() || --found->second.holders > 0) return;
    ::close(found->second.descriptor);  // the flock goes with the last descriptor of its description
    state.held.erase(found);
}

}  // namespace rizi::store
