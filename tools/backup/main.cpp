// rizi-backup: a developer's window onto the backup of one account's notebook, through the same
// code the program's backup runs.
//
//   rizi-backup source      --root DIR --account ID
//   rizi-backup fingerprint --root DIR --account ID
//   rizi-backup snapshot    --root DIR --account ID --out FILE
//   rizi-backup capture     --root DIR --account ID --key-file KEY --notebook UUID [--previous MANIFEST]
//                           [--revision N]
//   rizi-backup rebuild     --account ID --key-file KEY --notebook UUID --manifest MANIFEST --objects DIR
//                           [--objects DIR...] --out DIR
//   rizi-backup setup       --root DIR --account ID --key-file KEY --words-out FILE
//   rizi-backup run         --root DIR --account ID --key-file KEY --token-file TOKEN [--keyring-service NAME]
//   rizi-backup restore     --root DIR --account ID --words-file WORDS --token-file TOKEN --key-out KEY
//                           [--keyring-service NAME]
//
// DIR is the application-support folder, as for rizi-notebook; the account's folder lies below
// it. `source` prints the notebook's backed-up files, one relative path a line; `fingerprint`
// their fingerprint; `snapshot` copies the live record database to the new file FILE beside
// whatever holds it and prints "copied steps=N". `capture` takes the account's backup outbox
// (refused while another holder has it), captures into a new capture folder there, reusing the
// chunks of the sealed manifest file MANIFEST, and prints one line of JSON: {"id", "directory",
// "manifest" (the sealed manifest's file), "manifestID", "revision", "objects" (all the
// capture's objects), "written" and "writtenBytes" (the object files this capture wrote)}.
// `rebuild` rebuilds the notebook files of a sealed manifest into the folder DIR from the
// objects in the given folders and prints "rebuilt files=N".
// `setup` sets up the backup of a notebook that has none: new recovery words for its key, written
// to the new file FILE (mode 0600) for the developer to keep, and the local state that marks the
// setup complete; it prints "notebook=UUID". `run` runs one backup pass, as the program's timer
// does, against the backup service below the account gateway (the development services of
// RIZI_DEV_TRUSTED_CA and RIZI_DEV_SERVICES_PORT when set, as for the program), with the bearer
// token in the file TOKEN (mode 0600) and the keyring's items under the service NAME (the
// program's by default); it prints one line of JSON: {"status", "revision", "manifestID",
// "error"}.
//
// `restore` brings the account's notebook back from the backup service into DIR, as the program's
// recovery does on a new computer: the 24 recovery words come from the file WORDS (mode 0600, never
// the command line), the recovered notebook key goes to the new file KEY (mode 0600; an existing
// one must hold the same key), where the program would put it into the keyring. A restore that
// was stopped is finished by the next one; local notebook data is never replaced. It prints one
// line of JSON: {"revision", "manifestID", "files"}.
//
// KEY holds the 32 raw bytes of the notebook key, mode 0600; there is no built-in key. Failures
// are one line on standard error: status 3 when the outbox or the record database was busy or
// the notebook changed meanwhile (try again later), 1 for anything else; `run` also ends with 3
// when its pass must wait and 1 when the backup needs attention.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "account/cognito_configuration.hpp"
#include "backup/backup_files.hpp"
#include "backup/backup_outbox.hpp"
#include "backup/notebook_archive.hpp"
#include "backup/notebook_backup_coordinator.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/json.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "common/key_file.hpp"
#include "common/tool_main.hpp"
#include "platform/development_services.hpp"
#include "sealing/vault_files.hpp"
#include "store/account_storage_paths.hpp"
#include "vault/user_presence.hpp"
#include "vault/vault_keychain.hpp"

