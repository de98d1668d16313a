/*
 * Delivers named notices to the observers registered under that name, either on the posting thread
 * or through each observer's executor. Registration and removal share one mutex with post(), and a
 * shared alive flag stops delivery to an observer that has been removed.
 */
#include "base/notification_center.hpp"

#include <algorithm>

namespace rizi {

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const Notification& notification) {
    // Copies are taken under the lock and called after it is released, so a handler may post,
    // observe or disconnect without deadlock.
    std::vector<Observer> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_) {
            if (observer.name == notification.name) matching.push_back(observer);
        }
    }
    for (const auto& observer : matching) {
        if (observer.executor == nullptr) {
            if (*observer.alive) (*observer.handler)(notification);
            continue;
        }
        // The observer may be gone by the time its executor runs this.
        observer.executor->post([handler = observer.handler, alive = observer.alive, notification] {
            if (*alive) (*handler)(notification);
        });
    }
}

Connection NotificationCenter::observe(std::string name, Executor* deliverOn,
                                       std::function<void(const Notification&)> handler) {
    std::lock_guard lock(mutex_);
    const auto id = nextId_++;
    auto alive = std::make_shared<std::atomic<bool>>(true);
    observers_.push_back(Observer{id, std::move(name), deliverOn,
                                  std::make_shared<std::function<void(const Notification&)>>(std::move(handler)),
                                  alive});
    // The closure captures `this`, so the center must outlive its use. Clearing the flag before
    // erasing also stops copies already taken or queued.
    return Connection([this, id, alive] {
        *alive = false;
        std::lock_guard removing(mutex_);
        std::erase_if(observers_, [id](const Observer& observer) { return observer.id == id; });
    });
}

}  // namespace rizi
