/*
 * Gathers bursts of writes to observed records into one call on the executor. A matching write
 * marks due_ as posted and posts a task, which compares generations before it calls back, so that
 * clear can void it.
 */
#include "model/record_watch.hpp"

#include <algorithm>

namespace rizi::model {

RecordWatch::RecordWatch(Executor& executor, std::function<void()> changed)
    : executor_(executor), changed_(std::move(changed)) {}

RecordWatch::~RecordWatch() {
    clear();
}

void RecordWatch::clear() {
    connections_.clear();
    ++due_->generation;
    due_->posted = false;
}

void RecordWatch::watchProperties(const PersistentModel& record, std::vector<int> properties) {
    connections_.push_back(record.observe([this, properties = std::move(properties)](int property) {
        if (properties.empty() || std::find(properties.begin(), properties.end(), property) != properties.end()) {
            noteChange();
        }
    }));
}

void RecordWatch::noteChange() {
    // Of three writes in a row, the first posts and the other two return here.
    if (due_->posted) return;
    due_->posted = true;
    executor_.post([this, weak = std::weak_ptr<Due>(due_), generation = due_->generation] {
        const auto due = weak.lock();
        if (!due || due->generation != generation) return;  // the watch went or was cleared
        // Reset before the callback, so a write made inside it is delivered too.
        due->posted = false;
        changed_();
    });
}

}  // namespace rizi::model
