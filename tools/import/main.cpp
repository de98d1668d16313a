// rizi-import: a developer's look at a shared session file, read as the import reads it.
//
//   rizi-import check FILE
//
// Reads FILE as a session bundle or a plain shared document, with the import's limits and
// checks, and prints its import preview as name=value lines (status 0), or the one sentence the
// import would refuse it with (status 1). A bundle's recording is staged in a private temporary
// folder, never beside FILE, and removed before the tool ends. Usage errors give status 2.

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/date.hpp"
#include "common/tool_main.hpp"
#include "sharing/session_file_reader.hpp"
#include "sharing/session_import_preview.hpp"

namespace {

using namespace rizi;

constexpr const char* kUsage = "usage: rizi-import check FILE\n";

struct Options {
    std::filesystem::path file;
};

std::optional<Options> parse(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "check") return std::nullopt;
    return Options{argv[2]};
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

}  // namespace

int main(int argc, char** argv) {
    return tools::runToolWithOptions(argc, argv, "rizi-import", kUsage, parse, [](const Options& options) {
        const PrivateFolder staging;
        const auto contents = sharing::readSessionFile(options.file, staging.path() / "Audio");
        if (!contents) {
            std::cout << contents.error().description() << "\n";
            return 1;
        }
        printPreview(sharing::DedoSessionImportPreview(contents->document, contents->audio));
        return 0;
    });
}
