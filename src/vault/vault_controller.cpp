/*
 * Drives the notebook's lock state for the loaded account: load picks a phase from the recovery
 * envelope, the keychain items and the store file, and the coroutines move it on from there.
 * Setting up, unlocking, restoring with a passkey and installing a recovered key all end in
 * unlockWithKey, which replaces the shared, time-limited access and tells observers. The account
 * may change during an await, so each coroutine keeps its own copy of the account and compares it
 * with accountID_ before it changes the account's state. Keychain writes in the coroutines mostly
 * run on the worker, and buffers holding key bytes are wiped on the way out.
 */
#include "vault/vault_controller.hpp"

#include <openssl/crypto.h>

#include <array>
#include <system_error>

#include "base/background.hpp"
#include "base/contracts.hpp"
#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/enum_table.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/task_handle.hpp"
#include "sealing/seal_labels.hpp"
#include "store/record_database.hpp"
#include "store/whole_store_archive.hpp"

namespace rizi::vault {

namespace fs = std::filesystem;
using store::AccountStoragePaths;

namespace {

// The item kinds removeAccountItems deletes for an account. A new kind of item stored per account
// needs its prefix here too, or it stays behind after the removal.
constexpr std::array<std::string_view, 5> kAccountItemPrefixes = {"lease/", "root/", "storage/", "backup-device/",
                                                                  "backup-checkpoint/"};

// The prefix ends in a slash, so the parts are simply joined: "root/" and account "abc" give
// "root/abc".
std::string itemName(std::string_view prefix, const std::string& account) {
    return std::string(prefix) + account;
}

std::string describe(sealing::VaultError error) {
    return std::string(description(error));
}

// Equal length and equal bytes, without a timing that depends on where they differ.
bool sameSecret(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) {
    // CRYPTO_memcmp takes one length for both sides, so the sizes must be compared first;
    // otherwise a shorter right side would be read past its end.
    return left.size() == right.size() && CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

// Wipes a buffer that held the key or its root record when it goes.
struct WipedOnExit {
    // Holds a reference, so the guard must be declared after the buffer it wipes: locals go in
    // reverse order, and the buffer is then still alive when the destructor runs.
    std::vector<std::uint8_t>& bytes;
    ~WipedOnExit() { crypto::wipe(bytes); }
};

// The parameters are taken by value because this runs as a spawned task: its frame then owns the
// keychain pointer, the name and the result slot for as long as the read lasts.
Task<void> readInto(std::shared_ptr<VaultKeychainStoring> keychain, std::string name, PresenceReason reason,
                    std::shared_ptr<std::optional<KeychainRead>> result) {
    auto read = keychain->readWithUserPresence(std::move(name), true, reason);
    result->emplace(co_await std::move(read));
}

// Reads a protected item to its end whatever becomes of the asking task: the person's answer is
// awaited, and what was read comes back, to be wiped, even to a task cancelled meanwhile, which
// then still puts its own state right. The read has a token of its own for that.
Task<KeychainRead> readToTheEnd(std::shared_ptr<VaultKeychainStoring> keychain, std::string name,
                                PresenceReason reason) {
    // Empty until readInto fills it. Shared, since both the spawned task and this one need it.
    auto result = std::make_shared<std::optional<KeychainRead>>();
    const auto context = co_await uncancellable(currentTaskContext());
    auto reading = spawn(*context.executor, readInto(std::move(keychain), std::move(name), reason, result));
    // The result may be taken only once the spawned read has ended, because the return below
    // dereferences the optional without testing it.
    co_await uncancellable(reading.waitRegardless());
    co_return std::move(**result);
}

// The person closed the prompt: like a cancelled system sheet, this is no failure to report.
bool cancelledByThePerson(const KeychainRead& read) {
    // A read that succeeds but finds no item is not a cancellation; only an error with this one
    // status is.
    return !read && read.error().status == kStatusUserCanceled;
}

}  // namespace

// Builds the JSON by hand, which works because base64 text has no character that JSON must escape.
// A 32-byte key gives 44 characters of padded base64, so 8 + 44 + 2 = 54 bytes. Both intermediate
// strings are wiped here; the returned bytes are the caller's to wipe.
std::vector<std::uint8_t> VaultRoot::encode(std::span<const std::uint8_t> key) {
    std::string encoded = encoding::base64Encode(key);
    std::string text = "{\"key\":\"" + encoded + "\"}";
    std::vector<std::uint8_t> data(text.begin(), text.end());
    crypto::wipe(encoded);
    crypto::wipe(text);
    return data;
}

// Reads the key back from the root record, ignoring other members. Text that is not JSON, a value
// that is not an object, or a missing or non-string "key" gives none. The key's length is not
// checked here; unlockWithKey does that when it builds the symmetric key.
std::optional<std::vector<std::uint8_t>> VaultRoot::decode(std::span<const std::uint8_t> data) {
    auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto member = parsed->find("key");
    if (member == parsed->end() || !member->is_string()) return std::nullopt;
    auto text = member->get<std::string>();
    auto bytes = encoding::base64Decode(text);
    crypto::wipe(text);
    // get made a copy of the text, so the string inside the parsed tree has to be wiped as well.
    crypto::wipe(member->get_ref<std::string&>());
    return bytes;
}

// The worker is picked from the member, not the parameter, which has been moved from by then;
// dependencies_ must therefore be initialised before worker_. Without a worker given, the shared
// background executor is used.
VaultController::VaultController(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      worker_(dependencies_.worker != nullptr ? *dependencies_.worker : backgroundExecutor()) {
    // Keychain and clock are used below without a null test, so they are required here. The
    // passkey service may be missing; restoreKey tests for it.
    RIZI_EXPECTS(dependencies_.keychain != nullptr);
    RIZI_EXPECTS(dependencies_.clock != nullptr);
}

VaultController::~VaultController() {
    dropAccess();
}

// Like the other setters, returns without a signal when nothing changes, and stores the value
// before emitting, so that an observer reading it back sees the new one.
void VaultController::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    changed.emit();
}

void VaultController::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    changed.emit();
}

void VaultController::setError(std::optional<std::string> message) {
    if (error_ == message) return;
    error_ = std::move(message);
    changed.emit();
}

void VaultController::setRecoveryAvailable(bool available) {
    if (recoveryAvailable_ == available) return;
    recoveryAvailable_ = available;
    changed.emit();
}

// The member is emptied before invalidate runs, so a second call does nothing. Others may share
// the access, which is why it is invalidated and not just released. No signal is emitted here; the
// callers publish the change.
void VaultController::dropAccess() {
    if (auto access = std::exchange(access_, nullptr)) access->invalidate();
}

// A keychain error counts as "no item". That is enough for choosing a phase after a failure that
// already has its message; phaseFor reports such errors and so asks the keychain itself.
bool VaultController::rootItemExists(const std::string& account) {
    auto contains = dependencies_.keychain->contains(itemName("root/", account));
    return contains && contains.value();
}

// Switches to another account, or to none. An account ID that does not validate is treated like no
// account and ends in signedOut. It does not wait for busy_, so it can run while one of the
// coroutines is suspended.
void VaultController::load(const std::optional<std::string>& account) {
    std::optional<std::string> validated;
    if (account) validated = AccountStoragePaths::validatedAccountID(*account);
    // Loading the current account again changes nothing: an open access and its phase stay.
    if (validated == accountID_) return;

    dropAccess();
    setError(std::nullopt);
    setRecoveryAvailable(false);
    accountID_ = validated;
    createdThisSession_ = false;
    if (validated) {
        if (auto marker = onboardingMarker(*validated)) {
            std::error_code ignored;
            // A marker file sets the flag too, so it can be true without createNotebook having run
            // in this object. An error while looking counts as no marker.
            createdThisSession_ = fs::exists(*marker, ignored);
        }
    }
    if (!validated) {
        setPhase(Phase::signedOut);
        return;
    }
    auto phase = phaseFor(*validated);
    if (!phase) {
        // The message is set before the phase, so observers told of the unavailable phase already
        // find the reason.
        setError(std::move(phase).error());
        setPhase(Phase::unavailable);
        return;
    }
    setPhase(phase.value());
}

// Decides in a fixed order: a root item gives native, else an envelope gives restore, else an
// account with no trace of storage gives setup. Storage without a root item or envelope is an
// error, since a new key could not open what is already there. An envelope that cannot be read
// fails the whole decision, even when a root item exists.
Result<VaultController::Phase, std::string> VaultController::phaseFor(const std::string& account) {
    auto envelope = readPasskeyEnvelope(account);
    if (!envelope) return fail(std::move(envelope).error());
    setRecoveryAvailable(envelope.value().has_value());

    auto& keychain = *dependencies_.keychain;
    auto hasRoot = keychain.contains(itemName("root/", account));
    if (!hasRoot) return fail(hasRoot.error().description());
    if (hasRoot.value()) {
        // A lease from an earlier run never outlives a fresh load.
        if (auto removed = keychain.remove(itemName("lease/", account)); !removed) {
            return fail(removed.error().description());
        }
        return Phase::native;
    }
    if (recoveryAvailable_) return Phase::restore;

    auto paths = AccountStoragePaths::make(account, dependencies_.directories);
    if (!paths) return fail(paths.error().description());
    auto hasStorage = keychain.contains(itemName("storage/", account));
    if (!hasStorage) return fail(hasStorage.error().description());
    std::error_code error;
    // A missing file leaves the error code clear, so the test below catches only real failures to
    // look.
    const bool storeExists = fs::exists(paths->rootDirectory / kStoreFileName, error);
    if (error) return fail(error.message());
    // Both signs must be absent. If the storage item exists but the file is gone, for example, the
    // answer is missingKey, and no fresh notebook is offered.
    if (!hasStorage.value() && !storeExists) return Phase::setup;
    return fail(describe(sealing::VaultError::missingKey));
}

// Reads the root item with the person's presence, decodes it and hands the key to unlockWithKey.
// Called when already unlocked, it asks again and replaces the access with one that has a new
// deadline.
Task<void> VaultController::unlock() {
    if (busy_ || phase_ == Phase::setup || !accountID_) co_return;
    setBusy(true);
    setError(std::nullopt);
    // A copy, because load may change accountID_ while the prompt is open.
    const std::string account = *accountID_;

    auto read = readToTheEnd(dependencies_.keychain, itemName("root/", account), PresenceReason::unlocking);
    auto item = co_await uncancellable(std::move(read));
    const auto context = co_await uncancellable(currentTaskContext());

    std::optional<std::string> failure;
    if (!item) {
        failure = item.error().description();
    } else if (!item.value()) {
        failure = describe(sealing::VaultError::missingKey);
    }
    // Tested before any failure is shown, so a message about the earlier account never lands on
    // the next one. Bytes that were read are wiped, and busy_ is cleared, or later calls would
    // return at their first line.
    if (accountID_ != account || context.token.isCancelled() || cancelledByThePerson(item)) {
        if (item && item.value()) crypto::wipe(*item.value());
        setBusy(false);
        co_return;
    }
    if (!failure) {
        auto& data = *item.value();
        WipedOnExit wipeData{data};
        auto key = VaultRoot::decode(data);
        if (!key) {
            failure = describe(sealing::VaultError::invalidEnvelope);
        } else {
            WipedOnExit wipeKey{*key};
            if (auto unlocked = unlockWithKey(*key); !unlocked) failure = std::move(unlocked).error();
        }
    }
    if (failure) setError(std::move(failure));
    setBusy(false);
}

// The shared last step of every way to open the notebook. A bad key length or a lease item that
// cannot be removed fails before anything changes, so the earlier access and phase stay. The
// caller's key bytes are left as they are, for the caller to wipe.
Result<void, std::string> VaultController::unlockWithKey(std::span<const std::uint8_t> key) {
    auto symmetric = crypto::SymmetricKey::fromBytes(key);  // exactly 32 bytes or none
    if (!symmetric || !accountID_) return fail(describe(sealing::VaultError::invalidEnvelope));
    if (auto removed = dependencies_.keychain->remove(itemName("lease/", *accountID_)); !removed) {
        return fail(removed.error().description());
    }
    dropAccess();
    // The deadline counts from now, so each successful unlock starts a full lease of
    // kUnlockLeaseSeconds.
    const Date deadline = dependencies_.clock->now().addingSeconds(kUnlockLeaseSeconds);
    access_ =
        std::make_shared<sealing::VaultAccess>(*accountID_, std::move(*symmetric), deadline, *dependencies_.clock);
    accessChanged(Phase::unlocked);
    return {};
}

// The access goes before observers are told, so none of them sees a locked phase with an access
// still in place.
void VaultController::lock() {
    dropAccess();
    accessChanged(accountID_ ? Phase::native : Phase::signedOut);
}

// The access is published too, so observers hear of a new or dropped one even when the phase
// stays the same.
void VaultController::accessChanged(Phase phase) {
    phase_ = phase;
    changed.emit();
}

// Records in the keychain that the account has storage. phaseFor looks only at whether the item
// exists, so a store file that vanished later is not mistaken for an account that never had one.
Result<void, std::string> VaultController::markStorageCreated() {
    if (!accountID_) return fail(describe(sealing::VaultError::locked));
    const std::vector<std::uint8_t> marker = {'1'};
    if (auto stored = dependencies_.keychain->store(marker, itemName("storage/", *accountID_), false); !stored) {
        return fail(stored.error().description());
    }
    return {};
}

// Makes a random key, stores it as the root item, reads it back through the person's prompt and
// unlocks only if the bytes match. Steps after a failure are skipped, and the end of the function
// picks the phase from what the keychain then holds.
Task<void> VaultController::createNotebook() {
    if (phase_ != Phase::setup || busy_ || !accountID_) co_return;
    setBusy(true);
    setError(std::nullopt);
    const std::string account = *accountID_;
    const std::string rootName = itemName("root/", account);

    std::optional<std::string> failure;
    bool quiet = false;  // ended short without a message: the person cancelled
    auto key = crypto::randomBytes(crypto::SymmetricKey::kSize);
    WipedOnExit wipeKey{key};
    fs::path directory;
    // A configured recovery directory takes the place of the account's own storage directory.
    if (dependencies_.recoveryDirectory) {
        directory = *dependencies_.recoveryDirectory;
    } else if (auto paths = AccountStoragePaths::prepareDirectories(account, dependencies_.directories)) {
        directory = paths->rootDirectory;
    } else {
        failure = paths.error().description();
    }
    if (!failure) {
        // The marker is written before the key is stored, so a failure here ends the set-up with
        // no root item left behind.
        if (auto made = files::ensureDirectory(directory); !made) {
            failure = made.error().description();
        } else if (auto marked = files::atomicReplace(directory / kOnboardingMarkerFileName, std::string_view());
                   !marked) {
            failure = marked.error().description();
        }
    }

    if (!failure) {
        auto root = VaultRoot::encode(key);
        WipedOnExit wipeRoot{root};
        // Stored, then read back: the person proves their presence once now, not at first unlock.
        auto keychain = dependencies_.keychain;
        // The closure runs on the worker and uses only what it captured. It holds its own copy of
        // the root record, which the outer guard does not reach, hence the second guard; mutable
        // lets that copy be wiped.
        auto storeRoot = [keychain, rootName, root]() mutable -> Result<void, KeychainError> {
            WipedOnExit wipeCopy{root};
            return keychain->store(root, rootName, true);
        };
        auto stored = co_await uncancellable(runOn(worker_, std::move(storeRoot)));
        KeychainRead readBack = std::optional<std::vector<std::uint8_t>>();
        if (!stored) {
            readBack = fail(stored.error());
        } else {
            auto read = readToTheEnd(keychain, rootName, PresenceReason::creating);
            readBack = co_await uncancellable(std::move(read));
            // Only a cancelled or failed confirmation removes the item. After any other read error
            // it stays, and the end of the function moves to native, where unlocking can be tried
            // again.
            const auto status = readBack ? 0 : readBack.error().status;
            if (status == kStatusUserCanceled || status == kStatusAuthFailed) {
                // The person did not confirm the new key, and nothing has been sealed with it:
                // it goes again, so that setting up can start over.
                auto removeRoot = [keychain, rootName] { return keychain->remove(rootName); };
                (void)co_await uncancellable(runOn(worker_, std::move(removeRoot)));
            }
        }
        // The error and phase now belong to another account, so only the key bytes and busy_ are
        // dealt with.
        if (accountID_ != account) {
            if (readBack && readBack.value()) crypto::wipe(*readBack.value());
            setBusy(false);
            co_return;
        }
        if (cancelledByThePerson(readBack)) {
            quiet = true;
        } else if (!readBack) {
            failure = readBack.error().description();
        } else {
            auto& data = readBack.value();
            // Compares the whole stored record, not just the decoded key, as it was written a
            // moment ago by the same code. A missing item counts as a mismatch.
            if (!data || !sameSecret(*data, root)) failure = describe(sealing::VaultError::invalidEnvelope);
            if (data) crypto::wipe(*data);
        }
        if (!failure && !quiet) {
            // Set before unlocking, because unlockWithKey emits the change and observers should
            // find the flag already up.
            createdThisSession_ = true;
            if (auto unlocked = unlockWithKey(key); !unlocked) failure = std::move(unlocked).error();
        }
    }

    // The keychain decides, not the steps taken: if the root item is still there, setting up again
    // would meet it, so the phase becomes native. If it is gone, the phase is restore when an
    // envelope exists and otherwise stays setup, ready for another try.
    if ((failure || quiet) && accountID_ == account) {
        if (failure) setError(std::move(failure));
        if (rootItemExists(account)) {
            setPhase(Phase::native);
        } else if (recoveryAvailable_) {
            setPhase(Phase::restore);
        }
    }
    setBusy(false);
}

// Takes a key recovered elsewhere, stores it or checks it against the existing root item, then
// unlocks. It leaves busy_ and error_ alone: the outcome goes back to the caller, with an
// abandoned prompt told apart from a failure.
Task<Result<void, VaultController::RestoreFailure>> VaultController::installRecoveredKey(std::vector<std::uint8_t> key,
                                                                                         std::string account) {
    WipedOnExit wipeKey{key};
    const auto failed = [](std::string description) {
        return fail(RestoreFailure{RestoreFailure::Kind::failed, std::move(description)});
    };
    // The person closed the keyring's prompt: like a cancelled system sheet, nothing to report.
    const auto keychainFailure = [](const KeychainError& error) {
        const auto kind =
            error.status == kStatusUserCanceled ? RestoreFailure::Kind::abandoned : RestoreFailure::Kind::failed;
        return fail(RestoreFailure{kind, kind == RestoreFailure::Kind::failed ? error.description() : std::string()});
    };
    if (!accountID_ || *accountID_ != account) co_return failed(describe(sealing::VaultError::locked));
    auto root = VaultRoot::encode(key);
    WipedOnExit wipeRoot{root};

    const std::string name = itemName("root/", account);
    auto read = readToTheEnd(dependencies_.keychain, name, PresenceReason::restoring);
    auto existing = co_await uncancellable(std::move(read));
    if (!existing) co_return keychainFailure(existing.error());
    // The same key confirms the item whatever its JSON spelling; another key is never replaced.
    auto check = [keychain = dependencies_.keychain, name, root, key, keychainFailure, failed,
                  existing = std::move(existing).value()]() mutable -> Result<void, RestoreFailure> {
        WipedOnExit wipeRootCopy{root};
        WipedOnExit wipeKeyCopy{key};
        // No item yet: the recovered key becomes the account's root item, and there is nothing to
        // compare.
        if (!existing) {
            if (auto stored = keychain->store(root, name, true); !stored) return keychainFailure(stored.error());
            return {};
        }
        WipedOnExit wipeExisting{*existing};
        auto stored = VaultRoot::decode(*existing);
        const bool same = stored && sameSecret(*stored, key);
        if (stored) crypto::wipe(*stored);
        if (!same) return failed(describe(sealing::VaultError::invalidEnvelope));
        return {};
    };
    auto installed = co_await uncancellable(runOn(worker_, std::move(check)));
    if (!installed) co_return fail(std::move(installed).error());
    // The account may have changed while the worker ran. The item stays stored under the account
    // it was meant for; only the unlock is left out.
    if (accountID_ != account) co_return failed(describe(sealing::VaultError::locked));
    auto unlocked = unlockWithKey(key);
    if (!unlocked) co_return failed(std::move(unlocked).error());
    co_return Result<void, RestoreFailure>();
}

namespace {

// Whether `key` opens the account's store beside the envelope: the record database, or the
// sealed archive of the older single-file store. No store: nothing to prove. Only reads.
Result<void, std::string> proveKeyAgainstStore(const fs::path& storeFile, const std::string& account,
                                               std::span<const std::uint8_t> keyBytes, const Clock& clock) {
    std::error_code error;
    // False means either no file or a failed look, and only the error code tells them apart.
    // Taking a failed look for "no store" would accept an unproven key.
    if (!fs::exists(storeFile, error)) {
        if (error) return fail(error.message());
        return {};
    }
    auto key = crypto::SymmetricKey::fromBytes(keyBytes);
    if (!key) return fail(describe(sealing::VaultError::invalidEnvelope));
    auto isDatabase = store::hasSQLiteHeader(storeFile);
    if (!isDatabase) return fail(isDatabase.error().description());
    if (isDatabase.value()) {
        // 2000 mean years of 365.2425 days: 31,556,952 s each, times 2000. With the deadline this
        // far off, a slow opening cannot outlast the access.
        constexpr double kDistantFuture = 63113904000.0;  // seconds after the reference date: year 4001
        auto access = std::make_shared<sealing::VaultAccess>(account, std::move(*key),
                                                             Date::fromReferenceSeconds(kDistantFuture), clock);
        auto verified = store::EncryptedRecordDatabase::openReadOnly(storeFile, access);
        // Ended before the result is looked at, so the long-lived access is invalidated on success
        // and failure alike.
        access->invalidate();
        if (!verified) return fail(verified.error().description());
        return {};
    }
    auto sealed = files::readFileNoFollow(storeFile);
    if (!sealed) return fail(sealed.error().description());
    // The key is still whole here: it is moved only in the database branch, which returns.
    auto opened = sealing::openVaultData(sealed.value(), *key, sealing::labels::archive(account));
    if (!opened) return fail(opened.error().description());
    return {};
}

}  // namespace

// Guards and reports for restoreKey, which does the work. On success unlockWithKey has already set
// the phase; an abandoned attempt leaves no message. If a failed one finds a root item in the
// keychain, the phase becomes native, so that the ordinary unlock is offered.
Task<void> VaultController::restoreWithPasskey() {
    if (busy_ || phase_ != Phase::restore || !accountID_) co_return;
    setBusy(true);
    setError(std::nullopt);
    const std::string account = *accountID_;

    auto restored = co_await restoreKey(account);
    if (!restored && restored.error().kind == RestoreFailure::Kind::failed) {
        setError(std::move(restored).error().description);
        if (rootItemExists(account)) setPhase(Phase::native);
    }
    setBusy(false);
}

// The passkey's answer opens the key wrapped in the envelope; that key is proved against the
// store, then stored as the root item and used to unlock. The order matters: an unproved key
// stored first would remain as the root item, and later loads would choose native with a key that
// may not open the notebook.
Task<Result<void, VaultController::RestoreFailure>> VaultController::restoreKey(std::string account) {
    const auto failed = [](std::string description) {
        return fail(RestoreFailure{RestoreFailure::Kind::failed, std::move(description)});
    };
    const auto abandoned = fail(RestoreFailure{RestoreFailure::Kind::abandoned, {}});
    auto envelopePath = passkeyEnvelopePath(account);
    if (!envelopePath) co_return failed(std::move(envelopePath).error());
    // Read afresh, since the file may have changed or gone since load looked at it.
    auto envelope = readPasskeyEnvelope(account);
    if (!envelope) co_return failed(std::move(envelope).error());
    if (!envelope.value()) co_return failed(describe(sealing::VaultError::missingKey));

    auto passkeys = dependencies_.passkeys;
    const auto domain = passkeys ? passkeys->domain() : std::nullopt;
    // The envelope's passkey belongs to one domain, so the person is not asked for it when this
    // build has another domain or none.
    if (!domain || *domain != envelope.value()->domain) {
        co_return failed(std::string(description(sealing::VaultPasskeyError::notConfigured)));
    }
    // Awaited without uncancellable, unlike the keychain and worker steps, so cancelling the task
    // can reach the request to the passkey service. The test below then ends it quietly, before
    // any error is reported.
    auto prfKey = co_await passkeys->assertRecoveryKey(*envelope.value());
    const auto context = co_await uncancellable(currentTaskContext());
    if (accountID_ != account || context.token.isCancelled()) co_return abandoned;
    if (!prfKey) co_return failed(std::move(prfKey).error());

    const auto& opened = *envelope.value();
    if (auto valid = opened.validate(account); !valid) co_return failed(describe(valid.error()));
    auto key = opened.openWrappedKey(prfKey.value());
    if (!key) co_return failed(key.error().description());
    // Copied into a vector so that the guard can wipe it and the closure can carry its own copy to
    // the worker.
    std::vector<std::uint8_t> keyBytes(key->span().begin(), key->span().end());
    WipedOnExit wipeKey{keyBytes};

    // Loading a whole notebook takes a while: the proof runs on the worker.
    auto prove = [storeFile = envelopePath->parent_path() / kStoreFileName, account, keyBytes,
                  clock = dependencies_.clock]() mutable {
        WipedOnExit wipeCopy{keyBytes};
        return proveKeyAgainstStore(storeFile, account, keyBytes, *clock);
    };
    auto proved = co_await uncancellable(runOn(worker_, std::move(prove)));
    if (accountID_ != account) co_return abandoned;
    if (!proved) co_return failed(std::move(proved).error());

    auto root = VaultRoot::encode(keyBytes);
    WipedOnExit wipeRoot{root};
    // Add only: a root item that appeared meanwhile is a duplicate, and the phase becomes native.
    if (auto stored = dependencies_.keychain->store(root, itemName("root/", account), true); !stored) {
        co_return failed(stored.error().description());
    }
    if (auto unlocked = unlockWithKey(keyBytes); !unlocked) co_return failed(std::move(unlocked).error());
    co_return Result<void, RestoreFailure>{};
}

// restoreKey also looks for the store file in this path's directory, so the envelope and the store
// it is proved against must lie side by side.
Result<fs::path, std::string> VaultController::passkeyEnvelopePath(const std::string& account) const {
    if (dependencies_.recoveryDirectory) return *dependencies_.recoveryDirectory / kPasskeyEnvelopeFileName;
    auto paths = AccountStoragePaths::make(account, dependencies_.directories);
    if (!paths) return fail(paths.error().description());
    return paths->rootDirectory / kPasskeyEnvelopeFileName;
}

// Three outcomes: no file is a success holding none, a usable envelope is returned, and everything
// else is an error. The envelope must also validate for this account, so one that belongs to
// another is refused.
Result<std::optional<sealing::VaultRecoveryEnvelope>, std::string> VaultController::readPasskeyEnvelope(
    const std::string& account) const {
    auto location = passkeyEnvelopePath(account);
    if (!location) return fail(std::move(location).error());
    // The size first, so an oversized file is refused without being read.
    std::error_code error;
    const auto status = fs::symlink_status(location.value(), error);
    // Tested before the error code, which may be set for a missing file as well.
    if (status.type() == fs::file_type::not_found) return std::optional<sealing::VaultRecoveryEnvelope>();
    // symlink_status does not follow links, so a link, like a directory, is not a regular file; it
    // gets size 0 and is refused below.
    const auto size = status.type() == fs::file_type::regular ? fs::file_size(location.value(), error) : 0;
    if (error || size == 0 || size > kMaximumEnvelopeSize) return fail(describe(sealing::VaultError::invalidEnvelope));
    auto data = files::readFileNoFollow(location.value());
    if (!data) return fail(data.error().description());
    const auto& bytes = data.value();
    // The size is checked again because the file may have changed between the look and the read.
    if (bytes.empty() || bytes.size() > kMaximumEnvelopeSize)
        return fail(describe(sealing::VaultError::invalidEnvelope));
    auto envelope = sealing::VaultRecoveryEnvelope::decode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!envelope) return fail(envelope.error().description());
    if (auto valid = envelope->validate(account); !valid) return fail(describe(valid.error()));
    return std::optional<sealing::VaultRecoveryEnvelope>(std::move(envelope).value());
}

