/*
 * Turns JSON text into Json trees and back, and decodes tree nodes into typed values; a failure
 * becomes a JsonError with a path such as $.items[3] and a message. Reading drives a SAX handler
 * through parseWith: StrictSax builds a whole tree, while ArrayItemsSax gives each container item
 * of a top-level array a StrictSax of its own and passes finished items to a callback. Both
 * handlers, and the decoders through DecodeContext, report a problem by throwing
 * detail::DecodeFailure. The dump functions run findUnwritable before the serializer, so that a
 * value that cannot be written is reported with its place.
 */
#include "base/json.hpp"

#include "base/encoding.hpp"
#include "base/unicode.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_set>

namespace rizi::json {
namespace {

// 2^63 and 2^64 as doubles: the first values that do not fit int64 / uint64.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Decides whether a key can stand in a path as .key without quotes: ASCII letters, digits and
// underscores, with no digit first. So a1 passes, while 1a, the empty key and a key with any
// non-ASCII byte do not.
bool isIdentifier(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) {
            return false;
        }
    }
    return true;
}

void appendKey(std::string& path, std::string_view key) {
    if (isIdentifier(key)) {
        path += '.';
        path += key;
        return;
    }
    // Unusual keys are written as a quoted JSON string so the path stays unambiguous.
    path += '[';
    // The key may hold broken UTF-8, since findUnwritable appends a key before checking it. The
    // replace handler keeps dump from throwing while an error is being described.
    path += Json(std::string(key)).dump(-1, ' ', false, Json::error_handler_t::replace);
    path += ']';
}

void appendIndex(std::string& path, std::size_t index) {
    path += '[';
    path += std::to_string(index);
    path += ']';
}

// Depth-first search for the first value that cannot be written. One path buffer is shared by the
// whole recursion: each child appends its step and the caller cuts it off again, so a path is
// copied only when a problem is found. depth is the number of containers around node, 0 for the
// root.
std::optional<JsonError> findUnwritable(const Json& node, std::string& path, int depth) {
    switch (node.type()) {
        case Json::value_t::number_float:
            // The serializer would write these as null without complaint, so they have to be
            // caught before it runs.
            if (!std::isfinite(node.get<double>())) {
                return JsonError{path, "NaN and infinity cannot be written"};
            }
            return std::nullopt;
        case Json::value_t::string:
            if (!unicode::isWellFormedUtf8(node.get_ref<const std::string&>())) {
                return JsonError{path, "text is not valid UTF-8"};
            }
            return std::nullopt;
        case Json::value_t::array:
        case Json::value_t::object:
            // The root container has depth 0, so kMaxDepth nested containers pass and one more is
            // refused, even if empty. StrictSax::open sets the same limit for reading.
            if (depth >= kMaxDepth) {
                return JsonError{path, "nested too deeply"};
            }
            break;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            return JsonError{path, "value cannot be written as JSON"};
        // Null, booleans and both kinds of integer can be written whatever their value.
        default:
            return std::nullopt;
    }
    // The length to cut back to after each child; without it the steps of earlier siblings would
    // pile up in the path.
    const std::size_t length = path.size();
    if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i) {
            appendIndex(path, i);
            auto problem = findUnwritable(node[i], path, depth + 1);
            if (problem) {
                return problem;
            }
            path.resize(length);
        }
        return std::nullopt;
    }
    for (const auto& [key, value] : node.get_ref<const Json::object_t&>()) {
        // Appended before the key is checked, so that the reported path ends in the offending key
        // itself.
        appendKey(path, key);
        if (!unicode::isWellFormedUtf8(key)) {
            return JsonError{path, "key is not valid UTF-8"};
        }
        auto problem = findUnwritable(value, path, depth + 1);
        if (problem) {
            return problem;
        }
        path.resize(length);
    }
    return std::nullopt;
}

