// The record database ("clinical.vault") read from a real SQLite file made from the input:
// each record row's id and sealed payload, and the sealed inventory header, read by load, by
// the read-only check and by the recovery identity.
//
// Input: parts separated by "\n--\n". The first is the header's plaintext, where "@count@" and
// "@digest@" become the true record count and inventory digest of the rows written (the fuzzer
// cannot guess a digest of sealed bytes). Each further part is a row: its id, a line break, and
// its payload's plaintext, sealed with the fixed key for that id. An id starting "blob:" is
// stored as a blob; a payload starting "raw:" is stored as it is, unsealed.

#include <map>

#include "base/encoding.hpp"
#include "fuzz_support.hpp"
#include "sealing/seal_labels.hpp"
#include "sealing/sealed_data.hpp"
#include "store/record_database.hpp"
#include "store/sqlite.hpp"

namespace {

using namespace rizi;
using store::EncryptedRecordDatabase;

constexpr std::string_view kBlobPrefix = "blob:";
constexpr std::string_view kRawPrefix = "raw:";

struct RowInput {
    std::string id;
    bool idAsBlob = false;
    std::vector<std::uint8_t> stored;
};

bool writeRows(const std::filesystem::path& file, const std::vector<RowInput>& rows,
               const std::vector<std::uint8_t>& sealedHeader) {
    auto opened = store::sqlite::Connection::open(file, store::sqlite::kOpenReadWrite);
    if (opened.resultCode != store::sqlite::kOk) return false;
    auto& connection = opened.connection;
    store::sqlite::Statement text;
    store::sqlite::Statement blob;
    store::sqlite::Statement header;
    if (text.prepare(connection, "INSERT OR REPLACE INTO records(id,payload) VALUES (?,?)") != store::sqlite::kOk ||
        blob.prepare(connection, "INSERT OR REPLACE INTO records(id,payload) VALUES (CAST(? AS BLOB),?)") !=
            store::sqlite::kOk ||
        header.prepare(connection, "INSERT OR REPLACE INTO metadata(id,payload) VALUES (1,?)") != store::sqlite::kOk) {
        return false;
    }
    for (const auto& row : rows) {
        auto& statement = row.idAsBlob ? blob : text;
        static_cast<void>(statement.reset());
        if (statement.bindText(1, row.id) != store::sqlite::kOk ||
            statement.bindBlob(2, row.stored) != store::sqlite::kOk || statement.step() != store::sqlite::kDone) {
            return false;
        }
    }
    return header.bindBlob(1, sealedHeader) == store::sqlite::kOk && header.step() == store::sqlite::kDone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split(fuzz::asText(data, size), "\n--\n");
    std::vector<RowInput> rows;
    std::map<std::string, crypto::Sha256Digest> digests;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto part = parts[i];
        const auto lineEnd = part.find('\n');
        RowInput row;
        std::string_view id = part.substr(0, lineEnd);
        const std::string_view payload =
            lineEnd == std::string_view::npos ? std::string_view() : part.substr(lineEnd + 1);
        if (id.starts_with(kBlobPrefix)) {
            row.idAsBlob = true;
            id.remove_prefix(kBlobPrefix.size());
        }
        row.id = std::string(id);
        if (payload.starts_with(kRawPrefix)) {
            const auto raw = fuzz::asBytes(payload.substr(kRawPrefix.size()));
            row.stored.assign(raw.begin(), raw.end());
        } else {
            row.stored = sealing::sealVaultData(fuzz::asBytes(payload), fuzz::fixedKey(),
                                                sealing::labels::record(fuzz::kAccount, row.id));
        }
        // The file keeps the last row of an id, as the inventory here does.
        digests.insert_or_assign(row.id, crypto::sha256(row.stored));
        rows.push_back(std::move(row));
    }
    std::vector<std::string> orderedIDs;
    for (const auto& entry : digests) orderedIDs.push_back(entry.first);
    const auto inventory = EncryptedRecordDatabase::inventoryDigest(digests, orderedIDs);
    const auto headerText = fuzz::replaced(fuzz::replaced(parts[0], "@count@", std::to_string(inventory.count)),
                                           "@digest@", inventory.digest);
    const auto sealedHeader =
        sealing::sealVaultData(fuzz::asBytes(headerText), fuzz::fixedKey(), sealing::labels::inventory(fuzz::kAccount));

    const auto file = fuzz::emptyScratchFolder() / "clinical.vault";
    const auto access = fuzz::unlockedAccess();
    {
        auto created = EncryptedRecordDatabase::open(file, access, true);
        fuzz::require(created.hasValue(), "a new record database can be made");
    }
    if (!writeRows(file, rows, sealedHeader)) return 0;

    static_cast<void>(EncryptedRecordDatabase::readOnlyRecoveryIdentity(file));
    const auto checked = EncryptedRecordDatabase::openReadOnly(file, access);
    auto database = EncryptedRecordDatabase::open(file, access, false);
    fuzz::require(database.hasValue(), "an existing record database opens");
    auto loaded = (*database)->load();
    fuzz::require(loaded.hasValue() == checked.hasValue(), "the read-only check agrees with loading");
    if (!loaded) return 0;

    // What loaded is saved again whole and must load the same.
    fuzz::require((*database)->save({}, {}).hasValue(), "a loaded database saves its header again");
    auto reloaded = (*database)->load();
    fuzz::require(reloaded && *reloaded == *loaded, "a database loads the same after saving its header again");
    return 0;
}
