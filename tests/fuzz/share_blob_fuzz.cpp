// Share blobs of both versions, under one fixed link.
//
// Input beginning with "TAVIENC2" is a version-2 blob file as it stands; input beginning with
// "v1:" is a version-1 blob as it stands; any other input is a plaintext that is sealed here as
// a writer would, in both versions, and must open back to itself. A version-2 blob that is
// refused leaves no bundle behind; one that opens leaves exactly its plaintext.

#include <filesystem>
#include <fstream>

#include "base/encoding.hpp"
#include "base/files.hpp"
#include "fuzz_support.hpp"
#include "sharing/share_blob.hpp"

namespace {

using namespace rizi;
namespace fs = std::filesystem;

const sharing::DedoShareRoute& fixedRoute(std::int64_t version) {
    static const auto make = [](std::int64_t v) {
        std::array<std::uint8_t, 32> key{};
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return sharing::DedoShareRoute(*Uuid::parse("3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b"), key, v);
    };
    static const auto one = make(1);
    static const auto two = make(2);
    return version == 1 ? one : two;
}

void appendBigEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string sealedV2(std::string_view plaintext) {
    const auto& route = fixedRoute(2);
    const auto key = sharing::shareBundleKey(route);
    const std::uint64_t total = plaintext.size();
    const std::uint64_t count = (total + sharing::kShareChunkSize - 1) / sharing::kShareChunkSize;
    std::string out(sharing::kShareBlobMagic);
    appendBigEndian(out, sharing::kShareChunkSize, 4);
    appendBigEndian(out, total, 8);
    appendBigEndian(out, count, 4);
    for (std::uint64_t index = 0; index < count; ++index) {
        const auto piece = plaintext.substr(index * sharing::kShareChunkSize, sharing::kShareChunkSize);
        const auto aad = sharing::shareChunkAAD(route, index, count, total);
        const auto box = crypto::seal(key, encoding::asBytes(piece), encoding::asBytes(aad)).combined();
        appendBigEndian(out, box.size(), 4);
        out.append(box.begin(), box.end());
    }
    return out;
}

std::string decryptV2(std::string_view blob, bool mustOpen) {
    const auto& folder = fuzz::emptyScratchFolder();
    const auto encrypted = folder / "blob.enc";
    const auto bundle = folder / "session.dedo";
    std::ofstream(encrypted, std::ios::binary).write(blob.data(), static_cast<std::streamsize>(blob.size()));
    const auto decrypted = sharing::decryptShareBundleFile(encrypted, bundle, fixedRoute(2));
    fuzz::require(!mustOpen || decrypted.hasValue(), "a well-sealed blob opens");
    fuzz::require(decrypted.hasValue() == fs::exists(bundle), "a bundle exists exactly when the blob opened");
    if (!decrypted) return {};
    std::ifstream in(bundle, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::asText(data, size);
    if (input.starts_with(sharing::kShareBlobMagic)) {
        static_cast<void>(decryptV2(input, false));
        return 0;
    }
    if (input.starts_with("v1:")) {
        static_cast<void>(sharing::decryptShareV1(fuzz::asBytes(input.substr(3)), fixedRoute(1)));
        return 0;
    }
    if (input.empty()) return 0;
    fuzz::require(decryptV2(sealedV2(input), true) == input, "a sealed plaintext opens back to itself");
    const auto key = *crypto::SymmetricKey::fromBytes(fixedRoute(1).key);
    const auto aad = sharing::shareV1AAD(fixedRoute(1));
    const auto box = crypto::seal(key, fuzz::asBytes(input), encoding::asBytes(aad)).combined();
    const auto opened = sharing::decryptShareV1(box, fixedRoute(1));
    fuzz::require(opened && std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()) == input,
                  "a sealed version-1 plaintext opens back to itself");
    return 0;
}