// Builds the tree with nlohmann's own builder, refusing duplicate keys and deep nesting on
// the way and keeping enough of a path to say where. (A parser callback does the same checks
// but copies every value it reports, several times slower on a notebook's thousands of
// records.)
class StrictSax final {
public:
    // Keeps a reference: result must outlive the handler, and it holds a partly built tree if
    // reading fails.
    explicit StrictSax(Json& result) : root_(result) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& /*text*/) { return value(v); }
    bool string(Json::string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(Json::binary(std::move(v))); }

    bool start_object(std::size_t /*size*/) {
        open(true);
        return true;
    }
    bool key(Json::string_t& key) {
        // The parser reports a key only inside an open object, so the innermost frame exists and
        // is that object's.
        Frame& frame = frames_.back();
        // A set per object keeps reading linear in the keys: an object of a million keys takes
        // as long to check as a million objects of one.
        if (!frame.keys.insert(key).second) {
            // Stored before refusing, because refuse reads the path from the frames; otherwise the
            // path would end in the previous key.
            frame.key = key;
            refuse("duplicate key");
        }
        // Has to be copied here, as the next step moves the string away.
        frame.key = key;
        // Appended without the ordered object's own search for the key, which is linear in the
        // keys so far: the set above has already ruled out a second one.
        auto& members = frame.node->get_ref<Json::object_t&>();
        // The null is a placeholder that place() overwrites when the value arrives.
        members.emplace_back(std::move(key), nullptr);
        // Points into the member list, which may move its elements when the next key is appended.
        // By then this value is complete and the frames of containers inside it are popped, and
        // element is set anew.
        frame.element = &members.back().second;
        return true;
    }
    bool end_object() {
        // Popped before closed(), which must count the finished object in its parent array, not in
        // the object itself.
        frames_.pop_back();
        return closed();
    }
    bool start_array(std::size_t /*size*/) {
        open(false);
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        return closed();
    }
    template <class Exception>  // the concrete type, so it is rethrown as itself
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
        throw error;
    }

private:
    // One container that is still open. The stack of frames, outermost first, is both the place
    // where values go and the source of the path in an error.
    struct Frame {
        bool object;
        // Points into the tree. It stays valid while the frame is open, because the parent takes
        // no further element until this container has ended.
        Json* node;
        std::unordered_set<std::string> keys;
        // The key read last; it forms this object's step in an error path.
        std::string key;
        Json* element = nullptr;  // an object's value now being read
        // The number of items completed in an array, and so the index of the item now being read.
        std::size_t index = 0;
    };

    // Where the next value goes: the root, the object's member after its key, the array's end.
    Json& place(Json value) {
        // With no container open the value is the root, either a lone scalar or the outermost
        // container.
        if (frames_.empty()) {
            root_ = std::move(value);
            return root_;
        }
        Frame& frame = frames_.back();
        if (frame.object) {
            *frame.element = std::move(value);
            return *frame.element;
        }
        auto& items = frame.node->get_ref<Json::array_t&>();
        items.push_back(std::move(value));
        return items.back();
    }
    void open(bool object) {
        // Checked before the container is placed, so the frames still describe the position where
        // it would have gone.
        if (static_cast<int>(frames_.size()) >= kMaxDepth) refuse("nested too deeply");
        // The returned reference is to the element inside the tree, not to a temporary, so the new
        // frame fills the container in place.
        Json& node = place(object ? Json::object() : Json::array());
        frames_.push_back(Frame{object, &node, {}, {}, nullptr, 0});
    }
    bool value(Json item) {
        place(std::move(item));
        return closed();
    }
    // A value is complete: an array counts it.
    bool closed() {
        // In [1, 2, {"a": 1, "a": 2}] the index is 2 when the object is being read, so its
        // duplicate key is reported at $[2].a.
        if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
        return true;
    }
    // Builds the path from the open frames at the moment of failure, so successful reading spends
    // nothing on path text.
    [[noreturn]] void refuse(std::string message) const {
        std::string path = "$";
        for (const Frame& frame : frames_) {
            if (frame.object) {
                appendKey(path, frame.key);
            } else {
                appendIndex(path, frame.index);
            }
        }
        throw detail::DecodeFailure{JsonError{std::move(path), std::move(message)}};
    }

    Json& root_;
    std::vector<Frame> frames_;
};

