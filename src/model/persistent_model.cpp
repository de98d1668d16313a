/*
 * Relationship slots start from the identifiers given by loadToOne or loadToMany and are exchanged
 * for record objects at the first read the context can answer; from then on the objects count.
 * Assignments compare old and new members and pass through the direct writes, which change one
 * side and announce it by willSet and didSet. ObservationTracking works through a thread-local
 * pointer: noteAccess hands it the properties read, and it then observes those records through the
 * signal that didSet emits.
 */
#include "model/persistent_model.hpp"

#include <unordered_set>

#include "base/contracts.hpp"
#include "model/model_context.hpp"

namespace rizi::model {
namespace {
// The tracking whose read is running on this thread, or null. Reads made on another thread
// meanwhile are not recorded by it.
thread_local ObservationTracking* tTracking = nullptr;
}

PersistentModel::PersistentModel(int toOneCount, int toManyCount)
    : toOne_(static_cast<std::size_t>(toOneCount)), toMany_(static_cast<std::size_t>(toManyCount)) {}

PersistentModel::~PersistentModel() = default;

Connection PersistentModel::observe(std::function<void(int property)> changed) const {
    // The signal is made for the first observer, so a record nobody observes carries a null
    // pointer and didSet skips the emit.
    if (!changed_) changed_ = std::make_unique<Signal<int>>();
    return changed_->connect(std::move(changed));
}

void PersistentModel::noteAccess(int property) const {
    if (tTracking != nullptr) tTracking->record(*this, property);
}

void PersistentModel::willSet(int /*property*/) {}

void PersistentModel::didSet(int property) {
    // The context is told before the observers, so an observer runs when the change is already
    // noted there. A record outside a context still tells its observers.
    if (context_ != nullptr) context_->noteChanged(*this);
    if (changed_) changed_->emit(property);
}

std::shared_ptr<PersistentModel> PersistentModel::resolveToOne(int slot) const {
    auto& entry = toOne_[static_cast<std::size_t>(slot)];
    if (!entry.faulted) {
        std::shared_ptr<PersistentModel> target;
        if (entry.stored && context_ != nullptr) {
            auto resolved = context_->resolve(*entry.stored);
            // The store could not answer (its access lapsed): the reference stays as stored, to
            // be read again, and a save keeps it.
            if (!resolved) return nullptr;
            target = std::move(*resolved);
        }
        entry.object = target;
        entry.stored.reset();
        entry.faulted = true;
        return target;
    }
    // The slot holds its target weakly, so it does not keep the target alive. Once the target is
    // destroyed this reads as null; the identifier cannot help, since it was dropped when the slot
    // was resolved.
    return entry.object.lock();
}

// The result refers into the slot itself, or to a shared empty list when the store cannot answer.
// A later write of the relationship changes what the caller sees, so copy the list before writing.
const std::vector<std::shared_ptr<PersistentModel>>& PersistentModel::resolveToMany(int slot) const {
    auto& entry = toMany_[static_cast<std::size_t>(slot)];
    if (!entry.faulted) {
        if (context_ != nullptr) {
            // An unfaulted slot has a stored list to dereference, because loadToMany marks a slot
            // loaded with no references as faulted.
            auto resolved = context_->resolveAll(*entry.stored);
            if (!resolved) {
                // The store could not answer (its access lapsed): the references stay as stored,
                // to be read again, and a save keeps them; this read sees none.
                static const std::vector<std::shared_ptr<PersistentModel>> unread;
                return unread;
            }
            entry.objects = std::move(*resolved);
        }
        entry.stored.reset();
        entry.faulted = true;
    }
    return entry.objects;
}

// Answers without resolving the slot, so no related record is fetched just to learn its
// identifier. A resolved slot asks the live target, whose identifier may have become permanent
// since it was linked.
std::optional<PersistentIdentifier> PersistentModel::toOneIdentifier(int slot) const {
    const auto& entry = toOne_[static_cast<std::size_t>(slot)];
    if (!entry.faulted) return entry.stored;
    if (auto target = entry.object.lock()) return target->persistentModelID();
    return std::nullopt;
}

std::vector<PersistentIdentifier> PersistentModel::toManyIdentifiers(int slot) const {
    const auto& entry = toMany_[static_cast<std::size_t>(slot)];
    if (!entry.faulted) return *entry.stored;
    std::vector<PersistentIdentifier> identifiers;
    identifiers.reserve(entry.objects.size());
    for (const auto& member : entry.objects) identifiers.push_back(member->persistentModelID());
    return identifiers;
}

void PersistentModel::loadToOne(int slot, std::optional<PersistentIdentifier> stored) {
    auto& entry = toOne_[static_cast<std::size_t>(slot)];
    entry.object.reset();
    entry.stored = std::move(stored);
    // No identifier counts as already resolved: a read then returns null without asking the
    // context. With one, the next read resolves it anew.
    entry.faulted = !entry.stored.has_value();
}

void PersistentModel::loadToMany(int slot, std::shared_ptr<const std::vector<PersistentIdentifier>> stored) {
    auto& entry = toMany_[static_cast<std::size_t>(slot)];
    entry.objects.clear();
    // An empty list becomes null, which keeps the rule that stored is not empty when set and
    // spares the context a lookup for nothing.
    if (stored != nullptr && stored->empty()) stored.reset();
    entry.stored = std::move(stored);
    entry.faulted = entry.stored == nullptr;
}

void PersistentModel::setToOneDirect(int property, const std::shared_ptr<PersistentModel>& target) {
    const int slot = entity().properties[static_cast<std::size_t>(property)].slot;
    willSet(property);
    auto& entry = toOne_[static_cast<std::size_t>(slot)];
    entry.object = target;
    // Without these two lines the next read could resolve the old identifier over the target just
    // set.
    entry.stored.reset();
    entry.faulted = true;
    didSet(property);
}

void PersistentModel::removeFromManyDirect(int property, const PersistentModel* member) {
    const int slot = entity().properties[static_cast<std::size_t>(property)].slot;
    (void)resolveToMany(slot);
    auto& objects = toMany_[static_cast<std::size_t>(slot)].objects;
    const auto found = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == member; });
    // A member that is not in the list ends the call before willSet, so nothing is announced or
    // marked changed.
    if (found == objects.end()) return;
    willSet(property);
    objects.erase(found);
    didSet(property);
}

