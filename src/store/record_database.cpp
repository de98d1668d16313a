#include "store/record_database.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/encoding.hpp"
#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/parallel.hpp"
#include "base/unicode.hpp"
#include "base/uuid.hpp"
#include "sealing/seal_labels.hpp"
#include "store/record_reader.hpp"

namespace rizi::json {

template <>
struct Codec<store::EncryptedRecordDatabase::Header> {
    using Header = store::EncryptedRecordDatabase::Header;
    static constexpr auto kFields = fields<Header>(
        required("version", &Header::version), required("count", &Header::count), required("digest", &Header::digest));
    static Json encode(const Header& header) { return kFields.encode(header); }
    static Header decode(const Json& node, DecodeContext& context) { return kFields.decode(node, context); }
};

}  // namespace rizi::json

namespace rizi::store {
namespace {

using sealing::VaultError;

constexpr std::string_view kLogCategory = "EncryptedNotebook";

constexpr const char* kPragmas[] = {
    "PRAGMA journal_mode=DELETE",
    "PRAGMA synchronous=FULL",
    // Only honoured on macOS; a no-op here, kept so every build runs the same sequence.
    "PRAGMA fullfsync=ON",
    "PRAGMA secure_delete=ON",
    "PRAGMA temp_store=MEMORY",
    // A connection setting only (nothing stored changes): with SQLite's default 2 MB of page
    // cache a large save spills mid-transaction, syncing and re-reading pages it just wrote. The
    // cache fills only as pages are used.
    "PRAGMA cache_size=-32768",
};
// Pages of a new file: large enough that a sealed record of a few kilobytes stays in its leaf
// page (SQLite keeps a row in the page while it takes under about a sixteenth of it), so reading
// a row is one page and no overflow chain, and the opening reads few, large pages.
constexpr const char* kNewFilePageSize = "PRAGMA page_size=32768";
// No existence guard: they are meant for a new, empty file, so creating over an existing
// database fails rather than silently adopting it.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE records (id TEXT PRIMARY KEY NOT NULL, payload BLOB NOT NULL) WITHOUT ROWID",
    "CREATE TABLE metadata (id INTEGER PRIMARY KEY CHECK(id=1), payload BLOB NOT NULL)",
};
constexpr std::string_view kSelectRecordsFrom = "SELECT id, payload FROM records";
constexpr std::string_view kSelectHeader = "SELECT payload FROM metadata WHERE id=1";
constexpr std::string_view kUpsertRecord = "INSERT OR REPLACE INTO records(id,payload) VALUES (?,?)";
constexpr std::string_view kDeleteRecord = "DELETE FROM records WHERE id=?";
constexpr std::string_view kUpsertHeader = "INSERT OR REPLACE INTO metadata(id,payload) VALUES (1,?)";

// The opening reads id ranges of at least this many rows, up to this many ranges per thread;
// rows are opened between checks of the unlocked state.
constexpr std::size_t kLeastRowsPerRange = 2048;
constexpr std::size_t kRangesPerThread = 16;
constexpr std::size_t kRowsPerUnlockCheck = 64;
// The opening reads each page once, in id order: the pages on the way down from the root and the
// current leaf are all it uses again. A cache that small stays in the processor's own caches and
// takes no fresh memory for every page read.
constexpr const char* kOpeningCacheSize = "PRAGMA cache_size=16";
constexpr std::string_view kRecoveryIdentityPrefix = "v2:";

StoreFailure failure(VaultError error) {
    return StoreFailure{error};
}

// Logs the connection's codes (read before it is closed) and never a payload or a key.
StoreFailure logFailure(const sqlite::Connection& connection, std::string_view operation) {
    log::write(log::Level::error, kLogCategory, "Local persistence failure",
               {log::field("operation", operation), log::field("sqlite", connection.extendedErrorCode()),
                log::field("os", connection.systemErrorNumber())});
    return failure(VaultError::invalidStore);
}

// The statement's first word names the operation in the log: "PRAGMA" or "CREATE".
std::string_view firstWord(std::string_view sql) {
    return sql.substr(0, sql.find_first_of(" \t\n"));
}

// Ids are counted in user-perceived characters; the ids the notebook writes are plain ASCII.
bool hasRecordIDLength(std::string_view id) {
    const bool plainASCII =
        std::all_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
    if (plainASCII) return id.size() == EncryptedRecordDatabase::kRecordIDLength;
    return unicode::graphemeCount(id) == EncryptedRecordDatabase::kRecordIDLength;
}

std::string recoveryIdentityOf(std::span<const std::uint8_t> sealedHeader) {
    const auto digest = crypto::sha256(sealedHeader);
    return std::string(kRecoveryIdentityPrefix) + encoding::hexEncode(digest);
}

EncryptedRecordDatabase::Header headerOf(RecordInventory& inventory) {
    return EncryptedRecordDatabase::Header{EncryptedRecordDatabase::kHeaderVersion,
                                           static_cast<std::int64_t>(inventory.size()),
                                           encoding::hexEncode(inventory.digest())};
}

std::filesystem::path journalOf(std::filesystem::path file) {
    file += "-journal";
    return file;
}

// The file must be there already and not be a symbolic link; a missing file is an unreadable
// store and gets no lock file beside it.
Result<void, StoreFailure> requireStoreFile(const std::filesystem::path& file) {
    auto present = files::existsNoFollow(file);
    if (!present) return fail(StoreFailure{std::move(present).error()});
    if (!present.value()) return fail(failure(VaultError::invalidStore));
    return {};
}

Result<NotebookLock, StoreFailure> lockExistingStore(const std::filesystem::path& file) {
    if (auto present = requireStoreFile(file); !present) return fail(std::move(present).error());
    return NotebookLock::acquire(file);
}

// Makes the rename durable; a failure only weakens durability, so it is ignored.
void syncDirectory(const std::filesystem::path& directory) {
    const auto path = directory.empty() ? std::filesystem::path(".") : directory;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    static_cast<void>(::fsync(fd));
    ::close(fd);
}

}  // namespace

