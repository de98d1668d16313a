// A snapshot's stored text, read and written without a JSON tree: a notebook opens hundreds of
// thousands of records, and building a tree for each cost half the time of opening one. The
// text is the same bytes json::dumpCompact(snapshotToJson(...)) gives, and reading accepts and
// refuses exactly what json::decodeText<Snapshot> does (tests/model/snapshot_codec_test.cpp
// holds both forms to that).

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/contracts.hpp"
#include "base/encoding.hpp"
#include "base/unicode.hpp"
#include "model/snapshot.hpp"
#include "model/snapshot_values.hpp"

namespace rizi::model {
namespace {

using json::Json;
using json::JsonError;

// ---- Writing -------------------------------------------------------------------------------

// Where the tree's check would have found text that is not UTF-8: $.<member>.<name>[<index>].
JsonError unwritable(std::string_view member, std::string_view name, std::optional<std::size_t> index,
                     std::string message) {
    json::DecodeContext context;
    auto outer = context.key(member);
    auto inner = context.key(name);
    if (!index) return JsonError{context.path(), std::move(message)};
    auto at = context.index(*index);
    return JsonError{context.path(), std::move(message)};
}

void appendNumberOrText(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "\"nan\"";
    } else if (std::isinf(value)) {
        out += value > 0 ? "\"inf\"" : "\"-inf\"";
    } else {
        json::appendNumber(out, value);
    }
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// The attribute's [tag, value] pair; false when its text is not UTF-8.
bool appendAttribute(std::string& out, const AttributeValue& value) {
    return std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<V, bool>) {
                out += v ? R"(["b",true])" : R"(["b",false])";
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                out += R"(["i",)";
                appendInteger(out, v);
                out += ']';
            } else if constexpr (std::is_same_v<V, double>) {
                out += R"(["d",)";
                appendNumberOrText(out, v);
                out += ']';
            } else if constexpr (std::is_same_v<V, std::string>) {
                if (!unicode::isWellFormedUtf8(v)) return false;
                out += R"(["s",)";
                json::appendString(out, v);
                out += ']';
            } else if constexpr (std::is_same_v<V, Bytes>) {
                out += R"(["x",")";
                out += encoding::base64Encode(v);
                out += "\"]";
            } else if constexpr (std::is_same_v<V, Uuid>) {
                out += R"(["u",")";
                out += v.toString();
                out += "\"]";
            } else {
                out += R"(["t",)";
                appendNumberOrText(out, v.secondsSinceReferenceDate());
                out += ']';
            }
            return true;
        },
        value);
}

// "Entity/KEY"; false when either part is not UTF-8.
bool appendReference(std::string& out, const PersistentIdentifier& reference) {
    if (!unicode::isWellFormedUtf8(reference.entityName) || !unicode::isWellFormedUtf8(reference.primaryKey)) {
        return false;
    }
    out += '"';
    json::appendEscaped(out, reference.entityName);
    out += '/';
    json::appendEscaped(out, reference.primaryKey);
    out += '"';
    return true;
}

// A member's key and colon, with a comma before all but the first.
bool appendKey(std::string& out, std::string_view key, bool& first) {
    if (!unicode::isWellFormedUtf8(key)) return false;
    if (!first) out += ',';
    first = false;
    json::appendString(out, key);
    out += ':';
    return true;
}

// Room for the whole text at once, from the sizes of what it holds.
std::size_t estimatedSize(const Snapshot& snapshot) {
    const auto& identifier = snapshot.identifier;
    std::size_t size = 128 + identifier.entityName.size() + identifier.primaryKey.size() +
                       (identifier.storeIdentifier ? identifier.storeIdentifier->size() : 0);
    for (const auto& [name, value] : snapshot.attributes) {
        size += name.size() + 16;
        if (const auto* text = std::get_if<std::string>(&value)) size += text->size() + text->size() / 16;
        if (const auto* bytes = std::get_if<Bytes>(&value)) size += bytes->size() / 3 * 4 + 4;
        if (std::holds_alternative<Uuid>(value)) size += 36;
        if (std::holds_alternative<double>(value) || std::holds_alternative<Date>(value)) size += 24;
    }
    for (const auto& [name, reference] : snapshot.toOne) {
        size += name.size() + 8 + (reference ? reference->entityName.size() + reference->primaryKey.size() : 0);
    }
    for (const auto& [name, references] : snapshot.toMany) {
        size += name.size() + 8;
        for (const auto& reference : references) size += reference.entityName.size() + reference.primaryKey.size() + 4;
    }
    return size;
}

