#pragma once

// How a screen follows the records it shows: it names each record with the properties it reads
// and is told once, a turn of its executor later, after any burst of writes to them. Later,
// because one change is often several writes (a card's bytes, then their decoded cache), and a
// screen reads the record whole. The watch does not keep its records alive.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/executor.hpp"
#include "base/signal.hpp"
#include "model/persistent_model.hpp"

namespace rizi::model {

class RecordWatch final {
public:
    RecordWatch(Executor& executor, std::function<void()> changed);
    ~RecordWatch();
    RecordWatch(const RecordWatch&) = delete;
    RecordWatch& operator=(const RecordWatch&) = delete;

    // Follows these properties of the record from now on; every one of them when none is named.
    template <class M>
    void watch(const std::shared_ptr<M>& record, std::initializer_list<typename M::Property> properties = {}) {
        if (!record) return;
        std::vector<int> indexes;
        indexes.reserve(properties.size());
        for (const auto property : properties) indexes.push_back(static_cast<int>(property));
        watchProperties(*record, std::move(indexes));
    }
    // Follows nothing any more; a change already due is not told.
    void clear();

private:
    void watchProperties(const PersistentModel& record, std::vector<int> properties);
    void noteChange();

    Executor& executor_;
    std::function<void()> changed_;
    std::vector<Connection> connections_;
    // Shared with the posted delivery: it is told only while the same watch still wants it.
    struct Due {
        bool posted = false;
        std::uint64_t generation = 0;
    };
    std::shared_ptr<Due> due_ = std::make_shared<Due>();
};

}  // namespace rizi::model