EncryptedRecordDatabase::EncryptedRecordDatabase(PrivateTag, std::filesystem::path file,
                                                 std::shared_ptr<sealing::VaultAccess> access,
                                                 sqlite::Connection connection, NotebookLock lock)
    : file_(std::move(file)), access_(std::move(access)), lock_(std::move(lock)), connection_(std::move(connection)) {
    RIZI_EXPECTS(access_ != nullptr);
}

// ---- Opening ---------------------------------------------------------------------------------

namespace {

// A store at a path SQLite cannot take is refused before anything is made: SQLite itself would
// refuse the journal of a longer path only at the first write, after the file was made.
Result<void, StoreFailure> refuseLongPath(const std::filesystem::path& file) {
    if (file.native().size() + std::string_view("-journal").size() <= sqlite::kLongestFilePath) return {};
    return fail(StoreFailure{files::FileError{"open the notebook", file.native(), ENAMETOOLONG}});
}

}  // namespace

Result<sqlite::Connection, StoreFailure> EncryptedRecordDatabase::openConnection(const std::filesystem::path& file,
                                                                                 bool createIfMissing) {
    if (auto fits = refuseLongPath(file); !fits) return fail(std::move(fits).error());
    int flags = sqlite::kOpenReadWrite | sqlite::kOpenNoFollow;
    if (createIfMissing) {
        flags |= sqlite::kOpenCreate;
    } else if (auto present = requireStoreFile(file); !present) {
        return fail(std::move(present).error());
    }

    auto opened = sqlite::Connection::open(file, flags);
    if (opened.resultCode != sqlite::kOk) {
        auto logged = logFailure(opened.connection, "open");
        opened.connection.close();
        return fail(std::move(logged));
    }
    sqlite::Connection connection = std::move(opened.connection);

    static_cast<void>(connection.setBusyTimeout(kBusyTimeoutMilliseconds));
    auto run = [&connection](const char* sql) -> Result<void, StoreFailure> {
        if (connection.execute(sql) == sqlite::kOk) return {};
        auto logged = logFailure(connection, firstWord(sql));
        connection.close();
        return fail(std::move(logged));
    };
    for (const char* pragma : kPragmas) {
        if (auto ran = run(pragma); !ran) return fail(std::move(ran).error());
    }
    if (createIfMissing) {
        // Before anything is written; an existing file keeps the size it was made with.
        if (auto ran = run(kNewFilePageSize); !ran) return fail(std::move(ran).error());
        for (const char* create : kCreateTables) {
            if (auto ran = run(create); !ran) return fail(std::move(ran).error());
        }
        if (auto mode = files::setMode(file, 0600); !mode) {
            connection.close();
            return fail(StoreFailure{std::move(mode).error()});
        }
    }
    return connection;
}

Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> EncryptedRecordDatabase::open(
    const std::filesystem::path& file, std::shared_ptr<sealing::VaultAccess> access, bool createIfMissing) {
    if (auto fits = refuseLongPath(file); !fits) return fail(std::move(fits).error());
    auto lock = createIfMissing ? NotebookLock::acquire(file) : lockExistingStore(file);
    if (!lock) return fail(std::move(lock).error());
    return openHolding(file, std::move(access), createIfMissing, std::move(lock).value());
}

Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> EncryptedRecordDatabase::openHolding(
    const std::filesystem::path& file, std::shared_ptr<sealing::VaultAccess> access, bool createIfMissing,
    NotebookLock lock) {
    auto connection = openConnection(file, createIfMissing);
    if (!connection) return fail(std::move(connection).error());
    return std::make_unique<EncryptedRecordDatabase>(PrivateTag{}, file, std::move(access),
                                                     std::move(connection).value(), std::move(lock));
}

