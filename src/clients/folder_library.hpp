#pragma once

// The signed-in account's clients: the root folders of kind "class" in the open notebook's
// model context, listed by sort index, and the one place where clients are added, renamed and
// deleted. The library works in a context it does not own; the workspace attaches the context
// and the account when a notebook opens and detaches them when the account changes.
//
// Every change is saved and flushed before it counts: a change the store refuses or cannot
// write is taken back out of the context and reported, never left pending behind a success.
// A deleted client's recordings and cover image go only once its deletion is on disk.
//
// Everything here runs on the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "clients/folder_library_servicing.hpp"
#include "model/folder.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "store/folder_cover_image_store.hpp"

namespace rizi::clients {

// The kind of a folder that is a client.
inline constexpr std::string_view kClientFolderKind = "class";

// The sentences the views put before a failure's cause.
inline constexpr std::string_view kNewClientFailureText = "Couldn\u2019t save the new client: ";
inline constexpr std::string_view kClientRenameFailureText = "Couldn\u2019t rename the client: ";
inline constexpr std::string_view kClientDeletionFailureText = "Couldn\u2019t delete the client: ";

struct FolderLibraryError {
    enum class Kind {
        detached,     // no notebook is open
        blankName,    // the name trims to nothing
        notFound,     // no folder has that identifier
        inUse,        // one of the client's sessions is being started, recorded or finished
        storeFailed,  // the store refused the change or could not write it; `cause` says why
    };
    Kind kind = Kind::storeFailed;
    std::string cause;

    // The cause as the user reads it after one of the sentences above.
    [[nodiscard]] std::string description() const;
};

class FolderLibrary final : public FolderLibraryServicing {
public:
    // Whether the program is starting, recording or finishing this session right now.
    using SessionInUse = std::function<bool(const model::TranscriptionSession& session)>;
    // The analysis prompt a new client starts with, for the account (none: no prompt stored).
    using DefaultFactPrompt = std::function<std::optional<std::string>(const std::optional<std::string>& owner)>;

    struct Dependencies {
        store::FolderCoverImageStore* covers = nullptr;
        model::PreferencesStore* preferences = nullptr;
        DefaultFactPrompt factPrompt;  // may be empty
    };

    explicit FolderLibrary(Dependencies dependencies);
    FolderLibrary(const FolderLibrary&) = delete;
    FolderLibrary& operator=(const FolderLibrary&) = delete;

    // `recordingsDirectory`: the open account's recordings (none: no recording is removed).
    // Does not reload.
    void attach(model::ModelContext& context, std::optional<std::string> ownerUserID,
                std::optional<std::filesystem::path> recordingsDirectory) override;
    // No context, no owner, an empty list (announced).
    void detach() override;
    void setSessionInUse(SessionInUse inUse);

    [[nodiscard]] bool isAttached() const { return context_ != nullptr; }
    [[nodiscard]] const std::optional<std::string>& ownerUserID() const { return owner_; }
    // The account's root client folders as last reloaded, sort index ascending (equal indexes in
    // the store's order); empty while detached.
    [[nodiscard]] const std::vector<std::shared_ptr<model::Folder>>& classes() const { return classes_; }
    // Emitted whenever `classes` is replaced.
    [[nodiscard]] Signal<>& changed() { return changed_; }

    // Fetches the list again (unsaved changes of the context included); a failed fetch lists none.
    void reload() override;
    // Any folder with this identifier, whatever its kind, owner or parent; while detached only
    // what `classes` holds.
    [[nodiscard]] std::shared_ptr<model::Folder> folder(const Uuid& id) override;

    // Inserts a new client (the name trimmed, the next sort index, an empty fact review with the
    // account's prompt) without saving; none for a blank name or while detached.
    [[nodiscard]] std::shared_ptr<model::Folder> createClient(std::string_view name);
    // Creates the client, saves and flushes, then reloads. When the store fails, the client is
    // taken out of the context again and the list is left as it was.
    [[nodiscard]] Task<Result<std::shared_ptr<model::Folder>, FolderLibraryError>> addClient(std::string name);
    // Stores the trimmed name with a new update time, saves and flushes, then reloads. When the
    // store fails the old name and time are put back.
    [[nodiscard]] Task<Result<void, FolderLibraryError>> renameClient(Uuid id, std::string name);

    // Why the client cannot be deleted now (`inUse`, `notFound`, `detached`); none when it can.
    [[nodiscard]] std::optional<FolderLibraryError::Kind> deletionRefusal(const Uuid& id);
    [[nodiscard]] bool canDeleteClient(const Uuid& id) { return !deletionRefusal(id).has_value(); }
    // Deletes the client, its sub-folders and every session filed under any of them (each once),
    // takes those sessions out of other clients' next-session records, saves and flushes; only
    // then removes the sessions' recordings and the client's cover image, and reloads. When the
    // store fails every record is put back and no file is touched.
    [[nodiscard]] Task<Result<void, FolderLibraryError>> deleteClient(Uuid id);

private:
    [[nodiscard]] std::shared_ptr<model::Folder> fetchFolder(const Uuid& id);
    [[nodiscard]] bool sessionInUse(const model::TranscriptionSession& session) const;

    Dependencies dependencies_;
    SessionInUse inUse_;
    model::ModelContext* context_ = nullptr;
    std::optional<std::string> owner_;
    std::optional<std::filesystem::path> recordings_;
    std::vector<std::shared_ptr<model::Folder>> classes_;
    Signal<> changed_;
};

}  // namespace rizi::clients
