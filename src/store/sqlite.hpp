#pragma once

// Small move-only owners of SQLite's handles. They translate nothing: every call returns
// SQLite's own result code, so the caller decides what a failure means and what it logs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

// SQLite's handle types, declared here so this header does not need SQLite's.
struct sqlite3;
struct sqlite3_stmt;

namespace rizi::store::sqlite {

// Result codes used by callers, with SQLite's values.
inline constexpr int kOk = 0;
inline constexpr int kRow = 100;
inline constexpr int kDone = 101;

// Open flags, with SQLite's values.
inline constexpr int kOpenReadWrite = 0x02;
inline constexpr int kOpenCreate = 0x04;
// The file itself must not be a symbolic link.
inline constexpr int kOpenNoFollow = 0x01000000;

// SQLite's longest file name on this platform (512 bytes with the terminating NUL): a database,
// its journal or a rebuild's temporary file at a longer path cannot be opened.
inline constexpr std::size_t kLongestFilePath = 511;

// Column storage classes, with SQLite's values.
inline constexpr int kText = 3;
inline constexpr int kNull = 5;

class Connection final {
public:
    Connection() = default;
    explicit Connection(sqlite3* handle) noexcept : handle_(handle) {}
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    // Opens with the default VFS. SQLite may hand back a handle even when the open fails, so
    // that the error can be read from it: `connection` then holds it and the caller closes it.
    struct Opened;
    [[nodiscard]] static Opened open(const std::filesystem::path& file, int flags);

    [[nodiscard]] sqlite3* get() const noexcept { return handle_; }
    [[nodiscard]] bool isOpen() const noexcept { return handle_ != nullptr; }
    explicit operator bool() const noexcept { return isOpen(); }

    // Closes now; statements still open are finalized by their owners (close_v2 waits for them).
    void close() noexcept;

    [[nodiscard]] int setBusyTimeout(int milliseconds) noexcept;
    // Runs SQL without parameters; any rows it produces are discarded.
    [[nodiscard]] int execute(const char* sql) noexcept;

    // 0 when there is no connection.
    [[nodiscard]] int extendedErrorCode() const noexcept;
    [[nodiscard]] int systemErrorNumber() const noexcept;

private:
    sqlite3* handle_ = nullptr;
};

struct Connection::Opened {
    Connection connection;
    int resultCode = kOk;
};

class Statement final {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { finalize(); }

    // Finalizes what this held, then prepares `sql`; on failure nothing is held.
    [[nodiscard]] int prepare(const Connection& connection, std::string_view sql) noexcept;

    [[nodiscard]] bool isPrepared() const noexcept { return handle_ != nullptr; }
    void finalize() noexcept;

    [[nodiscard]] int step() noexcept;
    [[nodiscard]] int reset() noexcept;
    [[nodiscard]] int clearBindings() noexcept;

    // Parameters count from 1. Both copy the bytes (SQLite's transient binding).
    [[nodiscard]] int bindText(int index, std::string_view text) noexcept;
    [[nodiscard]] int bindBlob(int index, std::span<const std::uint8_t> bytes) noexcept;

    // Columns count from 0. The views stay valid until the next step, reset or finalize.
    [[nodiscard]] int columnType(int column) const noexcept;
    [[nodiscard]] std::string_view columnText(int column) const noexcept;
    [[nodiscard]] std::span<const std::uint8_t> columnBlob(int column) const noexcept;

private:
    sqlite3_stmt* handle_ = nullptr;
};

// An explicit transaction on one connection. Unless it was committed or rolled back, the
// destructor rolls it back, so an early return can never leave a transaction open.
class Transaction final {
public:
    explicit Transaction(Connection& connection) noexcept : connection_(&connection) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // "BEGIN", "BEGIN IMMEDIATE", ...; the transaction counts as open only when this succeeds.
    [[nodiscard]] int begin(const char* sql) noexcept;
    [[nodiscard]] int commit() noexcept;
    // Runs "ROLLBACK" once, whatever state SQLite is in, and ends this object's duty.
    [[nodiscard]] int rollback() noexcept;

private:
    Connection* connection_;
    bool open_ = false;
};

}  // namespace rizi::store::sqlite
