/*
 * Turns one property table into a record class by expanding the table many times, each time with a
 * different macro for its attribute, to-one and to-many rows. The declaring expansion yields the
 * property and slot enums, the accessors and the attribute fields; the defining one yields the
 * constructor, the entity description and the snapshot code. Attribute values live in the class
 * itself, while relationships are reached through slot numbers passed to PersistentModel. Loading
 * a snapshot applies the attributes first, then the relationships, and stops early if an attribute
 * does not load.
 */
#pragma once

// Record classes are generated from one property table per record, an X-macro listing the
// stored properties in declaration (and schema) order:
//
//   #define RIZI_FOLDER_MEMBERSHIP_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)
//       ATTRIBUTE(Uuid, id, setId, Uuid())
//       ATTRIBUTE(Date, updatedAt, setUpdatedAt, ::rizi::model::modelNow())
//       TO_ONE(Folder, folder, setFolder, memberships)
//
//   ATTRIBUTE(Type, name, setter, initial value)
//   TO_ONE(Target, name, setter, inverse list on Target, or an empty token for none)
//   TO_MANY(Target, name, setter, inverse on Target, DeleteRule)
//
// In the class body, RIZI_MODEL_DECLARE(Class, TABLE) declares the accessors, the typed storage
// and the entity description; in one .cpp file that sees every target class,
// RIZI_MODEL_DEFINE(Class, TABLE) defines them. Transient fields are ordinary members.

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model_clock.hpp"
#include "model/persistent_model.hpp"

// Passed for the row kinds an expansion skips. It is variadic because to-many rows have five
// arguments and the others four.
#define RIZI_MODEL_NOTHING(...)
// Turns a row into a term of a sum: `0 TABLE(...)` over two attribute rows reads 0 +1 +1, which is
// 2.
#define RIZI_MODEL_COUNT(...) +1

namespace rizi::model {

// A record class's attribute loaders sorted by name, so a snapshot's attributes (sorted too) are
// applied in one walk of both, instead of a search of the snapshot for each property: a notebook
// makes hundreds of thousands of records this way when it opens.
template <class Model>
class AttributeLoaders {
public:
    using Load = bool (*)(Model&, const AttributeValue&);
    using Entry = std::pair<InternedName, Load>;

    // Takes the loaders in table order and sorts them once. The comparison has to order names as
    // NameMap does, which is by text; otherwise `apply` would step past loaders whose names are
    // still to come.
    [[nodiscard]] static AttributeLoaders sorted(std::vector<Entry> entries) {
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& left, const Entry& right) { return left.first < right.first; });
        AttributeLoaders made;
        made.entries_ = std::move(entries);
        return made;
    }

    // False when a stored value is not of its property's type. Stored names the class does not
    // know are left alone.
    [[nodiscard]] bool apply(const NameMap<AttributeValue>& stored, Model& model) const {
        // The position only moves forward. With loaders a, c, d and stored names b, c, the name b
        // moves it to c and matches nothing, then c matches and is loaded; d is never reached, so
        // its field is not touched.
        auto entry = entries_.begin();
        for (const auto& [name, value] : stored) {
            while (entry != entries_.end() && entry->first < name) ++entry;
            // Once the loaders run out, the stored names that remain sort after the last known
            // property, so none of them can match.
            if (entry == entries_.end()) break;
            if (entry->first == name && !entry->second(model, value)) return false;
        }
        // Reached also when nothing matched. A false return above undoes nothing: the attributes
        // loaded before the failing one keep their new values.
        return true;
    }

private:
    // Only `sorted` fills this, so the order `apply` relies on holds from then on.
    std::vector<Entry> entries_;
};

}  // namespace rizi::model

