#pragma once

// The notebook key of a developer tool: a file of exactly 32 raw bytes that only its owner may
// read. There is no built-in key. Other secrets (a bearer token) come in such files too.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"
#include "base/files.hpp"

namespace rizi::tools {

// The bytes of a file only its owner may read (a key or a token), or nothing with the reason in
// `problem`; `what` names it there.
inline std::optional<std::vector<std::uint8_t>> readPrivateFile(const std::filesystem::path& path,
                                                                std::string_view what, std::string& problem) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "the " + std::string(what) + " is missing or not a regular file";
        return std::nullopt;
    }
    if ((status.st_mode & 077) != 0) {
        problem = "the " + std::string(what) + " must be readable by its owner only (chmod 600)";
        return std::nullopt;
    }
    auto bytes = files::readFileNoFollow(path);
    if (!bytes) {
        problem = bytes.error().description();
        return std::nullopt;
    }
    return std::move(bytes).value();
}

// The key, or nothing with the reason in `problem`.
inline std::optional<crypto::SymmetricKey> readKeyFile(const std::filesystem::path& path, std::string& problem) {
    auto bytes = readPrivateFile(path, "key file", problem);
    if (!bytes) return std::nullopt;
    auto key = crypto::SymmetricKey::fromBytes(*bytes);
    crypto::wipe(*bytes);
    if (!key) problem = "the key file must hold exactly 32 bytes";
    return key;
}

}  // namespace rizi::tools
