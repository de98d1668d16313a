#pragma once

// The base of every record class. A record object holds its stored values in typed fields
// (generated from its property table, model_macros.hpp) and its relationships in slots that
// fault in related records through its model context on first use. Every read of a property
// can be tracked (observation), every write is announced to observers and marks the record
// changed in its context.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/signal.hpp"
#include "model/persistent_identifier.hpp"
#include "model/schema.hpp"
#include "model/snapshot.hpp"

namespace rizi::model {

class ModelContext;

class PersistentModel : public std::enable_shared_from_this<PersistentModel> {
public:
    virtual ~PersistentModel();
    PersistentModel(const PersistentModel&) = delete;
    PersistentModel& operator=(const PersistentModel&) = delete;

    [[nodiscard]] virtual const EntityDescription& entity() const = 0;
    // The record as its store keeps it.
    [[nodiscard]] virtual Snapshot makeSnapshot() const = 0;
    // Takes the stored values; false when a value has the wrong type (the record is then unusable).
    // Reference lists are shared with the snapshot, not copied: a session refers to hundreds of
    // lines, and the store keeps the snapshot anyway.
    [[nodiscard]] virtual bool applySnapshot(const std::shared_ptr<const Snapshot>& snapshot) = 0;

    [[nodiscard]] const PersistentIdentifier& persistentModelID() const { return identifier_; }
    [[nodiscard]] ModelContext* modelContext() const { return context_; }
    [[nodiscard]] bool isDeleted() const { return deleted_; }

    // Called after every write of a property with the property's index in the entity.
    [[nodiscard]] Connection observe(std::function<void(int property)> changed) const;

protected:
    PersistentModel(int toOneCount, int toManyCount);

    void noteAccess(int property) const;
    void willSet(int property);
    void didSet(int property);

    [[nodiscard]] std::shared_ptr<PersistentModel> resolveToOne(int slot) const;
    [[nodiscard]] const std::vector<std::shared_ptr<PersistentModel>>& resolveToMany(int slot) const;
    // Relationship writes keep the inverse side in step and bring new records into the context.
    void assignToOne(int property, std::shared_ptr<PersistentModel> target);
    void assignToMany(int property, std::vector<std::shared_ptr<PersistentModel>> members);

    [[nodiscard]] std::optional<PersistentIdentifier> toOneIdentifier(int slot) const;
    [[nodiscard]] std::vector<PersistentIdentifier> toManyIdentifiers(int slot) const;
    void loadToOne(int slot, std::optional<PersistentIdentifier> stored);
    void loadToMany(int slot, std::shared_ptr<const std::vector<PersistentIdentifier>> stored);

    template <class T>
    static std::vector<std::shared_ptr<T>> downcast(const std::vector<std::shared_ptr<PersistentModel>>& list) {
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(list.size());
        for (const auto& item : list) typed.push_back(std::static_pointer_cast<T>(item));
        return typed;
    }
    template <class T>
    static std::vector<std::shared_ptr<PersistentModel>> upcast(std::vector<std::shared_ptr<T>> list) {
        return std::vector<std::shared_ptr<PersistentModel>>(std::make_move_iterator(list.begin()),
                                                             std::make_move_iterator(list.end()));
    }

private:
    friend class ModelContext;

    struct ToOneSlot {
        std::weak_ptr<PersistentModel> object;
        std::optional<PersistentIdentifier> stored;
        bool faulted = true;
    };
    struct ToManySlot {
        std::vector<std::shared_ptr<PersistentModel>> objects;
        std::shared_ptr<const std::vector<PersistentIdentifier>> stored;  // never empty when set
        bool faulted = true;
    };

    // Inverse upkeep: plain writes of one side, observed and marked changed, no further upkeep.
    void setToOneDirect(int property, const std::shared_ptr<PersistentModel>& target);
    void removeFromManyDirect(int property, const PersistentModel* member);
    void appendToManyDirect(int property, std::shared_ptr<PersistentModel> member);
    void adoptIntoContext(const std::shared_ptr<PersistentModel>& other);

    mutable std::vector<ToOneSlot> toOne_;
    mutable std::vector<ToManySlot> toMany_;
    PersistentIdentifier identifier_;
    ModelContext* context_ = nullptr;
    bool deleted_ = false;
    mutable std::unique_ptr<Signal<int>> changed_;
};

// Records which properties of which records a piece of code read, so it can be told when any
// of them changes (the way views and derived state follow records).
class ObservationTracking final {
public:
    // Runs `read`, then calls `changed` once, at the first write to any property it read.
    // Dropping the returned object ends the observation.
    [[nodiscard]] static std::shared_ptr<ObservationTracking> track(const std::function<void()>& read,
                                                                    std::function<void()> changed);
    ~ObservationTracking();

private:
    friend class PersistentModel;
    struct Access {
        std::weak_ptr<const PersistentModel> model;
        int property;
    };
    void record(const PersistentModel& model, int property);

    std::vector<Access> accesses_;
    std::vector<Connection> connections_;
    std::function<void()> changed_;
};

}  // namespace rizi::model
