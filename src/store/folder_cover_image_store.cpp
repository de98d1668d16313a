#include "store/folder_cover_image_store.hpp"

#include <utility>

namespace rizi::clients {

FolderCoverImageStore& FolderCoverImageStore::shared() {
    static FolderCoverImageStore instance;
    return instance;
}

std::optional<std::filesystem::path> FolderCoverImageStore::directoryURL() const {
    std::scoped_lock lock(mutex_);
    return directory_;
}

void FolderCoverImageStore::setDirectoryURL(std::optional<std::filesystem::path> directory) {
    std::scoped_lock lock(mutex_);
    directory_ = std::move(directory);
}

}  // namespace rizi::clients