// ---- Reading -------------------------------------------------------------------------------

// The keys of one object, so a repeated one is refused in linear time: stored keys come sorted,
// so a comparison with the previous key settles almost every case, and a hash set the rest.
class KeyGuard final {
public:
    bool insert(const std::string& key) {
        if (!unordered_) {
            if (sorted_.empty() || sorted_.back() < key) {
                sorted_.push_back(key);
                return true;
            }
            unordered_ = true;
            all_.reserve(sorted_.size() + 1);
            for (auto& earlier : sorted_) all_.insert(std::move(earlier));
            sorted_.clear();
        }
        return all_.insert(key).second;
    }

private:
    bool unordered_ = false;
    std::vector<std::string> sorted_;
    std::unordered_set<std::string> all_;
};

// A map's new key: after the last one in the sorted order, or looked up among those read.
template <class Map>
bool isRepeated(const Map& map, const std::string& key) {
    return !map.empty() && !(map.rbegin()->first.str() < key) && map.contains(key);
}

constexpr std::string_view kRootKeys[] = {"", "identifier", "attributes", "toOne", "toMany"};
constexpr std::string_view kIdentifierKeys[] = {"", "entityName", "primaryKey", "storeIdentifier"};

template <std::size_t N>
int slotOf(const std::string_view (&keys)[N], std::string_view key) {
    for (std::size_t i = 1; i < N; ++i) {
        if (keys[i] == key) return static_cast<int>(i);
    }
    return 0;
}

NameMap<AttributeValue>& attributeScratch() {
    thread_local NameMap<AttributeValue> scratch;
    return scratch;
}

// Reads a snapshot's text in one pass through nlohmann's SAX interface, keeping only a stack of
// what is open. Every check of the tree decoder is made here, where the text reaches it; the
// first failure ends the reading with the path where it is.
class SnapshotReader final {
public:
    // identifierOnly reads the root's "identifier" alone and stops once it has it.
    explicit SnapshotReader(bool identifierOnly) : identifierOnly_(identifierOnly) { frames_.reserve(8); }

    Snapshot& snapshot() { return snapshot_; }
    [[nodiscard]] bool hasIdentifier() const { return identifierDone_; }

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(Json(value)); }
    bool binary(Json::binary_t&) { fail("not valid JSON"); }
    bool string(Json::string_t& text);
    bool start_object(std::size_t);
    bool key(Json::string_t& key);
    bool end_object();
    bool start_array(std::size_t);
    bool end_array();
    template <class Exception>  // the concrete type, so that parseWith tells its kind
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    enum class Kind { root, identifier, attributes, pair, toOne, toMany, references, skippedObject, skippedArray };
    enum RootSlot { otherMember, identifierMember, attributesMember, toOneMember, toManyMember };
    enum IdentifierSlot { otherField, entityNameField, primaryKeyField, storeIdentifierField };

    struct Frame {
        Kind kind;
        std::size_t index = 0;  // arrays: values read so far
        int slot = 0;           // root and identifier: the member the current key names
        unsigned seen = 0;      // root and identifier: the slots met, one bit each
        std::string key;        // the current key where no slot or map names it
        KeyGuard keys;          // keys no slot names
    };

    bool value(const Json& node, std::string* text);
    bool scalar(const Json& node) { return value(node, nullptr); }
    void open(Kind kind);
    void close();
    void attribute(const Json& node, std::string* text);
    void identifierField(const Json& node, std::string* text);
    PersistentIdentifier reference(const Json& node, std::string* text);
    void setStore();

    // Runs one of the tree decoder's checks, which fail at "$", and fails here with our path.
    template <class F>
    decltype(auto) located(F&& check) {
        try {
            json::DecodeContext context;
            return check(context);
        } catch (json::detail::DecodeFailure& failure) {
            fail(std::move(failure.error.message));
        }
    }

    // Fails at the current place, or at the first `depth` frames' places and then `key`.
    [[noreturn]] void fail(std::string message) const { failAt(frames_.size(), {}, std::move(message)); }
    [[noreturn]] void failAt(std::size_t depth, std::string_view key, std::string message) const;
    [[noreturn]] void notText(const Json& node) const {
        fail("expected a string, found " + std::string(json::describeType(node)));
    }

    bool identifierOnly_;
    Snapshot snapshot_;
    std::vector<Frame> frames_;
    bool identifierDone_ = false;
    bool referencesWithoutStore_ = false;  // references read before the identifier
    // The attributes as they are read, in the thread's one block (grown once to the longest record
    // and kept), then moved into the snapshot in a block of their number: a record holds dozens,
    // and growing its own block to them took several allocations and left room unused.
    NameMap<AttributeValue>& attributes_ = attributeScratch();
    std::string name_;        // the current key of the map being read
    std::string tag_;         // the current pair's tag
    AttributeValue pending_;  // the current pair's value
    std::vector<PersistentIdentifier> references_;
};