// Property indexes, in table order.
#define RIZI_MODEL_ENUM_ATTRIBUTE(Type, name, setter, initial) name,
// Relationships share one numbering with the attributes. In the FolderMembership table id is 0,
// updatedAt is 1 and folder is 2.
#define RIZI_MODEL_ENUM_TO_ONE(Target, name, setter, inverse) name,
#define RIZI_MODEL_ENUM_TO_MANY(Target, name, setter, inverse, rule) name,
// Relationship slots.
#define RIZI_MODEL_SLOT_TO_ONE(Target, name, setter, inverse) kToOne_##name,
// Slots are counted from zero within their own kind, apart from the property indexes: folder is
// property 2 but to-one slot 0. The two numbers are not interchangeable.
#define RIZI_MODEL_SLOT_TO_MANY(Target, name, setter, inverse, rule) kToMany_##name,

// The getter notes the access and returns a reference to the field itself, so a later set shows
// through it. The setter must keep the write between `willSet` and `didSet`, with the same index
// in both. It does not compare values, so setting an equal value still makes both calls.
#define RIZI_MODEL_ATTRIBUTE_ACCESSORS(Type, name, setter, initial) \
    [[nodiscard]] const Type& name() const {                        \
        noteAccess(static_cast<int>(Property::name));               \
        return name##_;                                             \
    }                                                               \
    void setter(Type value) {                                       \
        willSet(static_cast<int>(Property::name));                  \
        name##_ = std::move(value);                                 \
        didSet(static_cast<int>(Property::name));                   \
    }
// Only declared here, because a forward declaration of the target is enough for these signatures,
// while the cast in the definition needs the complete class. Record headers can thus refer to each
// other without including each other.
#define RIZI_MODEL_TO_ONE_ACCESSORS(Target, name, setter, inverse) \
    [[nodiscard]] std::shared_ptr<Target> name() const;            \
    void setter(std::shared_ptr<Target> value);
// The list is returned by value, so changing it does not change the relationship; that takes a
// call to the setter.
#define RIZI_MODEL_TO_MANY_ACCESSORS(Target, name, setter, inverse, rule) \
    [[nodiscard]] std::vector<std::shared_ptr<Target>> name() const;      \
    void setter(std::vector<std::shared_ptr<Target>> value);

// The initial value is a member initializer, evaluated anew for each object, so `modelNow()` is
// called per record. A type or value with a comma outside parentheses would split into two macro
// arguments; give such a type an alias first.
#define RIZI_MODEL_ATTRIBUTE_STORAGE(Type, name, setter, initial) Type name##_ = initial;

// The class must derive directly from PersistentModel, which the generated constructor
// initializes. The last enumerator of each slot enum is the number of slots: one to-one row gives
// slot 0 and a count of 1, no rows give a count of 0. The expansion ends in `public:`, so members
// written after it are public until the class says otherwise.
#define RIZI_MODEL_DECLARE(Class, TABLE)                                                                             \
public:                                                                                                              \
    enum class Property : int { TABLE(RIZI_MODEL_ENUM_ATTRIBUTE, RIZI_MODEL_ENUM_TO_ONE, RIZI_MODEL_ENUM_TO_MANY) }; \
    Class();                                                                                                         \
    [[nodiscard]] static const ::rizi::model::EntityDescription& entityDescription();                                \
    [[nodiscard]] const ::rizi::model::EntityDescription& entity() const override {                                  \
        return entityDescription();                                                                                  \
    }                                                                                                                \
    [[nodiscard]] ::rizi::model::Snapshot makeSnapshot() const override;                                             \
    [[nodiscard]] bool applySnapshot(const std::shared_ptr<const ::rizi::model::Snapshot>& snapshot) override;       \
    /* The typed change event: called after every write of a property, naming it. */                                 \
    [[nodiscard]] ::rizi::Connection observeChanges(std::function<void(Property)> changed) const {                   \
        return observe([changed = std::move(changed)](int property) { changed(static_cast<Property>(property)); });  \
    }                                                                                                                \
    TABLE(RIZI_MODEL_ATTRIBUTE_ACCESSORS, RIZI_MODEL_TO_ONE_ACCESSORS, RIZI_MODEL_TO_MANY_ACCESSORS)                 \
                                                                                                                     \