namespace {

using namespace rizi;

constexpr const char* kUsage =
    "usage: rizi-backup source|fingerprint --root DIR --account ID\n"
    "       rizi-backup snapshot --root DIR --account ID --out FILE\n"
    "       rizi-backup capture --root DIR --account ID --key-file KEY --notebook UUID [--previous MANIFEST] "
    "[--revision N]\n"
    "       rizi-backup rebuild --account ID --key-file KEY --notebook UUID --manifest MANIFEST --objects DIR "
    "[--objects DIR...] --out DIR\n"
    "       rizi-backup setup --root DIR --account ID --key-file KEY --words-out FILE\n"
    "       rizi-backup run --root DIR --account ID --key-file KEY --token-file TOKEN [--keyring-service NAME]\n"
    "       rizi-backup restore --root DIR --account ID --words-file WORDS --token-file TOKEN --key-out KEY "
    "[--keyring-service NAME]\n";

constexpr int kBusyStatus = 3;

struct Options {
    std::string command;
    std::filesystem::path root;
    std::string account;
    std::filesystem::path keyFile;
    std::string notebook;
    std::optional<std::filesystem::path> previous;
    std::optional<std::int64_t> revision;
    std::filesystem::path manifest;
    std::vector<std::filesystem::path> objects;
    std::filesystem::path out;
    std::filesystem::path wordsOut;
    std::filesystem::path tokenFile;
    std::filesystem::path wordsFile;
    std::filesystem::path keyOut;
    std::optional<std::string> keyringService;
};

std::optional<Options> parse(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 2 != 0) return std::nullopt;
    Options options;
    options.command = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--root") {
            options.root = value;
        } else if (flag == "--account") {
            options.account = value;
        } else if (flag == "--key-file") {
            options.keyFile = value;
        } else if (flag == "--notebook") {
            options.notebook = value;
        } else if (flag == "--previous") {
            options.previous = value;
        } else if (flag == "--revision") {
            char* end = nullptr;
            const long long revision = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || revision < 1) return std::nullopt;
            options.revision = revision;
        } else if (flag == "--manifest") {
            options.manifest = value;
        } else if (flag == "--objects") {
            options.objects.emplace_back(value);
        } else if (flag == "--out") {
            options.out = value;
        } else if (flag == "--words-out") {
            options.wordsOut = value;
        } else if (flag == "--words-file") {
            options.wordsFile = value;
        } else if (flag == "--key-out") {
            options.keyOut = value;
        } else if (flag == "--token-file") {
            options.tokenFile = value;
        } else if (flag == "--keyring-service" && !value.empty()) {
            options.keyringService = value;
        } else {
            return std::nullopt;
        }
    }
    const auto& command = options.command;
    const bool keyed = command == "capture" || command == "rebuild";
    const bool rooted = command != "rebuild";
    const bool service = command == "setup" || command == "run";
    const bool restoring = command == "restore";
    const bool known =
        command == "source" || command == "fingerprint" || command == "snapshot" || keyed || service || restoring;
    if (!known || options.account.empty() || (rooted && options.root.empty()) ||
        (keyed && (options.keyFile.empty() || options.notebook.empty())) || (service && options.keyFile.empty()) ||
        (command == "setup" && options.wordsOut.empty()) || (command == "run" && options.tokenFile.empty()) ||
        (restoring && (options.wordsFile.empty() || options.tokenFile.empty() || options.keyOut.empty())) ||
        ((command == "snapshot" || command == "rebuild") && options.out.empty()) ||
        (command == "rebuild" && (options.manifest.empty() || options.objects.empty()))) {
        return std::nullopt;
    }
    return options;
}

int failWith(const std::string& message, int status = 1) {
    std::cerr << "rizi-backup: " << message << "\n";
    return status;
}

int failWith(const backup::BackupFailure& failure) {
    const bool notNow =
        failure.is(backup::CaptureError::databaseBusy) || failure.is(backup::CaptureError::sourceChanged);
    return failWith(failure.description(), notNow ? kBusyStatus : 1);
}

// A sealed manifest file, opened, and its object name.
struct OpenedManifest {
    backup::NotebookManifest manifest;
    std::string id;
};