void SnapshotReader::failAt(std::size_t depth, std::string_view key, std::string message) const {
    struct Step {
        std::string_view key;
        std::size_t index;
        bool isKey;
    };
    std::vector<Step> steps;
    steps.reserve(depth + 1);
    for (std::size_t i = 0; i < depth; ++i) {
        const Frame& frame = frames_[i];
        switch (frame.kind) {
            case Kind::root:
                steps.push_back({frame.slot != otherMember ? kRootKeys[frame.slot] : frame.key, 0, true});
                break;
            case Kind::identifier:
                steps.push_back({frame.slot != otherField ? kIdentifierKeys[frame.slot] : frame.key, 0, true});
                break;
            case Kind::attributes:
            case Kind::toOne:
            case Kind::toMany:
                steps.push_back({name_, 0, true});
                break;
            case Kind::skippedObject:
                steps.push_back({frame.key, 0, true});
                break;
            case Kind::pair:
            case Kind::references:
            case Kind::skippedArray:
                steps.push_back({{}, frame.index, false});
                break;
        }
    }
    if (!key.empty()) steps.push_back({key, 0, true});
    // DecodeContext writes each step as the tree decoder's paths do; its scopes are held open
    // until the path is taken.
    json::DecodeContext context;
    std::string path;
    {
        std::vector<std::unique_ptr<json::DecodeContext::Scope>> scopes;
        scopes.reserve(steps.size());
        for (const Step& step : steps) {
            if (step.isKey) {
                scopes.emplace_back(new json::DecodeContext::Scope(context.key(step.key)));
            } else {
                scopes.emplace_back(new json::DecodeContext::Scope(context.index(step.index)));
            }
        }
        path = context.path();
    }
    throw json::detail::DecodeFailure{JsonError{std::move(path), std::move(message)}};
}

void SnapshotReader::open(Kind kind) {
    // The same limit, and the same place, as json::parse.
    if (frames_.size() >= static_cast<std::size_t>(json::kMaxDepth)) fail("nested too deeply");
    frames_.push_back(Frame{kind});
}

void SnapshotReader::close() {
    frames_.pop_back();
    if (!frames_.empty()) {
        Frame& parent = frames_.back();
        if (parent.kind == Kind::pair || parent.kind == Kind::references || parent.kind == Kind::skippedArray) {
            ++parent.index;
        }
    }
}

bool SnapshotReader::start_object(std::size_t) {
    if (frames_.empty()) {
        open(Kind::root);
        return true;
    }
    Frame& top = frames_.back();
    if (top.kind == Kind::root) {
        switch (top.slot) {
            case identifierMember:
                open(Kind::identifier);
                return true;
            case attributesMember:
                attributes_.clear();
                open(Kind::attributes);
                return true;
            case toOneMember:
                open(Kind::toOne);
                return true;
            case toManyMember:
                open(Kind::toMany);
                return true;
            default:
                open(Kind::skippedObject);
                return true;
        }
    }
    if ((top.kind == Kind::identifier && top.slot == otherField) || top.kind == Kind::skippedObject ||
        top.kind == Kind::skippedArray) {
        open(Kind::skippedObject);
        return true;
    }
    // Nowhere else does a snapshot hold an object: refused as the tree decoder refuses one.
    if (frames_.size() >= static_cast<std::size_t>(json::kMaxDepth)) fail("nested too deeply");
    return value(Json::object(), nullptr);
}

