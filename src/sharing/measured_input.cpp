/*
 * Hands out an open file only when its plaintext fits the limit: openMeasured judges a sealed file
 * by its length on disk before opening it, then checks the opened input's own size for both kinds.
 */
#include "sharing/measured_input.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/files.hpp"
#include "sealing/sealed_data.hpp"

namespace rizi::sharing {

Result<MeasuredInput, MeasureFailure> openMeasured(const std::filesystem::path& file, std::uint64_t limit) {
    const bool sealed = sealing::isVaultPath(file);
    if (sealed) {
        struct stat status {};
        if (::lstat(file.c_str(), &status) != 0) {
            return fail(MeasureFailure{sealing::VaultFileError{files::FileError{"measure", file.string(), errno}}});
        }
        const auto onDisk = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
        // The seal's bytes are allowed for: with a limit of 1000, a sealed file may take 1000 plus
        // kSealedOverhead on disk.
        if (onDisk > limit + sealing::kSealedOverhead) return fail(MeasureFailure{MeasureRefusal::tooLarge});
    }
    auto input = sealing::VaultFileInput::open(file);
    if (!input) {
        if (sealed) return fail(MeasureFailure{std::move(input).error()});
        return fail(MeasureFailure{MeasureRefusal::unreadable});
    }
    const auto size = input->size();
    if (!size) return fail(MeasureFailure{MeasureRefusal::unreadable});
    if (*size > limit) return fail(MeasureFailure{MeasureRefusal::tooLarge});
    return MeasuredInput{std::move(input).value(), *size};
}

}  // namespace rizi::sharing
