#pragma once

// What this computer knows of an account's notebook backup, kept beside the notebook in the
// account folder (hidden names, so never backed up themselves): the local state
// ".notebook-backup.json", the record of a prepared upload ("pending.json" in its capture
// folder), the rollback checkpoint's form, and the moment the recovery-words reminder started.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_failure.hpp"
#include "base/date.hpp"
#include "base/json.hpp"
#include "vault/recovery_words.hpp"

namespace rizi::backup {

inline constexpr std::string_view kLocalStateFileName = ".notebook-backup.json";
inline constexpr std::string_view kPendingFileName = "pending.json";
inline constexpr std::string_view kReminderStartFileName = ".recovery-reminder-start";

struct NotebookLocalState {
    std::string notebook;  // a lower-case UUID's text
    vault::NotebookRecoveryEnvelope envelope;
    std::int64_t revision = 0;  // the last revision seen committed; 0 before the first
    std::optional<std::string> manifestID;
    std::optional<std::string> currentID;  // the committed upload
    std::optional<std::string> pendingID;  // an upload prepared but not recorded as committed
    bool completedSetup = false;
    // While the service still holds the envelope that new words replaced: its envelope text.
    std::optional<std::string> previousEnvelope;
    std::optional<std::string> cleanFingerprint;
    std::optional<std::string> lastCommittedAt;

    bool operator==(const NotebookLocalState&) const = default;
};

// The rollback guard, kept in the keyring: the last stored state with a revision above 0.
struct Checkpoint {
    std::string notebook;
    std::int64_t revision = 0;
    std::optional<std::string> manifest;

    bool operator==(const Checkpoint&) const = default;
};

// "pending.json": the capture an upload prepared.
struct Pending {
    std::string manifestID;
    std::vector<std::string> objects;

    bool operator==(const Pending&) const = default;
};

// The state file of the account folder `root`; none when there is none. A link there is
// refused.
[[nodiscard]] BackupResult<std::optional<NotebookLocalState>> readLocalStateFile(const std::filesystem::path& root);
// Replaces the state file at once (a reader sees the old file or the new one), mode 0600.
[[nodiscard]] BackupResult<void> writeLocalStateFile(const std::filesystem::path& root,
                                                     const NotebookLocalState& state);

// The shortest decimal text that reads back as the same double.
[[nodiscard]] std::string shortestDecimal(double value);

// The reminder's start: the whole text one decimal number of seconds since 1970 (C locale, no
// white space around it); anything else counts as no start.
[[nodiscard]] std::optional<Date> parseReminderStart(std::string_view text);
[[nodiscard]] std::string reminderStartText(Date moment);
// None when the file is missing, unreadable or not such a number.
[[nodiscard]] std::optional<Date> readReminderStart(const std::filesystem::path& root);
[[nodiscard]] BackupResult<void> writeReminderStart(const std::filesystem::path& root, Date moment);

}  // namespace rizi::backup

namespace rizi::json {
template <>
struct Codec<backup::NotebookLocalState> {
    static Json encode(const backup::NotebookLocalState& state);
    static backup::NotebookLocalState decode(const Json& node, DecodeContext& context);
};
template <>
struct Codec<backup::Checkpoint> {
    static Json encode(const backup::Checkpoint& checkpoint);
    static backup::Checkpoint decode(const Json& node, DecodeContext& context);
};
template <>
struct Codec<backup::Pending> {
    static Json encode(const backup::Pending& pending);
    static backup::Pending decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
