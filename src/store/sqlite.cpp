/*
 * Wraps SQLite's C handles in move-only owners and gives failures back as SQLite's own result
 * codes. A Connection owns the database handle, a Statement is prepared against a connection and
 * then bound, stepped and read, and a Transaction borrows a connection to run BEGIN, COMMIT and
 * ROLLBACK as plain SQL. A null handle means "nothing held", and every release swaps the member to
 * null first, so closing or finalizing twice does no harm. A Transaction keeps a pointer to its
 * Connection object, which must outlive it and stay in place.
 */
#include "store/sqlite.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <utility>

namespace rizi::store::sqlite {

// The header writes these numbers out so that it can do without sqlite3.h. If one of the constants
// compared here differed from SQLite's, the build would stop.
static_assert(kOk == SQLITE_OK && kRow == SQLITE_ROW && kDone == SQLITE_DONE);
static_assert(kOpenReadWrite == SQLITE_OPEN_READWRITE && kOpenCreate == SQLITE_OPEN_CREATE);
static_assert(kText == SQLITE_TEXT && kNull == SQLITE_NULL);

// ---- Connection ------------------------------------------------------------------------------

Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    // Without this test a self-assignment would close the handle it is about to keep. The old
    // connection is closed before the new one is taken over.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Connection::Opened Connection::open(const std::filesystem::path& file, int flags) {
    // SQLite's memory statistics take one process-wide lock on every allocation, which makes
    // connections read side by side queue on it. Nothing here reads the statistics. Only
    // possible before SQLite's first use; a refusal leaves them on.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    static_cast<void>(configured);
    if ((flags & kOpenCreate) != 0) {
        // Made here, owner-only from its first moment: SQLite would make it readable by others
        // (0644 less the umask) until someone tightened it. Its journal takes the same mode. An
        // existing file keeps its own; a link is not followed.
        const int made = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The descriptor was needed just to create the file. A failure is not returned from here:
        // the result code comes from sqlite3_open_v2 below.
        if (made >= 0) ::close(made);
    }
    sqlite3* handle = nullptr;
    const int resultCode = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    // The handle is wrapped before anyone looks at the code, so it is released even if the caller
    // drops a failed result.
    return Opened{Connection(handle), resultCode};
}

void Connection::close() noexcept {
    if (handle_ != nullptr) sqlite3_close_v2(std::exchange(handle_, nullptr));
}

int Connection::setBusyTimeout(int milliseconds) noexcept {
    return sqlite3_busy_timeout(handle_, milliseconds);
}

int Connection::execute(const char* sql) noexcept {
    // The last null declines SQLite's allocated error message, so there is no string to free;
    // details are read through extendedErrorCode().
    return sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr);
}

int Connection::extendedErrorCode() const noexcept {
    // SQLite keeps this per connection and later calls may overwrite it, so read it right after
    // the call that failed.
    return handle_ == nullptr ? 0 : sqlite3_extended_errcode(handle_);
}

int Connection::systemErrorNumber() const noexcept {
    return handle_ == nullptr ? 0 : sqlite3_system_errno(handle_);
}

// ---- Statement -------------------------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        finalize();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

int Statement::prepare(const Connection& connection, std::string_view sql) noexcept {
    // Done first, so a failed prepare cannot leave the previous statement behind to be stepped by
    // mistake.
    finalize();
    sqlite3_stmt* handle = nullptr;
    // The length is passed, so the view needs no terminating NUL. The null tail pointer means that
    // just the first statement in the text is compiled and the rest is not reported.
    const int resultCode =
        sqlite3_prepare_v2(connection.get(), sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
    if (resultCode != SQLITE_OK) {
        sqlite3_finalize(handle);
        return resultCode;
    }
    handle_ = handle;
    return resultCode;
}

void Statement::finalize() noexcept {
    if (handle_ != nullptr) sqlite3_finalize(std::exchange(handle_, nullptr));
}

int Statement::step() noexcept {
    // Gives kRow while a row is ready to read and kDone at the end; other values are failures.
    return sqlite3_step(handle_);
}
int Statement::reset() noexcept {
    // SQLite repeats the error of the last step here, so a code other than kOk need not mean that
    // the reset failed. Bindings survive a reset; clearBindings() sets them to NULL.
    return sqlite3_reset(handle_);
}
int Statement::clearBindings() noexcept {
    return sqlite3_clear_bindings(handle_);
}

int Statement::bindText(int index, std::string_view text) noexcept {
    return sqlite3_bind_text64(handle_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) noexcept {
    // An empty span may have no data pointer; SQLite would bind that as NULL, not as no bytes.
    static constexpr std::uint8_t kNothing = 0;
    const void* data = bytes.empty() ? &kNothing : static_cast<const void*>(bytes.data());
    // With a non-null pointer and size 0, SQLite stores a blob of zero length, which stays
    // distinct from NULL.
    return sqlite3_bind_blob64(handle_, index, data, bytes.size(), SQLITE_TRANSIENT);
}

int Statement::columnType(int column) const noexcept {
    // Ask for the type before reading the value: once a read has converted the column, SQLite
    // leaves its type undefined.
    return sqlite3_column_type(handle_, column);
}

std::string_view Statement::columnText(int column) const noexcept {
    // The text is fetched before its size, because fetching may convert the value and change its
    // byte count. NULL gives an empty view, so columnType() is what tells NULL from empty text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    if (text == nullptr) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(handle_, column))};
}

std::span<const std::uint8_t> Statement::columnBlob(int column) const noexcept {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle_, column));
    // SQLite returns a null pointer for a zero-length blob too, so both it and NULL come back as
    // an empty span.
    if (bytes == nullptr) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(handle_, column))};
}

// ---- Transaction -----------------------------------------------------------------------------

Transaction::~Transaction() {
    // A destructor has no way to return the code, so a failed rollback here goes unseen.
    if (open_) static_cast<void>(rollback());
}

int Transaction::begin(const char* sql) noexcept {
    const int resultCode = connection_->execute(sql);
    open_ = resultCode == SQLITE_OK;
    return resultCode;
}

int Transaction::commit() noexcept {
    const int resultCode = connection_->execute("COMMIT");
    // A COMMIT can fail, for instance with SQLITE_BUSY, and leave the transaction open. The flag
    // then stays set, so the caller may try again or let the destructor roll back.
    if (resultCode == SQLITE_OK) open_ = false;
    return resultCode;
}

int Transaction::rollback() noexcept {
    // Cleared before the SQL runs, so the destructor does not send a second ROLLBACK even when
    // this one fails, as it does if SQLite has already rolled back by itself.
    open_ = false;
    return connection_->execute("ROLLBACK");
}

}  // namespace rizi::store::sqlite
