#pragma once

// Share blobs for the tests, made by the independent writer (make_share_blob.py, on
// python3-cryptography), never by the program's own code.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "base/encoding.hpp"
#include "sharing/share_link.hpp"
#include "support/shell.hpp"

namespace rizi::sharing::testing {

// Writes the blob of `plaintext` for `route` at `out`, damaged as asked ("swap", "truncate",
// "trailing"); `scratch` takes the plaintext on its way.
inline void writeShareBlob(const DedoShareRoute& route, std::span<const std::uint8_t> plaintext,
                           const std::filesystem::path& out, const std::filesystem::path& scratch,
                           const std::string& damage = "") {
    std::ofstream(scratch, std::ios::binary)
        .write(reinterpret_cast<const char*>(plaintext.data()), static_cast<std::streamsize>(plaintext.size()));
    const auto command = std::string(RIZI_SHARE_BLOB_WRITER) + " --id " + route.shareID.toString() + " --key-hex " +
                         encoding::hexEncode(route.key) + " --version " + std::to_string(route.version) + " --in " +
                         rizi::testing::shellQuoted(scratch.string()) + " --out " +
                         rizi::testing::shellQuoted(out.string()) + (damage.empty() ? "" : " --damage " + damage);
    EXPECT_EQ(rizi::testing::runShell(command).exitCode, 0) << command;
}

}  // namespace rizi::sharing::testing
