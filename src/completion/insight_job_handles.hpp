#pragma once

// The identifiers of insight jobs the client has submitted, kept in the user's plain preferences
// so that the same request made again (after a relaunch, after a time-out, by a second caller)
// resumes the same job instead of starting a new one.
//
// One entry per job key, "rerurud.insightJob.<64 hex digits>", holding compact JSON text
// {"id", "created", "completed", "generation"} ("created" in seconds since 1970). Text that does
// not read as such an object counts as no entry. Every operation runs on the handles' own serial
// queue, one at a time, so reading and rewriting an entry never interleaves with another
// operation, and the preferences file is never written on the caller's thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task.hpp"
#include "store/user_defaults.hpp"

namespace rizi::completion {

class InsightJobHandles final {
public:
    // An identifier older than this is never reused: the service keeps a job no longer.
    static constexpr double kHandleLifetimeSeconds = 86'400.0;

    // `defaults` and `clock` outlive the handles.
    InsightJobHandles(store::UserDefaults& defaults, const Clock& clock);
    InsightJobHandles(const InsightJobHandles&) = delete;
    InsightJobHandles& operator=(const InsightJobHandles&) = delete;

    // "rerurud.insightJob." + key.
    [[nodiscard]] static std::string defaultsKey(std::string_view jobKey);

    // The stored identifier while it is younger than a day and either not completed, or
    // completed for this very generation (or, with none bound, for none); otherwise a new
    // lower-case UUID, stored with its creation time in place of whatever was there. A stored
    // "id" that is not a UUID is never reused: it goes into the job's address.
    [[nodiscard]] Task<std::string> jobID(std::string key, std::optional<std::string> generation);

    // Records that the job delivered, for `generation`; without one the handle is removed.
    // Only the entry that still holds `jobID` is touched.
    [[nodiscard]] Task<void> markCompleted(std::string key, std::string jobID, std::optional<std::string> generation);

    // Forgets the handle, only if it still holds `jobID`.
    [[nodiscard]] Task<void> remove(std::string key, std::string jobID);

private:
    std::string jobIDNow(const std::string& key, const std::optional<std::string>& generation);
    void markCompletedNow(const std::string& key, const std::string& jobID,
                          const std::optional<std::string>& generation);
    void removeNow(const std::string& key, const std::string& jobID);

    store::UserDefaults& defaults_;
    const Clock& clock_;
    std::unique_ptr<SerialQueue> queue_;
};

// The account a bearer token belongs to: the text "sub" of a three-piece token's payload, else
// the lower-case hex SHA-256 of the whole token. Never fails.
[[nodiscard]] std::string tokenAccountIdentity(std::string_view token);

}  // namespace rizi::completion
