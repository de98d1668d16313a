#pragma once

// A store that keeps snapshots in memory only, with the same answers and refusals as the
// notebook's encrypted store. Tests use it, and so can anything that needs a throwaway
// notebook. Saves can be made to fail on purpose.

#include <map>
#include <mutex>
#include <string>

#include "model/data_store.hpp"

namespace rizi::model {

class InMemoryDataStore final : public DataStore {
public:
    InMemoryDataStore(const Schema& schema, std::string identifier);

    [[nodiscard]] const std::string& identifier() const override { return identifier_; }
    [[nodiscard]] const Schema& schema() const override { return *schema_; }
    [[nodiscard]] Result<StoreFetchResult, StoreError> fetch(const StoreFetchRequest& request) override;
    [[nodiscard]] Result<SaveResult, StoreError> save(SaveRequest request) override;
    [[nodiscard]] Result<std::unordered_map<PersistentIdentifier, SnapshotRef>, StoreError> cachedSnapshots(
        const std::vector<PersistentIdentifier>& identifiers) override;

    // Puts records in as they are (a store read from elsewhere), without a save.
    void seed(std::vector<Snapshot> snapshots);
    // The next `count` saves fail with `description` and change nothing.
    void failNextSaves(int count, std::string description = "The disk is full.");
    // While set, reading records by identifier fails, as a notebook whose access has lapsed does.
    void setReadsFail(bool fail);
    [[nodiscard]] std::size_t recordCount() const;
    [[nodiscard]] std::size_t saveCount() const;
    [[nodiscard]] std::optional<Snapshot> snapshot(const PersistentIdentifier& identifier) const;

private:
    const Schema* schema_;
    std::string identifier_;
    mutable std::mutex mutex_;
    std::unordered_map<PersistentIdentifier, SnapshotRef> snapshots_;
    std::map<std::string, std::unordered_map<PersistentIdentifier, SnapshotRef>, std::less<>> byEntity_;
    int failuresLeft_ = 0;
    bool readsFail_ = false;
    std::string failure_;
    std::size_t saves_ = 0;
};

}  // namespace rizi::model
