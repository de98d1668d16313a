#pragma once

// A share link turned into something the import can read. The share is first resolved with the
// backend's "dedo-share-resolve" function, which answers where the encrypted blob lies, the
// document and encryption versions and the blob's size; the link's version then chooses the road:
// version 1 downloads the blob (at most 51 MiB) into memory and opens it there; version 2
// downloads it into a private file in the account's staging folder, never past the announced
// size and https all the way, checks the free space first, and decrypts it beside itself into a
// sealed session file, the only file left behind. Every failure is a ShareRoadError; the link,
// the token and the anonymous key appear in no log and no error text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/executor.hpp"
#include "base/http_client.hpp"
#include "base/result.hpp"
#include "base/secure_bytes.hpp"
#include "base/task.hpp"
#include "sharing/session_bundle.hpp"
#include "sharing/share_blob.hpp"
#include "sharing/share_link.hpp"

namespace rizi::sharing {

inline constexpr std::string_view kShareResolveFunction = "dedo-share-resolve";

struct ResolveResult {
    std::string downloadUrl;
    std::int64_t documentVersion = 0;
    std::int64_t encryptionVersion = 0;
    std::int64_t encryptedSizeBytes = 0;

    friend bool operator==(const ResolveResult&, const ResolveResult&) = default;
};

// Reads the resolve function's 2xx body: "result" with its four members, in snake case or as the
// field names; other members are ignored. Nothing when any is missing or of another type.
[[nodiscard]] std::optional<ResolveResult> decodeResolveReply(std::string_view body);

class DedoShareLinkService final {
public:
    struct Dependencies {
        // The signed-in account's bearer token; a failure is notAuthenticated.
        std::function<Task<Result<std::string, std::string>>()> tokenProvider;
        http::Client* client = nullptr;
        std::string baseURL;  // the backend's functions: its origin followed by "/functions/v1"
        std::string anonKey;  // the backend's anonymous key, sent as "apikey"
        // The resolve call and the version-1 download carry clinical text's key: they run only
        // while the notebook is unlocked, else fail as network (and the link stays for later).
        std::function<bool()> notebookUnlocked;
        // The open account's staging folder, or locked; by default the open notebook's.
        std::function<Result<std::filesystem::path, sealing::VaultError>()> stagingDirectory;
        AvailableCapacity availableCapacity = volumeAvailableCapacity;
        Executor* decryptExecutor = nullptr;  // blocking work; the background pool when none
        // Bytes of a version-2 blob received so far and its announced size, on the network thread.
        std::function<void(std::uint64_t, std::uint64_t)> progress;
    };

    explicit DedoShareLinkService(Dependencies dependencies);

    [[nodiscard]] Task<Result<ResolveResult, ShareRoadError>> resolve(std::string shareID) const;
    [[nodiscard]] static DedoShareLinkError statusError(long status, std::string_view function);

    // Version 2: the address of the decrypted, sealed session file in the staging folder.
    [[nodiscard]] Task<Result<std::filesystem::path, ShareRoadError>> downloadAndDecrypt(DedoShareRoute route) const;
    // Version 1: the plaintext of the session file.
    [[nodiscard]] Task<Result<SecureBytes, ShareRoadError>> downloadAndDecryptV1(DedoShareRoute route) const;

private:
    Dependencies dependencies_;
};

}  // namespace rizi::sharing
