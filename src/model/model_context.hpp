#pragma once

// Our model-context layer: the working set of records on one thread. It keeps one object per
// stored record, tracks what was inserted, changed and deleted, expands cascades when a record
// is deleted, fetches through the store (filtering and sorting in memory whatever the store
// refuses to), faults relationships in through the store's snapshots, and saves by handing the
// store snapshots of every change. A failed save keeps every change for the next attempt.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/executor.hpp"
#include "base/signal.hpp"
#include "model/data_store.hpp"
#include "model/persistent_model.hpp"

namespace rizi::model {

// A schema and the store that keeps its records; contexts work on it.
class ModelContainer final {
public:
    ModelContainer(const Schema& schema, std::shared_ptr<DataStore> store)
        : schema_(&schema), store_(std::move(store)) {}

    [[nodiscard]] const Schema& schema() const { return *schema_; }
    [[nodiscard]] DataStore& store() const { return *store_; }

private:
    const Schema* schema_;
    std::shared_ptr<DataStore> store_;
};

enum class SortOrder { forward, reverse };

template <class M>
struct SortDescriptor {
    // Negative, zero or positive like a three-way comparison of a and b in forward order.
    std::function<int(const M& a, const M& b)> compare;
    SortOrder order = SortOrder::forward;

    // Sorts by a getter of the record, e.g. SortDescriptor<Session>::by(&Session::createdDate).
    template <class Getter>
    static SortDescriptor by(Getter getter, SortOrder order = SortOrder::forward) {
        return SortDescriptor{[getter](const M& a, const M& b) {
                                  const auto& left = (a.*getter)();
                                  const auto& right = (b.*getter)();
                                  return left < right ? -1 : (right < left ? 1 : 0);
                              },
                              order};
    }
};

template <class M>
struct Predicate {
    struct IdentifierIs {
        PersistentIdentifier identifier;
    };
    struct IdentifierIn {
        std::vector<PersistentIdentifier> identifiers;
    };
    struct Matches {
        std::function<bool(const M&)> test;
    };
    std::variant<IdentifierIs, IdentifierIn, Matches> form;

    static Predicate identifierIs(PersistentIdentifier identifier) { return {IdentifierIs{std::move(identifier)}}; }
    static Predicate identifierIn(std::vector<PersistentIdentifier> identifiers) {
        return {IdentifierIn{std::move(identifiers)}};
    }
    static Predicate matching(std::function<bool(const M&)> test) { return {Matches{std::move(test)}}; }

    [[nodiscard]] bool test(const M& model) const {
        return std::visit(
            [&](const auto& f) -> bool {
                using F = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<F, IdentifierIs>) {
                    return model.persistentModelID() == f.identifier;
                } else if constexpr (std::is_same_v<F, IdentifierIn>) {
                    return std::find(f.identifiers.begin(), f.identifiers.end(), model.persistentModelID()) !=
                           f.identifiers.end();
                } else {
                    return f.test(model);
                }
            },
            form);
    }
};

template <class M>
struct FetchDescriptor {
    std::optional<Predicate<M>> predicate;
    std::vector<SortDescriptor<M>> sortBy;
};

// What some records were before a change that may fail to save: their stored form and their
// place among the context's pending changes. Made and restored by ModelContext.
class ModelCheckpoint final {
private:
    friend class ModelContext;
    struct Entry {
        std::shared_ptr<PersistentModel> model;
        SnapshotRef snapshot;
        bool deleted = false;
        bool inserted = false;
        bool updated = false;
        bool discarded = false;
    };
    std::vector<Entry> entries_;
    std::uint64_t saves_ = 0;
};

class ModelContext final {
public:
    // `autosaveExecutor` runs the automatic saves while autosave is on (none: autosave is off).
    explicit ModelContext(std::shared_ptr<ModelContainer> container, Executor* autosaveExecutor = nullptr);
    ~ModelContext();
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;

    [[nodiscard]] const std::shared_ptr<ModelContainer>& container() const { return container_; }
    // Names this context without keeping it alive: expires with it, and never matches a later
    // context that happens to reuse its address.
    [[nodiscard]] std::weak_ptr<const void> identityToken() const { return alive_; }

    // Adds a new record (and every new record it refers to) to this context.
    void insert(const std::shared_ptr<PersistentModel>& model);
    // Marks a record deleted, and with it every record its cascading relationships hold.
    void remove(const std::shared_ptr<PersistentModel>& model);

    template <class M>
    [[nodiscard]] Result<std::vector<std::shared_ptr<M>>, StoreError> fetch(const FetchDescriptor<M>& descriptor = {});

    // The record with this identifier: registered, pending, or faulted in from the store.
    [[nodiscard]] std::shared_ptr<PersistentModel> model(const PersistentIdentifier& identifier);