std::optional<OpenedManifest> openManifest(const std::filesystem::path& file, const crypto::SymmetricKey& key,
                                           const Options& options, const std::string& account, std::string& problem) {
    auto source = backup::SourceFile::open(file);
    if (!source) {
        problem = source.error().description();
        return std::nullopt;
    }
    auto bytes = source->readAll();
    if (!bytes) {
        problem = bytes.error().description();
        return std::nullopt;
    }
    auto manifest = backup::NotebookManifest::open(*bytes, key, account, options.notebook);
    if (!manifest) {
        problem = "the manifest did not open: " + manifest.error().description();
        return std::nullopt;
    }
    return OpenedManifest{std::move(manifest).value(), backup::sha256Hex(*bytes)};
}

int capture(const Options& options, const std::filesystem::path& accountRoot, const std::string& account,
            crypto::SymmetricKey key) {
    std::string problem;
    std::optional<OpenedManifest> previous;
    if (options.previous) {
        previous = openManifest(*options.previous, key, options, account, problem);
        if (!previous) return failWith(problem);
    }
    auto outbox = backup::NotebookBackupOutbox::open(accountRoot);
    if (!outbox) return failWith(outbox.error());
    if (!outbox->has_value()) return failWith("the backup outbox is busy", kBusyStatus);

    SystemClock clock;
    backup::NotebookArchive::CaptureRequest request;
    request.root = accountRoot;
    request.access =
        std::make_shared<sealing::VaultAccess>(account, std::move(key), Date::fromReferenceSeconds(4e9), clock);
    request.notebook = options.notebook;
    request.revision = options.revision.value_or(previous ? previous->manifest.revision + 1 : 1);
    if (previous) request.previous = previous->id;
    request.previousManifest = previous ? &previous->manifest : nullptr;
    request.directory = (*outbox)->folder() / Uuid::random().toLowerString();
    request.clock = &clock;
    auto archive = backup::NotebookArchive::capture(request);
    if (!archive) return failWith(archive.error());

    auto written = backup::folderEntries(archive->directory);
    if (!written) return failWith(written.error().description());
    std::uint64_t writtenBytes = 0;
    for (const auto& name : *written) {
        auto status = backup::entryStatus(archive->directory / name);
        if (status && status->has_value()) writtenBytes += (*status)->size;
    }
    const auto line = json::ObjectWriter()
                          .write("id", archive->id)
                          .write("directory", archive->directory.string())
                          .write("manifest", (archive->directory / archive->manifestID).string())
                          .write("manifestID", archive->manifestID)
                          .write("revision", archive->manifest.revision)
                          .write("objects", static_cast<std::int64_t>(archive->objects.size()))
                          .write("written", static_cast<std::int64_t>(written->size()))
                          .write("writtenBytes", static_cast<std::int64_t>(writtenBytes))
                          .finish();
    auto text = json::dumpCompact(line);
    if (!text) return failWith(text.error().description());
    std::cout << *text << "\n";
    return 0;
}

// The objects of several folders in one, by links (or copies across file systems), for the
// rebuild to read; removed again by the caller.
std::optional<std::filesystem::path> gatherObjects(const backup::NotebookManifest& manifest,
                                                   const std::vector<std::filesystem::path>& folders,
                                                   std::string& problem) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rizi-backup-objects-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        problem = "could not make a temporary folder for the objects";
        return std::nullopt;
    }
    const std::filesystem::path gathered(pattern);
    for (const auto& file : manifest.files) {
        for (const auto& chunk : file.chunks) {
            if (!files::isPlainPathComponent(chunk.id) || std::filesystem::exists(gathered / chunk.id)) continue;
            for (const auto& folder : folders) {
                std::error_code error;
                if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / chunk.id, error))) {
                    continue;
                }
                std::filesystem::create_hard_link(folder / chunk.id, gathered / chunk.id, error);
                if (error) std::filesystem::copy_file(folder / chunk.id, gathered / chunk.id, error);
                break;
            }
        }
    }
    return gathered;
}

