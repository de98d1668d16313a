#pragma once

// Helpers for tests of the encrypted store: vault accesses that stay unlocked, the real sqlite3
// shell for reading and altering files behind the store's back, and raw file contents.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "sealing/vault_access.hpp"
#include "support/shell.hpp"

namespace rizi::store::testing {

inline const Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

// An access that stays unlocked for the whole test run, unless a test invalidates it.
inline std::shared_ptr<sealing::VaultAccess> unlockedAccess(const std::string& accountID,
                                                            const crypto::SymmetricKey& key) {
    const auto& clock = systemClock();
    const Date farAhead = clock.now().addingSeconds(365.0 * 24 * 3600);
    return std::make_shared<sealing::VaultAccess>(accountID, *crypto::SymmetricKey::fromBytes(key.bytes()), farAhead,
                                                  clock);
}

using rizi::testing::runShell;
using rizi::testing::ShellOutput;
using rizi::testing::shellQuoted;

// Runs fixed SQL on a file with the sqlite3 shell; stops at the first error (-bail).
inline ShellOutput runSqlite(const std::filesystem::path& file, std::string_view sql) {
    const std::string command = "sqlite3 -batch -bail -noheader " + shellQuoted(file.string()) + " " + shellQuoted(sql);
    return runShell(command);
}

// Runs SQL that must succeed; a refusal is reported as a test failure too.
[[nodiscard]] inline bool alterWithShell(const std::filesystem::path& file, std::string_view sql) {
    const auto output = runSqlite(file, sql);
    if (output.exitCode != 0) ADD_FAILURE() << "sqlite3 refused: " << sql;
    return output.exitCode == 0;
}

// A blob from a one-value query, e.g. "SELECT hex(payload) FROM metadata".
inline std::vector<std::uint8_t> blobFromShell(const std::filesystem::path& file, std::string_view hexQuery) {
    const auto output = runSqlite(file, hexQuery);
    EXPECT_EQ(output.exitCode, 0) << hexQuery;
    return encoding::hexDecode(output.text).value_or(std::vector<std::uint8_t>{});
}

inline std::string sqlBlob(std::span<const std::uint8_t> bytes) {
    return "X'" + encoding::hexEncode(bytes) + "'";
}

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 64-character record id made from a short name, as the store derives them.
inline std::string recordID(std::string_view name) {
    return encoding::hexEncode(crypto::sha256(name));
}

}  // namespace rizi::store::testing
