#pragma once

// Lets work that may outlive its owner (a task resuming later, a posted job, a callback) ask
// whether the owner still exists before it touches it. The owner holds a Lifetime, ended at the
// start of its destructor; the work keeps a LifetimeWatch.

#include <memory>

namespace rizi {

class LifetimeWatch final {
public:
    LifetimeWatch() = default;
    explicit LifetimeWatch(std::weak_ptr<bool> flag) : flag_(std::move(flag)) {}
    [[nodiscard]] bool alive() const {
        const auto flag = flag_.lock();
        return flag && *flag;
    }
    [[nodiscard]] bool operator()() const { return alive(); }

private:
    std::weak_ptr<bool> flag_;
};

class Lifetime final {
public:
    Lifetime() = default;
    ~Lifetime() { end(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    void end() { *flag_ = false; }
    [[nodiscard]] LifetimeWatch watch() const { return LifetimeWatch(flag_); }

private:
    std::shared_ptr<bool> flag_ = std::make_shared<bool>(true);
};

}  // namespace rizi
