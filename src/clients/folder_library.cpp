/*
 * Holds the list of client folders for the attached model context and changes it through three
 * coroutines. Each one edits the records in the context, awaits the save and flush, then either
 * reloads the list or undoes the edit: an added client is removed again, while a rename or
 * deletion goes back through a checkpoint taken beforehand. The notebook may close or change
 * during the await, so each keeps its own context reference and an identity token, and looks at
 * both before touching the context or the list again. Deletion also walks the folder tree first,
 * to know what to check, checkpoint and remove.
 */
#include "clients/folder_library.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/contracts.hpp"
#include "base/unicode.hpp"
#include "clients/cover_images.hpp"
#include "model/model_clock.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_chat_message.hpp"
#include "model/session_children.hpp"
#include "model/session_deletion.hpp"
#include "model/session_manager.hpp"

namespace rizi::clients {

namespace {

using FolderPtr = std::shared_ptr<model::Folder>;
using SessionPtr = std::shared_ptr<model::TranscriptionSession>;

// The client and every folder below it, each once (a damaged notebook could hold a cycle).
std::vector<FolderPtr> libraryFolderTree(const FolderPtr& root) {
    // The vector is both the result and the queue of a breadth-first walk: for A with children B
    // and C, and D under B, it grows to A, B, C, D.
    std::vector<FolderPtr> found{root};
    std::unordered_set<const model::Folder*> seen{root.get()};
    // Goes by index and reads the size again each pass, because push_back lengthens the vector and
    // may move its storage.
    for (std::size_t next = 0; next < found.size(); ++next) {
        for (auto& child : found[next]->children()) {
            if (seen.insert(child.get()).second) found.push_back(std::move(child));
        }
    }
    return found;
}

// The sessions filed under any of the folders, each once, in the order first met.
std::vector<SessionPtr> libraryTreeSessions(const std::vector<FolderPtr>& folders) {
    std::vector<SessionPtr> found;
    // Keyed by identifier, so a session filed under both the client and a sub-folder is handled
    // once.
    std::unordered_set<Uuid> seen;
    for (const auto& folder : folders) {
        for (auto& session : folder->sessions()) {
            if (seen.insert(session->id()).second) found.push_back(std::move(session));
        }
    }
    return found;
}

// Every record the deletion removes or changes: the folders with their memberships, the
// sessions with what goes with them, and the other folders whose next-session records change.
std::vector<std::shared_ptr<model::PersistentModel>> libraryDeletionRecords(const std::vector<FolderPtr>& folders,
                                                                            const std::vector<SessionPtr>& sessions) {
    std::vector<std::shared_ptr<model::PersistentModel>> records;
    std::unordered_set<const model::PersistentModel*> seen;
    const auto add = [&](std::shared_ptr<model::PersistentModel> record) {
        // Null records are skipped, since a membership may have no folder. The raw pointers in
        // `seen` stay valid because `records` shares ownership of what they point to.
        if (record && seen.insert(record.get()).second) records.push_back(std::move(record));
    };
    for (const auto& folder : folders) {
        add(folder);
        for (const auto& membership : folder->memberships()) add(membership);
    }
    for (const auto& session : sessions) {
        add(session);
        for (const auto& segment : session->segments()) add(segment);
        for (const auto& marker : session->persistedMarkers()) add(marker);
        for (const auto& message : session->persistedChatMessages()) add(message);
        // For a session filed under the deleted client A and also under client B, this loop is
        // what brings B into the checkpoint, as B is not among `folders`.
        for (const auto& membership : session->folderMemberships()) {
            add(membership);
            add(membership->folder());
        }
    }
    return records;
}

// For the kinds whose sentence is fixed in `description`; the cause stays empty.
FolderLibraryError libraryError(FolderLibraryError::Kind kind) {
    return FolderLibraryError{kind, {}};
}

FolderLibraryError libraryStoreError(const model::StoreError& error) {
    return FolderLibraryError{FolderLibraryError::Kind::storeFailed, error.description};
}

}  // namespace

std::string FolderLibraryError::description() const {
    switch (kind) {
        case Kind::detached:
            return "No notebook is open.";
        case Kind::blankName:
            return "A client needs a name.";
        case Kind::notFound:
            return "This client is no longer available.";
        case Kind::inUse:
            return "A session of this client is being recorded or finished.";
        case Kind::storeFailed:
            return cause;
    }
    return cause;
}

// Both pointers are required because `deleteClient` dereferences them without a check.
FolderLibrary::FolderLibrary(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    RIZI_EXPECTS(dependencies_.covers != nullptr && dependencies_.preferences != nullptr);
}

// Keeps a bare pointer to the context, so `detach` must come before the context goes away.
// `classes_` keeps its earlier content until `reload` is called.
void FolderLibrary::attach(model::ModelContext& context, std::optional<std::string> ownerUserID,
                           std::optional<std::filesystem::path> recordingsDirectory) {
    context_ = &context;
    owner_ = std::move(ownerUserID);
    recordings_ = std::move(recordingsDirectory);
}

void FolderLibrary::detach() {
    context_ = nullptr;
    owner_.reset();
    recordings_.reset();
    classes_.clear();
    // Emitted last, so that listeners already find no context and an empty list.
    changed_.emit();
}

void FolderLibrary::setSessionInUse(SessionInUse inUse) {
    inUse_ = std::move(inUse);
}

void FolderLibrary::reload() {
    std::vector<FolderPtr> found;
    if (context_ != nullptr) {
        model::FetchDescriptor<model::Folder> descriptor;
        descriptor.predicate = model::Predicate<model::Folder>::matching([owner = owner_](const model::Folder& folder) {
            if (folder.folderTypeRawValue() != kClientFolderKind || folder.parent() != nullptr) return false;
            // Without an owner the account test is skipped and root clients of any account are
            // listed.
            return !owner || folder.ownerUserID() == owner;
        });
        descriptor.sortBy = {model::SortDescriptor<model::Folder>::by(&model::Folder::sortIndex)};
        if (auto fetched = context_->fetch(descriptor)) found = std::move(fetched).value();
    }
    classes_ = std::move(found);
    changed_.emit();
}

FolderPtr FolderLibrary::fetchFolder(const Uuid& id) {
    if (context_ == nullptr) return nullptr;
    model::FetchDescriptor<model::Folder> descriptor;
    descriptor.predicate =
        model::Predicate<model::Folder>::matching([id](const model::Folder& folder) { return folder.id() == id; });
    auto fetched = context_->fetch(descriptor);
    // A failed fetch and a missing folder both give null, so callers report either one as
    // `notFound`.
    if (!fetched || fetched->empty()) return nullptr;
    return fetched->front();
}

FolderPtr FolderLibrary::folder(const Uuid& id) {
    if (context_ != nullptr) return fetchFolder(id);
    const auto found = std::find_if(classes_.begin(), classes_.end(), [&](const auto& f) { return f->id() == id; });
    return found == classes_.end() ? nullptr : *found;
}

FolderPtr FolderLibrary::createClient(std::string_view name) {
    auto trimmed = unicode::trimmingWhitespaceAndNewlines(name);
    if (trimmed.empty() || context_ == nullptr) return nullptr;
    // One past the highest index in the last loaded list: 0 and 3 give 4, an empty list gives 0.
    // Clients created since the last reload are not counted.
    std::int64_t sortIndex = 0;
    for (const auto& existing : classes_) sortIndex = std::max(sortIndex, existing->sortIndex() + 1);

    auto client = std::make_shared<model::Folder>();
    client->setId(Uuid::random());
    client->setOwnerUserID(owner_);
    client->setName(std::move(trimmed));
    client->setFolderTypeRawValue(std::string(kClientFolderKind));
    const auto created = model::modelNow();
    client->setCreatedDate(created);
    // The clock is read twice and may step back in between; the maximum keeps the update time from
    // falling before the creation time.
    client->setUpdatedAt(std::max(created, model::modelNow()));
    client->setSortIndex(sortIndex);
    context_->insert(client);

    model::ClientFactReview review;
    if (dependencies_.factPrompt) review.prompt = dependencies_.factPrompt(owner_);
    // A new client holds no stored facts; a refusal leaves it without a document, which the
    // first analysis seeds.
    (void)client->setClientFactReview(review);
    return client;
}

Task<Result<FolderPtr, FolderLibraryError>> FolderLibrary::addClient(std::string name) {
    // Tested before `createClient`, whose null can then mean just a blank name.
    if (context_ == nullptr) co_return fail(libraryError(FolderLibraryError::Kind::detached));
    auto client = createClient(name);
    if (!client) co_return fail(libraryError(FolderLibraryError::Kind::blankName));
    auto& context = *context_;
    const auto alive = context.identityToken();
    auto saved = co_await model::saveAndFlush(context);
    // The context is gone, so nothing can be undone or reloaded; the save's own outcome is still
    // the answer.
    if (alive.expired()) {
        if (saved) co_return client;
        co_return fail(libraryStoreError(saved.error()));
    }
    if (!saved) {
        // The new client never counts: out of the context again, and that removal written when
        // the store can (it may have taken the record before failing to write it).
        context.remove(client);
        auto retried = co_await model::saveAndFlush(context);
        (void)retried;
        // Reports the first failure, whatever the second save gave.
        co_return fail(libraryStoreError(saved.error()));
    }
    // When another notebook was attached during the save, its list is left alone.
    if (context_ == &context) reload();
    co_return client;
}

Task<Result<void, FolderLibraryError>> FolderLibrary::renameClient(Uuid id, std::string name) {
    auto trimmed = unicode::trimmingWhitespaceAndNewlines(name);
    if (trimmed.empty()) co_return fail(libraryError(FolderLibraryError::Kind::blankName));
    if (context_ == nullptr) co_return fail(libraryError(FolderLibraryError::Kind::detached));
    auto client = fetchFolder(id);
    if (!client) co_return fail(libraryError(FolderLibraryError::Kind::notFound));

    auto& context = *context_;
    const auto alive = context.identityToken();
    // Must precede the setters, or the checkpoint would hold the new name and time.
    const auto before = context.checkpoint({client});
    client->setName(std::move(trimmed));
    client->setUpdatedAt(model::modelNow());
    auto saved = co_await model::saveAndFlush(context);
    if (!saved) {
        if (!alive.expired()) {
            context.restore(before);
            // A store that took the new name before failing to write it takes the old one back.
            if (client->modelContext() == &context && context.hasChanges()) (void)context.save();
        }
        co_return fail(libraryStoreError(saved.error()));
    }
    // The token is tested first: a new context could sit at the address of a destroyed one, and
    // the pointers alone would then match.
    if (!alive.expired() && context_ == &context) reload();
    co_return Result<void, FolderLibraryError>{};
}

// With no `inUse_` set, `busy` is false and the refusal rests on the session itself. A refusal of
// `unavailable` does not count as in use, so such a session does not block deleting its client.
bool FolderLibrary::sessionInUse(const model::TranscriptionSession& session) const {
    const bool busy = inUse_ && inUse_(session);
    const auto refusal = model::sessionDeletionRefusal(session, busy);
    return refusal.has_value() && refusal != model::SessionDeletionRefusal::unavailable;
}

std::optional<FolderLibraryError::Kind> FolderLibrary::deletionRefusal(const Uuid& id) {
    if (context_ == nullptr) return FolderLibraryError::Kind::detached;
    auto client = fetchFolder(id);
    if (!client) return FolderLibraryError::Kind::notFound;
    // Walks the same tree as `deleteClient`, so a busy session in a sub-folder blocks the whole
    // deletion.
    for (const auto& session : libraryTreeSessions(libraryFolderTree(client))) {
        if (sessionInUse(*session)) return FolderLibraryError::Kind::inUse;
    }
    return std::nullopt;
}

Task<Result<void, FolderLibraryError>> FolderLibrary::deleteClient(Uuid id) {
    // No refusal means `context_` is set. Nothing suspends between this check and the removals, so
    // no recording can start on the main thread in between.
    if (const auto refusal = deletionRefusal(id)) co_return fail(libraryError(*refusal));
    auto& context = *context_;
    auto client = fetchFolder(id);
    const auto folders = libraryFolderTree(client);
    const auto sessions = libraryTreeSessions(folders);
    // The cover's name and directory are read before the save suspends, while the client's own
    // notebook is still the attached one.
    const auto cover = client->coverImageFilename();
    const auto covers = dependencies_.covers->directory();

    // Taken before the first removal, while the folders, memberships and sessions can still be
    // walked from one another.
    const auto before = context.checkpoint(libraryDeletionRecords(folders, sessions));
    const auto alive = context.identityToken();
    const model::SessionManager manager(context, *dependencies_.preferences, recordings_);
    for (const auto& session : sessions) {
        manager.removeUpNextReferences(*session);
        context.remove(session);
    }
    context.remove(client);

    auto saved = co_await model::saveAndFlush(context);
    if (!saved) {
        // Everything goes back, and no file is touched: a recording or cover removed for a
        // deletion that never reaches the disk would be lost. When the store had taken the
        // deletion before failing to write it, the restored records are handed to it again.
        if (!alive.expired()) {
            // Read before `restore`, which may put the client back into the context and hide that
            // the store had taken the deletion.
            const bool taken = client->modelContext() != &context;
            context.restore(before);
            if (taken) (void)context.save();
        }
        co_return fail(libraryStoreError(saved.error()));
    }
    // The removed sessions can still be read here because `sessions` shares ownership of them. The
    // files go even if the notebook closed during the save, since the deletion is already written.
    for (const auto& session : sessions) manager.deleteAudioFile(*session);
    // The outcome is dropped: a cover that stays behind does not turn a finished deletion into a
    // failure.
    if (cover && covers) (void)removeCoverImage(*covers, *cover);
    if (!alive.expired() && context_ == &context) reload();
    co_return Result<void, FolderLibraryError>{};
}

}  // namespace rizi::clients
