// rizi-notebook: a developer's window onto one notebook file, through the same encrypted store
// the program uses.
//
//   rizi-notebook <command> --root DIR --account ID --key-file FILE [--title TEXT]
//   commands: create, add-session --title T, list, verify, identity
//
// FILE holds the 32 raw bytes of the notebook key and must be readable by its owner only
// (mode 0600). There is no built-in key.

#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/task_handle.hpp"
#include "model/model_clock.hpp"
#include "model/save_and_flush.hpp"
#include "model/transcription_session.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/record_database.hpp"

namespace {

using namespace rizi;

constexpr const char* kUsage =
    "usage: rizi-notebook create|add-session|list|verify|identity --root DIR --account ID --key-file FILE "
    "[--title TEXT]\n";

struct Options {
    std::string command;
    std::filesystem::path root;
    std::string account;
    std::filesystem::path keyFile;
    std::optional<std::string> title;
};

std::optional<Options> parse(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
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
        } else if (flag == "--title") {
            options.title = value;
        } else {
            return std::nullopt;
        }
    }
    if ((argc - 2) % 2 != 0 || options.root.empty() || options.account.empty() || options.keyFile.empty()) {
        return std::nullopt;
    }
    return options;
}

int failWith(const std::string& message) {
    std::cerr << "rizi-notebook: " << message << "\n";
    return 1;
}

std::optional<crypto::SymmetricKey> readKey(const std::filesystem::path& path, std::string& problem) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "the key file is missing or not a regular file";
        return std::nullopt;
    }
    if ((status.st_mode & 077) != 0) {
        problem = "the key file must be readable by its owner only (chmod 600)";
        return std::nullopt;
    }
    auto bytes = files::readFileNoFollow(path);
    if (!bytes) {
        problem = bytes.error().description();
        return std::nullopt;
    }
    auto key = crypto::SymmetricKey::fromBytes(bytes.value());
    crypto::wipe(bytes.value());
    if (!key) problem = "the key file must hold exactly 32 bytes";
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    std::string problem;
    auto key = readKey(options->keyFile, problem);
    if (!key) return failWith(problem);

    SystemClock clock;
    model::setModelClock(&clock);
    const auto file = options->root / "clinical.vault";
    // This tool's access lives for one command.
    auto access = std::make_shared<vault::VaultAccess>(options->account, std::move(*key),
                                                       Date::fromReferenceSeconds(4e9), clock);

    if (options->command == "identity") {
        auto identity = store::EncryptedRecordDatabase::readOnlyRecoveryIdentity(file);
        if (!identity) return failWith(identity.error().description());
        std::cout << identity.value() << "\n";
        return 0;
    }
    if (options->command == "verify") {
        auto verified = store::EncryptedRecordDatabase::openReadOnly(file, access);
        if (!verified) return failWith(verified.error().description());
        std::cout << "verified\n";
        return 0;
    }
    if (options->command == "create") {
        if (std::filesystem::exists(file)) return failWith("a notebook already exists there");
        if (auto made = files::ensureDirectory(options->root); !made) return failWith(made.error().description());
        auto created = store::EncryptedRecordDatabase::rebuild({}, file, access);
        if (!created) return failWith(created.error().description());
        std::cout << "created\n";
        return 0;
    }

    auto configuration = store::EncryptedStoreConfiguration::make(model::appSchemaV1(), file, access, false);
    auto container = store::makeContainer(configuration);
    if (!container) return failWith(container.error().description());
    ManualExecutor main;
    model::ModelContext context(container.value(), &main);

    if (options->command == "list") {
        model::FetchDescriptor<model::TranscriptionSession> descriptor;
        descriptor.sortBy = {model::SortDescriptor<model::TranscriptionSession>::by(
            &model::TranscriptionSession::createdDate)};
        auto sessions = context.fetch(descriptor);
        if (!sessions) return failWith(sessions.error().description);
        for (const auto& session : sessions.value()) {
            std::cout << session->id().toString() << " " << session->displayTitle() << "\n";
        }
        return 0;
    }
    if (options->command == "add-session") {
        if (!options->title) return failWith("add-session needs --title");
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID(options->account);
        session->setCreatedDate(clock.now());
        session->setCustomName(options->title);
        context.insert(session);
        auto saving = spawn(main, model::saveAndFlush(context));
        if (!main.runUntil([&] { return saving.isDone(); })) return failWith("saving did not finish");
        if (!saving.hasValue()) return failWith("saving stopped");
        if (!saving.value()) return failWith(saving.value().error().description);
        std::cout << session->id().toString() << "\n";
        return 0;
    }
    std::cerr << kUsage;
    return 2;
}
