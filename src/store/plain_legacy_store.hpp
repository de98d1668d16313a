#pragma once

// The older, unencrypted notebook store ("DedoRerurud.store"): the same records as plain
// snapshot JSON in one SQLite table. Nothing writes such a store any more except tests that make
// one; the migration reads a copy of it once and carries its records into the encrypted store.

#include <filesystem>
#include <memory>

#include "model/in_memory_store.hpp"
#include "store/store_failure.hpp"

namespace rizi::store {

class PlainLegacyStore final : public model::DataStore {
public:
    // Opens (or with `create`, makes) the store file and reads every record.
    [[nodiscard]] static Result<std::shared_ptr<PlainLegacyStore>, StoreFailure> open(const std::filesystem::path& file,
                                                                                      const model::Schema& schema,
                                                                                      bool create);

    [[nodiscard]] const std::string& identifier() const override { return memory_.identifier(); }
    [[nodiscard]] const model::Schema& schema() const override { return memory_.schema(); }
    [[nodiscard]] Result<model::StoreFetchResult, model::StoreError> fetch(
        const model::StoreFetchRequest& request) override {
        return memory_.fetch(request);
    }
    [[nodiscard]] Result<std::unordered_map<model::PersistentIdentifier, model::SnapshotRef>, model::StoreError>
    cachedSnapshots(const std::vector<model::PersistentIdentifier>& identifiers) override {
        return memory_.cachedSnapshots(identifiers);
    }
    // Saves in memory, then writes the change to the file in one transaction.
    [[nodiscard]] Result<model::SaveResult, model::StoreError> save(model::SaveRequest request) override;

private:
    PlainLegacyStore(std::filesystem::path file, const model::Schema& schema);
    std::filesystem::path file_;
    model::InMemoryDataStore memory_;
};

}  // namespace rizi::store
