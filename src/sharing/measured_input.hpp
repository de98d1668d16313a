#pragma once

// A session file opened for reading after its length was checked against a limit, so nothing
// above the limit is ever read. A file below the notebook's folder is sealed and opens whole into
// memory: its length on disk, less the seal, is checked before it is opened.

#include <cstdint>
#include <filesystem>
#include <variant>

#include "base/result.hpp"
#include "sealing/vault_files.hpp"

namespace rizi::sharing {

struct MeasuredInput {
    sealing::VaultFileInput input;
    std::uint64_t size = 0;  // the plaintext's length
};

enum class MeasureRefusal {
    tooLarge,
    unreadable,  // a plain file that cannot be opened or measured
};

// A plain file's failures are refusals; a sealed file's failures to open (a locked notebook
// among them) are passed on as they came.
using MeasureFailure = std::variant<MeasureRefusal, sealing::VaultFileError>;

[[nodiscard]] Result<MeasuredInput, MeasureFailure> openMeasured(const std::filesystem::path& file,
                                                                 std::uint64_t limit);

}  // namespace rizi::sharing
