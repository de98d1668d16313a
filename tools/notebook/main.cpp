// rizi-notebook: a developer's window onto one notebook file, through the same encrypted store
// the program uses.
//
//   rizi-notebook <command> --root DIR --account ID --key-file FILE [--title TEXT] [--transcript LINES]
//   commands: create, add-session --title T [--transcript LINES], list, show SESSION, verify, identity
//
// `show` prints one session as one line of JSON: {"id", "title", "lines": [{"speaker", "text",
// "start", "end"}], "factSuggestions": [text], "speakerState", "speakerError"}, the lines in
// transcript order, times in seconds ("end" null when the line has none), the texts of the
// suggestions the session's fact analysis left for its client, and the speaker separation's state
// and error (null when none). LINES is a file holding a JSON array of transcript lines in the form the program stores
// them, which add-session gives the new session.
//
// DIR is the application-support folder; the account's notebook lives below it as the program
// keeps it. FILE holds the 32 raw bytes of the notebook key and must be readable by its owner only
// (mode 0600). There is no built-in key. Every command holds the notebook's lock, so it is refused
// while the program or another command has the notebook open; any failure is one line on
// standard error and a non-zero status.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/task_handle.hpp"
#include "common/key_file.hpp"
#include "common/tool_main.hpp"
#include "common/tool_notebook.hpp"
#include "model/folder.hpp"
#include "model/model_clock.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_children.hpp"
#include "model/transcription_session.hpp"
#include "sealing/vault_files.hpp"
#include "settings/insight_template_store.hpp"
#include "store/account_storage_paths.hpp"
#include "store/account_workspace_controller.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/record_database.hpp"
#include "transcription/speaker_revision.hpp"
#include "vault/vault_notebook_preferences.hpp"
#include "vault/vault_preferences.hpp"

namespace {

using namespace rizi;

constexpr const char* kUsage =
    "usage: rizi-notebook create|add-session|list|show SESSION|verify|identity --root DIR --account ID "
    "--key-file FILE [--title TEXT] [--transcript LINES]\n";

struct Options {
    std::string command;
    std::filesystem::path root;
    std::string account;
    std::filesystem::path keyFile;
    std::optional<std::string> title;
    std::optional<std::filesystem::path> transcript;
    std::string session;  // show's argument
};

std::optional<Options> parse(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    Options options;
    options.command = argv[1];
    int first = 2;
    if (options.command == "show") {
        if (argc < 3) return std::nullopt;
        options.session = argv[2];
        first = 3;
    }
    for (int i = first; i + 1 < argc; i += 2) {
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
        } else if (flag == "--transcript") {
            options.transcript = value;
        } else {
            return std::nullopt;
        }
    }
    if ((argc - first) % 2 != 0 || options.root.empty() || options.account.empty() || options.keyFile.empty()) {
        return std::nullopt;
    }
    return options;
}

int failWith(const std::string& message) {
    std::cerr << "rizi-notebook: " << message << "\n";
    return 1;
}

// The lines of a transcript file, in the form the program stores them, read one line at a time
// (a file of a year's sessions is never held as one tree). A line that repeats an earlier line's
// identifier is refused with both line numbers: the second would replace the first.
std::optional<std::vector<model::TranscriptItem>> readTranscript(const std::filesystem::path& path,
                                                                 std::string& problem) {
    auto bytes = files::readFileNoFollow(path);
    if (!bytes) {
        problem = bytes.error().description();
        return std::nullopt;
    }
    std::vector<model::TranscriptItem> items;
    std::unordered_map<std::string, std::size_t> lineOf;  // identifier -> line number, from 1
    auto read = json::parseArrayItems(
        std::string_view(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size()),
        [&](json::Json node, std::size_t index) -> Result<void, json::JsonError> {
            auto item = json::decode<model::TranscriptItem>(node);
            if (!item) return fail(std::move(item).error());
            const auto [earlier, first] = lineOf.emplace(item->id.toString(), index + 1);
            if (!first) {
                return fail(json::JsonError{"$.id", "line " + std::to_string(index + 1) +
                                                        " repeats the identifier of line " +
                                                        std::to_string(earlier->second)});
            }
            items.push_back(std::move(item).value());
            return {};
        });
    if (!read) {
        problem = "the transcript file is not a list of transcript lines: " + read.error().description();
        return std::nullopt;
    }
    return items;
}

