/*
 * Swaps whole histories through one shared pointer: a save builds its object before locking, and a
 * load takes a reference under the lock, which keeps that history alive while it is copied.
 */
#include "study/app_chat_stores.hpp"

#include <utility>

namespace rizi::study {

InMemoryAppChatHistoryStore::InMemoryAppChatHistoryStore(std::filesystem::path photoDirectory)
    : photoDirectory_(std::move(photoDirectory)) {}

std::optional<AppChatHistory> InMemoryAppChatHistoryStore::loadHistory() const {
    std::shared_ptr<const AppChatHistory> stored;
    {
        std::lock_guard guard(lock_);
        stored = storedHistory_;
    }
    // A saved history without conversations still comes back as a value.
    if (!stored) return std::nullopt;
    return *stored;
}

void InMemoryAppChatHistoryStore::saveHistory(AppChatHistory history) {
    auto next = std::make_shared<const AppChatHistory>(std::move(history));
    {
        std::lock_guard guard(lock_);
        storedHistory_.swap(next);
    }
    // `next` now holds the replaced history, freed here without the lock.
}

}  // namespace rizi::study
