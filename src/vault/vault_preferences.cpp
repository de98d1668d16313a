/*
 * Keeps one account's preferences as a dictionary in memory and saves it whole, as a sealed
 * property list, in a single file. Getters and setters touch only the dictionary under vaultLock_,
 * while reading, sealing and writing the file run on writer_. A change raises revision_ and a
 * finished write moves savedRevision_ up to the revision it stored; the two differ while something
 * is unsaved. Opening and closing replace generation_, which tells slow work that its result
 * belongs to an earlier state. Changes that cannot be saved before a lock must be preserved before
 * close(); the next opening writes that sealed copy back before it reads the file.
 */
#include "vault/vault_preferences.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

#include "base/contracts.hpp"
#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"

namespace rizi::vault {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogCategory = "VaultPreferences";

// Hashes the sealed bytes, not the values, so it identifies one exact content of the file.
// applyLockTimeCopy compares it to see whether the file is still the one a copy was made against.
std::string hashOf(std::span<const std::uint8_t> sealed) {
    return encoding::hexEncode(crypto::sha256(sealed));
}

PreferencesError vaultFailure(sealing::VaultFileError error) {
    return PreferencesError{std::move(error)};
}
PreferencesError vaultFailure(sealing::VaultError error) {
    return PreferencesError{sealing::VaultFileError{error}};
}
PreferencesError fileFailure(files::FileError error) {
    return PreferencesError{sealing::VaultFileError{std::move(error)}};
}

// A key of an earlier version that belongs to this account: one of the two prefixes and the
// account as a whole dot-separated component after it ("….card-library.<account>.deleted"),
// ignoring letter case. Containing the account's letters anywhere is not enough, or account
// "ab" would take the keys of account "abc".
bool isLegacyKeyOf(std::string_view key, std::string_view accountID) {
    const std::string lowerKey = unicode::lowercased(key);
    const std::string component = "." + unicode::lowercased(accountID);
    for (const std::string_view prefix : VaultPreferences::kLegacyPrefixes) {
        if (!lowerKey.starts_with(prefix)) continue;
        // The prefix's own closing dot starts the first component.
        for (auto at = lowerKey.find(component, prefix.size() - 1); at != std::string::npos;
             at = lowerKey.find(component, at + 1)) {
            // For account "ab", the match in ".abc" ends before "c", so it is passed over and the
            // search resumes one character on. In ".ab.deleted" it ends at a dot and counts.
            const auto end = at + component.size();
            if (end == lowerKey.size() || lowerKey[end] == '.') return true;
        }
    }
    return false;
}

// Encode, seal under the file's label and replace the file atomically; the sealed bytes as written.
Result<std::vector<std::uint8_t>, PreferencesError> sealAndWrite(const PropertyDictionary& values,
                                                                 const fs::path& file) {
    auto encoded = encodeBinaryPropertyList(values);
    if (!encoded) return fail(PreferencesError{std::move(encoded).error()});
    auto sealed = sealing::sealVaultFileData(encoded->span(), file);
    if (!sealed) return fail(vaultFailure(std::move(sealed).error()));
    auto written = files::atomicReplace(file, *sealed, 0600);
    if (!written) return fail(fileFailure(std::move(written).error()));
    // Handed back so the caller can hash exactly what is now on disk without reading the file
    // again.
    return std::move(sealed).value();
}

}  // namespace

std::string PreferencesError::description() const {
    if (const auto* vault = std::get_if<sealing::VaultFileError>(&cause)) return vault->description();
    if (const auto* list = std::get_if<PropertyListError>(&cause)) return list->message;
    if (const auto* write = std::get_if<FileWriteUnknown>(&cause)) return write->description;
    // Reached for PreferencesCancelled, which openOnWriter returns when generation_ changed while
    // it was working.
    return "The preferences were closed before they finished opening.";
}

// False for a cause that is not a vault failure. That includes FileWriteUnknown, which carries
// text alone, so the reason behind a failed flush cannot be tested here.
bool PreferencesError::is(sealing::VaultError error) const {
    const auto* vault = std::get_if<sealing::VaultFileError>(&cause);
    return vault != nullptr && vault->is(error);
}

