#pragma once

// Reading a session file as an import does: a bundle (it begins with the bundle magic) or a
// plain shared document (its extension is "dedo" in any letter case), checked against the
// import's limits before anything is read, decoded and validated. Every failure is one of the
// import's own errors, with the sentence the clinician reads.

#include <filesystem>

#include "base/result.hpp"
#include "sharing/import_error.hpp"
#include "sharing/session_bundle.hpp"

namespace rizi::sharing {

// The most a plain document may hold, on disk and when read.
inline constexpr std::uint64_t kMaxPlainDocumentSize = 52'428'800;

// A bundle's recording is staged below `audioDirectory`; a plain document brings none. Inside a
// bundle every failure but its size and the free space reads as a damaged file; a plain
// document's own validation error is passed on.
[[nodiscard]] Result<DedoSessionBundleContents, DedoSessionImportError> readSessionFile(
    const std::filesystem::path& file, const std::filesystem::path& audioDirectory,
    const AvailableCapacity& availableCapacity = volumeAvailableCapacity);

}  // namespace rizi::sharing