bool SnapshotReader::start_array(std::size_t size) {
    Frame* top = frames_.empty() ? nullptr : &frames_.back();
    if (top != nullptr) {
        const bool skipped = (top->kind == Kind::root && top->slot == otherMember) ||
                             (top->kind == Kind::identifier && top->slot == otherField) ||
                             top->kind == Kind::skippedObject || top->kind == Kind::skippedArray;
        if (skipped) {
            open(Kind::skippedArray);
            return true;
        }
        if (top->kind == Kind::attributes) {
            open(Kind::pair);
            return true;
        }
        if (top->kind == Kind::toMany) {
            references_.clear();
            if (size != std::size_t(-1)) references_.reserve(size);
            open(Kind::references);
            return true;
        }
    }
    if (frames_.size() >= static_cast<std::size_t>(json::kMaxDepth)) fail("nested too deeply");
    return value(Json::array(), nullptr);
}

bool SnapshotReader::key(Json::string_t& key) {
    Frame& top = frames_.back();
    switch (top.kind) {
        case Kind::root:
        case Kind::identifier: {
            const int slot = top.kind == Kind::root ? slotOf(kRootKeys, key) : slotOf(kIdentifierKeys, key);
            top.slot = slot;
            if (slot == 0) {
                top.key = key;
                if (!top.keys.insert(top.key)) fail("duplicate key");
            } else {
                const unsigned bit = 1U << slot;
                if ((top.seen & bit) != 0) fail("duplicate key");
                top.seen |= bit;
                // Asked for the identifier alone, everything else is passed over.
                if (identifierOnly_ && top.kind == Kind::root && slot != identifierMember) top.slot = otherMember;
            }
            return true;
        }
        case Kind::attributes:
            name_ = key;
            if (isRepeated(attributes_, name_)) fail("duplicate key");
            return true;
        case Kind::toOne:
            name_ = key;
            if (isRepeated(snapshot_.toOne, name_)) fail("duplicate key");
            return true;
        case Kind::toMany:
            name_ = key;
            if (isRepeated(snapshot_.toMany, name_)) fail("duplicate key");
            return true;
        default:
            top.key = key;
            if (!top.keys.insert(top.key)) fail("duplicate key");
            return true;
    }
}

bool SnapshotReader::end_object() {
    Frame& top = frames_.back();
    if (top.kind == Kind::attributes) {
        snapshot_.attributes.reserve(attributes_.size());
        for (auto& [name, value] : attributes_) snapshot_.attributes.emplace(name, std::move(value));
        attributes_.clear();
    }
    if (top.kind == Kind::identifier) {
        if ((top.seen & (1U << entityNameField)) == 0)
            failAt(frames_.size() - 1, "entityName", "required value is missing");
        if ((top.seen & (1U << primaryKeyField)) == 0)
            failAt(frames_.size() - 1, "primaryKey", "required value is missing");
        identifierDone_ = true;
        close();
        return !identifierOnly_;
    }
    if (top.kind == Kind::root) {
        if ((top.seen & (1U << identifierMember)) == 0) failAt(0, "identifier", "required value is missing");
        if (!identifierOnly_) {
            for (const int slot : {attributesMember, toOneMember, toManyMember}) {
                if ((top.seen & (1U << slot)) == 0) failAt(0, kRootKeys[slot], "expected an object");
            }
            setStore();
        }
    }
    close();
    return true;
}

bool SnapshotReader::end_array() {
    Frame& top = frames_.back();
    if (top.kind == Kind::pair) {
        if (top.index != 2) failAt(frames_.size() - 1, {}, "expected null or a [type, value] pair");
        attributes_.emplace_hint(attributes_.end(), std::move(name_), std::move(pending_));
    } else if (top.kind == Kind::references) {
        snapshot_.toMany.emplace_hint(snapshot_.toMany.end(), std::move(name_), std::move(references_));
    }
    close();
    return true;
}

bool SnapshotReader::string(Json::string_t& text) {
    return value(Json(), &text);
}

