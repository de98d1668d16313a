// A session bundle read from a file, its recording staged in a scratch folder.
//
// Input: either a whole bundle (it begins with "TAVIBND2") or parts separated by "\n--\n": the
// manifest's JSON, the document, and, when present, the recording. The parts are put together
// behind the magic and the manifest's length; in the manifest "@documentLength@",
// "@documentSHA256@", "@audioLength@" and "@audioSHA256@" become the true values of the parts,
// so mutations reach past the digests.
//
// A bundle that reads has staged exactly its recording, nothing else; one that is refused has
// staged nothing.

#include <filesystem>
#include <fstream>
#include <string>

#include "base/crypto.hpp"
#include "fuzz_support.hpp"
#include "sharing/session_bundle.hpp"

namespace {

using namespace rizi;
namespace fs = std::filesystem;

std::string assembled(std::string_view input) {
    constexpr std::string_view kMagic = sharing::DedoSessionBundleV2::kMagic;
    if (input.substr(0, kMagic.size()) == kMagic) return std::string(input);
    const auto parts = fuzz::split(input, "\n--\n");
    const std::string_view document = parts.size() > 1 ? parts[1] : std::string_view();
    const std::string_view audio = parts.size() > 2 ? parts[2] : std::string_view();
    std::string manifest = fuzz::replaced(parts[0], "@documentLength@", std::to_string(document.size()));
    manifest = fuzz::replaced(manifest, "@documentSHA256@", crypto::sha256HexString(crypto::sha256(document)));
    manifest = fuzz::replaced(manifest, "@audioLength@", std::to_string(audio.size()));
    manifest = fuzz::replaced(manifest, "@audioSHA256@", crypto::sha256HexString(crypto::sha256(audio)));
    std::string bytes(kMagic);
    const auto length = static_cast<std::uint32_t>(manifest.size());
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((length >> shift) & 0xFFU));
    return bytes + manifest + std::string(document) + std::string(audio);
}

std::size_t filesIn(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder, error)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder, error), {}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = fuzz::emptyScratchFolder();
    const auto bundle = folder / "shared.dedo";
    const auto audioFolder = folder / "Audio";
    {
        const auto bytes = assembled(fuzz::asText(data, size));
        std::ofstream out(bundle, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        fuzz::require(static_cast<bool>(out), "the bundle is written");
    }
    const auto contents = sharing::DedoSessionBundleV2::read(
        bundle, audioFolder, [](const fs::path&) { return std::optional<std::uint64_t>(); });
    if (!contents) {
        fuzz::require(filesIn(audioFolder) == 0, "a refused bundle stages nothing");
        return 0;
    }
    if (!contents->audio) {
        fuzz::require(!fs::exists(audioFolder), "a bundle without recording makes no folder");
        return 0;
    }
    fuzz::require(filesIn(audioFolder) == 1 && contents->audio->stagedPath.parent_path() == audioFolder,
                  "a bundle stages its one recording in the folder named");
    std::error_code error;
    fuzz::require(
        fs::file_size(contents->audio->stagedPath, error) == static_cast<std::uintmax_t>(contents->audio->byteSize),
        "the staged recording has the length the manifest gave");
    return 0;
}
