#pragma once

// What the notebook hears of its local saving, from any thread (the store's writer posts from
// its queue): a save or write of an account's store failed, with the sentence to show, and
// saving works again after such a failure. A save that follows no failure posts nothing, so a
// recovery means just that.

#include <string>

#include "base/posted_signal.hpp"

namespace rizi::model {

struct PersistenceFailure {
    std::string accountID;
    std::string message;  // empty: the notebook says the save did not complete
};

class PersistenceNotices final {
public:
    PersistenceNotices() = default;
    PersistenceNotices(const PersistenceNotices&) = delete;
    PersistenceNotices& operator=(const PersistenceNotices&) = delete;

    // Where the stores of the process post.
    [[nodiscard]] static PersistenceNotices& shared();

    PostedSignal<PersistenceFailure> failed;
    PostedSignal<std::string> recovered;  // the account whose saving works again
};

}  // namespace rizi::model
