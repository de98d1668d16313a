// rizi-import: a developer's look at a shared session file, read as the import reads it, and
// the import itself into a notebook.
//
//   rizi-import check FILE
//   rizi-import save FILE --root DIR --account ID --key-file KEY
//   rizi-import link URL --root DIR --account ID --key-file KEY --token-file TOKEN
//
// check reads FILE as a session bundle or a plain shared document, with the import's limits and
// checks, and prints its import preview as name=value lines (status 0), or the one sentence the
// import would refuse it with (status 1). A bundle's recording is staged in a private temporary
// folder, never beside FILE, and removed before the tool ends.
//
// save opens the account's notebook as rizi-notebook does (DIR, ID and KEY as there), stages FILE
// in the account's staging folder as the program does, saves it as a new session and prints the
// session's identifier (status 0), or the sentence the import refuses it with (status 1). The
// staged copies are removed either way.
//
// link opens the notebook the same way, resolves the share link URL with the backend (the bearer
// token in TOKEN, mode 0600; a development build reaches the fake services through
// RIZI_DEV_TRUSTED_CA and RIZI_DEV_SERVICES_PORT), downloads and decrypts its blob into the
// account's staging folder as the program does, and prints the preview of the staged session
// (status 0) or the sentence the share or the import is refused with (status 1). Nothing is
// saved and the staging folder is left as it was. Usage errors give status 2.

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/date.hpp"
#include "base/files.hpp"
#include "base/http_client.hpp"
#include "common/key_file.hpp"
#include "common/tool_main.hpp"
#include "common/tool_notebook.hpp"
#include "platform/app_info.hpp"
#include "platform/build_configuration.hpp"
#include "platform/development_services.hpp"
#include "sharing/import_staging.hpp"
#include "sharing/imported_session.hpp"
#include "sharing/session_file_reader.hpp"
#include "sharing/session_import_preview.hpp"
#include "sharing/share_link_service.hpp"

namespace {

using namespace rizi;

constexpr const char* kUsage =
    "usage: rizi-import check FILE | save FILE --root DIR --account ID --key-file KEY\n"
    "       rizi-import link URL --root DIR --account ID --key-file KEY --token-file TOKEN\n";

struct Options {
    bool save = false;
    bool link = false;
    std::filesystem::path file;
    std::string address;
    std::filesystem::path tokenFile;
    std::filesystem::path root;
    std::string account;
    std::filesystem::path keyFile;
};

std::optional<Options> parse(int argc, char** argv) {
    if (argc < 3) return std::nullopt;
    Options options;
    const std::string command = argv[1];
    options.file = argv[2];
    if (command == "check") return argc == 3 ? std::optional(options) : std::nullopt;
    options.save = command == "save" && argc == 9;
    options.link = command == "link" && argc == 11;
    if (!options.save && !options.link) return std::nullopt;
    if (options.link) options.address = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--root") {
            options.root = argv[i + 1];
        } else if (flag == "--account") {
            options.account = argv[i + 1];
        } else if (flag == "--key-file") {
            options.keyFile = argv[i + 1];
        } else if (flag == "--token-file" && options.link) {
            options.tokenFile = argv[i + 1];
        } else {
            return std::nullopt;
        }
    }
    if (options.root.empty() || options.account.empty() || options.keyFile.empty()) return std::nullopt;
    if (options.link && options.tokenFile.empty()) return std::nullopt;
    return options;
}