// The priority is lowered by a job on the writer because, on Linux, setpriority with a thread id
// affects that thread alone. Called directly here it would slow the constructing thread instead.
VaultPreferences::VaultPreferences(std::string suiteName)
    : suiteName_(std::move(suiteName)), writer_(std::string(kWriterLabel)) {
    // Background work: the writer yields to the interface. A refusal leaves the default priority.
    writer_.async([] { static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10)); });
}

VaultPreferences::~VaultPreferences() = default;

VaultPreferences& VaultPreferences::shared() {
    // Deliberately never destroyed: at exit the vault registry may already be gone while queued
    // writer work would still reach for it.
    static VaultPreferences* const instance = std::make_unique<VaultPreferences>(std::string(kSuiteName)).release();
    return *instance;
}

// ---- Change notices ----------------------------------------------------------------------------

void VaultPreferences::setMainExecutor(Executor* main) {
    std::lock_guard lock(notices_->mutex);
    notices_->main = main;
}

Connection VaultPreferences::observeChanges(std::function<void()> observer) {
    return notices_->objectWillChange.connect(std::move(observer));
}

// Callers release vaultLock_ first. Without a main executor no notice is sent.
void VaultPreferences::postChangeNotice() {
    Executor* main = nullptr;
    {
        std::lock_guard lock(notices_->mutex);
        main = notices_->main;
    }
    if (main == nullptr) return;
    // The posted notice may run after this object is gone; the weak pointer then finds nothing and
    // the notice is dropped.
    main->post([weak = std::weak_ptr<Notices>(notices_)] {
        if (auto notices = weak.lock()) notices->objectWillChange.emit();
    });
}

// ---- Values ------------------------------------------------------------------------------------