void PersistentModel::appendToManyDirect(int property, std::shared_ptr<PersistentModel> member) {
    const int slot = entity().properties[static_cast<std::size_t>(property)].slot;
    (void)resolveToMany(slot);
    auto& objects = toMany_[static_cast<std::size_t>(slot)].objects;
    // Members are compared by object, and one already listed is neither added twice nor announced.
    if (std::find(objects.begin(), objects.end(), member) != objects.end()) return;
    willSet(property);
    objects.push_back(std::move(member));
    didSet(property);
}

// Two records that both have a context, or both lack one, are left as they are.
void PersistentModel::adoptIntoContext(const std::shared_ptr<PersistentModel>& other) {
    if (!other) return;
    // A new record that meets a record of a context joins that context.
    if (context_ != nullptr && other->context_ == nullptr) {
        context_->insert(other);
    } else if (context_ == nullptr && other->context_ != nullptr) {
        other->context_->insert(shared_from_this());
    }
}

void PersistentModel::assignToOne(int property, std::shared_ptr<PersistentModel> target) {
    const auto& description = entity().properties[static_cast<std::size_t>(property)];
    RIZI_EXPECTS(description.kind == PropertyKind::toOne);
    RIZI_EXPECTS(!target || target->entity().name == description.targetEntity);
    const auto previous = resolveToOne(description.slot);
    if (previous == target) return;
    // The own side is written first, then the lists. Moving a record from owner A to owner B sets
    // its slot to B, takes it out of A's list and appends it to B's, each step announced by
    // itself. The record must be held by a shared_ptr, since B's list takes a share of it.
    setToOneDirect(property, target);
    if (!description.inverse.empty()) {
        if (previous) previous->removeFromManyDirect(previous->entity().propertyIndex(description.inverse), this);
        if (target) target->appendToManyDirect(target->entity().propertyIndex(description.inverse), shared_from_this());
    }
    // Comes last, so the insert finds both sides already linked.
    adoptIntoContext(target);
}

