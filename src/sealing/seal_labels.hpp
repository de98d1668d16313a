#pragma once

// The fixed tags that sealed data is bound to. Each names one role (and, where it has one, the
// version of that format); a label is built from the account and these tags, and the opener
// must build the same text. They are chosen once: changing any of them makes every notebook,
// file and backup sealed under it unreadable. Golden tests pin them.

#include <string>
#include <string_view>

namespace rizi::sealing::labels {

inline constexpr std::string_view kRecordDatabaseTag = "|notebook-records-v2";
inline constexpr std::string_view kRecordTag = "|record|";
inline constexpr std::string_view kInventoryTag = "|inventory";
inline constexpr std::string_view kArchiveTag = "|notebook-archive-v1";
inline constexpr std::string_view kFileTag = "|file|";
inline constexpr std::string_view kBackupTag = "|notebook-backup-v1|";
inline constexpr std::string_view kChunkTag = "|chunk";
inline constexpr std::string_view kManifestTag = "|manifest";
inline constexpr std::string_view kRecoveryTag = "rizi-recovery-v1|";
inline constexpr std::string_view kPasskeyEnvelopeTag = "rizi-passkey-envelope-v1";
// Not a seal's label: the key-derivation text of the signing key that proves a computer holds
// the notebook key to the backup service.
inline constexpr std::string_view kDeviceProofTag = "rizi-device-proof-v1/";

// One record row of the record database (record id: 64 lower-case hexadecimal digits).
[[nodiscard]] inline std::string record(std::string_view accountID, std::string_view recordID) {
    return std::string(accountID).append(kRecordDatabaseTag).append(kRecordTag).append(recordID);
}
// The record database's inventory header.
[[nodiscard]] inline std::string inventory(std::string_view accountID) {
    return std::string(accountID).append(kRecordDatabaseTag).append(kInventoryTag);
}
// A whole-store archive (the older notebook file, closing-recovery copies).
[[nodiscard]] inline std::string archive(std::string_view accountID) {
    return std::string(accountID).append(kArchiveTag);
}
// A file below the mounted account directory, by its path relative to that directory.
[[nodiscard]] inline std::string file(std::string_view accountID, std::string_view relativePath) {
    return std::string(accountID).append(kFileTag).append(relativePath);
}

// One chunk of a backup of `notebook` (a UUID's text).
[[nodiscard]] inline std::string chunk(std::string_view accountID, std::string_view notebook) {
    return std::string(accountID).append(kBackupTag).append(notebook).append(kChunkTag);
}
// The manifest of a backup of `notebook`.
[[nodiscard]] inline std::string manifest(std::string_view accountID, std::string_view notebook) {
    return std::string(accountID).append(kBackupTag).append(notebook).append(kManifestTag);
}
// The device-proof key's derivation text.
[[nodiscard]] inline std::string deviceProof(std::string_view accountID) {
    return std::string(kDeviceProofTag).append(accountID);
}

}  // namespace rizi::sealing::labels
