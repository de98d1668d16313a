#pragma once

// Where the assistant chat keeps its history and names its photo folder. The chat reaches its
// history store only through AppChatHistoryStoring; the one store here keeps the history in
// memory, so nothing it holds outlives the process and it never touches "app-chat.json".

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "study/app_chat_history.hpp"

namespace rizi::study {

class AppChatHistoryStoring {
public:
    virtual ~AppChatHistoryStoring() = default;

    // The folder of the chat's photo files; never changes.
    [[nodiscard]] virtual const std::filesystem::path& photoDirectoryPath() const = 0;
    // A copy of the stored history; none when nothing was saved.
    [[nodiscard]] virtual std::optional<AppChatHistory> loadHistory() const = 0;
    // Makes `history` the stored history, whole.
    virtual void saveHistory(AppChatHistory history) = 0;
};

// Safe from any thread: a reader sees the history before a save or after it, never a mix.
class InMemoryAppChatHistoryStore final : public AppChatHistoryStoring {
public:
    explicit InMemoryAppChatHistoryStore(std::filesystem::path photoDirectory);

    [[nodiscard]] const std::filesystem::path& photoDirectoryPath() const override { return photoDirectory_; }
    [[nodiscard]] std::optional<AppChatHistory> loadHistory() const override;
    // Takes the caller's copy, so later changes to the caller's value never reach the store.
    void saveHistory(AppChatHistory history) override;

private:
    // The lock guards the pointer only: a history is never changed once stored, so copying it
    // out and freeing a replaced one happen outside the lock.
    mutable std::mutex lock_;
    std::shared_ptr<const AppChatHistory> storedHistory_;
    const std::filesystem::path photoDirectory_;
};

// Names the folder of the chat's photo files; a plain value.
struct AppChatPhotoStore {
    std::filesystem::path directory;
};

}  // namespace rizi::study
