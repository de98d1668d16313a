/*
 * Turns a list of snapshots into sealed bytes and back. Sealing goes from snapshots to JSON text
 * to a vault seal under the account's archive label, and openArchive undoes these steps in
 * reverse, then checks the version. Both directions must agree on the label, the two key names and
 * version 1. The header test stands apart and looks at raw file bytes, without any key.
 */
#include "store/whole_store_archive.hpp"

#include <fstream>

#include "sealing/seal_labels.hpp"

namespace rizi::store {
namespace {

constexpr char kSQLiteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// A view, not a copy: the string must stay alive while the span is used, as the local text does in
// both sealArchive overloads.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The first snapshot that cannot be converted fails the whole archive, so no shortened one is
// produced. An empty list gives an empty array.
Result<std::string, json::JsonError> encodeArchive(const WholeStoreArchive& archive) {
    json::Json snapshots = json::Json::array();
    for (const auto& snapshot : archive.snapshots) {
        auto tree = model::snapshotToJson(snapshot);
        if (!tree) return fail(std::move(tree).error());
        snapshots.push_back(std::move(tree).value());
    }
    json::Json root = json::Json::object();
    root["version"] = archive.version;
    root["snapshots"] = std::move(snapshots);
    return json::dumpCompact(root);
}

Result<WholeStoreArchive, json::JsonError> decodeArchive(std::string_view text) {
    return json::decodeText<WholeStoreArchive>(text);
}

Result<bool, files::FileError> hasSQLiteHeader(const std::filesystem::path& file) {
    auto prefix = files::readFilePrefix(file, sizeof kSQLiteHeader);
    if (!prefix) return fail(std::move(prefix).error());
    const auto& bytes = prefix.value();
    // A prefix of fewer than 16 bytes, as from an empty file, gives false and not a failure.
    return bytes.size() == sizeof kSQLiteHeader &&
           std::equal(bytes.begin(), bytes.end(), std::begin(kSQLiteHeader),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

// Leaves the key inside the access object; the overload below is for callers that hold the key
// themselves, such as VaultMigration::writeEmptyArchive.
Result<std::vector<std::uint8_t>, StoreFailure> sealArchive(const std::vector<model::Snapshot>& snapshots,
                                                            const sealing::VaultAccess& access) {
    auto text = encodeArchive(WholeStoreArchive{1, snapshots});
    if (!text) return fail(StoreFailure{std::move(text).error()});
    auto sealed = access.seal(bytesOf(text.value()), sealing::labels::archive(access.accountID()));
    if (!sealed) return fail(StoreFailure{sealed.error()});
    return std::move(sealed).value();
}

Result<std::vector<std::uint8_t>, StoreFailure> sealArchive(const std::vector<model::Snapshot>& snapshots,
                                                            const crypto::SymmetricKey& key,
                                                            std::string_view accountID) {
    auto text = encodeArchive(WholeStoreArchive{1, snapshots});
    if (!text) return fail(StoreFailure{std::move(text).error()});
    return sealing::sealVaultData(bytesOf(text.value()), key, sealing::labels::archive(accountID));
}

Result<std::vector<model::Snapshot>, StoreFailure> openArchive(std::span<const std::uint8_t> sealed,
                                                               const crypto::SymmetricKey& key,
                                                               std::string_view accountID) {
    // The account identifier goes into the label, so it must be the one the archive was sealed
    // with.
    auto opened = sealing::openVaultData(sealed, key, sealing::labels::archive(accountID));
    if (!opened) return fail(StoreFailure{std::move(opened).error()});
    const auto& plain = opened.value();
    auto archive = decodeArchive(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    if (!archive) return fail(StoreFailure{std::move(archive).error()});
    // Decoding accepts any integer here: a document with version 2 decodes and is then refused.
    if (archive->version != 1) return fail(StoreFailure{sealing::VaultError::invalidStore});
    return std::move(archive->snapshots);
}

}  // namespace rizi::store

namespace rizi::json {

// Both keys are required, and their names must match what encodeArchive writes. The version's
// value is left to openArchive.
store::WholeStoreArchive Codec<store::WholeStoreArchive>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    store::WholeStoreArchive archive;
    archive.version = reader.required<std::int64_t>("version");
    archive.snapshots = reader.required<std::vector<model::Snapshot>>("snapshots");
    return archive;
}

}  // namespace rizi::json