// One value that opens nothing: a scalar, or an object or array where none may stand. `text` is
// the value when it is a string (`node` is then unused), so that it moves into the snapshot.
bool SnapshotReader::value(const Json& node, std::string* text) {
    if (frames_.empty()) fail("expected an object");
    Frame& top = frames_.back();
    switch (top.kind) {
        case Kind::root:
            if (top.slot == identifierMember) {
                if (text == nullptr && node.is_null()) fail("required value is null");
                fail("expected an object, found " + std::string(text ? "a string" : json::describeType(node)));
            }
            if (top.slot != otherMember) fail("expected an object");
            return true;
        case Kind::identifier:
            identifierField(node, text);
            return true;
        case Kind::attributes:
            if (text != nullptr || !node.is_null()) fail("expected null or a [type, value] pair");
            attributes_.emplace_hint(attributes_.end(), std::move(name_), std::monostate());
            return true;
        case Kind::pair:
            attribute(node, text);
            ++top.index;
            return true;
        case Kind::toOne: {
            std::optional<PersistentIdentifier> target;
            if (text != nullptr || !node.is_null()) target = reference(node, text);
            snapshot_.toOne.emplace_hint(snapshot_.toOne.end(), std::move(name_), std::move(target));
            return true;
        }
        case Kind::toMany:
            fail("expected an array");
        case Kind::references:
            references_.push_back(reference(node, text));
            ++top.index;
            return true;
        case Kind::skippedObject:
            return true;
        case Kind::skippedArray:
            ++top.index;
            return true;
    }
    return true;
}

void SnapshotReader::identifierField(const Json& node, std::string* text) {
    const Frame& top = frames_.back();
    if (top.slot == otherField) return;
    auto& identifier = snapshot_.identifier;
    if (text == nullptr) {
        if (node.is_null()) {
            if (top.slot != storeIdentifierField) fail("required value is null");
            identifier.storeIdentifier.reset();
            return;
        }
        notText(node);
    }
    switch (top.slot) {
        case entityNameField:
            identifier.entityName = *text;
            break;
        case primaryKeyField:
            identifier.primaryKey = *text;
            break;
        default:
            identifier.storeIdentifier = *text;
    }
}

void SnapshotReader::attribute(const Json& node, std::string* text) {
    const Frame& top = frames_.back();
    if (top.index == 0) {
        if (text == nullptr) failAt(frames_.size() - 1, {}, "expected null or a [type, value] pair");
        tag_ = *text;
        return;
    }
    if (top.index > 1) failAt(frames_.size() - 1, {}, "expected null or a [type, value] pair");
    // Text goes straight into the snapshot; the rest through the tree decoder's own reading.
    if (text != nullptr && tag_ == "s") {
        pending_ = *text;
        return;
    }
    pending_ = located([&](json::DecodeContext& context) {
        return text != nullptr ? detail::decodeTaggedValue(tag_, Json(*text), context)
                               : detail::decodeTaggedValue(tag_, node, context);
    });
}

PersistentIdentifier SnapshotReader::reference(const Json& node, std::string* text) {
    if (text == nullptr) notText(node);
    if (!identifierDone_) referencesWithoutStore_ = true;
    return located([&](json::DecodeContext& context) {
        return detail::decodeReference(std::string_view(*text), snapshot_.identifier.storeIdentifier, context);
    });
}

// References read before the identifier take its store now, as the tree decoder gives them.
void SnapshotReader::setStore() {
    if (!referencesWithoutStore_ || !snapshot_.identifier.storeIdentifier) return;
    const auto& store = snapshot_.identifier.storeIdentifier;
    for (auto& [name, target] : snapshot_.toOne) {
        if (target) target->storeIdentifier = store;
    }
    for (auto& [name, targets] : snapshot_.toMany) {
        for (auto& target : targets) target.storeIdentifier = store;
    }
}

// Text as the notebook writes it, read without nlohmann's lexer (which copies every character
// twice, once for its error messages). The scanner takes only plain JSON it is sure of: on
// anything else (escapes beyond the usual, long integers, a failed check, ...) it gives up and
// the text is read again by nlohmann's parser, so what is accepted, and every error, stay the
// parser's. It feeds the same reader the parser does.
class FastScanner final {
public:
    enum class Outcome { read, stopped, unsure };

    FastScanner(std::string_view text, SnapshotReader& reader) : text_(text), reader_(reader) {}