int rebuild(const Options& options, const std::string& account, crypto::SymmetricKey key) {
    std::string problem;
    auto opened = openManifest(options.manifest, key, options, account, problem);
    if (!opened) return failWith(problem);
    const auto* manifest = &opened->manifest;
    std::filesystem::path objects = options.objects.front();
    std::optional<std::filesystem::path> gathered;
    if (options.objects.size() > 1) {
        gathered = gatherObjects(*manifest, options.objects, problem);
        if (!gathered) return failWith(problem);
        objects = *gathered;
    }
    SystemClock clock;
    auto restored = backup::NotebookArchive::restore(*manifest, objects, options.out, key, clock);
    if (gathered) static_cast<void>(backup::removeTree(*gathered));
    if (!restored) return failWith(restored.error());
    std::cout << "rebuilt files=" << manifest->files.size() << "\n";
    return 0;
}

// The backup keyring items are never behind a presence prompt.
class NoPresence final : public vault::UserPresence {
public:
    Task<vault::PresenceResult> confirm(vault::PresenceReason) override { co_return vault::PresenceResult::failed; }
};

int setUp(const Options& options, const std::filesystem::path& accountRoot, const std::string& account,
          const crypto::SymmetricKey& key) {
    auto existing = backup::readLocalStateFile(accountRoot);
    if (!existing) return failWith(existing.error());
    if (existing->has_value()) return failWith("this notebook's backup is set up already");
    const auto entropy = crypto::SymmetricKey::generate();
    const auto notebook = Uuid::random().toLowerString();
    auto envelope = vault::NotebookRecoveryEnvelope::seal(account, notebook, entropy.bytes(), key);
    if (!envelope) return failWith(backup::BackupFailure(envelope.error()));
    auto words = vault::NotebookRecoveryEnvelope::recoveryWords(entropy.bytes());
    if (!words) return failWith(backup::BackupFailure(words.error()));
    std::string text;
    for (const auto& word : *words) text += (text.empty() ? "" : " ") + word;
    text += "\n";
    // The words go only to a new file of the developer's own; never over an existing one.
    const int descriptor = ::open(options.wordsOut.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return failWith(files::FileError{"create", options.wordsOut.string(), errno}.description());
    const bool whole =
        ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(descriptor) == 0;
    ::close(descriptor);
    crypto::wipe(text);
    if (!whole) {
        static_cast<void>(files::removeFile(options.wordsOut));
        return failWith("the recovery words could not be written");
    }
    backup::NotebookLocalState state;
    state.notebook = notebook;
    state.envelope = std::move(envelope).value();
    state.completedSetup = true;
    auto written = backup::writeLocalStateFile(accountRoot, state);
    if (!written) return failWith(written.error());
    std::cout << "notebook=" << notebook << "\n";
    return 0;
}

// The text of a file only its owner may read, without its line end; none when unreadable or empty.
std::optional<std::string> readSecretText(const std::filesystem::path& file, std::string_view what,
                                          std::string& problem) {
    auto bytes = tools::readPrivateFile(file, what, problem);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    crypto::wipe(*bytes);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) {
        problem = "the " + std::string(what) + " is empty";
        return std::nullopt;
    }
    return text;
}

// A coordinator as the program's, for `account`, with the bearer token `token`.
backup::NotebookBackupCoordinator::Dependencies toolDependencies(const std::string& account, const std::string& token,
                                                                 vault::VaultKeychain& keychain, Clock& clock) {
    return {
        .service = {.baseURL = account::accountGatewayOrigin(),
                    .clientOptions = platform::developmentClientOptions().value_or(http::ClientOptions())},
        .boundAccount = [account] { return std::optional(account); },
        .tokens = [&token](std::string) -> Task<Result<std::string, std::string>> { co_return token; },
        .keychain = keychain,
        .clock = clock,
        .settleLocalWrites = {},
        .preferences = {},
        .legalResources = {},
        .signedInAccount = {},
    };
}

