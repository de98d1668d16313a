#pragma once

// A typed signal that any thread may post to (the store's writer posts from its queue): each
// observer's handler runs with a copy of the values on the executor it chose when it connected
// (the workspace: the main one), or on the posting thread when it chose none. A handler whose
// connection ended before its executor ran it is not called.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "base/executor.hpp"
#include "base/signal.hpp"

namespace rizi {

template <class... Args>
class PostedSignal final {
public:
    using Handler = std::function<void(const Args&...)>;

    PostedSignal() = default;
    PostedSignal(const PostedSignal&) = delete;
    PostedSignal& operator=(const PostedSignal&) = delete;

    // `deliverOn` runs the handler (posted there); nullptr runs it on the posting thread.
    [[nodiscard]] Connection connect(Executor* deliverOn, Handler handler) {
        auto observer = std::make_shared<Observer>(deliverOn, std::move(handler));
        std::lock_guard lock(state_->mutex);
        state_->observers.push_back(observer);
        std::weak_ptr<State> weakState = state_;
        return Connection([weakState, observer] {
            observer->connected = false;
            if (auto state = weakState.lock()) {
                std::lock_guard removing(state->mutex);
                std::erase(state->observers, observer);
            }
        });
    }

    void post(const Args&... args) const {
        std::vector<std::shared_ptr<Observer>> observers;
        {
            std::lock_guard lock(state_->mutex);
            observers = state_->observers;
        }
        for (const auto& observer : observers) {
            if (observer->executor == nullptr) {
                if (observer->connected) observer->handler(args...);
                continue;
            }
            observer->executor->post([observer, values = std::make_tuple(args...)] {
                if (observer->connected) std::apply(observer->handler, values);
            });
        }
    }

private:
    struct Observer {
        Observer(Executor* deliverOn, Handler slot) : executor(deliverOn), handler(std::move(slot)) {}
        Executor* executor;
        Handler handler;
        std::atomic<bool> connected{true};
    };
    struct State {
        std::mutex mutex;
        std::vector<std::shared_ptr<Observer>> observers;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace rizi
