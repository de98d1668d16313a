#pragma once

// An update's archive: a plain ustar file of directories, regular files and symbolic links.
// Unpacking refuses anything that could reach outside the folder it fills: absolute names, "..",
// links whose target leaves the tree, hard links, devices and entries through a link. A refused
// or truncated archive leaves what it had written for the caller to remove.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace rizi::settings {

inline constexpr std::string_view kDamagedArchiveText = "The downloaded update is damaged.";

// Fills `destination`, which must not exist yet (it is made, 0755).
[[nodiscard]] Result<void, std::string> unpackUpdateArchive(const std::filesystem::path& archive,
                                                            const std::filesystem::path& destination);

}  // namespace rizi::settings
