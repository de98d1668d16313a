#pragma once

// Small signals for observation on the main thread: core objects emit, views connect. A
// Connection ends the subscription when it goes away, so a subscription never outlives the
// widget that made it. Slots may connect or disconnect (themselves too) while a signal emits.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rizi {

class [[nodiscard]] Connection final {
public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    ~Connection() { disconnect(); }
    Connection(Connection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            disconnect_ = std::exchange(other.disconnect_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void disconnect() {
        if (auto run = std::exchange(disconnect_, nullptr)) run();
    }
    [[nodiscard]] bool isConnected() const { return static_cast<bool>(disconnect_); }

private:
    std::function<void()> disconnect_;
};

template <class... Args>
class Signal final {
public:
    using Slot = std::function<void(const Args&...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Connection connect(Slot slot) {
        auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
        state_->entries.push_back(entry);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Connection([weakState, weakEntry] {
            auto stateAlive = weakState.lock();
            auto entryAlive = weakEntry.lock();
            if (!stateAlive || !entryAlive) return;
            entryAlive->connected = false;
            std::erase(stateAlive->entries, entryAlive);
        });
    }

    // Slots connected during the emission are not called by it; slots disconnected during it
    // are not called after their disconnection.
    void emit(const Args&... args) const {
        const auto snapshot = state_->entries;
        for (const auto& entry : snapshot) {
            if (entry->connected) entry->slot(args...);
        }
    }
    void operator()(const Args&... args) const { emit(args...); }

    [[nodiscard]] std::size_t connectionCount() const { return state_->entries.size(); }

private:
    struct Entry {
        Slot slot;
        bool connected;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace rizi