Result<void, StoreFailure> EncryptedRecordDatabase::ensureConnection() {
    if (connection_) return {};
    auto connection = openConnection(file_, false);
    if (!connection) return fail(std::move(connection).error());
    connection_ = std::move(connection).value();
    return {};
}

// ---- Loading ---------------------------------------------------------------------------------

// The key is read, and the unlocked state checked again after opening, each under the access's
// lock, which is never held across SQL work. A lock that lands while a payload is being opened
// ends the load right after that payload.
Result<SecureBytes, StoreFailure> EncryptedRecordDatabase::openPayload(std::span<const std::uint8_t> sealed,
                                                                       const std::string& label) const {
    auto key = access_->currentKey();
    if (!key) return fail(failure(key.error()));
    auto plaintext = sealing::openVaultData(sealed, *key, label);
    if (!plaintext) return fail(StoreFailure{std::move(plaintext).error()});
    if (!access_->isUnlocked()) return fail(failure(VaultError::locked));
    return std::move(plaintext).value();
}

Result<std::vector<EncryptedRecordDatabase::Row>, StoreFailure> EncryptedRecordDatabase::load() {
    return loadEach<Row>([](std::string_view id, std::span<const std::uint8_t> plaintext) -> Result<Row, StoreFailure> {
        return Row{std::string(id), std::string(reinterpret_cast<const char*>(plaintext.data()), plaintext.size())};
    });
}

