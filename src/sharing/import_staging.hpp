#pragma once

// Where a session file waits between being picked and being saved or cancelled: the folder
// "PendingDedoImports" in the root of the account whose notebook is open. Everything written
// there is sealed with the notebook's key (the root lies below "ViviRudadavEzuzivir"), and every
// name is a fresh UUID: nothing of the picked file's own name, which may name a client, is kept.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "sealing/vault_error.hpp"
#include "sharing/import_error.hpp"

namespace rizi::sharing {

inline constexpr std::string_view kStagingDirectoryName = "PendingDedoImports";
// The most bytes a share download may hand over for staging.
inline constexpr std::uint64_t kMaxStagedDataSize = 52'428'800;

// An import error, or the notebook being locked (nothing open to stage into).
struct StagingError {
    std::variant<DedoSessionImportError, sealing::VaultError> cause;

    [[nodiscard]] std::string description() const;
    [[nodiscard]] bool isLocked() const { return std::holds_alternative<sealing::VaultError>(cause); }
};

// The open notebook's staging folder (not created here); locked when no notebook is open.
[[nodiscard]] Result<std::filesystem::path, StagingError> stagingDirectory();

// Copies a picked file into `directory` (default: the staging folder) as "<UUID>.dedo". The file
// is measured first and refused with fileTooLarge above the import's limit, so nothing larger is
// ever read; any other failure is couldNotStageFile.
[[nodiscard]] Result<std::filesystem::path, StagingError> stageFile(
    const std::filesystem::path& source, const std::optional<std::filesystem::path>& directory = std::nullopt);

// Stages downloaded bytes the same way; more than kMaxStagedDataSize is fileTooLarge before
// anything is made.
[[nodiscard]] Result<std::filesystem::path, StagingError> stageData(
    std::span<const std::uint8_t> bytes, const std::optional<std::filesystem::path>& directory = std::nullopt);

// Removes what an earlier run left in the account's staging folder (a crash between staging and
// saving, a cancelled import whose removal failed), except the files in `keep`, which an import
// still waiting for its answer holds. A failure to remove one item is skipped.
void sweepStagedImports(const std::filesystem::path& accountRoot, const std::set<std::filesystem::path>& keep = {});

}  // namespace rizi::sharing
