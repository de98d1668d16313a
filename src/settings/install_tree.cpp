/*
 * Finds the install tree a program runs from, adds builds to it and moves its "current" link
 * between them. An update calls unpack first and switchTo after it, since the switch accepts only
 * a build folder that already exists. Both prepare their result under a hidden name and rename it
 * into place, then sync the parent folder. The build the link names and the one recorded by locate
 * are kept from replacement and removal.
 */
#include "settings/install_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "base/files.hpp"
#include "base/log.hpp"
#include "settings/update_archive.hpp"

namespace rizi::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDiskText = "The update could not be written to disk.";

Result<void, std::string> diskFailure() {
    return fail(std::string(kDiskText));
}

bool syncDirectory(const fs::path& directory) {
    files::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

}  // namespace

std::optional<InstallTree> InstallTree::locate(const fs::path& program) {
    // <root>/versions/<build>/bin/rizi-divirur
    const auto bin = program.parent_path();
    const auto version = bin.parent_path();
    const auto versions = version.parent_path();
    if (program.filename() != fs::path(kInstalledProgram).filename() || bin.filename() != "bin" ||
        versions.filename() != "versions") {
        return std::nullopt;
    }
    InstallTree tree(versions.parent_path());
    tree.running_ = version.filename().string();
    std::error_code failed;
    // switchTo renames a link over this name, so a tree where it is a real folder is not taken.
    if (!fs::is_symlink(fs::symlink_status(tree.currentLink(), failed))) return std::nullopt;
    if (::access(tree.root().c_str(), W_OK) != 0 || ::access(versions.c_str(), W_OK) != 0) return std::nullopt;
    return tree;
}

std::optional<std::string> InstallTree::currentBuild() const {
    std::error_code failed;
    const auto target = fs::read_symlink(currentLink(), failed);
    // Only a relative target such as versions/42 counts, giving 42; an absolute one gives nothing.
    if (failed || target.parent_path() != "versions") return std::nullopt;
    return target.filename().string();
}

bool InstallTree::isInUse(const std::string& build) const {
    return currentBuild() == build || running_ == build;
}

Result<void, std::string> InstallTree::unpack(const fs::path& archive, const std::string& build) const {
    // Its folder would be replaced under the running program or the next start.
    if (isInUse(build)) return fail(std::string("This version is already installed."));
    // Beside the destination, so the rename stays within one file system; the leading dot keeps it
    // out of the cleanup in switchTo.
    const auto staging = versionsDirectory() / ("." + build + ".incoming");
    const auto destination = versionsDirectory() / build;
    std::error_code failed;
    fs::remove_all(staging, failed);  // what an interrupted attempt left
    if (failed) return diskFailure();
    auto unpacked = unpackUpdateArchive(archive, staging);
    const auto program = staging / kInstalledProgram;
    if (unpacked) {
        struct stat status {};
        // lstat does not follow links, so a link in the program's place is refused.
        if (::lstat(program.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & S_IXUSR) == 0) {
            unpacked = fail(std::string("The downloaded update holds no program."));
        }
    }
    if (unpacked) {
        // rename cannot replace a folder that has content, so the old one goes first.
        fs::remove_all(destination, failed);  // an earlier unpack of this build, never run
        if (failed || ::rename(staging.c_str(), destination.c_str()) != 0 || !syncDirectory(versionsDirectory())) {
            unpacked = diskFailure();
        }
    }
    if (!unpacked) fs::remove_all(staging, failed);
    return unpacked;
}

Result<void, std::string> InstallTree::switchTo(const std::string& build) const {
    // Read before the rename, after which the link names the new build and the one to keep would
    // be lost.
    const auto left = currentBuild();
    std::error_code failed;
    if (!fs::is_directory(fs::symlink_status(versionsDirectory() / build, failed))) return diskFailure();
    const auto next = root_ / (".current-" + build);
    fs::remove(next, failed);
    const auto target = fs::path("versions") / build;
    if (::symlink(target.c_str(), next.c_str()) != 0) return diskFailure();
    if (::rename(next.c_str(), currentLink().c_str()) != 0) {
        fs::remove(next, failed);
        return diskFailure();
    }
    if (!syncDirectory(root_)) return diskFailure();
    // Builds older than the one left go; the one left and the one running stay.
    for (const auto& entry : fs::directory_iterator(versionsDirectory(), failed)) {
        const auto name = entry.path().filename().string();
        // With 40, 41 and 42 present and 41 both current and running, switching to 42 removes only
        // 40. A removal that fails is logged and does not undo the switch.
        if (name == build || (left && name == *left) || running_ == name || name.starts_with('.')) continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
        if (ignored) log::warning("Updates", "An older build could not be removed", {log::field("build", name)});
    }
    return {};
}

}  // namespace rizi::settings