Result<void, StoreFailure> EncryptedRecordDatabase::loadInto(RowVisitor& visitor) {
    if (auto connected = ensureConnection(); !connected) return fail(std::move(connected).error());
    {
        // A file without the table fails here once, logged, rather than in every range.
        sqlite::Statement probe;
        if (probe.prepare(connection_, kSelectRecordsFrom) != sqlite::kOk)
            return fail(logFailure(connection_, "prepare"));
    }

    // The ids are split into many more ranges than threads, so a thread the machine holds back
    // delays the whole only by the range it holds. Each thread reads on a connection of its own,
    // inside one read transaction, taking the next range when it is done with one. Ids are evenly
    // spread digests, so each range holds about its share of the rows. The first range takes
    // everything below its end and the last everything from its start, so a row of any id is
    // read by one of them.
    const std::size_t expectedRows = headerCountHint();
    const std::size_t threads = availableProcessors();
    const std::size_t ranges =
        std::clamp<std::size_t>(expectedRows / kLeastRowsPerRange, 1, threads * kRangesPerThread);
    const std::size_t readers = std::min(threads, ranges);
    std::vector<std::string> bounds;  // bounds[i]: where range i + 1 starts
    for (std::size_t range = 1; range < ranges; ++range) {
        const auto start = static_cast<std::uint16_t>(0x10000 * range / ranges);
        bounds.push_back(encoding::hexEncode(
            std::vector<std::uint8_t>{static_cast<std::uint8_t>(start >> 8U), static_cast<std::uint8_t>(start)}));
    }
    visitor.begin(ranges, expectedRows);

    // Every range writes its entries straight into the inventory, into slots sized for its share
    // and a margin; what does not fit there waits beside.
    RecordInventory inventory;
    const std::size_t perRange = RowVisitor::rowsPerRange(ranges, expectedRows);
    const auto slots = inventory.openSlots(ranges * perRange);
    // Written for every row by the thread reading the range.
    struct alignas(kCacheLineBytes) Range {
        std::size_t first = 0;  // of its slots, in the inventory
        std::span<RecordInventory::Entry> slots;
        std::size_t count = 0;
        std::vector<RecordInventory::Entry> beyond;  // entries past its slots
        std::optional<StoreFailure> failure;
        bool read = false;

        [[nodiscard]] const RecordInventory::Entry* last() const {
            if (count == 0) return nullptr;
            return count <= slots.size() ? &slots[count - 1] : &beyond.back();
        }
        void add(RecordInventory::Entry entry) {
            if (count < slots.size()) {
                slots[count] = std::move(entry);
            } else {
                beyond.push_back(std::move(entry));
            }
            ++count;
        }
    };
    std::vector<Range> results(ranges);
    for (std::size_t range = 0; range < ranges; ++range) {
        results[range].first = range * perRange;
        results[range].slots = slots.subspan(range * perRange, perRange);
    }
    std::atomic<std::size_t> nextRange{0};
    std::atomic<std::size_t> firstFailed{ranges};
    const auto stop = [&](std::size_t range, StoreFailure reason) {
        results[range].failure = std::move(reason);
        std::size_t seen = firstFailed.load();
        while (range < seen && !firstFailed.compare_exchange_weak(seen, range)) {
        }
    };

    // Ranges settle in id order as soon as all before them are read, on whichever thread finished
    // the range that let them in, so the inventory's digest is mostly known when the last range
    // is read. A range that outgrew its slots stops the settling: moved down, its entries could
    // land on slots still being written. It and the ranges after it join once all are read.
    std::mutex joining;
    std::size_t nextToJoin = 0;
    bool someoneJoins = false;
    const auto finished = [&](std::size_t range) {
        std::unique_lock lock(joining);
        results[range].read = true;
        if (someoneJoins) return;
        someoneJoins = true;
        while (nextToJoin < ranges && results[nextToJoin].read && !results[nextToJoin].failure &&
               results[nextToJoin].beyond.empty()) {
            const auto& settling = results[nextToJoin++];
            lock.unlock();
            inventory.settle(settling.first, settling.count);
            lock.lock();
        }
        someoneJoins = false;
    };

    const auto readRange = [&](std::size_t range, sqlite::Connection& connection, RowOpener& opener,
                               std::size_t& rowsSinceCheck) {
        auto& entries = results[range];
        // The range's end is checked here, not in SQL: SQLite would compare it with each whole
        // row, copying every row longer than its page to do so.
        std::string sql(kSelectRecordsFrom);
        if (range != 0) sql += " WHERE id >= ?1";
        sql += " ORDER BY id";
        const bool bounded = range + 1 != ranges;
        const std::string_view end = bounded ? std::string_view(bounds[range]) : std::string_view();
        sqlite::Statement records;
        if (records.prepare(connection, sql) != sqlite::kOk) return stop(range, failure(VaultError::invalidStore));
        if (range != 0 && records.bindText(1, bounds[range - 1]) != sqlite::kOk) {
            return stop(range, failure(VaultError::invalidStore));
        }
        for (;;) {
            if (firstFailed.load(std::memory_order_relaxed) < range) return;
            const int stepped = records.step();
            if (stepped == sqlite::kDone) break;
            // Ids must come strictly ascending: that also refuses an id stored twice.
            if (stepped != sqlite::kRow || records.columnType(0) != sqlite::kText) {
                return stop(range, failure(VaultError::invalidStore));
            }
            const std::string_view id = records.columnText(0);
            if (bounded && id >= end) break;
            RecordId rowID(id);
            if (const auto* last = entries.last(); !hasRecordIDLength(id) || (last != nullptr && !(last->id < rowID))) {
                return stop(range, failure(VaultError::invalidStore));
            }
            // Hashed and opened where the statement holds the row, with no copy of our own.
            const auto sealed = sealedPayload(records, 1);
            const auto digest = opener.digestOf(sealed);
            auto plaintext = opener.open(id, sealed);
            if (!plaintext) return stop(range, std::move(plaintext).error());
            // The key is taken once per thread and the unlocked state checked every few rows,
            // so the threads do not queue on the access's lock for every row.
            if (++rowsSinceCheck == kRowsPerUnlockCheck) {
                rowsSinceCheck = 0;
                if (!access_->isUnlocked()) return stop(range, failure(VaultError::locked));
            }
            if (auto visited = visitor.visit(range, id, digest, plaintext.value()); !visited) {
                return stop(range, std::move(visited).error());
            }
            entries.add(RecordInventory::Entry{std::move(rowID), digest});
        }
        if (!access_->isUnlocked()) return stop(range, failure(VaultError::locked));
    };

    parallelFor(readers, 1, [&](std::size_t begin, std::size_t end) {
        for (auto slot = begin; slot < end; ++slot) {
            std::optional<RowOpener> opener;
            // Its own connection for the opening only: later reads are the store's (RecordReader).
            std::optional<sqlite::Connection> own;
            std::optional<sqlite::Transaction> transaction;
            sqlite::Connection* connection = nullptr;
            std::size_t rowsSinceCheck = 0;
            for (auto range = nextRange.fetch_add(1); range < ranges; range = nextRange.fetch_add(1)) {
                // A thread that finds no range left makes nothing.
                if (connection == nullptr && firstFailed.load() > range) {
                    auto made = RowOpener::make(*access_);
                    auto opened = openReadOnlyConnection(file_);
                    if (!made || !opened) {
                        stop(range, !made ? std::move(made).error() : std::move(opened).error());
                        break;
                    }
                    opener.emplace(std::move(made).value());
                    connection = &own.emplace(std::move(opened).value());
                    transaction.emplace(*connection);
                    if (connection->execute(kOpeningCacheSize) != sqlite::kOk ||
                        transaction->begin("BEGIN") != sqlite::kOk) {
                        stop(range, failure(VaultError::invalidStore));
                        break;
                    }
                }
                if (connection != nullptr) readRange(range, *connection, *opener, rowsSinceCheck);
                finished(range);
            }
            if (transaction) static_cast<void>(transaction->rollback());
        }
    });
    if (const auto failed = firstFailed.load(); failed < ranges) return fail(std::move(*results[failed].failure));
    std::vector<RecordInventory::Entry> rest;
    for (; nextToJoin < ranges; ++nextToJoin) {
        auto& range = results[nextToJoin];
        const auto inSlots = range.slots.first(std::min(range.count, range.slots.size()));
        std::move(inSlots.begin(), inSlots.end(), std::back_inserter(rest));
        std::move(range.beyond.begin(), range.beyond.end(), std::back_inserter(rest));
    }
    inventory.closeSlots();
    inventory.append(rest);

    sqlite::Statement metadata;
    if (metadata.prepare(connection_, kSelectHeader) != sqlite::kOk) return fail(logFailure(connection_, "prepare"));
    if (metadata.step() != sqlite::kRow) return fail(failure(VaultError::invalidStore));
    const auto sealedHeader = sealedPayload(metadata, 0);
    auto headerText = openPayload(sealedHeader, sealing::labels::inventory(access_->accountID()));
    if (!headerText) return fail(std::move(headerText).error());
    const std::string_view headerJson(reinterpret_cast<const char*>(headerText->data()), headerText->size());
    auto header = json::decodeText<Header>(headerJson);
    if (!header) return fail(StoreFailure{std::move(header).error()});

    // Equal in all three fields, so a header of any other version is refused too.
    if (!(*header == headerOf(inventory))) return fail(failure(VaultError::invalidStore));

    inventory_ = std::move(inventory);
    recoveryIdentity_ = recoveryIdentityOf(sealedHeader);
    return {};
}

