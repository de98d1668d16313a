/*
 * Converts a snapshot to and from a JSON tree, and copies one under a new identifier. On the way
 * out each present attribute becomes a tagged pair and each reference shrinks to entity and key,
 * once it is known to share the snapshot's store. On the way in the identifier is read first,
 * because its store completes the references. The text reader in snapshot_text.cpp calls the same
 * helpers for tagged values and references, so a change to what they accept or to their messages
 * reaches both forms.
 */
#include "model/snapshot.hpp"

#include <cmath>

#include "base/encoding.hpp"
#include "model/snapshot_values.hpp"

namespace rizi::model {
namespace detail {

using json::Json;

// One lookup, with no chains followed: if the map holds A to B and B to C, A becomes B. An
// identifier the map lacks comes back unchanged.
PersistentIdentifier remapped(const PersistentIdentifier& identifier, const IdentifierRemapping& remapping) {
    const auto found = remapping.find(identifier);
    return found == remapping.end() ? identifier : found->second;
}

Json encodeNumber(double value) {
    // JSON numbers cannot express NaN or infinity, and nlohmann would write null in their place.
    // Only the fact of being NaN survives, not its sign or payload bits.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

double decodeNumber(const Json& node, json::DecodeContext& context) {
    if (node.is_string()) {
        const auto& text = node.get_ref<const std::string&>();
        if (text == "nan") return std::nan("");
        if (text == "inf") return HUGE_VAL;
        if (text == "-inf") return -HUGE_VAL;
        // Other text is refused even when it looks like a number, such as "1.5". The failure
        // throws, so control does not reach the codec below.
        context.fail("expected a number or one of \"nan\", \"inf\", \"-inf\"");
    }
    return json::Codec<double>::decode(node, context);
}

// Attributes are [tag, value] pairs so that a value reads back as the type it was written as.
Json encodeAttribute(const AttributeValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<V, bool>) {
                return Json::array({"b", v});
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                return Json::array({"i", v});
            } else if constexpr (std::is_same_v<V, double>) {
                return Json::array({"d", encodeNumber(v)});
            } else if constexpr (std::is_same_v<V, std::string>) {
                return Json::array({"s", v});
            } else if constexpr (std::is_same_v<V, Bytes>) {
                return Json::array({"x", encoding::base64Encode(v)});
            } else if constexpr (std::is_same_v<V, Uuid>) {
                return Json::array({"u", v.toString()});
            } else {
                // Date is the one alternative left for this branch. A type added to AttributeValue
                // would also land here, so it needs its own branch, a tag in decodeTaggedValue and
                // a matching branch in the text writer.
                return Json::array({"t", encodeNumber(v.secondsSinceReferenceDate())});
            }
        },
        value);
}

// The tag alone picks the reader: 3 under "i" goes to the integer codec, 3 under "d" to
// decodeNumber. The text reader handles text tagged "s" itself, so a change to that case must be
// made there too.
AttributeValue decodeTaggedValue(std::string_view tag, const Json& value, json::DecodeContext& context) {
    if (tag == "b") return json::Codec<bool>::decode(value, context);
    if (tag == "i") return json::Codec<std::int64_t>::decode(value, context);
    if (tag == "d") return decodeNumber(value, context);
    if (tag == "s") return json::Codec<std::string>::decode(value, context);
    if (tag == "x") return json::Codec<json::Base64Bytes>::decode(value, context).bytes;
    if (tag == "u") return json::Codec<Uuid>::decode(value, context);
    if (tag == "t") return Date::fromReferenceSeconds(decodeNumber(value, context));
    context.fail("unknown attribute type");
}

AttributeValue decodeAttribute(const Json& node, json::DecodeContext& context) {
    if (node.is_null()) return std::monostate();
    // The size test must come before node[0], since indexing past the end of a constant array is
    // undefined in nlohmann.
    if (!node.is_array() || node.size() != 2 || !node[0].is_string()) {
        context.fail("expected null or a [type, value] pair");
    }
    // Held open through the call, so a bad value is reported at [1] of the pair; an unknown tag is
    // reported there as well.
    auto scope = context.index(1);
    return decodeTaggedValue(node[0].get_ref<const std::string&>(), node[1], context);
}

// A reference inside a snapshot: "Entity/KEY"; its store is the snapshot's own.
std::string encodeReference(const PersistentIdentifier& reference) {
    return reference.entityName + "/" + reference.primaryKey;
}

PersistentIdentifier decodeReference(std::string_view text, const OptionalName& store, json::DecodeContext& context) {
    // The first slash divides the text: "Line/a/b" gives entity "Line" and key "a/b". A key may
    // therefore hold slashes, but an entity name may not. "Line", "/a" and "Line/" are all
    // refused.
    const auto slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) {
        context.fail("expected an \"Entity/KEY\" reference");
    }
    // A session refers to each of its lines: straight from the text, with no copy on the way.
    return PersistentIdentifier{store, InternedName(text.substr(0, slash)), RecordKey(text.substr(slash + 1))};
}

PersistentIdentifier decodeReference(const Json& node, const OptionalName& store, json::DecodeContext& context) {
    // The decoded string is a temporary that lives until the inner call returns, so the view stays
    // valid while it is being split.
    return decodeReference(std::string_view(json::Codec<std::string>::decode(node, context)), store, context);
}

}  // namespace detail

