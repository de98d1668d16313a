/*
 * Writes a notebook's local state to disk and keeps a checkpoint of its notebook, revision and
 * manifest in the keychain, so that a state older than the recorded one is refused. A guarded
 * write goes through three steps in a fixed order: compare with the checkpoint, write the file,
 * record the new checkpoint. The keychain also holds a random device token per account and is
 * asked whether a notebook key exists. File writes and keychain stores run on the background
 * executor, and their lambdas borrow from the coroutine frame, so each must be awaited before the
 * coroutine returns.
 */
#include "backup/backup_local_store.hpp"

#include "base/background.hpp"
#include "base/encoding.hpp"
#include "base/unicode.hpp"

namespace rizi::backup {
namespace {

std::string checkpointItem(std::string_view account) {
    return std::string(BackupLocalStore::kCheckpointItemPrefix).append(account);
}

std::string deviceItem(std::string_view account) {
    return std::string(BackupLocalStore::kDeviceItemPrefix).append(account);
}

// With a checkpoint at revision 5 and manifest M, revision 6 passes with any manifest, revision 5
// passes only with M, and revision 4 is refused. Accepting the equal case lets the same revision
// be saved again when other fields change.
bool acceptsState(const Checkpoint& checkpoint, const NotebookLocalState& state) {
    if (checkpoint.notebook != state.notebook) return false;
    if (state.revision > checkpoint.revision) return true;
    return state.revision == checkpoint.revision && state.manifestID == checkpoint.manifest;
}

}  // namespace

Task<BackupResult<void>> BackupLocalStore::writeLocalState(std::filesystem::path root, std::string account,
                                                           NotebookLocalState state) {
    // A state at revision 0 is neither compared with a checkpoint nor recorded as one.
    const bool guarded = state.revision > 0;
    if (guarded) {
        auto verifying = verifyCheckpoint(state, account);
        auto verified = co_await std::move(verifying);
        if (!verified) co_return verified;
    }
    auto write = [&root, &state] { return writeLocalStateFile(root, state); };
    auto written = co_await runOn(backgroundExecutor(), std::move(write));
    if (!written || !guarded) co_return written;
    // Recorded after the file on purpose. If the program stops in between, the file is at 6 and
    // the checkpoint at 5, which `acceptsState` allows; the other order would leave a file that is
    // refused.
    auto record = [this, &state, &account] { return recordCheckpoint(state, account); };
    co_return co_await runOn(backgroundExecutor(), std::move(record));
}

Task<BackupResult<void>> BackupLocalStore::verifyCheckpoint(NotebookLocalState state, std::string account) {
    auto reading = keychain_.readWithUserPresence(checkpointItem(account), false, vault::PresenceReason::unlocking);
    auto read = co_await std::move(reading);
    if (!read) co_return fail(read.error());
    // No checkpoint yet means there is nothing to compare with, so the state passes. A failed
    // keychain read is different and stops the caller.
    if (!read->has_value()) co_return BackupResult<void>();
    const auto& bytes = **read;
    auto checkpoint =
        json::decodeText<Checkpoint>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!checkpoint) co_return fail(std::move(checkpoint).error());
    if (!acceptsState(*checkpoint, state)) co_return fail(sealing::VaultError::invalidEnvelope);
    co_return BackupResult<void>();
}

// Moves the checkpoint forward without writing the state file, under the same comparison as a
// guarded write.
Task<BackupResult<void>> BackupLocalStore::storeCheckpoint(NotebookLocalState state, std::string account) {
    auto verifying = verifyCheckpoint(state, account);
    auto verified = co_await std::move(verifying);
    if (!verified) co_return verified;
    auto record = [this, &state, &account] { return recordCheckpoint(state, account); };
    co_return co_await runOn(backgroundExecutor(), std::move(record));
}

// Compares nothing itself, so callers run `verifyCheckpoint` first.
BackupResult<void> BackupLocalStore::recordCheckpoint(const NotebookLocalState& state, const std::string& account) {
    auto text = json::encodeText(Checkpoint{state.notebook, state.revision, state.manifestID});
    if (!text) return fail(std::move(text).error());
    const std::vector<std::uint8_t> bytes(text->begin(), text->end());
    if (auto stored = keychain_.store(bytes, checkpointItem(account), false); !stored) return fail(stored.error());
    return {};
}

Task<BackupResult<std::string>> BackupLocalStore::deviceToken(std::string account) {
    auto reading = keychain_.readWithUserPresence(deviceItem(account), false, vault::PresenceReason::unlocking);
    auto read = co_await std::move(reading);
    if (!read) co_return fail(read.error());
    if (read->has_value()) {
        const std::string text((*read)->begin(), (*read)->end());
        // Stored bytes that aren't valid UTF-8 are treated like a missing token and replaced
        // below.
        if (unicode::isWellFormedUtf8(text)) co_return text;
    }
    // The digest of a fresh key's bytes: a random name for this computer that reveals nothing.
    const auto key = crypto::SymmetricKey::generate();
    std::string token = encoding::hexEncode(crypto::sha256(key.bytes()));
    auto store = [this, &token, &account] {
        const std::vector<std::uint8_t> bytes(token.begin(), token.end());
        return keychain_.store(bytes, deviceItem(account), false);
    };
    auto stored = co_await runOn(backgroundExecutor(), std::move(store));
    // The token is handed out only once stored; otherwise the next call would make a different one
    // and the computer would change its name.
    if (!stored) co_return fail(stored.error());
    co_return token;
}

Task<BackupResult<bool>> BackupLocalStore::hasNotebookKey(std::string account) {
    // The lambda owns the item name, and only its presence is asked for, so the key itself is not
    // read.
    auto ask = [this, name = "root/" + account] { return keychain_.contains(name); };
    auto contained = co_await runOn(backgroundExecutor(), std::move(ask));
    if (!contained) co_return fail(contained.error());
    co_return *contained;
}

}  // namespace rizi::backup