std::size_t EncryptedRecordDatabase::headerCountHint() const {
    constexpr std::int64_t kMostRowsExpected = 100'000'000;
    sqlite::Statement metadata;
    if (metadata.prepare(connection_, kSelectHeader) != sqlite::kOk || metadata.step() != sqlite::kRow ||
        metadata.columnType(0) == sqlite::kNull) {
        return 0;
    }
    auto text = openPayload(metadata.columnBlob(0), sealing::labels::inventory(access_->accountID()));
    if (!text) return 0;
    auto header = json::decodeText<Header>(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!header || header->count < 0 || header->count > kMostRowsExpected) return 0;
    return static_cast<std::size_t>(header->count);
}

Result<std::vector<SecureBytes>, StoreFailure> EncryptedRecordDatabase::readPayloads(
    const std::vector<std::string>& ids) {
    std::vector<crypto::Sha256Digest> digests(ids.size());
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const auto* known = inventory_.find(ids[index]);
        if (known == nullptr) return fail(failure(VaultError::invalidStore));
        digests[index] = *known;
    }
    std::vector<SecureBytes> payloads(ids.size());
    RecordReader reader(file_, access_);
    auto read = reader.readEach(ids, digests, [&](std::size_t index, std::span<const std::uint8_t> plaintext) {
        payloads[index] = SecureBytes(plaintext);
        return Result<void, StoreFailure>{};
    });
    if (!read) return fail(std::move(read).error());
    return payloads;
}