std::optional<fs::path> VaultController::onboardingMarker(const std::string& account) const {
    auto paths = AccountStoragePaths::make(account, dependencies_.directories);
    if (!paths) return std::nullopt;
    return paths->rootDirectory / kOnboardingMarkerFileName;
}

// Removes the items in the order of the prefix list and stops at the first error, leaving the
// later ones in place. An account ID that does not validate counts as success with nothing
// removed.
Result<void, KeychainError> VaultController::removeAccountItems(const std::string& account,
                                                                VaultKeychainStoring& keychain) {
    const auto validated = AccountStoragePaths::validatedAccountID(account);
    if (!validated) return {};
    for (const auto prefix : kAccountItemPrefixes) {
        if (auto removed = keychain.remove(itemName(prefix, *validated)); !removed) return fail(removed.error());
    }
    return {};
}

const char* phaseName(VaultController::Phase phase) {
    using Phase = VaultController::Phase;
    // A phase added to the enum needs its name here too.
    static constexpr auto kPhaseNames = enumTable<Phase>({
        {Phase::signedOut, "signedOut"},
        {Phase::setup, "setup"},
        {Phase::native, "native"},
        {Phase::restore, "restore"},
        {Phase::unlocked, "unlocked"},
        {Phase::unavailable, "unavailable"},
    });
    return kPhaseNames.toRaw(phase).data();  // the raw values are string literals
}

}  // namespace rizi::vault