    [[nodiscard]] Result<void, StoreError> save();
    [[nodiscard]] bool hasChanges() const;

    // Remembers `models` (records of this context) as they are now, pending changes included.
    [[nodiscard]] ModelCheckpoint checkpoint(const std::vector<std::shared_ptr<PersistentModel>>& models) const;
    // Puts the remembered records back as they were, deletions undone, and tells their observers.
    // When no save has happened since the checkpoint, their pending changes are exactly those of
    // then. When a save has (the store took changes that it then could not write), the records
    // come back as changes for the next save, each under its own identifier, so the store takes
    // their earlier state again; records deleted before they were ever stored come back as new,
    // and records already deleted at the checkpoint stay deleted.
    void restore(const ModelCheckpoint& checkpoint);

    void setAutosaveEnabled(bool enabled);
    [[nodiscard]] bool autosaveEnabled() const { return autosaveEnabled_; }
    // Reports failures of automatic saves (explicit saves return theirs).
    Signal<StoreError> autosaveFailed;

private:
    friend class PersistentModel;

    // What the store answers (asking again without what it refuses), plus the records inserted
    // here and not yet saved, minus the records deleted here.
    [[nodiscard]] Result<std::vector<std::shared_ptr<PersistentModel>>, StoreError> fetchModels(
        const EntityDescription& entity, StorePredicate predicate, bool sorted);
    [[nodiscard]] Result<std::shared_ptr<PersistentModel>, StoreError> materialize(const SnapshotRef& snapshot);
    // The records of `identifiers` that exist; nothing when the store could not answer (its
    // access lapsed), so that the caller keeps the references rather than dropping them.
    std::optional<std::vector<std::shared_ptr<PersistentModel>>> resolveAll(
        const std::vector<PersistentIdentifier>& identifiers);
    // The record of `identifier`, or null when none exists; nothing when the store could not answer.
    std::optional<std::shared_ptr<PersistentModel>> resolve(const PersistentIdentifier& identifier);
    void noteChanged(PersistentModel& model);
    void scheduleAutosave();
    void registerModel(const std::shared_ptr<PersistentModel>& model);
    void restoreAfterSave(const ModelCheckpoint& checkpoint);
    void notifyRestored(const ModelCheckpoint& checkpoint);

    std::shared_ptr<ModelContainer> container_;
    Executor* autosaveExecutor_;
    bool autosaveEnabled_ = false;
    bool autosaveScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::unordered_map<PersistentIdentifier, std::shared_ptr<PersistentModel>> registered_;
    // Change sets keep insertion order, so saves hand records over in the order they changed.
    std::vector<PersistentModel*> insertedOrder_;
    std::unordered_set<PersistentModel*> inserted_;
    std::vector<PersistentModel*> updatedOrder_;
    std::unordered_set<PersistentModel*> updated_;
    std::vector<PersistentModel*> deletedOrder_;
    std::unordered_set<PersistentModel*> deleted_;
    // New records deleted before they were saved: they never reach the store, but leave the
    // context at the next save.
    std::vector<PersistentModel*> discarded_;
    std::uint64_t saves_ = 0;  // successful saves, for checkpoints
};

template <class M>
Result<std::vector<std::shared_ptr<M>>, StoreError> ModelContext::fetch(const FetchDescriptor<M>& descriptor) {
    StorePredicate storePredicate;
    if (descriptor.predicate) {
        std::visit(
            [&](const auto& f) {
                using F = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<F, typename Predicate<M>::IdentifierIs>) {
                    storePredicate = IdentifierEquals{f.identifier};
                } else if constexpr (std::is_same_v<F, typename Predicate<M>::IdentifierIn>) {
                    storePredicate = IdentifierIn{f.identifiers};
                } else {
                    storePredicate = OtherPredicate{};
                }
            },
            descriptor.predicate->form);
    }
    auto models = fetchModels(M::entityDescription(), std::move(storePredicate), !descriptor.sortBy.empty());
    if (!models) return fail(std::move(models).error());

    std::vector<std::shared_ptr<M>> result;
    result.reserve(models->size());
    for (auto& model : *models) {
        auto typed = std::static_pointer_cast<M>(model);
        // Pending records answer fetches too; the predicate is applied to every record held here.
        if (descriptor.predicate && !descriptor.predicate->test(*typed)) continue;
        result.push_back(std::move(typed));
    }
    if (!descriptor.sortBy.empty()) {
        std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
            for (const auto& sort : descriptor.sortBy) {
                int order = sort.compare(*a, *b);
                if (sort.order == SortOrder::reverse) order = -order;
                if (order != 0) return order < 0;
            }
            return false;
        });
    }
    return result;
}

}  // namespace rizi::model
