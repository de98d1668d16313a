/*
 * Converts the backup's small records to and from JSON and keeps two files under a root folder:
 * the local state as JSON and the reminder's start as a bare decimal number. One field table per
 * record serves both directions, so encoding and decoding cannot differ on a name. Each write
 * replaces its file with mode 0600. The reads differ: the local state tells a missing file from a
 * bad one, while the reminder's start reads both as no value.
 */
#include "backup/local_state.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "backup/backup_files.hpp"
#include "base/encoding.hpp"
#include "base/json_fields.hpp"

namespace rizi::json {
namespace {

using backup::Checkpoint;
using backup::NotebookLocalState;
using backup::Pending;

// These names are the format on disk, so changing one cuts off the values already written under
// it. A member without an entry here would be lost between a write and the next read.
constexpr auto kLocalStateFields = fields<NotebookLocalState>(
    required("notebook", &NotebookLocalState::notebook), required("envelope", &NotebookLocalState::envelope),
    required("revision", &NotebookLocalState::revision), optional("manifestID", &NotebookLocalState::manifestID),
    optional("currentID", &NotebookLocalState::currentID), optional("pendingID", &NotebookLocalState::pendingID),
    required("completedSetup", &NotebookLocalState::completedSetup),
    optional("previousEnvelope", &NotebookLocalState::previousEnvelope),
    optional("cleanFingerprint", &NotebookLocalState::cleanFingerprint),
    optional("lastCommittedAt", &NotebookLocalState::lastCommittedAt));
// The key is "manifest" here but "manifestID" in the two other records; one record's text cannot
// stand in for another's.
constexpr auto kCheckpointFields =
    fields<Checkpoint>(required("notebook", &Checkpoint::notebook), required("revision", &Checkpoint::revision),
                       optional("manifest", &Checkpoint::manifest));
constexpr auto kPendingFields =
    fields<Pending>(required("manifestID", &Pending::manifestID), required("objects", &Pending::objects));

}  // namespace

Json Codec<NotebookLocalState>::encode(const NotebookLocalState& state) {
    return kLocalStateFields.encode(state);
}
NotebookLocalState Codec<NotebookLocalState>::decode(const Json& node, DecodeContext& context) {
    return kLocalStateFields.decode(node, context);
}
Json Codec<Checkpoint>::encode(const Checkpoint& checkpoint) {
    return kCheckpointFields.encode(checkpoint);
}
Checkpoint Codec<Checkpoint>::decode(const Json& node, DecodeContext& context) {
    return kCheckpointFields.decode(node, context);
}
Json Codec<Pending>::encode(const Pending& pending) {
    return kPendingFields.encode(pending);
}
Pending Codec<Pending>::decode(const Json& node, DecodeContext& context) {
    return kPendingFields.decode(node, context);
}

}  // namespace rizi::json

namespace rizi::backup {

BackupResult<std::optional<NotebookLocalState>> readLocalStateFile(const std::filesystem::path& root) {
    auto bytes = files::readFileIfPresent(root / kLocalStateFileName);
    if (!bytes) return fail(std::move(bytes).error());
    // No file is a success without a value, so callers can tell a notebook that has no state yet
    // from one whose state cannot be read.
    if (!bytes->has_value()) return std::optional<NotebookLocalState>();
    const auto& text = **bytes;
    auto state =
        json::decodeText<NotebookLocalState>(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    if (!state) return fail(std::move(state).error());
    return std::optional<NotebookLocalState>(std::move(state).value());
}

BackupResult<void> writeLocalStateFile(const std::filesystem::path& root, const NotebookLocalState& state) {
    // Encoded before the file is touched, so a state that cannot be encoded leaves the old file as
    // it was.
    auto text = json::encodeText(state);
    if (!text) return fail(std::move(text).error());
    if (auto written = files::atomicReplace(root / kLocalStateFileName, *text, 0600); !written) {
        return fail(std::move(written).error());
    }
    return {};
}

std::string shortestDecimal(double value) {
    std::array<char, 64> buffer{};
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 0.1 gives "0.1". That takes far fewer than 64 characters, so the call
    // cannot run out of room. Fingerprints rely on equal values giving equal text.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), written.ptr);
}

std::optional<Date> parseReminderStart(std::string_view text) {
    double seconds = 0;
    const auto* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, seconds);
    // The whole text must be one finite number: "12.5" passes, while "12.5x", " 12.5" and "12.5"
    // with a line break are refused. "inf" does parse, which is why finiteness is checked apart.
    if (text.empty() || read.ec != std::errc() || read.ptr != end || !std::isfinite(seconds)) return std::nullopt;
    return Date::fromUnixSeconds(seconds);
}

std::string reminderStartText(Date moment) {
    return shortestDecimal(moment.unixSeconds());
}

std::optional<Date> readReminderStart(const std::filesystem::path& root) {
    auto bytes = files::readFileNoFollow(root / kReminderStartFileName);
    // Missing, unreadable and malformed files all give no value, so a caller cannot tell them
    // apart.
    if (!bytes) return std::nullopt;
    return parseReminderStart(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

BackupResult<void> writeReminderStart(const std::filesystem::path& root, Date moment) {
    // Written without a line break at the end, which parseReminderStart would refuse on the next
    // read.
    if (auto written = files::atomicReplace(root / kReminderStartFileName, reminderStartText(moment), 0600); !written) {
        return fail(std::move(written).error());
    }
    return {};
}

}  // namespace rizi::backup
