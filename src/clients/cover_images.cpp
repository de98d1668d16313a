#include "clients/cover_images.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/files.hpp"

namespace rizi::clients {

CoverRemoval removeCoverImage(const std::filesystem::path& directory, std::string_view fileName) {
    if (!files::isPlainPathComponent(fileName)) return CoverRemoval::refusedName;
    const std::string name(fileName);
    // The look and the removal go through one handle of the directory, and neither follows a
    // link at the name, so what is removed is the entry that was looked at.
    const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno == ENOENT ? CoverRemoval::absent : CoverRemoval::failed;
    struct stat status {};
    CoverRemoval outcome = CoverRemoval::removed;
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome = errno == ENOENT ? CoverRemoval::absent : CoverRemoval::failed;
    } else if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        outcome = CoverRemoval::refusedKind;
    } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
        outcome = errno == ENOENT ? CoverRemoval::absent : CoverRemoval::failed;
    }
    ::close(folder);
    return outcome;
}

}  // namespace rizi::clients