// ---- Saving ----------------------------------------------------------------------------------

Result<void, StoreFailure> EncryptedRecordDatabase::save(const std::vector<Row>& upserts,
                                                         const std::vector<std::string>& deletes) {
    if (auto connected = ensureConnection(); !connected) return fail(std::move(connected).error());
    const std::string& accountID = access_->accountID();

    // Everything is sealed before any SQL runs, so a lock cannot leave a half-written save.
    std::vector<SealedRow> sealedRows;
    sealedRows.reserve(upserts.size());
    for (const auto& row : upserts) {
        auto sealed = access_->seal(encoding::asBytes(row.payload), sealing::labels::record(accountID, row.id));
        if (!sealed) return fail(failure(sealed.error()));
        sealedRows.push_back(SealedRow{&row.id, std::move(sealed).value()});
    }
    // Written in id order, so the rows go to neighbouring pages; the last of an id still wins.
    std::stable_sort(sealedRows.begin(), sealedRows.end(),
                     [](const SealedRow& a, const SealedRow& b) { return *a.id < *b.id; });

    // The inventory changes in place and is put back if anything below fails.
    std::vector<RecordInventory::Entry> changed;
    changed.reserve(sealedRows.size());
    for (const auto& row : sealedRows) changed.push_back(RecordInventory::Entry{*row.id, crypto::sha256(row.payload)});
    auto undo = inventory_.apply(std::move(changed), deletes);
    auto written = [&]() -> Result<std::string, StoreFailure> {
        auto headerJson = json::encodeText(headerOf(inventory_));
        if (!headerJson) return fail(StoreFailure{std::move(headerJson).error()});
        auto sealedHeader = access_->seal(encoding::asBytes(*headerJson), sealing::labels::inventory(accountID));
        if (!sealedHeader) return fail(failure(sealedHeader.error()));

        sqlite::Transaction transaction(connection_);
        if (transaction.begin("BEGIN IMMEDIATE") != sqlite::kOk) return fail(logFailure(connection_, "BEGIN"));
        auto rows = writeRows(sealedRows, deletes, *sealedHeader);
        if (rows && transaction.commit() != sqlite::kOk) rows = fail(logFailure(connection_, "COMMIT"));
        if (!rows) {
            if (transaction.rollback() != sqlite::kOk) static_cast<void>(logFailure(connection_, "ROLLBACK"));
            return fail(std::move(rows).error());
        }
        return recoveryIdentityOf(*sealedHeader);
    }();
    if (!written) {
        inventory_.revert(std::move(undo));
        return fail(std::move(written).error());
    }
    recoveryIdentity_ = std::move(written).value();
    return {};
}