// Reads a top-level array item by item: each item is built by a StrictSax of its own, handed
// over when complete and let go.
class ArrayItemsSax final {
public:
    using Each = std::function<Result<void, JsonError>(Json item, std::size_t index)>;
    // Keeps a reference to the callback, which must outlive the handler.
    explicit ArrayItemsSax(const Each& each) : each_(each) {}

    bool null() {
        // A depth above 1 means the value lies inside an item and belongs to that item's builder;
        // otherwise scalar() treats it as an item itself. The other scalar events choose in the
        // same way.
        if (depth_ > 1) return forward([](StrictSax& sax) { return sax.null(); });
        return scalar(nullptr);
    }
    bool boolean(bool v) {
        if (depth_ > 1) return forward([&](StrictSax& sax) { return sax.boolean(v); });
        return scalar(v);
    }
    bool number_integer(Json::number_integer_t v) {
        if (depth_ > 1) return forward([&](StrictSax& sax) { return sax.number_integer(v); });
        return scalar(v);
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        if (depth_ > 1) return forward([&](StrictSax& sax) { return sax.number_unsigned(v); });
        return scalar(v);
    }
    bool number_float(Json::number_float_t v, const Json::string_t& text) {
        if (depth_ > 1) return forward([&](StrictSax& sax) { return sax.number_float(v, text); });
        return scalar(v);
    }
    bool string(Json::string_t& v) {
        if (depth_ > 1) return forward([&](StrictSax& sax) { return sax.string(v); });
        return scalar(std::move(v));
    }
    bool binary(Json::binary_t& v) {
        if (depth_ > 1) return forward([&](StrictSax& sax) { return sax.binary(v); });
        return scalar(Json::binary(std::move(v)));
    }
    bool start_object(std::size_t size) {
        return open([&](StrictSax& sax) { return sax.start_object(size); });
    }
    bool start_array(std::size_t size) {
        // The top array itself is not built: no builder sees its start or its end, so the nesting
        // limit counts from each item.
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        return open([&](StrictSax& sax) { return sax.start_array(size); });
    }
    bool key(Json::string_t& key) {
        // Needs no depth check: open() refuses a top-level object, so a key can occur only inside
        // an item, where a builder exists.
        return forward([&](StrictSax& sax) { return sax.key(key); });
    }
    bool end_object() {
        return close([](StrictSax& sax) { return sax.end_object(); });
    }
    bool end_array() {
        if (depth_ == 1) {
            depth_ = 0;
            return true;
        }
        return close([](StrictSax& sax) { return sax.end_array(); });
    }
    template <class Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
        throw error;
    }

