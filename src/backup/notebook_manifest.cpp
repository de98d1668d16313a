/*
 * Turns a backup manifest into sealed bytes and back. On the way out the manifest becomes JSON
 * text through the field tables and is then sealed under a label built from its account and
 * notebook. On the way in the steps run in reverse, and the decoded content must then pass its own
 * checks before a caller receives it. A failure at any step is returned as an error, never as a
 * partly filled manifest.
 */
#include "backup/notebook_manifest.hpp"

#include <set>

#include "backup/notebook_archive.hpp"
#include "base/encoding.hpp"
#include "base/json_fields.hpp"
#include "sealing/seal_labels.hpp"

namespace rizi::json {
namespace {

using Manifest = backup::NotebookManifest;

// These keys are part of the stored format: renaming a required one makes manifests sealed earlier
// fail to decode.
constexpr auto kChunkFields =
    fields<Manifest::Chunk>(required("id", &Manifest::Chunk::id), required("sourceHash", &Manifest::Chunk::sourceHash));
constexpr auto kFileFields =
    fields<Manifest::File>(required("path", &Manifest::File::path), required("hash", &Manifest::File::hash),
                           required("chunks", &Manifest::File::chunks));
constexpr auto kManifestFields =
    fields<Manifest>(required("version", &Manifest::version), required("account", &Manifest::account),
                     required("notebook", &Manifest::notebook), required("revision", &Manifest::revision),
                     optional("previous", &Manifest::previous), required("files", &Manifest::files));

}  // namespace

Json Codec<Manifest::Chunk>::encode(const Manifest::Chunk& chunk) {
    return kChunkFields.encode(chunk);
}
Manifest::Chunk Codec<Manifest::Chunk>::decode(const Json& node, DecodeContext& context) {
    return kChunkFields.decode(node, context);
}
Json Codec<Manifest::File>::encode(const Manifest::File& file) {
    return kFileFields.encode(file);
}
Manifest::File Codec<Manifest::File>::decode(const Json& node, DecodeContext& context) {
    return kFileFields.decode(node, context);
}
Json Codec<Manifest>::encode(const Manifest& manifest) {
    return kManifestFields.encode(manifest);
}
Manifest Codec<Manifest>::decode(const Json& node, DecodeContext& context) {
    return kManifestFields.decode(node, context);
}

}  // namespace rizi::json

namespace rizi::backup {

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    return encoding::hexEncode(crypto::sha256(bytes));
}

// The label comes from the manifest's own fields, so both must be set before sealing; `open`
// rebuilds it from its caller's arguments.
BackupResult<std::vector<std::uint8_t>> NotebookManifest::seal(const crypto::SymmetricKey& key) const {
    auto text = json::encodeText(*this);
    if (!text) return fail(std::move(text).error());
    return sealing::sealVaultData(encoding::asBytes(*text), key, sealing::labels::manifest(account, notebook));
}

BackupResult<NotebookManifest> NotebookManifest::open(std::span<const std::uint8_t> sealed,
                                                      const crypto::SymmetricKey& key, std::string_view account,
                                                      std::string_view notebook) {
    // Larger than any capture writes: not a manifest of ours, and not worth opening.
    if (sealed.size() > kLargestSealedSize) return fail(sealing::VaultError::invalidEnvelope);
    auto opened = sealing::openVaultData(sealed, key, sealing::labels::manifest(account, notebook));
    if (!opened) return fail(std::move(opened).error());
    auto manifest = json::decodeText<NotebookManifest>(
        std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()));
    if (!manifest) return fail(std::move(manifest).error());

    const auto& files = manifest->files;
    // The size limit is inclusive: 10,000 files pass, 10,001 do not.
    bool accepted = manifest->version == 1 && manifest->account == account && manifest->notebook == notebook &&
                    manifest->revision >= 1 && !files.empty() && files.size() <= kMostFiles;
    // The views point into the manifest's own strings, so `files` must stay unchanged and unmoved
    // until the last lookup below.
    std::set<std::string_view> paths;
    for (const auto& file : files) {
        if (!accepted) break;
        // A repeated path makes `insert` report false, so two entries for one path refuse the
        // whole manifest.
        accepted = NotebookArchive::isAllowedPath(file.path) && paths.insert(file.path).second;
    }
    // After an early break `paths` is incomplete, but `accepted` is then already false and decides
    // alone.
    if (!accepted || !paths.contains(NotebookArchive::kDatabasePath)) return fail(sealing::VaultError::invalidEnvelope);
    return std::move(manifest).value();
}

}  // namespace rizi::backup
