/*
 * Fetches sealed rows by id from SQLite, checks each against an expected digest, opens it and
 * passes the plaintext to a visitor. RecordReader::readEach sorts the request by id and cuts it
 * into runs handled in parallel, each with its own connection, transaction and RowOpener, so the
 * runs share no mutable reading state. Failures are gathered per run and reduced to one at the
 * end. Connections are opened as runs need them and stay with the reader for later calls, under a
 * mutex held for the whole read.
 */
#include "store/record_reader.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

#include "base/contracts.hpp"
#include "base/parallel.hpp"
#include "sealing/seal_labels.hpp"
#include "store/record_database.hpp"

namespace rizi::store {
namespace {

using sealing::VaultError;

constexpr std::string_view kSelectRecord = "SELECT payload FROM records WHERE id=?";
// Rows are read in runs of at least this many per thread.
constexpr std::size_t kLeastRowsPerReadRun = 64;
// Rows are sought one by one, far apart in the file, so a larger cache keeps little that the next
// seek needs; its fresh memory cost the first reads after an opening more than it saved them.
constexpr const char* kReaderCacheSize = "PRAGMA cache_size=16";

}  // namespace

// ---- RowOpener -------------------------------------------------------------------------------

Result<RowOpener, StoreFailure> RowOpener::make(const sealing::VaultAccess& access) {
    auto key = access.currentKey();
    if (!key) return fail(StoreFailure{key.error()});
    return RowOpener(key.value(), access.accountID());
}

RowOpener::RowOpener(const crypto::SymmetricKey& key, std::string_view accountID)
    : opener_(key), label_(sealing::labels::record(accountID, {})), labelPrefixLength_(label_.size()) {
    label_.reserve(labelPrefixLength_ + EncryptedRecordDatabase::kRecordIDLength);
}

Result<std::span<const std::uint8_t>, StoreFailure> RowOpener::open(std::string_view id,
                                                                    std::span<const std::uint8_t> sealed) {
    // Cuts off the previous row's id; without this the ids would pile up and the label would match
    // no row.
    label_.resize(labelPrefixLength_);
    label_.append(id);
    if (auto opened = opener_.open(sealed, label_, plaintext_); !opened) {
        return fail(StoreFailure{std::move(opened).error()});
    }
    return std::span<const std::uint8_t>(plaintext_.span());
}

std::span<const std::uint8_t> sealedPayload(const sqlite::Statement& statement, int column) {
    return statement.columnType(column) == sqlite::kNull ? std::span<const std::uint8_t>()
                                                         : statement.columnBlob(column);
}

Result<sqlite::Connection, StoreFailure> openReadOnlyConnection(const std::filesystem::path& file) {
    auto opened = sqlite::Connection::open(file, sqlite::kOpenReadWrite | sqlite::kOpenNoFollow | sqlite::kOpenNoMutex);
    if (opened.resultCode != sqlite::kOk) return fail(StoreFailure{VaultError::invalidStore});
    sqlite::Connection connection = std::move(opened.connection);
    // If either setting fails the connection is not handed out, so callers do not get one that
    // still accepts writes.
    if (connection.setBusyTimeout(EncryptedRecordDatabase::kBusyTimeoutMilliseconds) != sqlite::kOk ||
        connection.execute("PRAGMA query_only=ON") != sqlite::kOk) {
        return fail(StoreFailure{VaultError::invalidStore});
    }
    return connection;
}

// ---- RecordReader ----------------------------------------------------------------------------

RecordReader::RecordReader(std::filesystem::path file, std::shared_ptr<sealing::VaultAccess> access)
    : file_(std::move(file)), access_(std::move(access)) {}

Result<void, StoreFailure> RecordReader::readEach(const std::vector<std::string>& ids,
                                                  const std::vector<crypto::Sha256Digest>& digests,
                                                  const PayloadVisitor& visit) {
    RIZI_EXPECTS(ids.size() == digests.size());
    // An empty request succeeds without checking whether the access is unlocked.
    if (ids.empty()) return {};
    std::lock_guard lock(mutex_);
    // In id order, so the rows come from neighbouring pages.
    std::vector<std::size_t> order(ids.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Only indexes are sorted, so `ids` and `digests` stay paired and the visitor gets the
    // caller's own index.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
    // Fewer than 128 ids make one run and 200 make three, if there are that many processors. The
    // clamp needs `availableProcessors` to return at least 1.
    const std::size_t runs = std::clamp<std::size_t>(ids.size() / kLeastRowsPerReadRun, 1, availableProcessors());
    // All connections exist before the threads start, because growing the vector later would
    // invalidate the references the runs hold.
    while (connections_.size() < runs) {
        auto opened = openReadOnlyConnection(file_);
        if (!opened) return fail(std::move(opened).error());
        if (opened.value().execute(kReaderCacheSize) != sqlite::kOk)
            return fail(StoreFailure{VaultError::invalidStore});
        connections_.push_back(std::move(opened).value());
    }

    // Per run, the failure of its first index.
    std::vector<std::optional<std::pair<std::size_t, StoreFailure>>> failures(runs);
    parallelFor(runs, 1, [&](std::size_t begin, std::size_t end) {
        for (auto run = begin; run < end; ++run) {
            auto& failed = failures[run];
            // Records a failure without ending the run. Rows come in id order, so a later one may
            // have a smaller caller index, and the smallest is kept. Other rows are still visited
            // after a failure, so a caller must be ready to discard what its visitor gathered.
            const auto stop = [&](std::size_t index, StoreFailure reason) {
                if (!failed || index < failed->first) failed.emplace(index, std::move(reason));
            };
            // Splits without gaps or overlap: 200 ids in three runs give the bounds 0, 66, 133 and
            // 200.
            const std::size_t first = ids.size() * run / runs;
            const std::size_t last = ids.size() * (run + 1) / runs;
            if (first == last) continue;
            // One opener per run, since it reuses its label and plaintext buffers from row to row.
            auto opener = RowOpener::make(*access_);
            if (!opener) {
                stop(order[first], std::move(opener).error());
                continue;
            }
            auto& connection = connections_[run];
            sqlite::Transaction transaction(connection);
            // Declared after the transaction, so on every way out the statement is destroyed
            // first.
            sqlite::Statement select;
            if (transaction.begin("BEGIN") != sqlite::kOk || select.prepare(connection, kSelectRecord) != sqlite::kOk) {
                stop(order[first], StoreFailure{VaultError::invalidStore});
                continue;
            }
            for (auto at = first; at < last; ++at) {
                const auto index = order[at];
                const auto& id = ids[index];
                // SQLite refuses to bind to a statement that is still on a row. The result is
                // ignored because a reset only repeats the error of the step before it.
                static_cast<void>(select.reset());
                if (select.bindText(1, id) != sqlite::kOk || select.step() != sqlite::kRow) {
                    stop(index, StoreFailure{VaultError::invalidStore});
                    continue;
                }
                const auto sealed = sealedPayload(select, 0);
                // Checked before opening, so a row rewritten since the caller took its digests is
                // reported as a failure and its new content does not reach the visitor.
                if (opener->digestOf(sealed) != digests[index]) {
                    stop(index, StoreFailure{VaultError::invalidStore});
                    continue;
                }
                auto plaintext = opener->open(id, sealed);
                if (!plaintext) {
                    stop(index, std::move(plaintext).error());
                    continue;
                }
                if (auto visited = visit(index, plaintext.value()); !visited) stop(index, std::move(visited).error());
            }
            // Ends the select before the transaction it reads in. Nothing was written, so the
            // rollback merely gives up the read.
            static_cast<void>(select.reset());
            static_cast<void>(transaction.rollback());
        }
    });
    std::optional<std::pair<std::size_t, StoreFailure>> first;
    for (auto& failed : failures) {
        // Each run holds its own smallest index, so the smallest of these is the smallest recorded
        // overall, whatever order the threads finished in.
        if (failed && (!first || failed->first < first->first)) first = std::move(failed);
    }
    if (first) return fail(std::move(first->second));
    // If the access was locked while the rows were being read, the call fails even though every
    // visit succeeded. A row's own failure is reported ahead of this one.
    if (!access_->isUnlocked()) return fail(StoreFailure{VaultError::locked});
    return {};
}

}  // namespace rizi::store
