#pragma once

// One writer per notebook. Whoever opens a notebook's store holds its lock: an exclusive
// flock on "<store file>.lock" ("clinical.vault.lock") beside the store file, taken without
// waiting. Another process that holds it makes the opening fail with NotebookInUse before
// anything on disk is read or changed.
//
// flock belongs to an open file description, so a second open() of the lock file in the same
// process would be refused like another process. Holders in one process therefore share one
// descriptor per lock file (found by its device and inode), counted; the last holder to go
// releases it. The lock file stays when released: removing it would let a later opener lock a
// new file while an earlier one still holds the old.
//
// Taking the lock also makes the folder, the lock file, the store file and its SQLite side
// files owner-only (files::protectOwnerOnly).

#include <filesystem>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "store/store_failure.hpp"

namespace rizi::store {

class NotebookLock final {
public:
    static constexpr std::string_view kSuffix = ".lock";

    // The lock file of a store file: the same name with ".lock" appended, in the same folder.
    [[nodiscard]] static std::filesystem::path fileFor(const std::filesystem::path& storeFile);

    // Holds the lock of `storeFile`'s notebook; the folder must exist. Refused with
    // NotebookInUse while another process holds it, with a FileError when the lock file cannot
    // be opened (a symbolic link there is refused).
    [[nodiscard]] static Result<NotebookLock, StoreFailure> acquire(const std::filesystem::path& storeFile);
    // Holds nothing: for a reader of a private copy, which no other opener can reach.
    [[nodiscard]] static NotebookLock none() { return NotebookLock(); }

    NotebookLock(NotebookLock&& other) noexcept;
    NotebookLock& operator=(NotebookLock&& other) noexcept;
    NotebookLock(const NotebookLock&) = delete;
    NotebookLock& operator=(const NotebookLock&) = delete;
    ~NotebookLock();

    // The lock file's device and inode.
    using Key = std::pair<unsigned long long, unsigned long long>;

private:
    NotebookLock() = default;
    explicit NotebookLock(Key key) : key_(key), held_(true) {}
    void release() noexcept;

    Key key_{};
    bool held_ = false;
};

}  // namespace rizi::store
