#pragma once

// The file-system steps of backup, none of which follows a symbolic link: entries are looked at
// as they are, walks and reads go one component at a time below a trusted folder, files are read
// by position (pread) so a large one is never held whole, and new files appear whole or not at
// all.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"

namespace rizi::backup {

// What is at a path, looked at without following a link there.
struct EntryStatus {
    enum class Kind { regularFile, directory, symbolicLink, other };
    Kind kind = Kind::other;
    std::uint64_t size = 0;
    // Seconds since 2001-01-01 UTC.
    double modified = 0;
    std::uint64_t fileNumber = 0;
};

// None when nothing is there.
[[nodiscard]] Result<std::optional<EntryStatus>, files::FileError> entryStatus(const std::filesystem::path& path);
// The same for `name` inside an open folder (`path` names it in errors).
[[nodiscard]] Result<std::optional<EntryStatus>, files::FileError> entryStatusAt(const files::UniqueFd& folder,
                                                                                 const std::string& name,
                                                                                 const std::filesystem::path& path);

// The names in a folder, hidden ones included, in no particular order; the folder itself must
// not be a link.
[[nodiscard]] Result<std::vector<std::string>, files::FileError> folderEntries(const std::filesystem::path& folder);
[[nodiscard]] Result<std::vector<std::string>, files::FileError> folderEntries(const files::UniqueFd& folder,
                                                                               const std::filesystem::path& path);
// A folder below an open one, opened without following a link (a link is ENOTDIR or ELOOP).
[[nodiscard]] Result<files::UniqueFd, files::FileError> openFolderAt(const files::UniqueFd& parent,
                                                                     const std::string& name,
                                                                     const std::filesystem::path& path);
[[nodiscard]] Result<files::UniqueFd, files::FileError> openFolder(const std::filesystem::path& folder);

// A regular file opened for reading by position.
class SourceFile final {
public:
    // `relative` below the trusted folder `root`: every component a plain name, no link at any
    // step.
    [[nodiscard]] static Result<SourceFile, files::FileError> openBeneath(const std::filesystem::path& root,
                                                                          std::string_view relative);
    // A file whose folders are trusted; a link as the file itself is refused.
    [[nodiscard]] static Result<SourceFile, files::FileError> open(const std::filesystem::path& file);

    // The size when it was opened.
    [[nodiscard]] std::uint64_t size() const { return size_; }
    // Fills `into` from `offset`; fewer bytes only at the end of the file.
    [[nodiscard]] Result<std::size_t, files::FileError> readAt(std::uint64_t offset,
                                                               std::span<std::uint8_t> into) const;
    // Everything up to the end as it is now.
    [[nodiscard]] Result<std::vector<std::uint8_t>, files::FileError> readAll() const;

private:
    SourceFile(files::UniqueFd fd, std::uint64_t size, std::filesystem::path path)
        : fd_(std::move(fd)), size_(size), path_(std::move(path)) {}

    files::UniqueFd fd_;
    std::uint64_t size_ = 0;
    std::filesystem::path path_;
};

// A new file written piece by piece. It has no name until `commit` links it into its folder,
// synced and with its final mode, so a crash leaves nothing behind; an existing file of that
// name is never replaced (EEXIST). Dropped uncommitted, it disappears.
class NewFile final {
public:
    [[nodiscard]] static Result<NewFile, files::FileError> create(const std::filesystem::path& folder,
                                                                  std::string_view name, mode_t mode = 0600);
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    [[nodiscard]] Result<void, files::FileError> append(std::span<const std::uint8_t> bytes);
    [[nodiscard]] Result<void, files::FileError> commit();

private:
    NewFile() = default;
    void discard() noexcept;

    files::UniqueFd folder_;
    files::UniqueFd file_;
    std::string name_;
    std::string temporaryName_;  // only where the file system has no unnamed files
    std::filesystem::path path_;
    mode_t mode_ = 0600;
};

// A whole new file through NewFile.
[[nodiscard]] Result<void, files::FileError> createWholeFile(const std::filesystem::path& folder, std::string_view name,
                                                             std::span<const std::uint8_t> bytes, mode_t mode = 0600);

// Makes the names written into a folder durable.
[[nodiscard]] Result<void, files::FileError> syncFolder(const std::filesystem::path& folder);

// Removes a folder and everything in it; a link inside is removed, never followed. A folder
// that is not there counts as removed.
[[nodiscard]] Result<void, files::FileError> removeTree(const std::filesystem::path& folder);

}  // namespace rizi::backup