    Outcome run() {
        skipSpace();
        const Outcome outcome = value();
        if (outcome != Outcome::read) return outcome;
        skipSpace();
        return position_ == text_.size() ? Outcome::read : Outcome::unsure;
    }

private:
    [[nodiscard]] bool at(char c) const { return position_ < text_.size() && text_[position_] == c; }

    void skipSpace() {
        while (position_ < text_.size()) {
            const char c = text_[position_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++position_;
        }
    }

    Outcome value() {
        if (position_ >= text_.size()) return Outcome::unsure;
        switch (text_[position_]) {
            case '{':
                return container(true);
            case '[':
                return container(false);
            case '"':
                if (!string()) return Outcome::unsure;
                return reader_.string(buffer_) ? Outcome::read : Outcome::stopped;
            case 't':
                return literal("true") && reader_.boolean(true) ? Outcome::read : Outcome::unsure;
            case 'f':
                return literal("false") && reader_.boolean(false) ? Outcome::read : Outcome::unsure;
            case 'n':
                return literal("null") && reader_.null() ? Outcome::read : Outcome::unsure;
            default:
                return number();
        }
    }

    // An object or an array: its members or values between commas, then its closing.
    Outcome container(bool isObject) {
        ++position_;
        const char closing = isObject ? '}' : ']';
        const bool opened = isObject ? reader_.start_object(std::size_t(-1)) : reader_.start_array(elementsHint());
        if (!opened) return Outcome::stopped;
        skipSpace();
        bool more = !at(closing);
        while (more) {
            if (isObject) {
                if (!at('"') || !string()) return Outcome::unsure;
                if (!reader_.key(buffer_)) return Outcome::stopped;
                skipSpace();
                if (!at(':')) return Outcome::unsure;
                ++position_;
                skipSpace();
            }
            if (const Outcome outcome = value(); outcome != Outcome::read) return outcome;
            skipSpace();
            more = at(',');
            if (more) {
                ++position_;
                skipSpace();
            }
        }
        if (!at(closing)) return Outcome::unsure;
        ++position_;
        const bool closed = isObject ? reader_.end_object() : reader_.end_array();
        return closed ? Outcome::read : Outcome::stopped;
    }

    // How many values the array holds, counted by its commas, so a list of references is
    // allocated once; only a hint (a comma inside a string counts too), and none when nested.
    [[nodiscard]] std::size_t elementsHint() const {
        // A session's list of lines runs to tens of kilobytes: each pass below is one library
        // scan, many bytes at a time.
        const std::string_view rest = text_.substr(position_);
        const auto end = rest.find(']');
        if (end == std::string_view::npos) return std::size_t(-1);
        const std::string_view values = rest.substr(0, end);
        if (values.find('[') != std::string_view::npos || values.find('{') != std::string_view::npos) {
            return std::size_t(-1);
        }
        if (values.empty()) return 0;
        std::size_t commas = 0;
        for (auto at = values.find(','); at != std::string_view::npos; at = values.find(',', at + 1)) ++commas;
        return commas + 1;
    }

    bool literal(std::string_view word) {
        if (text_.substr(position_, word.size()) != word) return false;
        position_ += word.size();
        return true;
    }

    // A string into buffer_; false on anything the parser might read otherwise.
    bool string() {
        ++position_;
        buffer_.clear();
        std::size_t run = position_;
        bool wide = false;  // the run holds bytes beyond ASCII, to be checked as UTF-8
        const auto flush = [&](std::size_t end) {
            const std::string_view piece = text_.substr(run, end - run);
            if (wide && !unicode::isWellFormedUtf8(piece)) return false;
            buffer_.append(piece);
            wide = false;
            return true;
        };
        while (position_ < text_.size()) {
            wide = skipPlainBlocks() || wide;
            if (position_ >= text_.size()) break;
            const auto c = static_cast<unsigned char>(text_[position_]);
            if (c == '"') {
                if (!flush(position_)) return false;
                ++position_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) wide = true;
            if (c != '\\') {
                ++position_;
                continue;
            }
            if (!flush(position_) || position_ + 1 >= text_.size()) return false;
            const char escaped = text_[position_ + 1];
            position_ += 2;
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    buffer_ += escaped;
                    break;
                case 'b':
                    buffer_ += '\b';
                    break;
                case 'f':
                    buffer_ += '\f';
                    break;
                case 'n':
                    buffer_ += '\n';
                    break;
                case 'r':
                    buffer_ += '\r';
                    break;
                case 't':
                    buffer_ += '\t';
                    break;
                case 'u':
                    if (!codePoint()) return false;
                    break;
                default:
                    return false;
            }
            run = position_;
        }
        return false;
    }

