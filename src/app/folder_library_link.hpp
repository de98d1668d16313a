#pragma once

// The workspace's folder library: the clients library attached to the open notebook's main
// context, its account and the account's recordings, and told which sessions the recording road
// is busy with.

#include <string>

#include "app/recording_road.hpp"
#include "app/workspace_services.hpp"
#include "clients/folder_library.hpp"
#include "store/account_workspace_controller.hpp"

namespace rizi::app {

// The sessions the road is starting, recording or finishing. While a start has no session yet
// every session counts as busy, so no client is deleted under a session being made for it.
[[nodiscard]] clients::FolderLibrary::SessionInUse sessionsInUseBy(const RecordingRoad& road);

class FolderLibraryLink final : public FolderLibraryServicing {
public:
    FolderLibraryLink(clients::FolderLibrary::Dependencies dependencies, store::AccountWorkspaceController& storage);

    void attach(model::ModelContext& context, const std::string& ownerUserID) override;
    void detach() override;
    void reload() override;
    [[nodiscard]] std::shared_ptr<model::Folder> folder(const Uuid& id) override { return library_.folder(id); }

    [[nodiscard]] clients::FolderLibrary& library() { return library_; }

private:
    clients::FolderLibrary library_;
    store::AccountWorkspaceController& storage_;
};

}  // namespace rizi::app
