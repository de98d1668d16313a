#pragma once

// Where folder cover images are kept: the open account's "FolderCovers" directory. One
// process-wide instance; the notebook opening points it at the account that opened.

#include <filesystem>
#include <mutex>
#include <optional>

namespace rizi::store {

class FolderCoverImageStore final {
public:
    [[nodiscard]] static FolderCoverImageStore& shared();

    [[nodiscard]] std::optional<std::filesystem::path> directory() const;
    void setDirectory(std::optional<std::filesystem::path> folder);

private:
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> directory_;
};

}  // namespace rizi::store
