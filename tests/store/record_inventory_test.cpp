/*
 * Checks an inventory that keeps its digest current through changes against a digest computed
 * afresh from a plain map. A change goes to both sides, through apply on the inventory and by hand
 * on the map, and the two hex digests must then agree. The map iterates in id order, so it also
 * serves as the reference for the order of the entries.
 */
#include "store/record_inventory.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "base/encoding.hpp"
#include "store/record_database.hpp"

namespace rizi::store {
namespace {

using Entry = RecordInventory::Entry;

crypto::Sha256Digest digestOf(const std::string& text) {
    return crypto::sha256(text);
}

std::string idOf(std::size_t number) {
    return encoding::hexEncode(crypto::sha256(std::to_string(number)));
}

// The same digest computed the plain way, from a map in id order.
std::string plainDigest(const std::map<std::string, crypto::Sha256Digest>& digests) {
    std::vector<std::string> ids;
    for (const auto& [id, digest] : digests) ids.push_back(id);
    return EncryptedRecordDatabase::inventoryDigest(digests, ids).digest;
}

// Enough entries for several kept hasher states, so a change in the middle resumes from one.
class RecordInventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<Entry> entries;
        // Ids are hashes of the numbers, so neighbouring numbers land far apart in id order.
        // Filling the map first sorts them, and the entries are then handed to the inventory in
        // that order.
        for (std::size_t number = 0; number < 7000; ++number) expected[idOf(number)] = digestOf("v0" + idOf(number));
        for (const auto& [id, digest] : expected) entries.push_back(Entry{id, digest});
        inventory = RecordInventory(std::move(entries));
        ASSERT_EQ(encoding::hexEncode(inventory.digest()), plainDigest(expected));
    }

    std::map<std::string, crypto::Sha256Digest> expected;
    RecordInventory inventory;
};

TEST_F(RecordInventoryTest, EveryChangeAndItsUndoGiveTheDigestOfTheWholeListComputedAfresh) {
    // The fixed seed makes every run pick the same ids, so a failing round can be repeated.
    std::mt19937 random(7);
    const auto existing = [&] {
        auto at = expected.begin();
        std::advance(at, static_cast<long>(random() % expected.size()));
        return at->first;
    };
    for (int round = 0; round < 40; ++round) {
        // Copied before the map is touched, since an odd round puts this state back after the
        // revert.
        const auto before = expected;
        std::vector<Entry> upserts;
        std::vector<std::string> deletes;
        const auto changed = existing();
        upserts.push_back(Entry{changed, digestOf("round" + std::to_string(round))});
        // Setup used the numbers 0 to 6999, so 100000 and up give ids the inventory has not seen,
        // and this upsert inserts instead of replacing.
        if (round % 3 == 0) upserts.push_back(Entry{idOf(100000 + round), digestOf("new")});
        if (round % 4 == 0) deletes.push_back(existing());
        // An id that was never stored: erasing it from the map does nothing, and apply must treat
        // it the same way.
        if (round % 5 == 0) deletes.push_back("not-an-id");
        if (round % 7 == 0) {  // upserted and deleted in one save: it ends removed
            upserts.push_back(Entry{idOf(200000 + round), digestOf("gone")});
            deletes.push_back(idOf(200000 + round));
        }
        // Upserts go in before deletes. In round 7 the id of 200007 is in both lists, and the
        // other order would leave it in the map.
        for (const auto& entry : upserts) expected[entry.id] = entry.digest;
        for (const auto& id : deletes) expected.erase(id);

        auto undo = inventory.apply(upserts, deletes);
        ASSERT_EQ(inventory.size(), expected.size());
        ASSERT_EQ(encoding::hexEncode(inventory.digest()), plainDigest(expected)) << "round " << round;
        ASSERT_NE(inventory.find(changed), nullptr);

        if (round % 2 == 1) {  // the write failed: everything is as it was
            // Even rounds keep their change, so later rounds start from a list that has already
            // been altered many times.
            inventory.revert(std::move(undo));
            expected = before;
            ASSERT_EQ(encoding::hexEncode(inventory.digest()), plainDigest(expected)) << "undo of round " << round;
        }
    }
    std::vector<Entry> all;
    for (const auto& [id, digest] : expected) all.push_back(Entry{id, digest});
    EXPECT_EQ(std::vector<Entry>(inventory.entries().begin(), inventory.entries().end()), all);
}

TEST(RecordInventoryEdges, EmptyFirstAndLastPositions) {
    RecordInventory inventory;
    std::map<std::string, crypto::Sha256Digest> expected;
    EXPECT_EQ(encoding::hexEncode(inventory.digest()), plainDigest(expected));
    // Given as m, a, z on purpose: apply has to put them in id order itself to match the map's a,
    // m, z.
    auto undo = inventory.apply({Entry{"m", digestOf("m")}, Entry{"a", digestOf("a")}, Entry{"z", digestOf("z")}}, {});
    expected = {{"a", digestOf("a")}, {"m", digestOf("m")}, {"z", digestOf("z")}};
    EXPECT_EQ(encoding::hexEncode(inventory.digest()), plainDigest(expected));
    // Removes the first and the last entry at once and leaves only the middle one. The undo is
    // dropped because this change stays.
    static_cast<void>(inventory.apply({}, {"a", "z"}));
    expected = {{"m", digestOf("m")}};
    EXPECT_EQ(encoding::hexEncode(inventory.digest()), plainDigest(expected));
    EXPECT_EQ(inventory.find("a"), nullptr);
    static_cast<void>(inventory.apply({Entry{"m", digestOf("later")}, Entry{"m", digestOf("last")}}, {}));
    EXPECT_EQ(*inventory.find("m"), digestOf("last")) << "the last upsert of an id wins";
}

}  // namespace
}  // namespace rizi::store
