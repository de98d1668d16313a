#pragma once

// What the workspace asks of the client library when a notebook opens or closes and when its
// sessions change: `FolderLibrary` implements it and the workspace, above, is handed it. Main
// executor only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/uuid.hpp"

namespace rizi::model {
class Folder;
class ModelContext;
}  // namespace rizi::model

namespace rizi::clients {

class FolderLibraryServicing {
public:
    virtual ~FolderLibraryServicing() = default;
    // The open notebook's main context, its account and the account's recordings (none: no
    // recording is removed). Does not reload.
    virtual void attach(model::ModelContext& context, std::optional<std::string> ownerUserID,
                        std::optional<std::filesystem::path> recordingsDirectory) = 0;
    virtual void detach() = 0;
    // Reads the client list again.
    virtual void reload() = 0;
    // The client folder with this identifier, in the open notebook; none when there is none.
    [[nodiscard]] virtual std::shared_ptr<model::Folder> folder(const Uuid& id) = 0;
};

}  // namespace rizi::clients
