#pragma once

// Removing a client's cover image from the account's covers directory. The stored file name is
// outside input (an older layout's migration and the backup archive both bring files and names
// in), so it is trusted only as one plain name directly inside the directory.

#include <filesystem>
#include <string_view>

namespace rizi::clients {

enum class CoverRemoval {
    removed,
    absent,       // nothing of that name is there
    refusedName,  // not one plain path component: nothing is looked at
    refusedKind,  // a folder or another kind of file: left as it is
    failed,       // the directory could not be opened or the entry could not be removed
};

// Removes `fileName` from `directory` when it is one plain path component naming a regular file
// or a symbolic link there; a link itself goes, never what it points to. Never recursive.
CoverRemoval removeCoverImage(const std::filesystem::path& directory, std::string_view fileName);

}  // namespace rizi::clients
