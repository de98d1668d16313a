// A backup's manifest: the input is the manifest's JSON, sealed here under the fixed key and the
// manifest label of the fuzz account and a fixed notebook so that it reaches the decoder and its
// checks. An accepted manifest lists only allowed paths, the record database among them, and
// sealed again it opens to the same manifest.

#include <algorithm>

#include "backup/notebook_archive.hpp"
#include "fuzz_support.hpp"
#include "sealing/seal_labels.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    using backup::NotebookArchive;
    using backup::NotebookManifest;
    constexpr std::string_view kNotebook = "3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b";
    const auto sealed = sealing::sealVaultData(std::span(data, size), fuzz::fixedKey(),
                                               sealing::labels::manifest(fuzz::kAccount, kNotebook));
    auto manifest = NotebookManifest::open(sealed, fuzz::fixedKey(), fuzz::kAccount, kNotebook);
    if (!manifest) return 0;
    const auto& files = manifest->files;
    fuzz::require(std::all_of(files.begin(), files.end(),
                              [](const auto& file) { return NotebookArchive::isAllowedPath(file.path); }),
                  "an accepted manifest lists allowed paths only");
    fuzz::require(std::any_of(files.begin(), files.end(),
                              [](const auto& file) { return file.path == NotebookArchive::kDatabasePath; }),
                  "an accepted manifest lists the record database");
    auto again = manifest->seal(fuzz::fixedKey());
    fuzz::require(again.hasValue(), "an accepted manifest can be sealed");
    auto reopened = NotebookManifest::open(*again, fuzz::fixedKey(), fuzz::kAccount, kNotebook);
    fuzz::require(reopened && *reopened == *manifest, "a sealed manifest opens unchanged");
    return 0;
}
