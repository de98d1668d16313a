/*
 * Keeps sealed copies of notebook stores, one per store path, until a later recovery can put them
 * back. A capture enters a map in memory first and leaves it once its entry file is written;
 * recovery looks in the map before the file. It replaces a store only when that is still in the
 * state the entry was taken from, and then removes the entry. One mutex guards the map and the set
 * of capturing stores, and it is not held during file work.
 */
#include "store/closing_recovery.hpp"

#include <algorithm>

#include "base/encoding.hpp"
#include "base/json_fields.hpp"
#include "sealing/seal_labels.hpp"
#include "store/notebook_lock.hpp"
#include "store/record_database.hpp"

namespace rizi::store {
namespace {

constexpr std::string_view kEntryFolder = "DedoRerurudClosingRecovery";

// Serves two purposes: naming an entry file after its store's path, and identifying a file by its
// content.
std::string hexDigest(std::span<const std::uint8_t> bytes) {
    return encoding::hexEncode(crypto::sha256(bytes));
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

StoreFailure invalidStore() {
    return StoreFailure{sealing::VaultError::invalidStore};
}

}  // namespace
}  // namespace rizi::store

namespace rizi::json {
template <>
struct Codec<store::VaultClosingRecovery::Entry> {
    using Entry = store::VaultClosingRecovery::Entry;
    // These keys are a file format, since an entry is read back by a later run. The hash is absent
    // when the entry was taken with no store file to compare against, and the sealed bytes travel
    // as Base64 because JSON text cannot hold them raw.
    static constexpr auto kFields =
        fields<Entry>(required("accountID", &Entry::accountID), optional("originalHash", &Entry::originalHash),
                      required<AsBase64>("ciphertext", &Entry::ciphertext));
    static Json encode(const Entry& entry) { return kFields.encode(entry); }
    static Entry decode(const Json& node, DecodeContext& context) { return kFields.decode(node, context); }
};
}  // namespace rizi::json

namespace rizi::store {

VaultClosingRecovery::VaultClosingRecovery(std::optional<std::filesystem::path> directory,
                                           std::filesystem::path applicationSupport)
    : directory_(std::move(directory)), applicationSupport_(std::move(applicationSupport)) {}

VaultClosingRecovery& VaultClosingRecovery::shared(const std::filesystem::path& applicationSupport) {
    // Built at the first call; the directory given to later calls is ignored.
    static VaultClosingRecovery instance(std::nullopt, applicationSupport);
    return instance;
}

// Gives each store one key for the map, the set and the entry's name: "/a/b/../c" becomes "/a/c".
// The work is purely textual, so symbolic links are not resolved and a path through a link counts
// as a different store.
std::filesystem::path VaultClosingRecovery::standardized(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

// Creates the folder even for a mere lookup. The digest gives a name of fixed length however long
// the store's path is, but it also ties the entry to that path: a store that is moved no longer
// finds it.
Result<std::filesystem::path, files::FileError> VaultClosingRecovery::entryPath(const std::filesystem::path& store) {
    const auto folder = directory_ ? *directory_ : applicationSupport_ / kEntryFolder;
    // Entries hold sealed notebooks: only their owner may list or read them, whatever mode an
    // earlier version left the folder at.
    if (auto made = files::ensureDirectory(folder, 0700, files::ExistingDirectory::enforceMode); !made) {
        return fail(std::move(made).error());
    }
    return folder / (hexDigest(bytesOf(standardized(store).string())) + ".vault");
}

// A set, not a counter: after two begins, a single end stops the capturing.
void VaultClosingRecovery::beginCapturing(const std::filesystem::path& store) {
    std::lock_guard lock(lock_);
    capturing_.insert(standardized(store));
}

void VaultClosingRecovery::endCapturing(const std::filesystem::path& store) {
    std::lock_guard lock(lock_);
    capturing_.erase(standardized(store));
}

bool VaultClosingRecovery::isCapturing(const std::filesystem::path& store) {
    std::lock_guard lock(lock_);
    return capturing_.count(standardized(store)) != 0;
}

// Counts entries held in memory alone; those that reached their file survive the process and are
// not pending.
bool VaultClosingRecovery::hasPendingEntries() {
    std::lock_guard lock(lock_);
    return !volatile_.empty();
}

void VaultClosingRecovery::capture(const std::filesystem::path& storePath, std::string accountID,
                                   std::optional<std::string> originalHash, std::vector<std::uint8_t> ciphertext) {
    const auto store = standardized(storePath);
    Entry entry{std::move(accountID), std::move(originalHash), std::move(ciphertext)};
    {
        std::lock_guard lock(lock_);
        // A capture for a store that was not announced with beginCapturing is dropped silently.
        if (capturing_.count(store) == 0) return;
        // Held in memory before any file work, so each early return below leaves the entry here,
        // where recovery and hasPendingEntries still find it. A newer capture of the same store
        // replaces the older one.
        volatile_[store] = entry;
    }
    auto text = json::encodeText(entry);
    if (!text) return;
    auto location = entryPath(store);
    if (!location) return;
    if (!files::atomicReplace(location.value(), text.value(), 0600)) return;
    std::lock_guard lock(lock_);
    volatile_.erase(store);
}

Result<void, StoreFailure> VaultClosingRecovery::recover(const std::filesystem::path& storePath,
                                                         const std::string& accountID,
                                                         const sealing::VaultAccess& access) {
    const auto store = standardized(storePath);
    auto location = entryPath(store);
    if (!location) return fail(StoreFailure{std::move(location).error()});

    std::optional<Entry> entry;
    {
        std::lock_guard lock(lock_);
        // An entry remains in memory while its file is not known to be written, so it takes
        // precedence over whatever an earlier capture left on disk.
        if (auto found = volatile_.find(store); found != volatile_.end()) entry = found->second;
    }
    if (!entry) {
        auto bytes = files::readFileIfPresent(location.value());
        if (!bytes) return fail(StoreFailure{std::move(bytes).error()});
        // No entry in either place is a success with nothing to do.
        if (!bytes.value()) return {};
        const auto& raw = *bytes.value();
        auto decoded = json::decodeText<Entry>(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
        if (!decoded) return fail(StoreFailure{std::move(decoded).error()});
        entry = std::move(decoded).value();
    }

    if (entry->accountID != accountID || access.accountID() != accountID) return fail(invalidStore());
    {
        // The entry must open with the current key; its content is only a proof and is dropped.
        auto held = access.hold();
        auto key = access.currentKey();
        if (!key) return fail(StoreFailure{key.error()});
        auto opened = sealing::openVaultData(entry->ciphertext, key.value(), sealing::labels::archive(accountID));
        if (!opened) return fail(StoreFailure{std::move(opened).error()});
        // If the vault was locked during the decryption, recovery stops before touching the store,
        // and the entry stays for another try.
        if (!access.isUnlocked()) return fail(StoreFailure{sealing::VaultError::locked});
    }

    // The comparison with the file and the write are one step for other processes too.
    auto notebookLock = NotebookLock::acquire(store);
    if (!notebookLock) return fail(std::move(notebookLock).error());
    const std::string captured = hexDigest(entry->ciphertext);
    auto onDisk = files::readFileIfPresent(store);
    if (!onDisk) return fail(StoreFailure{std::move(onDisk).error()});
    bool write = false;
    if (!onDisk.value()) {
        if (entry->originalHash) return fail(invalidStore());  // the file it was taken from is gone
        // Neither a file now nor one at the time of the capture: the entry becomes the store.
        write = true;
    } else {
        const auto& file = *onDisk.value();
        std::optional<std::string> identity;
        const bool sealed = file.size() >= sealing::kVaultMagic.size() &&
                            std::equal(sealing::kVaultMagic.begin(), sealing::kVaultMagic.end(), file.begin());
        // A hash starting with "v2:" is compared with an identity read from the database, not with
        // a digest of the file, unless the file already begins with the vault's magic bytes. If
        // that read fails, the identity stays empty and the store is refused below.
        if (entry->originalHash && entry->originalHash->rfind("v2:", 0) == 0 && !sealed) {
            if (auto read = EncryptedRecordDatabase::readOnlyRecoveryIdentity(store)) identity = read.value();
        } else {
            identity = hexDigest(file);
        }
        // The entry was taken with no store there, so an existing file is accepted only if it
        // already holds the captured bytes.
        if (!entry->originalHash) {
            if (identity != captured) return fail(invalidStore());
        } else if (identity && *identity == *entry->originalHash) {
            // Take an entry captured from state H1 with content H2. A store at H1 is replaced, one
            // at H2 already has the content and just loses its entry, and one at H3 is refused.
            write = *identity != captured;
        } else if (!(identity && *identity == captured)) {
            return fail(invalidStore());  // saved since, to something else: never overwritten
        }
    }
    if (write) {
        if (auto written = files::atomicReplace(store, entry->ciphertext, 0600); !written) {
            return fail(StoreFailure{std::move(written).error()});
        }
    }
    // Follows the write, so an interruption between the two loses nothing: the next recovery finds
    // the captured bytes in the store and only removes the entry.
    if (auto removed = files::removeFile(location.value()); !removed)
        return fail(StoreFailure{std::move(removed).error()});
    std::lock_guard lock(lock_);
    volatile_.erase(store);
    return {};
}

Result<void, files::FileError> VaultClosingRecovery::discard(const std::filesystem::path& storePath) {
    const auto store = standardized(storePath);
    auto location = entryPath(store);
    if (!location) return fail(std::move(location).error());
    // A failed removal returns before the copy in memory is erased, so the call can be repeated.
    if (auto removed = files::removeFile(location.value()); !removed) return removed;
    std::lock_guard lock(lock_);
    volatile_.erase(store);
    return {};
}

}  // namespace rizi::store