// What a command that speaks to the service runs on: its main loop, the clock and the keyring.
struct ServiceSide {
    explicit ServiceSide(const Options& options)
        : keychain{presence, options.keyringService.value_or(std::string(vault::kVaultKeychainService))} {}
    ManualExecutor main;
    SystemClock clock;
    NoPresence presence;
    vault::VaultKeychain keychain;
};

template <class T>
TaskHandle<T> finishOn(ManualExecutor& main, Task<T> task) {
    auto handle = spawn(main, std::move(task));
    main.runUntil([&] { return handle.isDone(); }, std::chrono::hours(24));
    return handle;
}

int runPass(const Options& options, const std::filesystem::path& accountRoot, const std::string& account,
            crypto::SymmetricKey key) {
    std::string problem;
    auto token = readSecretText(options.tokenFile, "token file", problem);
    if (!token) return failWith(problem);

    ServiceSide side(options);
    auto& [main, clock, presence, keychain] = side;
    auto access =
        std::make_shared<sealing::VaultAccess>(account, std::move(key), Date::fromReferenceSeconds(4e9), clock);
    backup::NotebookBackupCoordinator coordinator{toolDependencies(account, *token, keychain, clock)};
    const auto finish = [&main](auto task) { return finishOn(main, std::move(task)); };
    auto loaded = finish(coordinator.loadLocalState(account, accountRoot));
    if (!loaded.value()) return failWith(coordinator.error().value_or("the backup state could not be read"));
    if (!coordinator.local() || !coordinator.local()->completedSetup) {
        return failWith("this notebook's backup is not set up (rizi-backup setup)");
    }
    finish(coordinator.runPass(coordinator.generation(), accountRoot, access, account));
    crypto::wipe(*token);

    const auto& local = coordinator.local();
    const auto line = json::ObjectWriter()
                          .write("status", coordinator.status())
                          .write("revision", local ? local->revision : 0)
                          .write("manifestID", local ? local->manifestID.value_or("") : std::string())
                          .write("error", coordinator.error().value_or(""))
                          .finish();
    auto text = json::dumpCompact(line);
    if (!text) return failWith(text.error().description());
    std::cout << *text << "\n";
    if (coordinator.status() == backup::kNeedsAttentionText) return 1;
    if (coordinator.status() == backup::kWaitingToBackUpText) return kBusyStatus;
    return 0;
}

// The recovered key into the new file KEY, or the same key already there (a restore that stopped
// after writing it).
Result<void, std::string> writeRecoveredKey(const std::filesystem::path& file, const std::vector<std::uint8_t>& key) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        const int error = errno;
        std::string problem;
        if (error == EEXIST) {
            auto existing = tools::readPrivateFile(file, "key file", problem);
            const bool same = existing && *existing == key;
            if (existing) crypto::wipe(*existing);
            if (same) return {};
            return fail("the key file exists and holds another key");
        }
        return fail(files::FileError{"create", file.string(), error}.description());
    }
    const bool whole =
        ::write(descriptor, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(descriptor) == 0;
    ::close(descriptor);
    if (!whole) {
        static_cast<void>(files::removeFile(file));
        return fail("the key could not be written");
    }
    return {};
}