using detail::decodeReference;
using detail::encodeAttribute;
using detail::encodeReference;
using detail::remapped;
using json::Json;

Snapshot Snapshot::copyWith(PersistentIdentifier newIdentifier, const IdentifierRemapping& remapping) const {
    Snapshot copy;
    copy.identifier = std::move(newIdentifier);
    // Attributes are copied untouched: an identifier kept as a plain attribute value is not
    // remapped. A record's reference to itself follows the new identifier only if `remapping`
    // holds the old one.
    copy.attributes = attributes;
    for (const auto& [name, reference] : toOne) {
        copy.toOne.emplace(name, reference ? std::optional(remapped(*reference, remapping)) : std::nullopt);
    }
    for (const auto& [name, references] : toMany) {
        std::vector<PersistentIdentifier> mapped;
        mapped.reserve(references.size());
        // Order and repeats are kept, so two references mapped to the same record both stay in the
        // list.
        for (const auto& reference : references) mapped.push_back(remapped(reference, remapping));
        copy.toMany.emplace(name, std::move(mapped));
    }
    return copy;
}

Result<json::Json, json::JsonError> snapshotToJson(const Snapshot& snapshot) {
    const auto sameStore = [&](const PersistentIdentifier& reference) {
        return reference.storeIdentifier == snapshot.identifier.storeIdentifier;
    };
    Json attributes = Json::object();
    for (const auto& [name, value] : snapshot.attributes) attributes[name] = encodeAttribute(value);
    Json toOne = Json::object();
    for (const auto& [name, reference] : snapshot.toOne) {
        // The written form drops the store, so a reference into another store would read back as
        // one into this store. To-one references are checked before to-many ones, as in
        // encodeSnapshot, so both report the same first offender.
        if (reference && !sameStore(*reference)) {
            return fail(json::JsonError{"$.toOne." + name.str(), "refers to a record of another store"});
        }
        toOne[name] = reference ? Json(encodeReference(*reference)) : Json(nullptr);
    }
    Json toMany = Json::object();
    for (const auto& [name, references] : snapshot.toMany) {
        Json list = Json::array();
        for (const auto& reference : references) {
            if (!sameStore(reference)) {
                return fail(json::JsonError{"$.toMany." + name.str(), "refers to a record of another store"});
            }
            list.push_back(encodeReference(reference));
        }
        toMany[name] = std::move(list);
    }
    Json root = Json::object();
    // The members go in the order encodeSnapshot writes them. With the identifier first,
    // decodeSnapshotIdentifier can stop early.
    root["identifier"] = json::Codec<PersistentIdentifier>::encode(snapshot.identifier);
    root["attributes"] = std::move(attributes);
    root["toOne"] = std::move(toOne);
    root["toMany"] = std::move(toMany);
    return root;
}

}  // namespace rizi::model

namespace rizi::json {

namespace {

// The object under `key`, read in place: notebooks hold many records, and copying every subtree
// before reading it doubled the cost of opening one.
const Json& objectMember(const Json& node, const char* key, DecodeContext& context) {
    const auto found = node.find(key);
    if (found == node.end() || !found->is_object()) {
        auto scope = context.key(key);
        context.fail("expected an object");
    }
    // The reference points into `node`, so that tree must outlive the caller's loop over the
    // members.
    return *found;
}

}  // namespace

model::Snapshot Codec<model::Snapshot>::decode(const Json& node, DecodeContext& context) {
    using model::PersistentIdentifier;
    if (!node.is_object()) context.fail("expected an object");
    ObjectReader reader(node, context);
    model::Snapshot snapshot;
    snapshot.identifier = reader.required<PersistentIdentifier>("identifier");
    // Every reference decoded below takes this store, so the identifier has to be read before
    // them.
    const auto& store = snapshot.identifier.storeIdentifier;
    {
        auto scope = context.key("attributes");
        for (const auto& [name, value] : objectMember(node, "attributes", context).items()) {
            // The scope is named so that it lasts until the end of the turn; a failure inside the
            // value then carries this attribute's name in its path.
            auto inner = context.key(name);
            snapshot.attributes.emplace(name, model::detail::decodeAttribute(value, context));
        }
    }
    {
        auto scope = context.key("toOne");
        for (const auto& [name, value] : objectMember(node, "toOne", context).items()) {
            auto inner = context.key(name);
            // A null target still gets an entry, so an empty relationship stays distinct from a
            // name that is absent.
            snapshot.toOne.emplace(name, value.is_null()
                                             ? std::nullopt
                                             : std::optional(model::detail::decodeReference(value, store, context)));
        }
    }
    {
        auto scope = context.key("toMany");
        for (const auto& [name, values] : objectMember(node, "toMany", context).items()) {
            auto inner = context.key(name);
            if (!values.is_array()) context.fail("expected an array");
            std::vector<PersistentIdentifier> references;
            references.reserve(values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Opened anew for each element, so a bad third reference is reported at [2].
                auto at = context.index(i);
                references.push_back(model::detail::decodeReference(values[i], store, context));
            }
            snapshot.toMany.emplace(name, std::move(references));
        }
    }
    return snapshot;
}

}  // namespace rizi::json
