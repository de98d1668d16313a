#pragma once

// The user-owned install tree an update replaces the program in:
//
//   <root>/current -> versions/<build>       the link the desktop entry starts through
//   <root>/versions/<build>/bin/rizi-divirur  one folder per installed build
//   <root>/.downloads/                        archives being fetched (owner only)
//
// A new build is unpacked beside the running one and becomes current by renaming a new link over
// "current", so a start sees either the old build or the new one, never a mix. The build before
// stays (the running process still uses it); older ones go after a switch.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace rizi::settings {

inline constexpr std::string_view kInstalledProgram = "bin/rizi-divirur";

class InstallTree final {
public:
    // The tree `program` (a resolved path) was started from; nothing when it was not started
    // from one the user can write to (a distribution package, a build folder).
    [[nodiscard]] static std::optional<InstallTree> locate(const std::filesystem::path& program);

    explicit InstallTree(std::filesystem::path root) : root_(std::move(root)) {}

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] std::filesystem::path currentLink() const { return root_ / "current"; }
    [[nodiscard]] std::filesystem::path versionsDirectory() const { return root_ / "versions"; }
    [[nodiscard]] std::filesystem::path downloadsDirectory() const { return root_ / ".downloads"; }
    // The program as a start after a switch runs it.
    [[nodiscard]] std::filesystem::path program() const { return currentLink() / kInstalledProgram; }
    // The build "current" points to.
    [[nodiscard]] std::optional<std::string> currentBuild() const;

    // Unpacks the archive into versions/<build> (first into a hidden folder, renamed when whole);
    // "current" is not touched. A build that is current or running is refused.
    [[nodiscard]] Result<void, std::string> unpack(const std::filesystem::path& archive,
                                                   const std::string& build) const;
    // Makes versions/<build> current in one rename and removes the other builds but the one
    // left and the running one.
    [[nodiscard]] Result<void, std::string> switchTo(const std::string& build) const;

private:
    [[nodiscard]] bool isInUse(const std::string& build) const;

    std::filesystem::path root_;
    std::optional<std::string> running_;  // the build folder the program was started from
};

}  // namespace rizi::settings