private:                                                                                                             \
    enum ToOneSlot_ : int { TABLE(RIZI_MODEL_NOTHING, RIZI_MODEL_SLOT_TO_ONE, RIZI_MODEL_NOTHING) kToOneCount_ };    \
    enum ToManySlot_ : int { TABLE(RIZI_MODEL_NOTHING, RIZI_MODEL_NOTHING, RIZI_MODEL_SLOT_TO_MANY) kToManyCount_ }; \
    TABLE(RIZI_MODEL_ATTRIBUTE_STORAGE, RIZI_MODEL_NOTHING, RIZI_MODEL_NOTHING)                                      \
public:

// Definitions, for one .cpp file.
#define RIZI_MODEL_DESCRIBE_ATTRIBUTE(Type, name, setter, initial) entity.addAttribute(#name);
// Target and inverse are kept as text, so describing one class does not need the description of
// another, and classes may point at each other.
#define RIZI_MODEL_DESCRIBE_TO_ONE(Target, name, setter, inverse) entity.addToOne(#name, #Target, #inverse);
// The rule is pasted after `DeleteRule::`, so the table must give a bare enumerator name.
#define RIZI_MODEL_DESCRIBE_TO_MANY(Target, name, setter, inverse, rule) \
    entity.addToMany(#name, #Target, #inverse, ::rizi::model::DeleteRule::rule);

// Reads the field, not the getter, so taking a snapshot notes no access. The key is the property's
// name as text: after a rename in the table, the loader no longer matches values stored under the
// old name.
#define RIZI_MODEL_SNAPSHOT_ATTRIBUTE(Type, name, setter, initial) \
    snapshot.attributes.emplace(#name, ::rizi::model::AttributeTraits<Type>::store(name##_));
#define RIZI_MODEL_SNAPSHOT_TO_ONE(Target, name, setter, inverse) \
    snapshot.toOne.emplace(#name, toOneIdentifier(kToOne_##name));
#define RIZI_MODEL_SNAPSHOT_TO_MANY(Target, name, setter, inverse, rule) \
    snapshot.toMany.emplace(#name, toManyIdentifiers(kToMany_##name));

// A stored record without a property (written before it existed) keeps the initial value.
#define RIZI_MODEL_ATTRIBUTE_LOADER(Type, name, setter, initial)                  \
    {#name, [](Self_& self, const ::rizi::model::AttributeValue& stored) {        \
         return ::rizi::model::AttributeTraits<Type>::load(stored, self.name##_); \
     }},
// Goes to the slot directly instead of through the setter. A name absent from the snapshot leaves
// the slot as it was.
#define RIZI_MODEL_APPLY_TO_ONE(Target, name, setter, inverse)                            \
    if (const auto found = snapshot->toOne.find(#name); found != snapshot->toOne.end()) { \
        loadToOne(kToOne_##name, found->second);                                          \
    }
// Passes the address of the list inside the snapshot together with the pointer that owns the
// snapshot, since the address is good only while the snapshot lives.
#define RIZI_MODEL_APPLY_TO_MANY(Target, name, setter, inverse, rule)                       \
    if (const auto found = snapshot->toMany.find(#name); found != snapshot->toMany.end()) { \
        loadToMany(kToMany_##name, {snapshot, &found->second});                             \
    }

// The access is noted by property index, but the record is resolved by slot. The cast is
// unchecked, so the slot must hold nothing but Target records; the typed setter ensures that for
// assigned values. A null pointer stays null through the cast.
#define RIZI_MODEL_DEFINE_TO_ONE(Class, Target, name, setter)                 \
    std::shared_ptr<Target> Class::name() const {                             \
        noteAccess(static_cast<int>(Property::name));                         \
        return std::static_pointer_cast<Target>(resolveToOne(kToOne_##name)); \
    }                                                                         \
    void Class::setter(std::shared_ptr<Target> value) {                       \
        assignToOne(static_cast<int>(Property::name), std::move(value));      \
    }
#define RIZI_MODEL_DEFINE_TO_MANY(Class, Target, name, setter)                    \
    std::vector<std::shared_ptr<Target>> Class::name() const {                    \
        noteAccess(static_cast<int>(Property::name));                             \
        return downcast<Target>(resolveToMany(kToMany_##name));                   \
    }                                                                             \
    void Class::setter(std::vector<std::shared_ptr<Target>> value) {              \
        assignToMany(static_cast<int>(Property::name), upcast(std::move(value))); \
    }

// The description and the loaders are function-local statics, built once per class on first use.
// `entity.make` lets code that holds only a description create a record of the right class.
// `Self_` gives the loader rows a class name, which the table does not carry. A failed attribute
// returns before any relationship is loaded.
#define RIZI_MODEL_DEFINE(Class, TABLE)                                                                     \
    Class::Class() : ::rizi::model::PersistentModel(kToOneCount_, kToManyCount_) {}                         \
    const ::rizi::model::EntityDescription& Class::entityDescription() {                                    \
        static const ::rizi::model::EntityDescription description = [] {                                    \
            ::rizi::model::EntityDescription entity;                                                        \
            entity.name = #Class;                                                                           \
            TABLE(RIZI_MODEL_DESCRIBE_ATTRIBUTE, RIZI_MODEL_DESCRIBE_TO_ONE, RIZI_MODEL_DESCRIBE_TO_MANY)   \
            entity.make = [] {                                                                              \
                return std::static_pointer_cast<::rizi::model::PersistentModel>(std::make_shared<Class>()); \
            };                                                                                              \
            return entity;                                                                                  \
        }();                                                                                                \
        return description;                                                                                 \
    }                                                                                                       \
    ::rizi::model::Snapshot Class::makeSnapshot() const {                                                   \
        ::rizi::model::Snapshot snapshot;                                                                   \
        snapshot.identifier = persistentModelID();                                                          \
        snapshot.attributes.reserve(0 TABLE(RIZI_MODEL_COUNT, RIZI_MODEL_NOTHING, RIZI_MODEL_NOTHING));     \
        TABLE(RIZI_MODEL_SNAPSHOT_ATTRIBUTE, RIZI_MODEL_SNAPSHOT_TO_ONE, RIZI_MODEL_SNAPSHOT_TO_MANY)       \
        return snapshot;                                                                                    \
    }                                                                                                       \
    bool Class::applySnapshot(const std::shared_ptr<const ::rizi::model::Snapshot>& snapshot) {             \
        using Self_ = Class;                                                                                \
        static const auto loaders = ::rizi::model::AttributeLoaders<Self_>::sorted(                         \
            {TABLE(RIZI_MODEL_ATTRIBUTE_LOADER, RIZI_MODEL_NOTHING, RIZI_MODEL_NOTHING)});                  \
        if (!loaders.apply(snapshot->attributes, *this)) return false;                                      \
        TABLE(RIZI_MODEL_NOTHING, RIZI_MODEL_APPLY_TO_ONE, RIZI_MODEL_APPLY_TO_MANY)                        \
        return true;                                                                                        \
    }                                                                                                       \
    TABLE(RIZI_MODEL_NOTHING, RIZI_MODEL_DEFINE_TO_ONE_ENTRY, RIZI_MODEL_DEFINE_TO_MANY_ENTRY)

// The table's entries do not carry the class name, so the defining file names it first:
//   #define RIZI_MODEL_CLASS FolderMembership
//   RIZI_MODEL_DEFINE(FolderMembership, RIZI_FOLDER_MEMBERSHIP_PROPERTIES)
//   #undef RIZI_MODEL_CLASS
#define RIZI_MODEL_DEFINE_TO_ONE_ENTRY(Target, name, setter, inverse) \
    RIZI_MODEL_DEFINE_TO_ONE(RIZI_MODEL_CLASS, Target, name, setter)
// RIZI_MODEL_CLASS is looked up when RIZI_MODEL_DEFINE expands, so it must be defined by then and
// name the same class. The delete rule is dropped here, as only the description uses it.
#define RIZI_MODEL_DEFINE_TO_MANY_ENTRY(Target, name, setter, inverse, rule) \
    RIZI_MODEL_DEFINE_TO_MANY(RIZI_MODEL_CLASS, Target, name, setter)
