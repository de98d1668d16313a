/*
 * Keeps the working set of records for one context and carries their changes to the store. The
 * registered_ map owns one object for each identifier, while the change lists hold raw pointers to
 * those objects, so a record must stay registered as long as a list names it. Records enter
 * through insert() or materialize(), noteChanged() and remove() file them in the lists, and a
 * successful save() empties the lists. A checkpoint remembers the number of saves, and restore()
 * compares it to choose between putting the lists back and filing the old state as new changes.
 */
#include "model/model_context.hpp"

#include "base/contracts.hpp"

namespace rizi::model {
namespace {

// The set answers membership quickly and the vector keeps the order, so the two must change
// together. Adding an item twice leaves it at its first place.
template <class T>
void addOnce(std::vector<T*>& order, std::unordered_set<T*>& set, T* item) {
    if (set.insert(item).second) order.push_back(item);
}

// The search of the vector runs only when the set held the item, so it is sure to find it and
// erase() gets a valid position.
template <class T>
void removeFrom(std::vector<T*>& order, std::unordered_set<T*>& set, T* item) {
    if (set.erase(item) == 0) return;
    order.erase(std::find(order.begin(), order.end(), item));
}

StoreError unreadableRecord() {
    return StoreError{StoreError::Kind::failed,
                      "A stored record could not be read. It has not been replaced or reset."};
}

}  // namespace

// The executor may be null, but autosave can then not be turned on.
ModelContext::ModelContext(std::shared_ptr<ModelContainer> container, Executor* autosaveExecutor)
    : container_(std::move(container)), autosaveExecutor_(autosaveExecutor) {
    RIZI_EXPECTS(container_ != nullptr);
}

// A posted autosave holds only a weak reference to this flag; it finds the flag gone or false and
// returns without touching the context.
ModelContext::~ModelContext() {
    *alive_ = false;
    // Records may outlive the context (views hold them); they must not reach back into it.
    for (auto& [identifier, model] : registered_) model->context_ = nullptr;
}

// The identifier must be set before this call, because it becomes the key in the map.
void ModelContext::registerModel(const std::shared_ptr<PersistentModel>& model) {
    model->context_ = this;
    registered_[model->identifier_] = model;
}

// A record already in this context is left as it is, which also holds for one that was removed but
// whose removal is not saved yet.
void ModelContext::insert(const std::shared_ptr<PersistentModel>& model) {
    RIZI_EXPECTS(model != nullptr);
    if (model->context_ == this) return;
    RIZI_EXPECTS(model->context_ == nullptr);  // a record belongs to one context
    RIZI_EXPECTS(container_->schema().entity(model->entity().name) != nullptr);
    model->identifier_ = PersistentIdentifier::temporary(model->entity().name);
    model->deleted_ = false;
    // Registering comes before the walk through the relationships so that cycles end: if A refers
    // to B and B back to A, the insertion of B finds that A already has a context.
    registerModel(model);
    addOnce(insertedOrder_, inserted_, model.get());
    scheduleAutosave();

    // Everything new that the record already refers to comes along.
    for (auto& slot : model->toOne_) {
        if (auto target = slot.object.lock(); target && target->context_ == nullptr) insert(target);
    }
    for (auto& slot : model->toMany_) {
        for (const auto& member : slot.objects) {
            if (member->context_ == nullptr) insert(member);
        }
    }
}

void ModelContext::remove(const std::shared_ptr<PersistentModel>& model) {
    RIZI_EXPECTS(model != nullptr);
    if (model->deleted_) return;
    if (model->context_ == nullptr) insert(model);  // deleting a new record: it never reaches the store
    RIZI_EXPECTS(model->context_ == this);

    // Marked before the cascade, so a member that refers back to this record sees it as deleted
    // and leaves its list alone.
    model->deleted_ = true;
    // The store has never seen a new record, so it goes to discarded_ and no deletion is sent. A
    // stored one leaves the updated list, so the save carries it only as a deletion.
    if (inserted_.count(model.get()) != 0) {
        removeFrom(insertedOrder_, inserted_, model.get());
        discarded_.push_back(model.get());
    } else {
        removeFrom(updatedOrder_, updated_, model.get());
        addOnce(deletedOrder_, deleted_, model.get());
    }

    const auto& properties = model->entity().properties;
    for (std::size_t index = 0; index < properties.size(); ++index) {
        const auto& property = properties[index];
        if (property.kind == PropertyKind::toMany) {
            const auto members = model->resolveToMany(property.slot);  // a copy: deletions edit the list
            for (const auto& member : members) {
                if (member->deleted_) continue;
                if (property.deleteRule == DeleteRule::cascade) {
                    remove(member);
                } else {
                    // Without a cascade the member survives, and its reference to the deleted
                    // record is cleared.
                    const int back = member->entity().propertyIndex(property.inverse);
                    member->setToOneDirect(back, nullptr);
                }
            }
        } else if (property.kind == PropertyKind::toOne && !property.inverse.empty()) {
            // The owner's list forgets the deleted record.
            if (auto owner = model->resolveToOne(property.slot); owner && !owner->deleted_) {
                owner->removeFromManyDirect(owner->entity().propertyIndex(property.inverse), model.get());
            }
        }
    }
    scheduleAutosave();
}

// Folds two answers of resolve() into null: no such record, and a store that could not answer.
// Code that must tell them apart calls resolve().
std::shared_ptr<PersistentModel> ModelContext::model(const PersistentIdentifier& identifier) {
    return resolve(identifier).value_or(nullptr);
}

std::optional<std::shared_ptr<PersistentModel>> ModelContext::resolve(const PersistentIdentifier& identifier) {
    if (const auto found = registered_.find(identifier); found != registered_.end()) return found->second;
    // The store does not know temporary identifiers, so one that is not registered here names no
    // record.
    if (identifier.isTemporary()) return std::shared_ptr<PersistentModel>();
    auto snapshots = container_->store().cachedSnapshots({identifier});
    if (!snapshots) return std::nullopt;
    const auto found = snapshots->find(identifier);
    if (found == snapshots->end()) return std::shared_ptr<PersistentModel>();
    auto model = materialize(found->second);
    // A snapshot that cannot be read counts as no record here.
    return model ? std::move(model).value() : std::shared_ptr<PersistentModel>();
}

// Collects what is not registered and asks the store once for all of it. With A registered and B
// and C not, the store is asked for B and C; if it knows only B, the result is A, B. The result
// follows the order of the identifiers.
std::optional<std::vector<std::shared_ptr<PersistentModel>>> ModelContext::resolveAll(
    const std::vector<PersistentIdentifier>& identifiers) {
    std::vector<PersistentIdentifier> missing;
    for (const auto& identifier : identifiers) {
        if (registered_.count(identifier) == 0 && !identifier.isTemporary()) missing.push_back(identifier);
    }
    std::unordered_map<PersistentIdentifier, SnapshotRef> snapshots;
    if (!missing.empty()) {
        auto found = container_->store().cachedSnapshots(missing);
        if (!found) return std::nullopt;
        snapshots = std::move(found).value();
    }
    std::vector<std::shared_ptr<PersistentModel>> models;
    models.reserve(identifiers.size());
    for (const auto& identifier : identifiers) {
        if (const auto found = registered_.find(identifier); found != registered_.end()) {
            models.push_back(found->second);
            continue;
        }
        // A reference the store no longer holds is dropped from the list rather than invented.
        const auto snapshot = snapshots.find(identifier);
        if (snapshot == snapshots.end()) continue;
        if (auto model = materialize(snapshot->second)) models.push_back(std::move(model).value());
    }
    return models;
}

// A registered object wins over the snapshot, so unsaved edits are not overwritten by the stored
// state.
Result<std::shared_ptr<PersistentModel>, StoreError> ModelContext::materialize(const SnapshotRef& snapshot) {
    if (const auto found = registered_.find(snapshot->identifier); found != registered_.end()) return found->second;
    const auto* entity = container_->schema().entity(snapshot->identifier.entityName);
    if (entity == nullptr) return fail(unreadableRecord());
    auto model = entity->make();
    // Applied before the record is registered, so a snapshot that does not fit leaves no
    // half-filled record in the context.
    if (!model->applySnapshot(snapshot)) return fail(unreadableRecord());
    model->identifier_ = snapshot->identifier;
    registerModel(model);
    return model;
}

Result<std::vector<std::shared_ptr<PersistentModel>>, StoreError> ModelContext::fetchModels(
    const EntityDescription& entity, StorePredicate predicate, bool sorted) {
    StoreFetchRequest request{entity.name, std::move(predicate), sorted};
    auto answer = container_->store().fetch(request);
    // The store may refuse the predicate, then the sort; each time ask again without it.
    for (int attempt = 0; attempt < 2 && !answer; ++attempt) {
        // Each refusal drops one of the two requests, so two retries are enough. The wider or
        // unsorted answer does no harm, because fetch() applies the predicate and the sort again
        // in memory.
        const auto kind = answer.error().kind;
        if (kind == StoreError::Kind::preferInMemoryFilter) {
            request.predicate = std::monostate();
        } else if (kind == StoreError::Kind::preferInMemorySort) {
            request.sorted = false;
        } else {
            break;
        }
        answer = container_->store().fetch(request);
    }
    if (!answer) return fail(std::move(answer).error());

    std::vector<std::shared_ptr<PersistentModel>> models;
    models.reserve(answer->snapshots.size() + inserted_.size());
    for (const auto& snapshot : answer->snapshots) {
        // fetch() casts the results to the record type without a check, so records of another
        // entity must not pass.
        if (snapshot->identifier.entityName != entity.name) continue;
        auto model = materialize(snapshot);
        // One unreadable record fails the whole fetch, whereas resolveAll() leaves such a record
        // out.
        if (!model) return fail(std::move(model).error());
        // A record deleted here but not yet saved is still in the store's answer and is filtered
        // out.
        if (!(*model)->deleted_) models.push_back(std::move(model).value());
    }
    for (auto* pending : insertedOrder_) {
        if (pending->entity().name == entity.name) models.push_back(pending->shared_from_this());
    }
    return models;
}

// A new record needs no entry among the updates, since save() takes its snapshot with the values
// it has by then.
void ModelContext::noteChanged(PersistentModel& model) {
    if (model.deleted_ || inserted_.count(&model) != 0) return;
    addOnce(updatedOrder_, updated_, &model);
    scheduleAutosave();
}

// Discarded records do not count, as the store has nothing to do for them. If they are the only
// change, save() returns early and they stay registered until a save with real changes.
bool ModelContext::hasChanges() const {
    return !inserted_.empty() || !updated_.empty() || !deleted_.empty();
}

Result<void, StoreError> ModelContext::save() {
    if (!hasChanges()) return {};

    SaveRequest request;
    request.inserted.reserve(insertedOrder_.size());
    for (auto* model : insertedOrder_) request.inserted.push_back(model->makeSnapshot());
    request.updated.reserve(updatedOrder_.size());
    for (auto* model : updatedOrder_) request.updated.push_back(model->makeSnapshot());
    request.deleted.reserve(deletedOrder_.size());
    for (auto* model : deletedOrder_) request.deleted.push_back(model->makeSnapshot());

    auto saved = container_->store().save(std::move(request));
    if (!saved) return fail(std::move(saved).error());  // every change stays for the next save

    // Inserted records move to their permanent identifiers; the objects stay the same.
    for (auto* model : insertedOrder_) {
        const auto found = saved->remapped.find(model->identifier_);
        if (found == saved->remapped.end()) continue;
        // Erasing the old key drops the map's reference, so this one keeps the record alive until
        // it is registered again. The erase must come before identifier_ changes, as it looks up
        // the old key.
        auto strong = model->shared_from_this();
        registered_.erase(model->identifier_);
        model->identifier_ = found->second;
        registered_[model->identifier_] = std::move(strong);
    }
    // Deleted records leave the context, as do new records deleted before they were ever saved;
    // both are listed, so a save never looks at the records that did not change.
    for (auto* list : {&deletedOrder_, &discarded_}) {
        for (auto* model : *list) {
            const auto found = registered_.find(model->identifier_);
            if (found == registered_.end() || found->second.get() != model) continue;
            // Cleared before the erase, which may destroy the record if nothing else holds it.
            model->context_ = nullptr;
            registered_.erase(found);
        }
    }
    discarded_.clear();
    // Checkpoints made before this point no longer match the count, which sends restore() to
    // restoreAfterSave().
    ++saves_;
    insertedOrder_.clear();
    inserted_.clear();
    updatedOrder_.clear();
    updated_.clear();
    deletedOrder_.clear();
    deleted_.clear();
    return {};
}

ModelCheckpoint ModelContext::checkpoint(const std::vector<std::shared_ptr<PersistentModel>>& models) const {
    ModelCheckpoint made;
    made.entries_.reserve(models.size());
    for (const auto& model : models) {
        RIZI_EXPECTS(model != nullptr && model->context_ == this);
        // The entry shares ownership of the record, so it can be restored even after a save has
        // dropped it from the context.
        made.entries_.push_back({model, std::make_shared<const Snapshot>(model->makeSnapshot()), model->deleted_,
                                 inserted_.count(model.get()) != 0, updated_.count(model.get()) != 0,
                                 std::find(discarded_.begin(), discarded_.end(), model.get()) != discarded_.end()});
    }
    made.saves_ = saves_;
    return made;
}

void ModelContext::restore(const ModelCheckpoint& checkpoint) {
    if (checkpoint.saves_ != saves_) {
        restoreAfterSave(checkpoint);
        return;
    }
    for (const auto& entry : checkpoint.entries_) {
        auto* model = entry.model.get();
        // A record that has since left this context is skipped.
        if (model->context_ != this) continue;
        // Taken out of every list first, so that afterwards the record is only where the
        // checkpoint had it. Records outside the checkpoint keep their entries.
        removeFrom(insertedOrder_, inserted_, model);
        removeFrom(updatedOrder_, updated_, model);
        removeFrom(deletedOrder_, deleted_, model);
        std::erase(discarded_, model);
        model->deleted_ = entry.deleted;
        if (entry.inserted) addOnce(insertedOrder_, inserted_, model);
        if (entry.updated) addOnce(updatedOrder_, updated_, model);
        // A discarded record is also marked deleted, so this test comes first; otherwise the store
        // would be asked to delete a record it never held.
        if (entry.discarded) {
            discarded_.push_back(model);
        } else if (entry.deleted) {
            addOnce(deletedOrder_, deleted_, model);
        }
        // Made from this very record, so it always fits; relationships resolve again on the
        // next read, to the same objects, which are all still registered here.
        const bool applied = model->applySnapshot(entry.snapshot);
        RIZI_ASSERT(applied);
    }
    notifyRestored(checkpoint);
}

void ModelContext::restoreAfterSave(const ModelCheckpoint& checkpoint) {
    // The save may have given new records their permanent identifiers: references among the
    // remembered records follow them.
    IdentifierRemapping remapping;
    for (const auto& entry : checkpoint.entries_) {
        // If a record was remembered under temporary identifier T and the save gave it P, the map
        // gets T to P, and references to T in the other snapshots become P.
        if (entry.snapshot->identifier != entry.model->identifier_) {
            remapping.emplace(entry.snapshot->identifier, entry.model->identifier_);
        }
    }
    for (const auto& entry : checkpoint.entries_) {
        const auto& model = entry.model;
        // A deletion of before the checkpoint was the save's to make.
        if (entry.deleted || (model->context_ != nullptr && model->context_ != this)) continue;
        // The save took this record out as deleted, so it joins the context again under the
        // identifier it has now.
        if (model->context_ == nullptr) registerModel(model);
        removeFrom(insertedOrder_, inserted_, model.get());
        removeFrom(updatedOrder_, updated_, model.get());
        removeFrom(deletedOrder_, deleted_, model.get());
        std::erase(discarded_, model.get());
        model->deleted_ = false;
        // A temporary identifier means that the record was never stored, so it returns as an
        // insertion; any other is sent as an update.
        if (model->identifier_.isTemporary()) {
            addOnce(insertedOrder_, inserted_, model.get());
        } else {
            addOnce(updatedOrder_, updated_, model.get());
        }
        const bool applied = model->applySnapshot(
            std::make_shared<const Snapshot>(entry.snapshot->copyWith(model->identifier_, remapping)));
        RIZI_ASSERT(applied);
    }
    notifyRestored(checkpoint);
    scheduleAutosave();
}

// Runs after all records are back, so an observer that reads a related record sees its restored
// state too. Every property is announced, whether or not its value differs.
void ModelContext::notifyRestored(const ModelCheckpoint& checkpoint) {
    for (const auto& entry : checkpoint.entries_) {
        if (entry.model->context_ != this || !entry.model->changed_) continue;
        for (std::size_t index = 0; index < entry.model->entity().properties.size(); ++index) {
            entry.model->changed_->emit(static_cast<int>(index));
        }
    }
}

// Turning autosave on also schedules a save for changes already waiting. Turning it off does not
// withdraw a posted task, but that task then returns without saving.
void ModelContext::setAutosaveEnabled(bool enabled) {
    RIZI_EXPECTS(!enabled || autosaveExecutor_ != nullptr);
    autosaveEnabled_ = enabled;
    scheduleAutosave();
}

// At most one task is waiting at a time, so ten changes made before it runs lead to one save.
void ModelContext::scheduleAutosave() {
    if (!autosaveEnabled_ || autosaveScheduled_ || !hasChanges()) return;
    autosaveScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    autosaveExecutor_->post([this, alive] {
        const auto stillAlive = alive.lock();
        if (!stillAlive || !*stillAlive) return;
        // Reset before saving, so that a later change can post a new task. After a failure the
        // changes stay pending, and nothing here posts another attempt until scheduleAutosave() is
        // called again.
        autosaveScheduled_ = false;
        if (!autosaveEnabled_) return;
        if (auto saved = save(); !saved) autosaveFailed.emit(saved.error());
    });
}

}  // namespace rizi::model
