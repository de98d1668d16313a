#pragma once

// The notebook's own preferences (board layouts, the card library, client-name privacy, the
// therapist profile, transcript retention, ...), kept per account in one sealed file,
// "preferences.vault", in the account directory. Reads and changes are answered from memory at
// once; the writer queue stores changes in the background, one whole-file write for any burst.
// Before a lock the unsaved state is sealed into a copy held in memory, and the next opening of
// the same file in this process writes it back if the file has not changed meanwhile.
//
// Every field is guarded by one recursive lock. Change notices go to observers on the main
// executor, never from inside the lock. Any thread may read or change values.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/executor.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "model/preferences_store.hpp"
#include "sealing/vault_error.hpp"
#include "sealing/vault_files.hpp"
#include "store/user_defaults.hpp"
#include "vault/property_list.hpp"

namespace rizi::vault {

// The opening was overtaken by a close or a newer opening; nothing was installed.
struct PreferencesCancelled {};

// What a flush reports when an earlier change or write failed: the file-write error of unknown
// cause, described by the failure's own text.
struct FileWriteUnknown {
    static constexpr int kCode = 512;
    std::string description;
};

struct PreferencesError {
    std::variant<sealing::VaultFileError, PropertyListError, PreferencesCancelled, FileWriteUnknown> cause;

    [[nodiscard]] std::string description() const;
    // True for that vault error, whether the vault refused or the sealed data would not open.
    [[nodiscard]] bool is(sealing::VaultError error) const;
    [[nodiscard]] bool isCancelled() const { return std::holds_alternative<PreferencesCancelled>(cause); }
    [[nodiscard]] const FileWriteUnknown* fileWriteUnknown() const { return std::get_if<FileWriteUnknown>(&cause); }
};

using PreferencesResult = Result<void, PreferencesError>;

class VaultPreferences final : public model::PreferencesStore {
public:
    static constexpr std::string_view kSuiteName = "com.varnel.zudovadudod.vault-preferences-adapter";
    static constexpr std::string_view kWriterLabel = "com.varnel.zudovadudod.preferences-writer";
    static constexpr std::string_view kFileName = "preferences.vault";
    // Plain-defaults keys of earlier versions start with one of these and end in "." + account.
    static constexpr std::string_view kLegacyPrefixes[] = {"com.varnel.zudovadudod.", "dedo."};

    using Waiter = std::function<void(PreferencesResult)>;

    explicit VaultPreferences(std::string suiteName);
    // Finishes queued writer work. The shared instance is never destroyed: the program calls
    // flushBeforeExit on its way out instead.
    ~VaultPreferences() override;
    VaultPreferences(const VaultPreferences&) = delete;
    VaultPreferences& operator=(const VaultPreferences&) = delete;

    // The one instance every part of the program uses, made on first use.
    [[nodiscard]] static VaultPreferences& shared();

    [[nodiscard]] const std::string& suiteName() const { return suiteName_; }

    // ---- Change notices ----------------------------------------------------------------------

    // Where notices are delivered (the main executor); none are sent until it is set.
    void setMainExecutor(Executor* main);
    // Connect on the main executor's thread; every change, refusal, opening and close notifies.
    [[nodiscard]] Connection observeChanges(std::function<void()> observer) override;

    // ---- Values --------------------------------------------------------------------------------

    [[nodiscard]] std::optional<PropertyValue> storedValue(std::string_view key) const;
    // Records the change and lets the writer store it; nullopt removes the key. Refused while
    // no notebook is open (the refusal is remembered for the next flush).
    void setStoredValue(std::optional<PropertyValue> value, std::string_view key);

    // Each typed read answers only when the stored value already has that kind.
    [[nodiscard]] std::optional<PropertyValue> objectForKey(std::string_view key) const { return storedValue(key); }
    [[nodiscard]] std::optional<PropertyData> dataForKey(std::string_view key) const override;
    [[nodiscard]] std::optional<std::string> stringForKey(std::string_view key) const override;
    [[nodiscard]] std::optional<bool> boolForKey(std::string_view key) const override;
    [[nodiscard]] std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;
    [[nodiscard]] std::optional<PropertyArray> arrayForKey(std::string_view key) const;
    [[nodiscard]] std::optional<PropertyDictionary> dictionaryForKey(std::string_view key) const;
    [[nodiscard]] PropertyDictionary dictionaryRepresentation() const;

    void setObject(std::optional<PropertyValue> value, std::string_view key) { setStoredValue(std::move(value), key); }
    void removeObject(std::string_view key) override { setStoredValue(std::nullopt, key); }
    void setString(std::string_view key, std::string value) override;
    void setBool(std::string_view key, bool value) override { setStoredValue(PropertyValue(value), key); }
    void setData(std::string_view key, PropertyData value) override {
        setStoredValue(PropertyValue(std::move(value)), key);
    }
    [[nodiscard]] std::optional<std::string> storedFailure() const override;

