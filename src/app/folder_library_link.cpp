/*
 * Forwards attaching, detaching and reloading to the clients library, adding the recordings folder
 * that the storage controller knows at the moment of attaching.
 */
#include "app/folder_library_link.hpp"

#include <utility>

namespace rizi::app {

clients::FolderLibrary::SessionInUse sessionsInUseBy(const RecordingRoad& road) {
    // Holds the road by reference, so the road must outlive this function; phase and session are
    // read afresh on each call.
    return [&road](const model::TranscriptionSession& session) {
        const auto& state = road.state();
        if (state.phase == RecordingPhase::idle) return false;
        return state.session == nullptr || state.session->id() == session.id();
    };
}

FolderLibraryLink::FolderLibraryLink(clients::FolderLibrary::Dependencies dependencies,
                                     store::AccountWorkspaceController& storage)
    : library_(std::move(dependencies)), storage_(storage) {}

void FolderLibraryLink::attach(model::ModelContext& context, const std::string& ownerUserID) {
    const auto& paths = storage_.paths();
    // Without account paths the library is still attached, with no recordings folder.
    library_.attach(context, ownerUserID, paths ? std::optional(paths->recordingsDirectory) : std::nullopt);
}

void FolderLibraryLink::detach() {
    library_.detach();
}

void FolderLibraryLink::reload() {
    library_.reload();
}

}  // namespace rizi::app
