#pragma once

// What is said to the backup service and what it answers: the request bodies (JSON with sorted
// keys), the answers' decoders, the checks of the identifiers it hands back, and the mapping
// of an answer's status to a body or an error. Identifiers from the service become path
// segments of later requests and names of local folders, so an upload identifier must be a
// UUID and an object name 64 lower-case hexadecimal digits; anything else makes the answer
// invalid.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_failure.hpp"
#include "vault/vault_screen_host.hpp"

namespace rizi::backup {

inline constexpr std::string_view kBackupUnavailableText =
    "Backup is unavailable. Your local notebook is safe; Dedo will retry.";
inline constexpr std::string_view kServerNotebookChangedText =
    "The server notebook changed. Backup paused to protect your local changes.";
inline constexpr std::string_view kDeviceNotAuthorizedText =
    "This computer is no longer authorized to back up this notebook. Local changes have been kept.";
inline constexpr std::string_view kBackupNotAuthenticatedText = "You are not authenticated. Please log in.";
inline constexpr std::string_view kUploadExpiredCode = "UPLOAD_EXPIRED";

// The answer to prepare: the object names the service still lacks, in the order to send them.
struct Preparation {
    bool committed = false;
    std::vector<std::string> missing;
    bool operator==(const Preparation&) const = default;
};

// The answer to challenge: what an activation signs.
struct Challenge {
    std::string challenge;
    std::int64_t epoch = 0;
    bool operator==(const Challenge&) const = default;
};

[[nodiscard]] bool isUploadIdentifier(std::string_view text);
[[nodiscard]] bool isObjectName(std::string_view text);
// "objects/<upload>/<object>"; none unless both identifiers pass their checks.
[[nodiscard]] std::optional<std::string> objectPath(std::string_view upload, std::string_view object);

[[nodiscard]] BackupResult<vault::NotebookRemoteStatus> decodeRemoteStatus(std::string_view body);
[[nodiscard]] BackupResult<Preparation> decodePreparation(std::string_view body);
[[nodiscard]] BackupResult<Challenge> decodeChallenge(std::string_view body);

// The body of a successful answer (status 200 only), or the error its status stands for.
[[nodiscard]] BackupResult<std::string> checkResponse(long status, std::string body);

[[nodiscard]] std::string enrollBody(std::string_view notebook, std::string_view envelopeText,
                                     std::string_view publicKeyText);
// `previousDigest` is the hex SHA-256 of the replaced envelope's text.
[[nodiscard]] std::string recoveryBody(std::string_view envelopeText, std::string_view previousDigest);
[[nodiscard]] std::string prepareBody(std::string_view upload, std::int64_t base, std::string_view manifest,
                                      const std::vector<std::string>& objects);
[[nodiscard]] std::string commitBody(std::string_view upload);
inline constexpr std::string_view kChallengeBody = "{}";
[[nodiscard]] std::string activateBody(std::string_view challenge, std::int64_t epoch, std::string_view signature);

}  // namespace rizi::backup

namespace rizi::json {
template <>
struct Codec<vault::NotebookRemoteStatus::Current> {
    static Json encode(const vault::NotebookRemoteStatus::Current& current);
    static vault::NotebookRemoteStatus::Current decode(const Json& node, DecodeContext& context);
};
template <>
struct Codec<vault::NotebookRemoteStatus> {
    static Json encode(const vault::NotebookRemoteStatus& status);
    static vault::NotebookRemoteStatus decode(const Json& node, DecodeContext& context);
};
template <>
struct Codec<backup::Preparation> {
    static Json encode(const backup::Preparation& preparation);
    static backup::Preparation decode(const Json& node, DecodeContext& context);
};
template <>
struct Codec<backup::Challenge> {
    static Json encode(const backup::Challenge& challenge);
    static backup::Challenge decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