    // Steps over whole eight-byte blocks of a string's plain text (no quote, backslash or control
    // byte), eight bytes to a test: the long texts of a record are mostly such runs. True when a
    // block passed holds bytes beyond ASCII.
    bool skipPlainBlocks() {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
        // Whether some byte of `word` is below `limit` (at most 0x80).
        const auto hasByteBelow = [](std::uint64_t word, std::uint64_t limit) {
            return ((word - kOnes * limit) & ~word & kHighBits) != 0;
        };
        bool wide = false;
        while (text_.size() - position_ >= sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, text_.data() + position_, sizeof(word));
            if (hasByteBelow(word, 0x20) || hasByteBelow(word ^ (kOnes * '"'), 1) ||
                hasByteBelow(word ^ (kOnes * '\\'), 1)) {
                break;
            }
            wide = wide || (word & kHighBits) != 0;
            position_ += sizeof(word);
        }
        return wide;
    }

    // \uXXXX outside the surrogates (pairs are left to the parser), as UTF-8.
    bool codePoint() {
        if (position_ + 4 > text_.size()) return false;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[position_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        if (value >= 0xD800 && value <= 0xDFFF) return false;
        if (value < 0x80) {
            buffer_ += static_cast<char>(value);
        } else if (value < 0x800) {
            buffer_ += static_cast<char>(0xC0 | (value >> 6));
            buffer_ += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            buffer_ += static_cast<char>(0xE0 | (value >> 12));
            buffer_ += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            buffer_ += static_cast<char>(0x80 | (value & 0x3F));
        }
        return true;
    }

    // JSON's number grammar; integers of up to 18 digits as the parser types them (negative
    // signed, others unsigned), the rest as doubles rounded as strtod rounds them.
    Outcome number() {
        const std::size_t start = position_;
        const auto digits = [&] {
            const std::size_t first = position_;
            while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
            return position_ - first;
        };
        const bool negative = at('-');
        if (negative) ++position_;
        if (at('0')) {
            ++position_;
        } else if (digits() == 0) {
            return Outcome::unsure;
        }
        const std::size_t integerEnd = position_;
        bool fractional = false;
        if (at('.')) {
            ++position_;
            if (digits() == 0) return Outcome::unsure;
            fractional = true;
        }
        if (at('e') || at('E')) {
            ++position_;
            if (at('+') || at('-')) ++position_;
            if (digits() == 0) return Outcome::unsure;
            fractional = true;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + position_;
        if (!fractional) {
            if (integerEnd - start - (negative ? 1 : 0) > 18) return Outcome::unsure;
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ptr != last) return Outcome::unsure;
            const bool accepted =
                negative ? reader_.number_integer(value) : reader_.number_unsigned(static_cast<std::uint64_t>(value));
            return accepted ? Outcome::read : Outcome::stopped;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last || !std::isfinite(value)) return Outcome::unsure;
        static const std::string noText;
        return reader_.number_float(value, noText) ? Outcome::read : Outcome::stopped;
    }

    std::string_view text_;
    SnapshotReader& reader_;
    std::size_t position_ = 0;
    std::string buffer_;
};

// Reads with the scanner, and again with nlohmann's parser when the scanner is unsure or the
// text fails, so that the failure is the one the parser reports.
template <class Done>
auto readSnapshotText(std::string_view text, bool identifierOnly, Done done)
    -> decltype(done(std::declval<SnapshotReader&>())) {
    try {
        SnapshotReader reader(identifierOnly);
        if (FastScanner(text, reader).run() != FastScanner::Outcome::unsure) return done(reader);
    } catch (const json::detail::DecodeFailure&) {
    }
    SnapshotReader reader(identifierOnly);
    if (auto parsed = json::parseWith(text, reader); !parsed) return fail(std::move(parsed).error());
    return done(reader);
}

}  // namespace

