#pragma once

// Starting permission bits for the tests that open a notebook's files, and what each must be
// afterwards: anything open to others (or executable) becomes 0600 in a 0700 folder; a stricter
// file is left as it is.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>

namespace rizi::testing {

struct LooseModeCase {
    mode_t file;
    mode_t folder;
    mode_t fileAfter;
    mode_t folderAfter;
};

inline constexpr LooseModeCase kLooseModeCases[] = {
    {0666, 0777, 0600, 0700}, {0644, 0755, 0600, 0700}, {0640, 0750, 0600, 0700},
    {0700, 0711, 0600, 0700}, {0600, 0700, 0600, 0700}, {0400, 0700, 0400, 0700},
};

// The permission bits of whatever is at `path` itself; 0 when nothing is.
inline mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

}  // namespace rizi::testing
