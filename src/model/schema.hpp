#pragma once

// The description of the records: each entity's properties in declaration order, which of them
// are relationships, their inverses and delete rules. Record classes generate their
// description from their property table (model_macros.hpp).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rizi::model {

class PersistentModel;

enum class PropertyKind { attribute, toOne, toMany };
enum class DeleteRule { nullify, cascade };

struct PropertyDescription {
    std::string name;
    PropertyKind kind = PropertyKind::attribute;
    std::string targetEntity;  // relationships only
    std::string inverse;       // the property on the target that mirrors this one, or empty
    DeleteRule deleteRule = DeleteRule::nullify;
    int slot = -1;  // index among the entity's to-one or to-many relationships
};

struct EntityDescription {
    std::string name;
    std::vector<PropertyDescription> properties;
    std::function<std::shared_ptr<PersistentModel>()> make;
    int toOneCount = 0;
    int toManyCount = 0;
    std::vector<int> toOneProperties;   // property index of each to-one slot
    std::vector<int> toManyProperties;  // property index of each to-many slot

    void addAttribute(std::string propertyName);
    void addToOne(std::string propertyName, std::string target, std::string inverse);
    void addToMany(std::string propertyName, std::string target, std::string inverse, DeleteRule rule);

    // Index of the property with this name, or -1.
    [[nodiscard]] int propertyIndex(std::string_view propertyName) const;
};

// A versioned list of entities, in schema order.
class Schema final {
public:
    Schema(std::string version, std::vector<const EntityDescription*> entities);

    [[nodiscard]] const std::string& version() const { return version_; }
    [[nodiscard]] const std::vector<const EntityDescription*>& entities() const { return entities_; }
    [[nodiscard]] const EntityDescription* entity(std::string_view name) const;

private:
    std::string version_;
    std::vector<const EntityDescription*> entities_;
};

}  // namespace rizi::model