Result<std::string, json::JsonError> encodeSnapshot(const Snapshot& snapshot) {
    // A reference into another store is refused before anything else, in the tree's order.
    const auto& store = snapshot.identifier.storeIdentifier;
    for (const auto& [name, reference] : snapshot.toOne) {
        if (reference && reference->storeIdentifier != store) {
            return fail(json::JsonError{"$.toOne." + name.str(), "refers to a record of another store"});
        }
    }
    for (const auto& [name, references] : snapshot.toMany) {
        for (const auto& reference : references) {
            if (reference.storeIdentifier != store) {
                return fail(json::JsonError{"$.toMany." + name.str(), "refers to a record of another store"});
            }
        }
    }
    std::string out;
    out.reserve(estimatedSize(snapshot));
    out += R"({"identifier":)";
    if (auto written = appendIdentifierText(out, snapshot.identifier); !written) {
        auto error = std::move(written).error();
        error.path.insert(1, ".identifier");
        return fail(std::move(error));
    }
    out += R"(,"attributes":{)";
    bool first = true;
    for (const auto& [name, value] : snapshot.attributes) {
        if (!appendKey(out, name, first)) return fail(unwritable("attributes", name, {}, "key is not valid UTF-8"));
        if (!appendAttribute(out, value)) return fail(unwritable("attributes", name, 1, "text is not valid UTF-8"));
    }
    out += R"(},"toOne":{)";
    first = true;
    for (const auto& [name, reference] : snapshot.toOne) {
        if (!appendKey(out, name, first)) return fail(unwritable("toOne", name, {}, "key is not valid UTF-8"));
        if (!reference) {
            out += "null";
        } else if (!appendReference(out, *reference)) {
            return fail(unwritable("toOne", name, {}, "text is not valid UTF-8"));
        }
    }
    out += R"(},"toMany":{)";
    first = true;
    for (const auto& [name, references] : snapshot.toMany) {
        if (!appendKey(out, name, first)) return fail(unwritable("toMany", name, {}, "key is not valid UTF-8"));
        out += '[';
        for (std::size_t i = 0; i < references.size(); ++i) {
            if (i > 0) out += ',';
            if (!appendReference(out, references[i])) {
                return fail(unwritable("toMany", name, i, "text is not valid UTF-8"));
            }
        }
        out += ']';
    }
    out += "}}";
    return out;
}

Result<Snapshot, json::JsonError> decodeSnapshot(std::string_view text) {
    return readSnapshotText(text, false, [](SnapshotReader& reader) -> Result<Snapshot, json::JsonError> {
        return std::move(reader.snapshot());
    });
}

Result<PersistentIdentifier, json::JsonError> decodeSnapshotIdentifier(std::string_view text) {
    return readSnapshotText(text, true, [](SnapshotReader& reader) -> Result<PersistentIdentifier, json::JsonError> {
        RIZI_ASSERT(reader.hasIdentifier());
        return std::move(reader.snapshot().identifier);
    });
}

std::optional<PlainIdentifier> readPlainIdentifier(std::string_view text) {
    constexpr std::string_view kOpening = R"({"identifier":)";
    constexpr std::string_view kFields[] = {R"({"entityName":")", R"(","primaryKey":")", R"(","storeIdentifier":")"};
    constexpr std::string_view kClosing = R"("})";
    if (!text.starts_with(kOpening)) return std::nullopt;
    const std::size_t start = kOpening.size();
    std::size_t position = start;
    std::string_view values[3];
    for (std::size_t field = 0; field < 3; ++field) {
        if (text.substr(position, kFields[field].size()) != kFields[field]) return std::nullopt;
        position += kFields[field].size();
        const std::size_t first = position;
        // Printable ASCII other than the quote and the backslash: read as it stands and written
        // back unchanged.
        while (position < text.size()) {
            const char c = text[position];
            if (c < 0x20 || c > 0x7e || c == '\\') return std::nullopt;
            if (c == '"') break;
            ++position;
        }
        values[field] = text.substr(first, position - first);
    }
    if (text.substr(position, kClosing.size()) != kClosing) return std::nullopt;
    position += kClosing.size();
    return PlainIdentifier{PersistentIdentifier{InternedName(values[2]), InternedName(values[0]), RecordKey(values[1])},
                           text.substr(start, position - start)};
}

}  // namespace rizi::model
