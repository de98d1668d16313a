/*
 * Checks the JSON form of a single fact and its equality. Reading is lenient about key order,
 * unknown keys and the case of the id, but strict about the three keys themselves, and an error
 * names the place in the document. Writing yields one canonical form. Equality takes in id, emoji
 * and text.
 */
#include "model/client_fact.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rizi::model {
namespace {

// Parsed from upper case and compared below with an id read in lower case, since ids compare by
// value.
const Uuid kFactID = *Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");

TEST(ClientFactTest, WritesTheThreeKeysAndIgnoresOthersWhenReading) {
    // Lower-case id and an unknown key on the way in; canonical form on the way out.
    const auto fact = json::decodeText<ClientFact>(
        R"({"text":"Has a dog","extra":[1],"emoji":"🐕","id":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"})");
    ASSERT_TRUE(fact) << fact.error().description();
    EXPECT_EQ(*fact, (ClientFact{kFactID, "🐕", "Has a dog"}));
    EXPECT_EQ(*json::encodeText(*fact),
              R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","emoji":"🐕","text":"Has a dog"})");
}

// A missing key, a null, a wrong type and a malformed id are all reported at the key concerned,
// such as "$.emoji". An array in place of the object has no key to blame, so the path is the root,
// "$".
TEST(ClientFactTest, EveryKeyIsRequired) {
    const struct {
        const char* json;
        const char* path;
    } cases[] = {
        {R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","text":"x"})", "$.emoji"},
        {R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","emoji":"x","text":null})", "$.text"},
        {R"({"emoji":"x","text":"y"})", "$.id"},
        {R"({"id":"not-a-uuid","emoji":"x","text":"y"})", "$.id"},
        {R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","emoji":"x","text":7})", "$.text"},
        {R"(["0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","x","y"])", "$"},
    };
    for (const auto& c : cases) {
        const auto fact = json::decodeText<ClientFact>(c.json);
        // Stops here on success, because error() may be read just after a failure.
        ASSERT_FALSE(fact) << c.json;
        EXPECT_EQ(fact.error().path, c.path) << c.json;
    }
}

TEST(ClientFactTest, TextsCompareByCanonicalEquivalence) {
    const Uuid other = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    // Unlike the text used for decision keys, nothing is folded here: accents and case still
    // separate two facts, and the last row shows that equal texts under different ids do too.
    const struct {
        ClientFact a;
        ClientFact b;
        bool equal;
    } cases[] = {
        {{kFactID, "☕", "Caf\u00e9"}, {kFactID, "☕", "Cafe\u0301"}, true},  // composed and decomposed
        {{kFactID, "x", "\u212A"}, {kFactID, "x", "K"}, true},              // KELVIN SIGN is K
        {{kFactID, "x", "Cafe"}, {kFactID, "x", "Caf\u00e9"}, false},
        {{kFactID, "x", "cafe"}, {kFactID, "x", "Cafe"}, false},      // case matters
        {{kFactID, "\u00e9", "t"}, {kFactID, "e\u0301", "t"}, true},  // the emoji too
        {{kFactID, "x", "t"}, {other, "x", "t"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.text << " / " << c.b.text;
    }
}

}  // namespace
}  // namespace rizi::model