// A folder of this run below the temporary directory, removed with what is in it when it goes.
class PrivateFolder final {
public:
    PrivateFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rizi-import.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("could not make a temporary folder");
        path_ = pattern;
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

template <class T>
std::string orNothing(const std::optional<T>& value) {
    if (!value) return "";
    std::ostringstream text;
    text << *value;
    return text.str();
}

void printPreview(const sharing::DedoSessionImportPreview& preview) {
    std::cout << "id=" << preview.id.toString() << "\n"
              << "title=" << preview.title << "\n"
              << "recordedAt=" << iso8601(preview.recordedAt) << "\n"
              << "durationSeconds=" << orNothing(preview.durationSeconds) << "\n"
              << "segmentCount=" << preview.segmentCount << "\n"
              << "markerCount=" << preview.markerCount << "\n"
              << "timeRangeCount=" << preview.timeRangeCount << "\n"
              << "keyPointCount=" << preview.keyPointCount << "\n"
              << "dueDateCount=" << preview.dueDateCount << "\n"
              << "actionItemCount=" << preview.actionItemCount << "\n"
              << "hasAudio=" << (preview.hasAudio ? "true" : "false") << "\n"
              << "audioByteSize=" << orNothing(preview.audioByteSize) << "\n";
}

int check(const Options& options) {
    const PrivateFolder staging;
    const auto contents = sharing::readSessionFile(options.file, staging.path() / "Audio");
    if (!contents) {
        std::cout << contents.error().description() << "\n";
        return 1;
    }
    printPreview(sharing::DedoSessionImportPreview(contents->document, contents->audio));
    return 0;
}

// The notebook of the options' account, open; nothing after saying why on standard error.
std::unique_ptr<tools::ToolNotebook> openNotebook(const Options& options) {
    const auto account = store::AccountStoragePaths::validatedAccountID(options.account);
    if (!account) {
        std::cerr << "rizi-import: " << store::AccountLocalStoreError::invalidAccountID().description() << "\n";
        return nullptr;
    }
    std::string problem;
    auto key = tools::readKeyFile(options.keyFile, problem);
    if (!key) {
        std::cerr << "rizi-import: " << problem << "\n";
        return nullptr;
    }
    auto notebook = std::make_unique<tools::ToolNotebook>(options.root, *account, std::move(*key));
    if (auto refused = notebook->open(false)) {
        std::cerr << "rizi-import: " << *refused << "\n";
        return nullptr;
    }
    return notebook;
}

int closeNotebook(tools::ToolNotebook& notebook, int status) {
    if (auto failed = notebook.close()) {
        std::cerr << "rizi-import: " << *failed << "\n";
        return 1;
    }
    return status;
}

int save(const Options& options) {
    const auto opened = openNotebook(options);
    if (!opened) return 1;
    auto& notebook = *opened;
    const auto account = notebook.paths()->accountID;
    int status = 0;
    auto staged = sharing::stageFile(options.file);
    if (!staged) {
        std::cout << staged.error().description() << "\n";
        status = 1;
    } else {
        auto contents = sharing::readSessionFile(*staged, staged->parent_path() / "Audio");
        if (!contents) {
            std::cout << contents.error().description() << "\n";
            status = 1;
        } else {
            auto saved = notebook.finish(
                sharing::saveImportedSession(contents->document, contents->audio, account,
                                             {.context = &notebook.context(),
                                              .preferences = &notebook.preferences(),
                                              .recordingsDirectory = notebook.paths()->recordingsDirectory}));
            if (saved) {
                std::cout << (*saved)->id().toString() << "\n";
            } else {
                std::cout << saved.error().description() << "\n";
                status = 1;
            }
            if (contents->audio) static_cast<void>(files::removeFile(contents->audio->stagedPath));
        }
        static_cast<void>(files::removeFile(*staged));
    }
    return closeNotebook(notebook, status);
}

// The share's session file staged by its version's road, or the sentence it is refused with.
Task<Result<std::filesystem::path, std::string>> fetchShare(const sharing::DedoShareLinkService& service,
                                                            sharing::DedoShareRoute route) {
    if (route.version == 2) {
        auto file = co_await service.downloadAndDecrypt(route);
        if (!file) co_return fail(file.error().description());
        co_return std::move(*file);
    }
    auto plaintext = co_await service.downloadAndDecryptV1(route);
    if (!plaintext) co_return fail(plaintext.error().description());
    auto staged = sharing::stageData(plaintext->span());
    if (!staged) co_return fail(staged.error().description());
    co_return std::move(*staged);
}

int link(const Options& options) {
    auto route = sharing::DedoShareRoute::parse(options.address);
    if (!route) {
        std::cout << sharing::describe(route.error()) << "\n";
        return 1;
    }
    std::string problem;
    auto tokenBytes = tools::readPrivateFile(options.tokenFile, "token file", problem);
    if (!tokenBytes) {
        std::cerr << "rizi-import: " << problem << "\n";
        return 1;
    }
    std::string token(tokenBytes->begin(), tokenBytes->end());
    crypto::wipe(*tokenBytes);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    const auto opened = openNotebook(options);
    if (!opened) return 1;
    auto& notebook = *opened;

    http::Client client(platform::developmentClientOptions().value_or(http::processClientOptions()));
    const sharing::DedoShareLinkService service({
        .tokenProvider = [&token]() -> Task<Result<std::string, std::string>> { co_return token; },
        .client = &client,
        .baseURL = std::string(platform::build::kBackendOrigin) + "/functions/v1",
        .anonKey = std::string(platform::AppEnvironment::backendAnonKey()),
        .notebookUnlocked = [] { return true; },
    });
    int status = 0;
    auto staged = notebook.finish(fetchShare(service, *route));
    crypto::wipe(token);
    if (!staged) {
        std::cout << staged.error() << "\n";
        status = 1;
    } else {
        const auto contents = sharing::readSessionFile(*staged, staged->parent_path() / "Audio");
        if (contents) {
            printPreview(sharing::DedoSessionImportPreview(contents->document, contents->audio));
            if (contents->audio) static_cast<void>(files::removeFile(contents->audio->stagedPath));
        } else {
            std::cout << contents.error().description() << "\n";
            status = 1;
        }
        static_cast<void>(files::removeFile(*staged));
    }
    return closeNotebook(notebook, status);
}

}  // namespace

int main(int argc, char** argv) {
    return tools::runToolWithOptions(argc, argv, "rizi-import", kUsage, parse, [](const Options& options) {
        if (options.link) return link(options);
        return options.save ? save(options) : check(options);
    });
}