std::optional<PropertyValue> VaultPreferences::storedValue(std::string_view key) const {
    // Returns a copy, so the caller can use the value after the lock is released. While closed the
    // dictionary is empty, and a lookup looks the same as a missing key.
    std::lock_guard lock(vaultLock_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

// No value means the key is removed. Nothing is returned to the caller: a change made while no
// file is open is dropped and leaves its reason in storedFailure_. The notice goes out in either
// case, even when the value stayed the same.
void VaultPreferences::setStoredValue(std::optional<PropertyValue> value, std::string_view key) {
    bool queuePass = false;
    {
        std::lock_guard lock(vaultLock_);
        if (!file_) {
            storedFailure_ = std::string(sealing::description(sealing::VaultError::locked));
        } else {
            bool changed = false;
            const auto found = values_.find(key);
            if (!value) {
                if (found != values_.end()) {
                    values_.erase(found);
                    changed = true;
                }
            } else if (found == values_.end() || !(found->second == *value)) {
                values_.insert_or_assign(std::string(key), std::move(*value));
                changed = true;
            }
            if (changed) {
                ++revision_;
                // Only the change that finds scheduled_ false queues a pass. Three quick changes
                // after opening take revision_ from 0 to 3 but queue one job, which stores all
                // three at once.
                queuePass = !std::exchange(scheduled_, true);
            }
        }
    }
    // The job takes vaultLock_ itself, so it is queued after the lock is released.
    if (queuePass) writer_.async([this] { writePending(); });
    postChangeNotice();
}

std::optional<PropertyData> VaultPreferences::dataForKey(std::string_view key) const {
    auto value = storedValue(key);
    // The pointer leads into the local copy, so the data is copied out before that goes away. A
    // value of another type gives none, just like a missing key; the getters below follow the same
    // pattern.
    if (const auto* data = value ? value->get<PropertyData>() : nullptr) return *data;
    return std::nullopt;
}

std::optional<std::string> VaultPreferences::stringForKey(std::string_view key) const {
    auto value = storedValue(key);
    if (const auto* text = value ? value->get<std::string>() : nullptr) return *text;
    return std::nullopt;
}

std::optional<bool> VaultPreferences::boolForKey(std::string_view key) const {
    auto value = storedValue(key);
    if (const auto* flag = value ? value->get<bool>() : nullptr) return *flag;
    return std::nullopt;
}

std::optional<std::vector<std::string>> VaultPreferences::stringArrayForKey(std::string_view key) const {
    auto value = storedValue(key);
    const auto* array = value ? value->get<PropertyArray>() : nullptr;
    if (array == nullptr) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(array->size());
    for (const auto& item : *array) {
        const auto* text = item.get<std::string>();
        // One item that is not text rejects the whole array instead of shortening it: ["a", 3]
        // gives none, while an empty array gives an empty list.
        if (text == nullptr) return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

std::optional<PropertyArray> VaultPreferences::arrayForKey(std::string_view key) const {
    auto value = storedValue(key);
    if (const auto* array = value ? value->get<PropertyArray>() : nullptr) return *array;
    return std::nullopt;
}

std::optional<PropertyDictionary> VaultPreferences::dictionaryForKey(std::string_view key) const {
    auto value = storedValue(key);
    if (const auto* dictionary = value ? value->get<PropertyDictionary>() : nullptr) return *dictionary;
    return std::nullopt;
}

PropertyDictionary VaultPreferences::dictionaryRepresentation() const {
    // One copy under one lock, so the values belong together, which separate lookups could not
    // promise.
    std::lock_guard lock(vaultLock_);
    return values_;
}

void VaultPreferences::setString(std::string_view key, std::string value) {
    setStoredValue(PropertyValue(std::move(value)), key);
}

// ---- Opening and closing -----------------------------------------------------------------------

Task<PreferencesResult> VaultPreferences::openAsync(fs::path directory, std::string accountID,
                                                    store::UserDefaults& plainDefaults) {
    // directory and accountID are the coroutine's own copies, so the references hold while it
    // waits. plainDefaults belongs to the caller and must live until the task has finished.
    auto openStep = [this, &directory, &accountID, &plainDefaults] {
        return openOnWriter(directory, accountID, plainDefaults);
    };
    co_return co_await runOn(writer_, openStep);
}

PreferencesResult VaultPreferences::open(const fs::path& directory, std::string_view accountID,
                                         store::UserDefaults& plainDefaults) {
    // A job on the writer that waited for the writer would wait for itself forever.
    RIZI_EXPECTS(!writer_.runsOnCurrentThread());
    return writer_.sync([&] { return openOnWriter(directory, accountID, plainDefaults); });
}

// Writes back a waiting copy, reads and unseals the file, merges the older keys, saves if needed,
// and only then publishes the result under the lock. A failure on the way leaves values_, file_
// and generation_ as they were, though the file on disk may already have been replaced.
PreferencesResult VaultPreferences::openOnWriter(const fs::path& directory, std::string_view accountID,
                                                 store::UserDefaults& plainDefaults) {
    RIZI_EXPECTS(!accountID.empty());
    // The standardized path is also the key into recovery_, so a copy is found again however the
    // directory was spelled.
    const fs::path file = sealing::standardizedPath(directory / kFileName);
    if (auto protectedFile = files::protectOwnerOnly(file); !protectedFile) {
        return fail(fileFailure(std::move(protectedFile).error()));
    }

    Uuid noted;
    std::optional<LockTimeCopy> copy;
    {
        std::lock_guard lock(vaultLock_);
        // Remembered so that a close() during the slow steps below is noticed before anything is
        // published.
        noted = generation_;
        if (const auto found = recovery_.find(file); found != recovery_.end()) copy = found->second;
    }
    // Has to come before the file is read, or the opening would miss the changes the copy holds.
    if (copy) {
        auto applied = applyLockTimeCopy(file, *copy);
        if (!applied) return applied;
    }

    // The bytes are read once: the hash kept below is of exactly the bytes that were opened.
    PropertyDictionary fromFile;
    std::optional<std::vector<std::uint8_t>> sealedBytes;
    {
        // A missing file is not an error: sealedBytes stays empty and a new file is written below,
        // even if there is nothing to put in it.
        auto present = files::readFileIfPresent(file);
        if (!present) return fail(fileFailure(std::move(present).error()));
        sealedBytes = std::move(present).value();
    }
    if (sealedBytes) {
        auto plaintext = sealing::openVaultFileData(*sealedBytes, file);  // also requires the access still unlocked
        if (!plaintext) return fail(vaultFailure(std::move(plaintext).error()));
        auto decoded = decodePropertyList(plaintext->span());
        if (!decoded) return fail(PreferencesError{std::move(decoded).error()});
        const auto* dictionary = decoded->get<PropertyDictionary>();
        // A property list that decodes but has something other than a dictionary at its root
        // cannot be used as preferences.
        if (dictionary == nullptr) return fail(vaultFailure(sealing::VaultError::invalidStore));
        fromFile = *dictionary;
    }
    std::function<void()> afterRead;
    {
        std::lock_guard lock(vaultLock_);
        afterRead = testHooks_.afterRead;
    }
    // Runs with the lock released, so the hook may itself call methods that take it, such as
    // close().
    if (afterRead) afterRead();

    // Keys of earlier versions move in; where the file already has the key, its value wins.
    PropertyDictionary merged = fromFile;
    std::vector<std::string> taken;
    for (const auto& key : plainDefaults.keys()) {
        if (!isLegacyKeyOf(key, accountID)) continue;
        // Noted before the next check, so a key the file already has leaves the plain defaults
        // too.
        taken.push_back(key);
        if (merged.contains(key)) continue;
        if (auto text = plainDefaults.string(key)) {
            merged.emplace(key, PropertyValue(std::move(*text)));
        } else if (auto data = plainDefaults.data(key)) {
            merged.emplace(key, PropertyValue(std::move(*data)));
        } else if (auto flag = plainDefaults.boolean(key)) {
            merged.emplace(key, PropertyValue(*flag));
        }
    }

    // merged starts as fromFile and only gains keys, so comparing sizes is enough. With 5 keys in
    // the file, 2 new older ones make 7 and cause a write; older keys that are all present already
    // leave 5 and cause none.
    if (!sealedBytes || merged.size() != fromFile.size()) {
        auto written = sealAndWrite(merged, file);
        if (!written) return fail(std::move(written).error());
        sealedBytes = std::move(written).value();
        std::lock_guard lock(vaultLock_);
        ++writeCount_;
    }
    // Only once the file holds them.
    for (const auto& key : taken) plainDefaults.remove(key);
    // The hash covers the bytes just written if there was a write, otherwise the bytes that were
    // read.
    std::string hash = hashOf(*sealedBytes);

    {
        std::lock_guard lock(vaultLock_);
        // If close() ran in the meantime, publishing now would fill a closed store with values
        // again.
        if (generation_ != noted) return fail(PreferencesError{PreferencesCancelled{}});
        values_ = std::move(merged);
        file_ = file;
        storedFailure_.reset();
        // Memory and file agree at this point, so the counters start equal and nothing counts as
        // unsaved.
        revision_ = savedRevision_ = 0;
        generation_ = Uuid::random();
        originalHash_ = std::move(hash);
        recovery_.erase(file);
    }
    postChangeNotice();
    return {};
}

// Checks the file, proves that the copy opens, then replaces the file, in that order. A refusal
// leaves both the file and the copy in place.
PreferencesResult VaultPreferences::applyLockTimeCopy(const fs::path& file, const LockTimeCopy& copy) {
    // The copy is written only over the very file it was made against; anything else means
    // another writer was here, and nothing is overwritten.
    auto current = files::readFileIfPresent(file);
    const bool readable = current && current->has_value();
    // A file that is missing or cannot be read passes only if the copy was made without an
    // original hash. A readable one passes only if the copy has a hash and it matches.
    if (!readable) {
        if (copy.originalHash) return fail(vaultFailure(sealing::VaultError::invalidStore));
    } else if (!copy.originalHash || *copy.originalHash != hashOf(**current)) {
        return fail(vaultFailure(sealing::VaultError::invalidStore));
    }
    // The plaintext is not used: opening it proves that the present key can read the copy before
    // it replaces the file.
    auto opened = sealing::openVaultFileData(copy.ciphertext, file);
    if (!opened) return fail(vaultFailure(std::move(opened).error()));
    auto written = files::atomicReplace(file, copy.ciphertext, 0600);
    if (!written) return fail(fileFailure(std::move(written).error()));

    // Written back, the copy has done its work. Kept, it would no longer match the file, and a
    // later failure of this opening would make every further opening refuse the file.
    std::lock_guard lock(vaultLock_);
    ++writeCount_;
    // The serial makes sure that only the copy just written is dropped here. If copy 4 was written
    // and the entry now holds copy 5, the entry stays.
    if (const auto found = recovery_.find(file); found != recovery_.end() && found->second.serial == copy.serial) {
        recovery_.erase(found);
    }
    return {};
}

// Saves nothing, so unsaved changes must be flushed or preserved first; recovery_ is left alone
// and keeps such copies. It does not wait for the writer: a write already under way still
// finishes, but the new generation_ keeps its result from being recorded.
void VaultPreferences::close() {
    {
        std::lock_guard lock(vaultLock_);
        values_.clear();
        file_.reset();
        storedFailure_.reset();
        generation_ = Uuid::random();
    }
    postChangeNotice();
}

// ---- The writer --------------------------------------------------------------------------------

bool VaultPreferences::hasUnsavedChanges() const {
    std::lock_guard lock(vaultLock_);
    // A failed write leaves savedRevision_ behind, so this stays true until a later write succeeds
    // or the file is closed or opened again.
    return file_.has_value() && revision_ != savedRevision_;
}

// The caller holds vaultLock_. Finding nothing to save and clearing scheduled_ happen under that
// one hold, so a change made right afterwards sees false and queues a new pass. Cleared later, the
// flag could hide that change from the writer.
std::optional<VaultPreferences::Snapshot> VaultPreferences::nextSnapshotLocked() {
    if (file_ && revision_ != savedRevision_) return Snapshot{*file_, values_, revision_, generation_};
    scheduled_ = false;
    return std::nullopt;
}

void VaultPreferences::writePending() {
    std::optional<Snapshot> snapshot;
    {
        std::lock_guard lock(vaultLock_);
        snapshot = nextSnapshotLocked();
    }
    // Every write stores the whole dictionary, so changes made during one write share the next.
    while (snapshot) {
        // Sealing and writing work on the snapshot without the lock, so getters and setters are
        // not held up by the disk.
        auto written = sealAndWrite(snapshot->values, snapshot->file);
        if (!written) {
            const std::string failure = written.error().description();
            {
                std::lock_guard lock(vaultLock_);
                // A failure from a store that has since been closed must not show up as the
                // failure of the next one.
                if (generation_ == snapshot->generation) storedFailure_ = failure;
                // There is no retry here. The values stay in memory and the next change or flush
                // tries again with the whole dictionary.
                scheduled_ = false;
            }
            log::warning(kLogCategory, "Preferences write failed", {log::field("reason", failure)});
            postChangeNotice();
            return;
        }
        std::string hash = hashOf(*written);
        std::function<void()> afterWrite;
        {
            std::lock_guard lock(vaultLock_);
            ++writeCount_;
            afterWrite = testHooks_.afterWrite;
        }
        if (afterWrite) afterWrite();
        std::lock_guard lock(vaultLock_);
        // After a close or another opening, the counters and the hash describe a different state
        // and are left alone.
        if (generation_ == snapshot->generation) {
            // Takes the snapshot's revision, not the current one. If revision 3 was written while
            // changes reached 5, savedRevision_ becomes 3, still differs from 5, and the loop
            // writes once more.
            savedRevision_ = snapshot->revision;
            storedFailure_.reset();
            originalHash_ = std::move(hash);
        }
        snapshot = nextSnapshotLocked();
    }
}

// Writes whatever is unsaved whether or not a pass is queued. The result comes from
// storedFailure_, so it also reports a change that was refused earlier because no file was open.
PreferencesResult VaultPreferences::flushOnWriter() {
    writePending();
    std::lock_guard lock(vaultLock_);
    if (storedFailure_) return fail(PreferencesError{FileWriteUnknown{*storedFailure_}});
    return {};
}

// Seals the unsaved values into recovery_, in memory, and leaves the file as it is. The revisions
// are not touched, so the changes still count as unsaved afterwards.
PreferencesResult VaultPreferences::preserveOnWriter() {
    std::optional<fs::path> file;
    PropertyDictionary values;
    bool unsaved = false;
    std::optional<std::string> hash;
    {
        std::lock_guard lock(vaultLock_);
        file = file_;
        unsaved = revision_ != savedRevision_;
        if (file && unsaved) values = values_;
        // Ties the copy to the file as last read or written, which applyLockTimeCopy checks before
        // it overwrites anything.
        hash = originalHash_;
    }
    // Nothing open or nothing unsaved is a success, and no copy is made.
    if (!file || !unsaved) return {};

    auto encoded = encodeBinaryPropertyList(values);
    if (!encoded) return fail(PreferencesError{std::move(encoded).error()});
    auto target = sealing::vaultAccessForFile(*file);
    if (!target) return fail(vaultFailure(std::move(target).error()));
    // The access seals as long as it holds its key, so a copy can still be made after a
    // deadline has passed, up to the moment the lock invalidates the access.
    auto sealed = target->access->seal(encoded->span(), target->label);
    if (!sealed) return fail(vaultFailure(sealed.error()));

    std::lock_guard lock(vaultLock_);
    // Replaces an earlier copy for the same file. Nothing is lost by that, since a copy holds the
    // whole dictionary and not just the latest changes.
    recovery_.insert_or_assign(*file, LockTimeCopy{std::move(sealed).value(), std::move(hash), nextCopySerial_++});
    return {};
}

// The waiter is called on the writer, so it must not call open() or flushBeforeExit(), which
// refuse to run there.
void VaultPreferences::enqueueFlush(Waiter waiter) {
    writer_.async([this, waiter = std::move(waiter)] { waiter(flushOnWriter()); });
}

Task<PreferencesResult> VaultPreferences::flushAsync() {
    auto flushStep = [this] { return flushOnWriter(); };
    co_return co_await runOn(writer_, flushStep);
}

void VaultPreferences::enqueuePreserveForLock(Waiter waiter) {
    writer_.async([this, waiter = std::move(waiter)] { waiter(preserveOnWriter()); });
}

// Must finish before close(), which empties the store: run afterwards, the step finds no file and
// reports success without having made a copy.
Task<PreferencesResult> VaultPreferences::preservePendingForLockAsync() {
    auto preserveStep = [this] { return preserveOnWriter(); };
    co_return co_await runOn(writer_, preserveStep);
}

// Blocks the caller until the write has ended. The shared instance is never destroyed, so no
// destructor would wait for queued changes at exit.
PreferencesResult VaultPreferences::flushBeforeExit() {
    RIZI_EXPECTS(!writer_.runsOnCurrentThread());
    return writer_.sync([this] { return flushOnWriter(); });
}

// ---- State -------------------------------------------------------------------------------------

std::optional<std::string> VaultPreferences::storedFailure() const {
    // Holds the latest failure until a write succeeds or the store is opened or closed.
    std::lock_guard lock(vaultLock_);
    return storedFailure_;
}

VaultPreferences::State VaultPreferences::state() const {
    // One hold of the lock for all fields, so the revisions, the failure and the file belong to
    // the same moment.
    std::lock_guard lock(vaultLock_);
    State state{.file = file_,
                .storedFailure = storedFailure_,
                .revision = revision_,
                .savedRevision = savedRevision_,
                .writeCount = writeCount_,
                .lockTimeCopies = {}};
    // Only the paths are given out; the sealed bytes stay inside.
    for (const auto& [file, copy] : recovery_) state.lockTimeCopies.push_back(file);
    return state;
}

bool VaultPreferences::State::hasLockTimeCopy(const fs::path& notebookFile) const {
    // Standardized in the same way as the keys of recovery_, so another spelling of the path still
    // matches.
    return std::find(lockTimeCopies.begin(), lockTimeCopies.end(), sealing::standardizedPath(notebookFile)) !=
           lockTimeCopies.end();
}

void VaultPreferences::setTestHooks(TestHooks hooks) {
    // The writer copies a hook out under this lock and calls the copy, so replacing the hooks
    // during a call does no harm to it.
    std::lock_guard lock(vaultLock_);
    testHooks_ = std::move(hooks);
}

}  // namespace rizi::vault