    // ---- Opening and closing -------------------------------------------------------------------

    // Opens <directory>/preferences.vault of the mounted account: makes a file (and folder)
    // found open to others owner-only (files::protectOwnerOnly), writes back a waiting
    // lock-time copy, reads the file (or creates it), moves this account's keys of earlier
    // versions out of `plainDefaults`, and installs the result unless a close or another
    // opening came first. Runs on the writer queue; `plainDefaults` must outlive the call.
    [[nodiscard]] Task<PreferencesResult> openAsync(std::filesystem::path directory, std::string accountID,
                                                    store::UserDefaults& plainDefaults);
    // The same, blocking; never from the writer queue, never while holding vaultLock.
    [[nodiscard]] PreferencesResult open(const std::filesystem::path& directory, std::string_view accountID,
                                         store::UserDefaults& plainDefaults);
    // Drops the in-memory state; a change not yet written is lost unless it was preserved.
    // Takes vaultLock itself (callers may hold it) and sends a change notice.
    void close();

    // ---- The writer ----------------------------------------------------------------------------

    // The lock around every field, for callers that combine steps (a close after a check).
    [[nodiscard]] std::unique_lock<std::recursive_mutex> hold() const { return std::unique_lock(vaultLock_); }
    // A notebook is open and a change has not been written yet.
    [[nodiscard]] bool hasUnsavedChanges() const;
    // Queues a write pass and then calls `waiter` on the writer queue with the outcome: the
    // last failure (FileWriteUnknown) while one is remembered.
    void enqueueFlush(Waiter waiter);
    [[nodiscard]] Task<PreferencesResult> flushAsync();
    // Queues the making of the lock-time copy of unsaved changes, then calls `waiter`.
    void enqueuePreserveForLock(Waiter waiter);
    [[nodiscard]] Task<PreferencesResult> preservePendingForLockAsync();
    // For the program's exit path: waits until everything queued and every unsaved change has
    // been written. Never from the writer queue.
    [[nodiscard]] PreferencesResult flushBeforeExit();

    // ---- State, for diagnostics and tests -------------------------------------------------------

    // One consistent reading of the writer's state.
    struct State {
        std::optional<std::filesystem::path> file;
        std::optional<std::string> storedFailure;
        std::uint64_t revision = 0;
        std::uint64_t savedRevision = 0;
        // Whole-file writes of the preferences file since this instance was made.
        std::uint64_t writeCount = 0;
        // The notebooks' files whose lock-time copy is held, in memory only.
        std::vector<std::filesystem::path> lockTimeCopies;

        [[nodiscard]] bool hasLockTimeCopy(const std::filesystem::path& notebookFile) const;
    };
    [[nodiscard]] State state() const;

    struct TestHooks {
        // On the writer queue after each successful write, before its result is recorded.
        std::function<void()> afterWrite;
        // On the writer queue inside an opening, after the file has been read.
        std::function<void()> afterRead;
    };
    void setTestHooks(TestHooks hooks);

private:
    struct Snapshot {
        std::filesystem::path file;
        PropertyDictionary values;
        std::uint64_t revision = 0;
        Uuid generation;
    };
    struct LockTimeCopy {
        std::vector<std::uint8_t> ciphertext;
        std::optional<std::string> originalHash;
        std::uint64_t serial = 0;
    };
    struct Notices {
        std::mutex mutex;
        Executor* main = nullptr;
        Signal<> objectWillChange;
    };

    void postChangeNotice();
    // Both run on the writer queue.
    void writePending();
    PreferencesResult flushOnWriter();
    PreferencesResult preserveOnWriter();
    PreferencesResult openOnWriter(const std::filesystem::path& directory, std::string_view accountID,
                                   store::UserDefaults& plainDefaults);
    PreferencesResult applyLockTimeCopy(const std::filesystem::path& file, const LockTimeCopy& copy);
    std::optional<Snapshot> nextSnapshotLocked();

    const std::string suiteName_;
    std::shared_ptr<Notices> notices_ = std::make_shared<Notices>();

    mutable std::recursive_mutex vaultLock_;
    PropertyDictionary values_;
    std::optional<std::filesystem::path> file_;
    std::uint64_t revision_ = 0;
    std::uint64_t savedRevision_ = 0;
    bool scheduled_ = false;
    Uuid generation_ = Uuid::random();
    std::optional<std::string> originalHash_;
    std::map<std::filesystem::path, LockTimeCopy> recovery_;
    std::uint64_t nextCopySerial_ = 1;
    std::optional<std::string> storedFailure_;
    std::uint64_t writeCount_ = 0;
    TestHooks testHooks_;

    // Declared last: destroyed first, so queued work finishes while the fields still exist.
    SerialQueue writer_;
};

}  // namespace rizi::vault
