/*
 * Keeps one optional folder path for the whole process behind a mutex; readers receive a copy, so
 * a later change leaves a path already taken untouched.
 */
#include "store/folder_cover_image_store.hpp"

#include <utility>

namespace rizi::store {

FolderCoverImageStore& FolderCoverImageStore::shared() {
    static FolderCoverImageStore instance;
    return instance;
}

std::optional<std::filesystem::path> FolderCoverImageStore::directory() const {
    std::scoped_lock lock(mutex_);
    return directory_;
}

void FolderCoverImageStore::setDirectory(std::optional<std::filesystem::path> folder) {
    std::scoped_lock lock(mutex_);
    directory_ = std::move(folder);
}

}  // namespace rizi::store
