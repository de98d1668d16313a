// rizi-import: a developer's look at a shared session file, read as the import reads it, and
// the import itself into a notebook.
//
//   rizi-import check FILE
//   rizi-import save FILE --root DIR --account ID --key-file KEY
//
// check reads FILE as a session bundle or a plain shared document, with the import's limits and
// checks, and prints its import preview as name=value lines (status 0), or the one sentence the
// import would refuse it with (status 1). A bundle's recording is staged in a private temporary
// folder, never beside FILE, and removed before the tool ends.
//
// save opens the account's notebook as rizi-notebook does (DIR, ID and KEY as there), stages FILE
// in the account's staging folder as the program does, saves it as a new session and prints the
// session's identifier (status 0), or the sentence the import refuses it with (status 1). The
// staged copies are removed either way. Usage errors give status 2.

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/date.hpp"
#include "base/files.hpp"
#include "common/key_file.hpp"
#include "common/tool_main.hpp"
#include "common/tool_notebook.hpp"
#include "sharing/import_staging.hpp"
#include "sharing/imported_session.hpp"
#include "sharing/session_file_reader.hpp"
#include "sharing/session_import_preview.hpp"

namespace {

using namespace rizi;

constexpr const char* kUsage = "usage: rizi-import check FILE | save FILE --root DIR --account ID --key-file KEY\n";

struct Options {
    bool save = false;
    std::filesystem::path file;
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
    if (command != "save" || argc != 9) return std::nullopt;
    options.save = true;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--root") {
            options.root = argv[i + 1];
        } else if (flag == "--account") {
            options.account = argv[i + 1];
        } else if (flag == "--key-file") {
            options.keyFile = argv[i + 1];
        } else {
            return std::nullopt;
        }
    }
    if (options.root.empty() || options.account.empty() || options.keyFile.empty()) return std::nullopt;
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

int save(const Options& options) {
    const auto account = store::AccountStoragePaths::validatedAccountID(options.account);
    if (!account) {
        std::cerr << "rizi-import: " << store::AccountLocalStoreError::invalidAccountID().description() << "\n";
        return 1;
    }
    std::string problem;
    auto key = tools::readKeyFile(options.keyFile, problem);
    if (!key) {
        std::cerr << "rizi-import: " << problem << "\n";
        return 1;
    }
    tools::ToolNotebook notebook(options.root, *account, std::move(*key));
    if (auto refused = notebook.open(false)) {
        std::cerr << "rizi-import: " << *refused << "\n";
        return 1;
    }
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
                sharing::saveImportedSession(contents->document, contents->audio, *account,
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
    if (auto failed = notebook.close()) {
        std::cerr << "rizi-import: " << *failed << "\n";
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return tools::runToolWithOptions(argc, argv, "rizi-import", kUsage, parse, [](const Options& options) {
        return options.save ? save(options) : check(options);
    });
}