private:
    // Puts the item's index into a path that starts at the item: for item 7, $.a[2] becomes
    // $[7].a[2]. The first character is dropped as the item's own $, so errors returned by the
    // callback must have a path that begins with it.
    [[noreturn]] void refuse(JsonError error) const {
        error.path = "$[" + std::to_string(index_) + "]" + error.path.substr(1);
        throw detail::DecodeFailure{std::move(error)};
    }
    [[noreturn]] static void notAnArray() { throw detail::DecodeFailure{JsonError{"$", "expected an array"}}; }
    template <class Event>
    bool forward(Event&& event) {
        try {
            // Runs only while an item is being built; builder_ is empty between items.
            return event(*builder_);
        } catch (const detail::DecodeFailure& failure) {
            refuse(failure.error);
        }
    }
    template <class Event>
    bool open(Event&& event) {
        if (depth_ == 0) notAnArray();
        // Depth 1 means a new item begins. The builder writes into item_ by reference, so item_ is
        // cleared first and must not be moved from until the item is complete.
        if (depth_ == 1) {
            item_ = Json();
            builder_.emplace(item_);
        }
        ++depth_;
        return forward(event);
    }
    template <class Event>
    bool close(Event&& event) {
        // The builder must see the end event before the depth falls to 1, which marks the item as
        // complete. For [5, {"a": [1]}] the depth goes 1, 2, 3, 2, 1, 0, and hand() runs after the
        // 5 and after the closing brace.
        forward(event);
        if (--depth_ == 1) hand();
        return true;
    }
    // A scalar item of the top array (one inside an item goes to its builder).
    bool scalar(Json value) {
        if (depth_ == 0) notAnArray();
        item_ = std::move(value);
        hand();
        return true;
    }
    void hand() {
        // The builder refers to item_, so it goes before item_ is moved out.
        builder_.reset();
        // A refusal by the callback ends the reading by throwing. index_ is raised only
        // afterwards, so the error names the item that was refused.
        if (auto taken = each_(std::move(item_), index_); !taken) refuse(std::move(taken).error());
        item_ = Json();
        ++index_;
    }

    const Each& each_;
    Json item_;
    std::optional<StrictSax> builder_;
    // 0 outside the top array, 1 directly inside it, 2 or more inside an item.
    int depth_ = 0;
    std::size_t index_ = 0;
};

}  // namespace

std::string JsonError::description() const {
    return path + ": " + message;
}

DecodeContext::Scope DecodeContext::key(std::string_view key) {
    // Measured before the append, so that the Scope gets the length of the path without this step.
    const std::size_t length = path_.size();
    appendKey(path_, key);
    return Scope(*this, length);
}

DecodeContext::Scope DecodeContext::index(std::size_t index) {
    const std::size_t length = path_.size();
    appendIndex(path_, index);
    return Scope(*this, length);
}

// Throws and does not return. The decoders rely on this: code after a failed check may assume that
// the check held.
void DecodeContext::fail(std::string message) const {
    throw detail::DecodeFailure{JsonError{path_, std::move(message)}};
}

