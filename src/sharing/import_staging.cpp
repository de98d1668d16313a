/*
 * Moves incoming session bytes, from a file or from memory, into sealed files under random names,
 * and clears out those left over. stageFile and stageData settle the target folder, write, and
 * hand back the new path. The default folder can be had only while the notebook is unlocked.
 * Failures run through refusedStaging and refusedWrite, so a caller sees either a locked notebook
 * or an import error. sweepStagedImports stands apart: it works on a root its caller names.
 */
#include "sharing/import_staging.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/uuid.hpp"
#include "sealing/vault_files.hpp"
#include "sharing/measured_input.hpp"
#include "sharing/session_bundle.hpp"

namespace fs = std::filesystem;

namespace rizi::sharing {

namespace {

using Kind = DedoSessionImportError::Kind;

Failure<StagingError> refusedStaging(Kind kind) {
    return fail(StagingError{DedoSessionImportError::of(kind)});
}

// A directory given by the caller is taken as it is; only the default asks whether the notebook is
// open.
Result<fs::path, StagingError> chosenDirectory(const std::optional<fs::path>& directory) {
    if (directory) return *directory;
    return stagingDirectory();
}

// A staged write that failed: a locked notebook says so, anything else is a staging failure.
Failure<StagingError> refusedWrite(const sealing::VaultFileError& error) {
    if (error.is(sealing::VaultError::locked)) return fail(StagingError{sealing::VaultError::locked});
    return refusedStaging(Kind::couldNotStageFile);
}

Result<fs::path, StagingError> writeStaged(std::span<const std::uint8_t> bytes, const fs::path& directory) {
    if (!files::ensureDirectory(directory)) return refusedStaging(Kind::couldNotStageFile);
    const auto destination = directory / (Uuid::random().toString() + ".dedo");
    if (auto written = sealing::writeVaultFile(bytes, destination); !written) {
        static_cast<void>(files::removeFile(destination));
        return refusedWrite(written.error());
    }
    return destination;
}

}  // namespace

std::string StagingError::description() const {
    if (const auto* error = std::get_if<DedoSessionImportError>(&cause)) return error->description();
    return std::string(sealing::description(std::get<sealing::VaultError>(cause)));
}

Result<fs::path, StagingError> stagingDirectory() {
    const auto mounted = sealing::mountedVault();
    if (!mounted || !mounted->access || !mounted->access->isUnlocked()) {
        return fail(StagingError{sealing::VaultError::locked});
    }
    return mounted->root / kStagingDirectoryName;
}

Result<fs::path, StagingError> stageFile(const fs::path& source, const std::optional<fs::path>& directory) {
    // Settled before the source is opened, so a locked notebook is reported even when the source
    // is missing or too large.
    auto target = chosenDirectory(directory);
    if (!target) return fail(std::move(target).error());
    auto opened = openMeasured(source, DedoSessionBundleV2::kMaxBundleSize);
    if (!opened) {
        const auto* refusal = std::get_if<MeasureRefusal>(&opened.error());
        if (refusal && *refusal == MeasureRefusal::tooLarge) return refusedStaging(Kind::fileTooLarge);
        return refusedStaging(Kind::couldNotStageFile);
    }
    if (!files::ensureDirectory(*target)) return refusedStaging(Kind::couldNotStageFile);
    const auto destination = *target / (Uuid::random().toString() + ".dedo");
    // Copied in pieces, so a file up to the limit is never held whole; nothing is at the
    // destination until the whole file was written.
    auto output = sealing::VaultFileOutput::create(destination);
    if (!output) return refusedWrite(output.error());
    std::uint64_t copied = 0;
    // An empty piece marks the end of the file; an absent one is a failure. The sum is checked
    // before the write: with a limit of 10 and pieces of 4, the third makes 12 and is refused with
    // 8 written.
    for (;;) {
        auto piece = opened->input.read(DedoSessionBundleV2::kAudioReadPiece);
        if (!piece || !*piece) return refusedStaging(Kind::couldNotStageFile);
        if ((*piece)->empty()) break;
        copied += (*piece)->size();
        // Past the limit: the file grew after it was measured.
        if (copied > DedoSessionBundleV2::kMaxBundleSize) return refusedStaging(Kind::fileTooLarge);
        if (auto written = output->write((*piece)->span()); !written) return refusedWrite(written.error());
    }
    static_cast<void>(opened->input.close());
    if (auto written = output->commit(); !written) {
        static_cast<void>(files::removeFile(destination));
        return refusedWrite(written.error());
    }
    return destination;
}

Result<fs::path, StagingError> stageData(std::span<const std::uint8_t> bytes,
                                         const std::optional<fs::path>& directory) {
    // Checked ahead of the folder, so too much data is fileTooLarge even when the notebook is
    // locked; exactly the limit still passes.
    if (bytes.size() > kMaxStagedDataSize) return refusedStaging(Kind::fileTooLarge);
    auto target = chosenDirectory(directory);
    if (!target) return fail(std::move(target).error());
    return writeStaged(bytes, *target);
}

void sweepStagedImports(const fs::path& accountRoot, const std::set<fs::path>& keep) {
    const auto folder = accountRoot / kStagingDirectoryName;
    std::error_code error;
    // symlink_status looks at the name itself, so a link in the folder's place is not followed; a
    // missing folder ends the sweep.
    if (!fs::is_directory(fs::symlink_status(folder, error))) return;
    // Gathered first so that removing does not disturb the walk. For a folder A holding x, the
    // walk finds A, then A/x, and the reverse order removes x before A.
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        found.push_back(it->path());
    }
    // Deepest first, so a folder is empty by the time its turn comes; a kept file keeps its folder.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        // Matched by path, so entries of `keep` must begin with accountRoot as it was passed in.
        if (keep.contains(*it)) continue;
        std::error_code ignored;
        fs::remove(*it, ignored);  // a folder goes only once it is empty
    }
}

}  // namespace rizi::sharing