int restore(const Options& options, const std::filesystem::path& accountRoot, const std::string& account) {
    std::string problem;
    auto token = readSecretText(options.tokenFile, "token file", problem);
    if (!token) return failWith(problem);
    auto words = readSecretText(options.wordsFile, "words file", problem);
    if (!words) return failWith(problem);

    ServiceSide side(options);
    auto& [main, clock, presence, keychain] = side;
    auto dependencies = toolDependencies(account, *token, keychain, clock);
    dependencies.accountFolder = [&accountRoot](const std::string&) { return std::optional(accountRoot); };
    dependencies.installRecoveredKey = [&options](std::vector<std::uint8_t> key,
                                                  std::string) -> Task<Result<void, std::optional<std::string>>> {
        auto written = writeRecoveredKey(options.keyOut, key);
        crypto::wipe(key);
        if (!written) co_return fail(std::optional(std::move(written).error()));
        co_return Result<void, std::optional<std::string>>();
    };
    backup::NotebookBackupCoordinator coordinator{std::move(dependencies)};
    auto restored = finishOn(main, coordinator.restore(std::move(*words))).value();
    crypto::wipe(*token);
    if (!restored) return failWith(restored.error());

    auto state = backup::readLocalStateFile(accountRoot);
    if (!state || !state->has_value()) return failWith("the restored backup state could not be read");
    auto listed = backup::NotebookArchive::sourceFiles(accountRoot);
    if (!listed) return failWith(listed.error());
    const auto line = json::ObjectWriter()
                          .write("revision", (*state)->revision)
                          .write("manifestID", (*state)->manifestID.value_or(""))
                          .write("files", static_cast<std::int64_t>(listed->size()))
                          .finish();
    auto text = json::dumpCompact(line);
    if (!text) return failWith(text.error().description());
    std::cout << *text << "\n";
    return 0;
}

int run(const Options& options) {
    // The folder name the program would use; a name that could leave the accounts folder is refused.
    const auto account = store::AccountStoragePaths::validatedAccountID(options.account);
    if (!account) return failWith(store::AccountLocalStoreError::invalidAccountID().description());
    const auto accountRoot = options.root / sealing::kVaultDirectoryName / *account;

    if (options.command == "source") {
        auto files = backup::NotebookArchive::sourceFiles(accountRoot);
        if (!files) return failWith(files.error());
        for (const auto& file : *files) std::cout << file << "\n";
        return 0;
    }
    if (options.command == "fingerprint") {
        auto fingerprint = backup::NotebookArchive::sourceFingerprint(accountRoot);
        if (!fingerprint) return failWith(fingerprint.error());
        std::cout << *fingerprint << "\n";
        return 0;
    }
    if (options.command == "snapshot") {
        backup::SnapshotProgress progress;
        auto copied = backup::NotebookArchive::snapshotDatabase(accountRoot / backup::NotebookArchive::kDatabasePath,
                                                                options.out, {}, &progress);
        const std::string steps =
            " steps=" + std::to_string(progress.steps) + " busy_in_a_row=" + std::to_string(progress.busyInARow);
        if (!copied) {
            // A file this command made is its to remove; an existing one it refused is left alone.
            if (const auto* file = copied.error().fileError(); file == nullptr || file->errorNumber != EEXIST) {
                static_cast<void>(files::removeFile(options.out));
            }
            const bool busy = copied.error().is(backup::CaptureError::databaseBusy);
            return failWith(copied.error().description() + steps, busy ? kBusyStatus : 1);
        }
        std::cout << "copied" << steps << "\n";
        return 0;
    }

    // The account as the service and the sealing labels know it, as for setup and run.
    if (options.command == "restore") return restore(options, accountRoot, options.account);

    std::string problem;
    auto key = tools::readKeyFile(options.keyFile, problem);
    if (!key) return failWith(problem);
    // The account as the service and the sealing labels know it; its folder's name may differ
    // in case.
    if (options.command == "setup") return setUp(options, accountRoot, options.account, *key);
    if (options.command == "run") return runPass(options, accountRoot, options.account, std::move(*key));
    if (!Uuid::parse(options.notebook)) return failWith("NOTEBOOK must be a notebook identifier (a UUID)");
    if (options.command == "capture") return capture(options, accountRoot, *account, std::move(*key));
    return rebuild(options, *account, std::move(*key));
}

}  // namespace

int main(int argc, char** argv) {
    return rizi::tools::runToolWithOptions(argc, argv, "rizi-backup", kUsage, parse,
                                           [](const auto& options) { return run(options); });
}
