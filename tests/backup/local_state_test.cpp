/*
 * Pins the stored text of a backup's local records: the state file, the checkpoint and pending
 * forms, the recovery envelope's text and the reminder start. Most tests encode a value, compare
 * it with exact text or a list of keys, and decode it back; the others feed text that breaks one
 * rule and expect a refusal. The state and reminder tests go through real files in a temporary
 * folder, the rest stay in memory. The envelope built first is shared, so changing it also changes
 * the JSON spelled out further down.
 */
#include "backup/local_state.hpp"

#include <gtest/gtest.h>

#include "backup/recovery_keys.hpp"
#include "base/encoding.hpp"
#include "support/file_modes.hpp"
#include "support/temp_dir.hpp"

namespace rizi::backup {
namespace {

// The salt of 32 sevens and the ciphertext 1, 2, 3 appear in the expected envelope JSON as
// "BwcH...Bwc=" and "AQID". The version is left at its default, which that JSON shows to be 1.
vault::NotebookRecoveryEnvelope envelope() {
    vault::NotebookRecoveryEnvelope made;
    made.account = "account-1";
    made.notebook = "3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b";
    made.salt = std::vector<std::uint8_t>(32, 7);
    made.ciphertext = {1, 2, 3};
    return made;
}

NotebookLocalState minimalState() {
    return NotebookLocalState{"3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b", envelope()};
}

// Text that does not parse gives an empty list, so it fails the comparison instead of stopping the
// test run. The expected order is not alphabetical, so the parser must keep the order of the text.
std::vector<std::string> keysOf(const std::string& text) {
    std::vector<std::string> keys;
    const auto parsed = json::parse(text);
    if (!parsed) return keys;
    for (auto item = parsed->begin(); item != parsed->end(); ++item) keys.push_back(item.key());
    return keys;
}

TEST(LocalStateTest, TheStateFileKeepsOnlyWhatIsThereAndReadsBackTheSame) {
    rizi::testing::TempDir root;
    EXPECT_EQ(*readLocalStateFile(root.path()), std::nullopt) << "no file, no state";

    const auto minimal = minimalState();
    EXPECT_EQ(keysOf(*json::encodeText(minimal)),
              (std::vector<std::string>{"notebook", "envelope", "revision", "completedSetup"}));
    auto full = minimal;
    full.revision = 4;
    full.manifestID = std::string(64, 'a');
    full.currentID = "0b6f3a52-1111-4222-8333-944455556666";
    full.pendingID = "0b6f3a52-1111-4222-8333-944455557777";
    full.completedSetup = true;
    full.previousEnvelope = "ZW52ZWxvcGU=";
    full.cleanFingerprint = std::string(64, 'f');
    full.lastCommittedAt = "2026-03-01T09:30:00.250Z";
    // The full state is written over the minimal one, so the second pass also covers replacing an
    // existing file.
    for (const auto& state : {minimal, full}) {
        ASSERT_TRUE(writeLocalStateFile(root.path(), state));
        EXPECT_EQ(rizi::testing::permissionsOf(root / std::string(kLocalStateFileName)), 0600u);
        EXPECT_EQ(*readLocalStateFile(root.path()), std::optional(state));
    }

    // Strict on what is required and on types; keys it does not know are ignored.
    const std::string envelopeJson = *json::encodeText(envelope());
    // The members are spliced in right after the envelope, so each string has to begin with its
    // own comma.
    const auto decodes = [&](const std::string& members) {
        return json::decodeText<NotebookLocalState>("{\"notebook\":\"n\",\"envelope\":" + envelopeJson + members + "}")
            .hasValue();
    };
    EXPECT_TRUE(decodes(R"(,"revision":0,"completedSetup":false,"future":1)"));
    EXPECT_FALSE(decodes(R"(,"revision":0)")) << "no completedSetup";
    EXPECT_FALSE(decodes(R"(,"revision":"0","completedSetup":false)"));
    EXPECT_FALSE(decodes(R"(,"revision":0,"completedSetup":1)"));
}

TEST(LocalStateTest, CheckpointAndPendingForms) {
    EXPECT_EQ(*json::encodeText(Checkpoint{"n", 5, std::nullopt}), R"({"notebook":"n","revision":5})");
    EXPECT_EQ(*json::encodeText(Checkpoint{"n", 5, "m"}), R"({"notebook":"n","revision":5,"manifest":"m"})");
    EXPECT_EQ(*json::decodeText<Pending>(R"({"manifestID":"m","objects":["a","m"]})"), (Pending{"m", {"a", "m"}}));
    EXPECT_FALSE(json::decodeText<Pending>(R"({"manifestID":"m"})"));
    EXPECT_FALSE(json::decodeText<Checkpoint>(R"({"notebook":"n"})"));
}

TEST(LocalStateTest, TheEnvelopeTextIsSortedJsonInBase64AndReadsBack) {
    const auto text = *envelopeText(envelope());
    const auto json = encoding::base64Decode(text);
    ASSERT_TRUE(json);
    EXPECT_EQ(std::string(json->begin(), json->end()),
              R"({"account":"account-1","ciphertext":"AQID","notebook":"3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b",)"
              R"("salt":"BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc=","version":1})");
    EXPECT_EQ(*envelopeFromText(text), envelope());
    EXPECT_TRUE(envelopeFromText("not base64!").error().is(sealing::VaultError::invalidEnvelope));
}

TEST(LocalStateTest, TheReminderStartIsOneDecimalNumberAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<double> unixSeconds;
    };
    const Case cases[] = {
        {"1772357400", 1772357400.0},  {"1772357400.125", 1772357400.125},
        {"1.7723574e9", 1772357400.0}, {" 1772357400", std::nullopt},
        {"1772357400 ", std::nullopt}, {"1772357400\n", std::nullopt},
        {"1772357400s", std::nullopt}, {"", std::nullopt},
        {"nan", std::nullopt},         {"inf", std::nullopt},
        {"0x1p4", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = parseReminderStart(c.text);
        EXPECT_EQ(read.has_value(), c.unixSeconds.has_value()) << c.text;
        if (read && c.unixSeconds) {
            // Exact equality is fair here: an eighth, as in 1772357400.125, has an exact binary
            // form.
            EXPECT_EQ(read->unixSeconds(), *c.unixSeconds) << c.text;
        }
    }

    rizi::testing::TempDir root;
    EXPECT_EQ(readReminderStart(root.path()), std::nullopt);
    // Doubles of this size lie about 0.00000024 apart, so the literal is rounded before it is
    // stored. The check compares with the moment's own value, and only digits lost in the written
    // text can make it fail.
    const auto moment = Date::fromUnixSeconds(1772357400.123456789);
    ASSERT_TRUE(writeReminderStart(root.path(), moment));
    EXPECT_EQ(readReminderStart(root.path())->unixSeconds(), moment.unixSeconds()) << "the same double back";
    EXPECT_EQ(reminderStartText(Date::fromUnixSeconds(1772357400)), "1772357400");
}

}  // namespace
}  // namespace rizi::backup