Result<void, StoreFailure> EncryptedRecordDatabase::writeRows(const std::vector<SealedRow>& rows,
                                                              const std::vector<std::string>& deletes,
                                                              const std::vector<std::uint8_t>& sealedHeader) {
    // Each statement is prepared once and reset per row.
    sqlite::Statement upsert;
    if (upsert.prepare(connection_, kUpsertRecord) != sqlite::kOk) return fail(logFailure(connection_, "prepare"));
    for (const auto& row : rows) {
        static_cast<void>(upsert.reset());
        static_cast<void>(upsert.clearBindings());
        if (upsert.bindText(1, *row.id) != sqlite::kOk || upsert.bindBlob(2, row.payload) != sqlite::kOk) {
            return fail(failure(VaultError::invalidStore));
        }
        if (upsert.step() != sqlite::kDone) return fail(logFailure(connection_, "writeRecord"));
    }

    sqlite::Statement remove;
    if (remove.prepare(connection_, kDeleteRecord) != sqlite::kOk) return fail(logFailure(connection_, "prepare"));
    for (const auto& id : deletes) {
        static_cast<void>(remove.reset());
        static_cast<void>(remove.clearBindings());
        if (remove.bindText(1, id) != sqlite::kOk) return fail(failure(VaultError::invalidStore));
        if (remove.step() != sqlite::kDone) return fail(logFailure(connection_, "deleteRecord"));
    }

    sqlite::Statement header;
    if (header.prepare(connection_, kUpsertHeader) != sqlite::kOk) return fail(logFailure(connection_, "prepare"));
    if (header.bindBlob(1, sealedHeader) != sqlite::kOk) return fail(failure(VaultError::invalidStore));
    if (header.step() != sqlite::kDone) return fail(logFailure(connection_, "writeInventory"));
    return {};
}

// ---- Rebuilding ------------------------------------------------------------------------------

Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> EncryptedRecordDatabase::rebuild(
    const std::vector<Row>& rows, const std::filesystem::path& file, std::shared_ptr<sealing::VaultAccess> access) {
    const auto directory = file.parent_path();
    const auto temporary = directory / ("." + file.filename().string() + ".migration-" + Uuid::random().toString());

    auto replaced = [&]() -> Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> {
        // The temporary file is made under the target's lock, which the result keeps.
        auto lock = NotebookLock::acquire(file);
        if (!lock) return fail(std::move(lock).error());
        auto opened = openHolding(temporary, std::move(access), true, std::move(lock).value());
        if (!opened) return fail(std::move(opened).error());
        auto database = std::move(opened).value();
        if (auto saved = database->save(rows, {}); !saved) return fail(std::move(saved).error());
        auto loaded = database->load();
        if (!loaded) return fail(std::move(loaded).error());

        std::map<std::string_view, std::string_view> expected;
        for (const auto& row : rows) expected.insert_or_assign(row.id, row.payload);
        std::map<std::string_view, std::string_view> readBack;
        for (const auto& row : *loaded) readBack.insert_or_assign(row.id, row.payload);
        if (expected != readBack) return fail(failure(VaultError::invalidStore));

        database->connection_.close();
        // A journal left beside the target belongs to the file being replaced; SQLite would
        // read it as hot and roll the old file's pages into the new one. It goes right before
        // the rename and, should one have appeared in between, right after.
        const auto targetJournal = journalOf(file);
        if (auto removed = files::removeFile(targetJournal); !removed) return fail(StoreFailure{removed.error()});
        if (::rename(temporary.c_str(), file.c_str()) != 0) {
            const int error = errno;
            return fail(StoreFailure{files::FileError{"replace", file.string(), error != 0 ? error : EIO}});
        }
        if (auto removed = files::removeFile(targetJournal); !removed) return fail(StoreFailure{removed.error()});

        database->file_ = file;
        syncDirectory(directory);
        return database;
    }();

    // Leftovers go in every case; after success the temporary path is already gone.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    std::filesystem::remove(journalOf(temporary), ignored);
    return replaced;
}

