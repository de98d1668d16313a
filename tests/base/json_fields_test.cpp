/*
 * Tests the table-driven way to describe a JSON record: kNoteFields lists the fields of Note once
 * and serves both encode and decode. The read helper chains parse and the table's decode and turns
 * a thrown DecodeFailure into a Result, so the tests can look at path and message. The enum table
 * kShades is tested through the shade field and then alone. Expected texts depend on the order of
 * kNoteFields, so moving an entry there changes what the tests must expect.
 */
#include "base/json_fields.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rizi::json {
namespace {

enum class Shade { light, dark, sepia };

// Listed out of declaration order on purpose: lookups must not rely on it.
constexpr auto kShades = enumTable<Shade>({{Shade::dark, "Dark"}, {Shade::light, "light"}, {Shade::sepia, "sepia"}});

struct Note {
    Uuid id;
    std::string title;
    std::optional<std::string> subtitle;
    Shade shade = Shade::light;
    // Differs from the 7 in kNoteFields, so a 0 after a read without this key would show that the
    // table's default was not applied.
    std::int64_t pinned = 0;
    std::vector<std::uint8_t> blob;
};

// Dereferenced without a check, so the literal must stay a valid UUID.
const Uuid kFreshId = *Uuid::parse("00000000-0000-4000-8000-00000000000F");

}  // namespace

// The unnamed namespace is closed around this because a specialization has to stand in a namespace
// that encloses the primary template. It must also come before the first use that would
// instantiate Codec<Shade>, here the table below.
template <>
struct Codec<Shade> {
    static Json encode(Shade value) { return encodeEnum(kShades, value); }
    static Shade decode(const Json& node, DecodeContext& context) {
        return decodeEnum(kShades, node, context, "unknown shade");
    }
};

namespace {

// Entries are written and checked in this order: {"shade":"x"} lacks title and has a bad shade,
// and the error names title. A default may be a callable, as for id, or a plain value, as for
// pinned.
constexpr auto kNoteFields =
    fields<Note>(defaulted("id", &Note::id, [] { return kFreshId; }), required("title", &Note::title),
                 optional("subtitle", &Note::subtitle), required("shade", &Note::shade),
                 defaulted("pinned", &Note::pinned, 7), required<AsBase64>("blob", &Note::blob));

// Already in the exact form that encode gives, with table order, no spaces and an upper-case UUID,
// because the test compares it byte for byte.
constexpr const char* kFull =
    R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","title":"T","subtitle":"S","shade":"Dark","pinned":2,"blob":"AQI="})";

// Parse errors arrive as a Result but decode errors as an exception; both leave here as the same
// JsonError.
Result<Note, JsonError> read(std::string_view text) {
    auto node = parse(text);
    if (!node) return fail(std::move(node).error());
    try {
        DecodeContext context;
        return kNoteFields.decode(*node, context);
    } catch (const detail::DecodeFailure& failure) {
        return fail(failure.error);
    }
}

TEST(JsonFieldsTest, WritesInTableOrderLeavesOutAbsentOptionalsAndReadsBack) {
    auto note = read(kFull);
    ASSERT_TRUE(note) << note.error().description();
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. The base64 text AQI= stands for the bytes 1 and 2.
    EXPECT_EQ(note->blob, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(*dumpCompact(kNoteFields.encode(*note)), kFull);

    note->subtitle.reset();
    EXPECT_EQ(*dumpCompact(kNoteFields.encode(*note)),
              R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","title":"T","shade":"Dark","pinned":2,"blob":"AQI="})");
}

TEST(JsonFieldsTest, ReadsFailOrFallBackByFieldKind) {
    struct Case {
        const char* name;
        const char* text;
        const char* path;  // nullptr: the read succeeds
        const char* message;
    };
    const Case cases[] = {
        {"required missing", R"({"shade":"light","blob":""})", "$.title", "required value is missing"},
        {"required null", R"({"title":null,"shade":"light","blob":""})", "$.title", "required value is null"},
        {"wrong type", R"({"title":1,"shade":"light","blob":""})", "$.title", "expected a string, found an integer"},
        {"optional of wrong type", R"({"title":"t","subtitle":false,"shade":"light","blob":""})", "$.subtitle",
         "expected a string"},
        {"defaulted of wrong type", R"({"title":"t","shade":"light","pinned":"2","blob":""})", "$.pinned",
         "expected an integer"},
        {"unknown enum raw", R"({"title":"t","shade":"dark","blob":""})", "$.shade", "unknown shade"},
        {"enum not a string", R"({"title":"t","shade":0,"blob":""})", "$.shade", "expected a string"},
        {"not base64", R"({"title":"t","shade":"light","blob":"!"})", "$.blob", "expected base64 text"},
        {"not an object", R"(["t"])", "$", "expected an object, found an array"},
        {"first failure wins", R"({"shade":"x"})", "$.title", "required value is missing"},
        {"defaults and absences", R"({"id":null,"title":"t","subtitle":null,"shade":"sepia","blob":""})", nullptr, ""},
    };
    for (const auto& c : cases) {
        const auto note = read(c.text);
        // In the succeeding row id is null and pinned is missing, and both get their defaults, so
        // null counts as absent for a defaulted field.
        if (c.path == nullptr) {
            ASSERT_TRUE(note) << c.name << ": " << note.error().description();
            EXPECT_EQ(note->id, kFreshId) << c.name;
            EXPECT_EQ(note->pinned, 7) << c.name;
            EXPECT_FALSE(note->subtitle) << c.name;
            EXPECT_EQ(note->shade, Shade::sepia) << c.name;
            continue;
        }
        ASSERT_FALSE(note) << c.name;
        EXPECT_EQ(note.error().path, c.path) << c.name;
        // The path must match exactly, but the message need only contain the expected words.
        EXPECT_NE(note.error().message.find(c.message), std::string::npos) << c.name << ": " << note.error().message;
    }
}

TEST(EnumTableTest, MapsBothWaysExactlyAndRefusesDuplicates) {
    // Being a static_assert, this also requires toRaw to work at compile time.
    static_assert(kShades.toRaw(Shade::dark) == "Dark");
    EXPECT_EQ(kShades.toRaw(Shade::light), "light");
    EXPECT_EQ(kShades.fromRaw("sepia"), Shade::sepia);
    for (const std::string_view unknown : {"dark", "Light", " sepia", ""}) {
        EXPECT_FALSE(kShades.fromRaw(unknown)) << unknown;
    }
    EXPECT_DEATH((void)enumTable<Shade>({{Shade::light, "a"}, {Shade::light, "b"}}), "precondition");
    EXPECT_DEATH((void)enumTable<Shade>({{Shade::light, "a"}, {Shade::dark, "a"}}), "precondition");
    // The cast itself is well defined, since an enum class has int beneath it, so the lookup meets
    // a value without a table entry.
    EXPECT_DEATH((void)kShades.toRaw(static_cast<Shade>(9)), "precondition");
}

}  // namespace
}  // namespace rizi::json