// Gives the wording for "expected ..., found ..." messages. Both integer kinds read the same, as
// they differ only in how nlohmann stores them.
std::string_view describeType(const Json& node) {
    switch (node.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

namespace detail {

// Accepts any stored form of a whole number, so 3.0 decodes as 3, and then applies the caller's
// inclusive range.
std::int64_t decodeSigned(const Json& node, DecodeContext& context, std::int64_t min, std::int64_t max) {
    std::int64_t value = 0;
    // is_number_integer() is true of unsigned nodes too, so the unsigned form has to be tested
    // first.
    if (node.is_number_unsigned()) {
        const auto raw = node.get<std::uint64_t>();
        // Compared before the cast: 18446744073709551615 would otherwise turn into -1 and could
        // pass the range check below.
        if (raw > static_cast<std::uint64_t>(max)) {
            context.fail("integer is out of range");
        }
        value = static_cast<std::int64_t>(raw);
    } else if (node.is_number_integer()) {
        value = node.get<std::int64_t>();
    } else if (node.is_number_float()) {
        const double raw = node.get<double>();
        if (!std::isfinite(raw) || std::trunc(raw) != raw) {
            context.fail("expected an integer, found a fractional number");
        }
        // Converting a double that does not fit is undefined behaviour, so the range is checked
        // first. The bounds differ because -2^63 fits int64 while 2^63 does not.
        if (raw < -kTwoTo63 || raw >= kTwoTo63) {
            context.fail("integer is out of range");
        }
        value = static_cast<std::int64_t>(raw);
    } else {
        context.fail("expected an integer, found " + std::string(describeType(node)));
    }
    if (value < min || value > max) {
        context.fail("integer is out of range");
    }
    return value;
}

std::uint64_t decodeUnsigned(const Json& node, DecodeContext& context, std::uint64_t max) {
    std::uint64_t value = 0;
    if (node.is_number_unsigned()) {
        value = node.get<std::uint64_t>();
    } else if (node.is_number_integer()) {
        const auto raw = node.get<std::int64_t>();
        // A negative value would wrap to a huge unsigned one in the cast, so it is refused
        // beforehand.
        if (raw < 0) {
            context.fail("integer is out of range");
        }
        value = static_cast<std::uint64_t>(raw);
    } else if (node.is_number_float()) {
        const double raw = node.get<double>();
        if (!std::isfinite(raw) || std::trunc(raw) != raw) {
            context.fail("expected an integer, found a fractional number");
        }
        // Like the signed check, this must come before the cast. -0.0 is not below 0.0, so it
        // passes and becomes 0.
        if (raw < 0.0 || raw >= kTwoTo64) {
            context.fail("integer is out of range");
        }
        value = static_cast<std::uint64_t>(raw);
    } else {
        context.fail("expected an integer, found " + std::string(describeType(node)));
    }
    if (value > max) {
        context.fail("integer is out of range");
    }
    return value;
}

std::optional<JsonError> checkEncodable(const Json& root) {
    std::string path = "$";
    return findUnwritable(root, path, 0);
}

// An exception carries no position in the tree, so the error is placed at the root.
JsonError errorFromException(const std::exception& exception) {
    return JsonError{"$", std::string("unexpected failure: ") + exception.what()};
}

}  // namespace detail

double Codec<double>::decode(const Json& node, DecodeContext& context) {
    if (node.is_number_float()) {
        const double value = node.get<double>();
        if (!std::isfinite(value)) {
            context.fail("number is not finite");
        }
        return value;
    }
    // Integers are accepted only when the double holds them exactly.
    if (node.is_number_unsigned()) {
        const auto value = node.get<std::uint64_t>();
        const auto converted = static_cast<double>(value);
        // Tests exactness by converting back: 9007199254740993 (2^53 + 1) becomes 9007199254740992
        // and is refused. The largest uint64 values round up to 2^64, which cannot be cast back,
        // so that comparison must come first.
        if (converted >= kTwoTo64 || static_cast<std::uint64_t>(converted) != value) {
            context.fail("integer cannot be held exactly as a number");
        }
        return converted;
    }
    if (node.is_number_integer()) {
        const auto value = node.get<std::int64_t>();
        const auto converted = static_cast<double>(value);
        // The same round trip for signed values. Only the upper end needs a guard, since the
        // lowest int64, -2^63, is exact as a double.
        if (converted >= kTwoTo63 || static_cast<std::int64_t>(converted) != value) {
            context.fail("integer cannot be held exactly as a number");
        }
        return converted;
    }
    context.fail("expected a number, found " + std::string(describeType(node)));
}

Json Codec<Base64Bytes>::encode(const Base64Bytes& value) {
    return Json(encoding::base64Encode(value.bytes));
}

Base64Bytes Codec<Base64Bytes>::decode(const Json& node, DecodeContext& context) {
    // The string codec runs first, so base64Decode sees only what that codec accepted as text.
    auto bytes = encoding::base64Decode(Codec<std::string>::decode(node, context));
    if (!bytes) context.fail("expected base64 text");
    return Base64Bytes{std::move(*bytes)};
}

Uuid Codec<Uuid>::decode(const Json& node, DecodeContext& context) {
    if (!node.is_string()) {
        context.fail("expected a UUID string, found " + std::string(describeType(node)));
    }
    auto uuid = Uuid::parse(node.get_ref<const std::string&>());
    if (!uuid) {
        context.fail("expected a UUID (36 characters, 8-4-4-4-12 hexadecimal digits)");
    }
    return *uuid;
}

ObjectReader::ObjectReader(const Json& node, DecodeContext& context) : context_(context) {
    if (!node.is_object()) {
        context.fail("expected an object, found " + std::string(describeType(node)));
    }
    // Points into node, which must therefore outlive the reader and keep its object in place.
    object_ = &node.get_ref<const Json::object_t&>();
}

// Searches the members in order, so the cost grows with the object's size. A member whose value is
// null is still found; nullptr means that the key is absent.
const Json* ObjectReader::find(std::string_view key) const {
    for (const auto& [name, value] : *object_) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

// Unlike find(), treats a member that is explicitly null as missing.
bool ObjectReader::has(std::string_view key) const {
    const Json* value = find(key);
    return value != nullptr && !value->is_null();
}

void ObjectWriter::insert(std::string_view key, Json value) {
    // emplace leaves an existing member untouched and reports false, so a repeated key shows up
    // here instead of replacing the earlier value.
    const bool inserted = object_.emplace(std::string(key), std::move(value)).second;
    RIZI_EXPECTS(inserted);  // writing a key twice is a coding error
}

JsonError detail::notJsonAt(std::size_t byte) {
    return JsonError{"$", "not valid JSON (at byte " + std::to_string(byte) + ")"};
}

// Items reach the callback as they are completed, so it may already have taken some when a later
// error makes the whole call fail. In an error path the item's index follows the $.
Result<void, JsonError> parseArrayItems(
    std::string_view text, const std::function<Result<void, JsonError>(Json item, std::size_t index)>& each) {
    ArrayItemsSax sax(each);
    return parseWith(text, sax);
}

Result<Json, JsonError> parse(std::string_view text) {
    Json result;
    StrictSax sax(result);
    auto parsed = parseWith(text, sax);
    if (!parsed) return fail(std::move(parsed).error());
    if (result.is_discarded()) return fail(JsonError{"$", "not valid JSON"});
    return result;
}

// Appends text escaped for use inside a JSON string, without the surrounding quotes. Bytes from
// 0x80 up are copied unchecked, so valid UTF-8 is the caller's duty.
void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t run = 0;  // start of the bytes copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Ordinary bytes are only passed over, then copied in one piece at the next escape or at
        // the end. For a"b the quote at index 1 flushes a, sets run to 2 and writes the escape;
        // the final append adds b.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        out += '\\';
        switch (c) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '\b':
                out += 'b';
                break;
            case '\f':
                out += 'f';
                break;
            case '\n':
                out += 'n';
                break;
            case '\r':
                out += 'r';
                break;
            case '\t':
                out += 't';
                break;
            default:  // other control characters: u00 and two lower-case hex digits, as the serializer writes them
                out += "u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(text.data() + run, text.size() - run);
}

void appendNumber(std::string& out, double value) {
    // The serializer's own shortest round-trip form (and its buffer size), so numbers written
    // here read as the same text dump gives.
    std::array<char, 64> buffer{};
    // value must be finite, as this routine has no form for NaN or infinity. It writes no
    // terminating zero, so the length comes from the returned end.
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

Result<std::string, JsonError> dumpCompact(const Json& node) {
    // The serializer's own exceptions carry no path, so the check runs first to say where the
    // problem is; the catch below is left for other failures.
    if (auto problem = detail::checkEncodable(node)) {
        return fail(std::move(*problem));
    }
    try {
        return node.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception& exception) {
        return fail(detail::errorFromException(exception));
    }
}

// Gives text that does not depend on the order in which members were inserted, at every level:
// {"b":1,"a":2} is written as {"a":2,"b":1}. The conversion copies the whole tree, so it costs
// more than dumpCompact.
Result<std::string, JsonError> dumpSortedKeys(const Json& node) {
    if (auto problem = detail::checkEncodable(node)) {
        return fail(std::move(*problem));
    }
    try {
        // nlohmann::json keeps objects in a std::map<std::string, ...>, whose order is the
        // byte order of the keys; the numbers and strings are written by the same serializer.
        const nlohmann::json sorted(node);
        return sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const std::exception& exception) {
        return fail(detail::errorFromException(exception));
    }
}

}  // namespace rizi::json
