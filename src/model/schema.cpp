/*
 * Builds entity descriptions property by property and checks, when a schema is made, that their
 * relationships fit together. A property's index is its place in properties; a relationship also
 * gets a slot, counted separately for single and list sides, by which a record finds its value.
 * The schema keeps pointers to the entities, so they must outlive it.
 */
#include "model/schema.hpp"

#include "base/contracts.hpp"

namespace rizi::model {

void EntityDescription::addAttribute(std::string propertyName) {
    properties.push_back(PropertyDescription{std::move(propertyName), PropertyKind::attribute, {}, {}, {}, -1});
}

void EntityDescription::addToOne(std::string propertyName, std::string target, std::string inverse) {
    // Taken before the push, so it is the index of the property about to be added: after one
    // attribute and one relationship, that is 2.
    toOneProperties.push_back(static_cast<int>(properties.size()));
    properties.push_back(PropertyDescription{std::move(propertyName), PropertyKind::toOne, std::move(target),
                                             std::move(inverse), DeleteRule::nullify, toOneCount++});
}

void EntityDescription::addToMany(std::string propertyName, std::string target, std::string inverse, DeleteRule rule) {
    // Only the list side can be asked to cascade; a list always names its inverse, because the
    // context keeps both sides in step.
    RIZI_EXPECTS(!inverse.empty());
    toManyProperties.push_back(static_cast<int>(properties.size()));
    properties.push_back(PropertyDescription{std::move(propertyName), PropertyKind::toMany, std::move(target),
                                             std::move(inverse), rule, toManyCount++});
}

// Gives -1 for an unknown name, so check the result before using it as an index.
int EntityDescription::propertyIndex(std::string_view propertyName) const {
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (properties[i].name == propertyName) return static_cast<int>(i);
    }
    return -1;
}

Schema::Schema(std::string version, std::vector<const EntityDescription*> entities)
    : version_(std::move(version)), entities_(std::move(entities)) {
    // Every relationship names an entity of this schema, and inverses point back at each other.
    for (const auto* entity : entities_) {
        for (const auto& property : entity->properties) {
            if (property.kind == PropertyKind::attribute) continue;
            const auto* target = this->entity(property.targetEntity);
            RIZI_EXPECTS(target != nullptr);
            // A single side may go without an inverse; then only its target is checked.
            if (property.inverse.empty()) continue;
            const int inverse = target->propertyIndex(property.inverse);
            RIZI_EXPECTS(inverse >= 0);
            const auto& back = target->properties[static_cast<std::size_t>(inverse)];
            // A list "items" with inverse "owner" passes only if "owner" targets this entity and
            // names "items" in return.
            RIZI_EXPECTS(back.targetEntity == entity->name && back.inverse == property.name);
            RIZI_EXPECTS(back.kind != property.kind);  // one list side, one single side
        }
    }
}

// The constructor already calls this for its checks, which works because entities_ is set before
// its body runs.
const EntityDescription* Schema::entity(std::string_view name) const {
    for (const auto* entity : entities_) {
        if (entity->name == name) return entity;
    }
    return nullptr;
}

}  // namespace rizi::model