// ---- Read-only operations --------------------------------------------------------------------

Result<void, StoreFailure> EncryptedRecordDatabase::openReadOnly(const std::filesystem::path& file,
                                                                 std::shared_ptr<sealing::VaultAccess> access) {
    auto lock = lockExistingStore(file);
    if (!lock) return fail(std::move(lock).error());
    return verifyHolding(file, std::move(access), std::move(lock).value());
}

Result<void, StoreFailure> EncryptedRecordDatabase::verifyWithoutLock(const std::filesystem::path& file,
                                                                      std::shared_ptr<sealing::VaultAccess> access) {
    if (auto present = requireStoreFile(file); !present) return fail(std::move(present).error());
    return verifyHolding(file, std::move(access), NotebookLock::none());
}

Result<void, StoreFailure> EncryptedRecordDatabase::verifyHolding(const std::filesystem::path& file,
                                                                  std::shared_ptr<sealing::VaultAccess> access,
                                                                  NotebookLock lock) {
    auto connection = openReadOnlyConnection(file);
    if (!connection) return fail(std::move(connection).error());
    EncryptedRecordDatabase database(PrivateTag{}, file, std::move(access), std::move(connection).value(),
                                     std::move(lock));

    // One read transaction, so the rows and the header come from the same state of the file.
    sqlite::Transaction transaction(database.connection_);
    if (transaction.begin("BEGIN") != sqlite::kOk) return fail(failure(VaultError::invalidStore));
    RowVisitor checkOnly;
    auto loaded = database.loadInto(checkOnly);
    static_cast<void>(transaction.rollback());
    if (!loaded) return fail(std::move(loaded).error());
    return {};
}

Result<std::string, StoreFailure> EncryptedRecordDatabase::readOnlyRecoveryIdentity(const std::filesystem::path& file) {
    auto lock = lockExistingStore(file);
    if (!lock) return fail(std::move(lock).error());
    return recoveryIdentityWithoutLock(file);
}

Result<sqlite::Connection, StoreFailure> EncryptedRecordDatabase::openQueryOnlyConnection(
    const std::filesystem::path& file) {
    return openReadOnlyConnection(file);
}

Result<std::string, StoreFailure> EncryptedRecordDatabase::recoveryIdentityWithoutLock(
    const std::filesystem::path& file) {
    auto connection = openReadOnlyConnection(file);
    if (!connection) return fail(std::move(connection).error());

    sqlite::Statement metadata;
    if (metadata.prepare(*connection, kSelectHeader) != sqlite::kOk) return fail(failure(VaultError::invalidStore));
    if (metadata.step() != sqlite::kRow || metadata.columnType(0) == sqlite::kNull) {
        return fail(failure(VaultError::invalidStore));
    }
    return recoveryIdentityOf(metadata.columnBlob(0));
}

// ---- Inventory -------------------------------------------------------------------------------

EncryptedRecordDatabase::Header EncryptedRecordDatabase::inventoryDigest(
    const std::map<std::string, crypto::Sha256Digest>& digests, const std::vector<std::string>& orderedIDs) {
    // Each id's bytes and then its payload's 32 raw digest bytes, with no separators.
    crypto::Sha256Hasher hasher;
    for (const auto& id : orderedIDs) {
        const auto found = digests.find(id);
        RIZI_EXPECTS(found != digests.end());
        hasher.update(id);
        hasher.update(found->second);
    }
    return Header{kHeaderVersion, static_cast<std::int64_t>(orderedIDs.size()), encoding::hexEncode(hasher.finalize())};
}

}  // namespace rizi::store
