#pragma once

// Process-wide notices by name, posted from any thread (the store's writer posts from its
// queue) and delivered on the executor each observer chose (the workspace: the main one).

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/executor.hpp"
#include "base/signal.hpp"

namespace rizi {

struct Notification {
    std::string name;
    std::map<std::string, std::string> userInfo;
};

class NotificationCenter final {
public:
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    [[nodiscard]] static NotificationCenter& shared();

    void post(const Notification& notification);
    // `deliverOn` runs the handler (posted there); nullptr delivers on the posting thread.
    [[nodiscard]] Connection observe(std::string name, Executor* deliverOn,
                                     std::function<void(const Notification&)> handler);

private:
    struct Observer {
        std::uint64_t id;
        std::string name;
        Executor* executor;
        std::shared_ptr<std::function<void(const Notification&)>> handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::vector<Observer> observers_;
};

}  // namespace rizi