// Replaces the whole list and then repairs the members' side by difference. With a and b before
// and b and c now, a stops pointing here, b is skipped, and c leaves its former owner and points
// here.
void PersistentModel::assignToMany(int property, std::vector<std::shared_ptr<PersistentModel>> members) {
    const auto& description = entity().properties[static_cast<std::size_t>(property)];
    RIZI_EXPECTS(description.kind == PropertyKind::toMany);
    const auto previous = resolveToMany(description.slot);  // a copy: the slot is replaced below

    std::unordered_set<const PersistentModel*> now;
    now.reserve(members.size());
    for (const auto& member : members) {
        RIZI_EXPECTS(member && member->entity().name == description.targetEntity);
        now.insert(member.get());
    }
    std::unordered_set<const PersistentModel*> before;
    before.reserve(previous.size());
    for (const auto& member : previous) before.insert(member.get());

    willSet(property);
    auto& entry = toMany_[static_cast<std::size_t>(description.slot)];
    // Copied, not moved, because the last loop still walks members.
    entry.objects = members;
    entry.stored.reset();
    entry.faulted = true;
    didSet(property);

    const auto self = shared_from_this();
    std::optional<int> inverse;  // every member is of the target entity: one lookup serves all
    const auto inverseOf = [&](const PersistentModel& member) {
        if (!inverse) inverse = member.entity().propertyIndex(description.inverse);
        return *inverse;
    };
    // Members that left stop pointing here; they are not deleted.
    for (const auto& member : previous) {
        if (now.count(member.get()) != 0) continue;
        const int back = inverseOf(*member);
        const int backSlot = member->entity().properties[static_cast<std::size_t>(back)].slot;
        // Cleared only if the member still points here; one that already belongs to another owner
        // keeps it.
        if (member->resolveToOne(backSlot).get() == this) member->setToOneDirect(back, nullptr);
    }
    // Members that joined leave their former owner and point here.
    for (const auto& member : members) {
        if (before.count(member.get()) != 0) continue;
        const int back = inverseOf(*member);
        const int backSlot = member->entity().properties[static_cast<std::size_t>(back)].slot;
        const auto formerOwner = member->resolveToOne(backSlot);
        if (formerOwner == self) continue;
        // The same property index fits the former owner, because the member's inverse targets this
        // entity and so both owners are of one entity.
        if (formerOwner) formerOwner->removeFromManyDirect(property, member.get());
        member->setToOneDirect(back, self);
        adoptIntoContext(member);
    }
}

// ObservationTracking

std::shared_ptr<ObservationTracking> ObservationTracking::track(const std::function<void()>& read,
                                                                std::function<void()> changed) {
    auto tracking = std::shared_ptr<ObservationTracking>(new ObservationTracking());
    tracking->changed_ = std::move(changed);
    // The outer tracking is set aside while read runs and put back afterwards, so reads inside a
    // nested track belong to the inner one alone.
    ObservationTracking* outer = std::exchange(tTracking, tracking.get());
    read();
    tTracking = outer;

    // Observers hold the tracking weakly, because a strong pointer in a record's signal would keep
    // it alive after the caller dropped it. They are attached after read has returned, so a write
    // made during read does not trigger them.
    std::weak_ptr<ObservationTracking> weak = tracking;
    for (const auto& access : tracking->accesses_) {
        auto model = access.model.lock();
        if (!model) continue;
        const int property = access.property;
        tracking->connections_.push_back(model->observe([weak, property](int changedProperty) {
            if (changedProperty != property) return;
            auto alive = weak.lock();
            if (!alive || !alive->changed_) return;
            // Emptied before the call, so a write made inside the callback cannot call it again.
            auto once = std::exchange(alive->changed_, nullptr);  // told once, then quiet
            once();
        }));
    }
    return tracking;
}

ObservationTracking::~ObservationTracking() = default;

void ObservationTracking::record(const PersistentModel& model, int property) {
    for (const auto& access : accesses_) {
        // One entry for each record and property, so a property read in a loop gets a single
        // observer.
        if (access.property == property && access.model.lock().get() == &model) return;
    }
    accesses_.push_back(Access{model.weak_from_this(), property});
}

}  // namespace rizi::model
