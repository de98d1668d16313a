// An update's archive as our own ustar reader unpacks it. The signature is checked before any
// unpacking, but the reader must still keep its promise on any bytes: nothing it makes lies
// outside the folder it fills, no link it makes leads out of that folder, and every file is
// plain (no set-id bits, writable by its owner alone).

#include <sys/stat.h>

#include <fstream>

#include "fuzz_support.hpp"
#include "settings/update_archive.hpp"

namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& path, const fs::path& root) {
    const auto relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto& scratch = fuzz::emptyScratchFolder();
    const auto archive = scratch / "update.tar";
    const auto outside = scratch / "outside";
    const auto destination = outside / "tree";
    fs::create_directory(outside);
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)settings::unpackUpdateArchive(archive, destination);
    // Refused or not, whatever was written stays in the tree.
    for (const auto& entry : fs::directory_iterator(outside)) {
        fuzz::require(entry.path() == destination, "nothing is written beside the tree");
    }
    if (!fs::exists(fs::symlink_status(destination))) return 0;
    const auto root = fs::canonical(destination);
    for (auto it = fs::recursive_directory_iterator(destination); it != fs::recursive_directory_iterator(); ++it) {
        const auto status = it->symlink_status();
        fuzz::require(inside(fs::absolute(it->path()), fs::absolute(destination)), "entries lie in the tree");
        if (fs::is_symlink(status)) {
            std::error_code dangling;
            const auto target = fs::weakly_canonical(it->path(), dangling);
            fuzz::require(dangling || inside(target, root), "a link leads nowhere outside the tree");
        } else if (fs::is_regular_file(status)) {
            struct stat file {};
            fuzz::require(::lstat(it->path().c_str(), &file) == 0 && (file.st_mode & 07022) == 0,
                          "files are plain: no set-id bits, written by their owner alone");
        } else {
            fuzz::require(fs::is_directory(status), "only folders, files and links are made");
        }
    }
    return 0;
}