// One session as show prints it; nullopt when a value cannot be written as JSON.
std::optional<std::string> sessionJson(model::TranscriptionSession& session) {
    // As the program shows them: the speaker separation's labels and names applied, a line split
    // where its speaker changes.
    auto lines = json::Json::array();
    for (const auto& item : transcription::speakerAttributedTranscriptItems(session)) {
        std::optional<double> end;
        if (item.wordTimings && !item.wordTimings->empty()) end = item.wordTimings->back().endTime;
        lines.push_back(json::ObjectWriter()
                            .write("speaker", item.speaker)
                            .write("text", item.text)
                            .write("start", item.timestamp)
                            .write("end", end)
                            .finish());
    }
    auto suggestions = json::Json::array();
    if (const auto client = session.folder()) {
        for (const auto& suggestion : client->clientFactReview().suggestions) {
            if (suggestion.sessionID == session.id()) suggestions.push_back(suggestion.fact.text);
        }
    }
    const auto document = json::ObjectWriter()
                              .write("id", session.id())
                              .write("title", session.displayTitle())
                              .write("lines", lines)
                              .write("factSuggestions", suggestions)
                              .write("speakerState", session.diarizationStateRawValue())
                              .write("speakerError", session.diarizationErrorMessage())
                              .finish();
    auto text = json::dumpCompact(document);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

int run(const Options& options) {
    // The folder name the program would use; a name that could leave the accounts folder is refused.
    const auto account = store::AccountStoragePaths::validatedAccountID(options.account);
    if (!account) return failWith(store::AccountLocalStoreError::invalidAccountID().description());
    std::string problem;
    auto key = tools::readKeyFile(options.keyFile, problem);
    if (!key) return failWith(problem);

    tools::ToolNotebook notebook(options.root, *account, std::move(*key));
    const auto& file = notebook.file;

    if (options.command == "identity") {
        auto identity = store::EncryptedRecordDatabase::readOnlyRecoveryIdentity(file);
        if (!identity) return failWith(identity.error().description());
        std::cout << identity.value() << "\n";
        return 0;
    }
    if (options.command == "verify") {
        auto verified = store::EncryptedRecordDatabase::openReadOnly(file, notebook.access);
        if (!verified) return failWith(verified.error().description());
        std::cout << "verified\n";
        return 0;
    }

    if (options.command == "create") {
        auto present = files::existsNoFollow(file);
        if (!present) return failWith(present.error().description());
        if (present.value()) return failWith("a notebook already exists there");
    }
    std::optional<Uuid> shown;
    if (options.command == "show") {
        shown = Uuid::parse(options.session);
        if (!shown) return failWith("SESSION must be a session identifier");
    }
    std::optional<std::vector<model::TranscriptItem>> lines;
    if (options.command == "add-session" && options.transcript) {
        lines = readTranscript(*options.transcript, problem);
        if (!lines) return failWith(problem);
    }
    // Every other command opens the notebook the way the program does.
    if (auto refused = notebook.open(options.command == "create")) return failWith(*refused);
    auto& context = notebook.context();
    int status = 0;

    if (options.command == "create") {
        std::cout << "created\n";
    } else if (options.command == "list") {
        model::FetchDescriptor<model::TranscriptionSession> descriptor;
        descriptor.sortBy = {
            model::SortDescriptor<model::TranscriptionSession>::by(&model::TranscriptionSession::createdDate)};
        auto sessions = context.fetch(descriptor);
        if (!sessions) return failWith(sessions.error().description);
        for (const auto& session : sessions.value()) {
            std::cout << session->id().toString() << " " << session->displayTitle() << "\n";
        }
    } else if (options.command == "show") {
        auto sessions = context.fetch(model::FetchDescriptor<model::TranscriptionSession>{});
        if (!sessions) return failWith(sessions.error().description);
        const auto found = std::find_if(sessions.value().begin(), sessions.value().end(),
                                        [&](const auto& session) { return session->id() == *shown; });
        if (found == sessions.value().end()) {
            std::cerr << "rizi-notebook: there is no session with that identifier\n";
            status = 1;
        } else if (auto text = sessionJson(**found)) {
            std::cout << *text << "\n";
        } else {
            std::cerr << "rizi-notebook: the session holds a time that JSON cannot carry\n";
            status = 1;
        }
    } else if (options.command == "add-session" && options.title) {
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID(*account);
        session->setCreatedDate(notebook.clock.now());
        session->setCustomName(options.title);
        context.insert(session);
        if (lines) session->applyTranscriptItems(*lines);
        std::cout << session->id().toString() << "\n";
    } else {
        std::cerr << kUsage;
        status = 2;
    }
    // Everything to disk before the tool ends, as at a lock.
    if (auto failed = notebook.close()) return failWith(*failed);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return rizi::tools::runToolWithOptions(argc, argv, "rizi-notebook", kUsage, parse,
                                           [](const auto& options) { return run(options); });
}
