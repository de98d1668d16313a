#include "model/up_next_record.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.hpp"

namespace rizi::sessions {
namespace {

using rizi::testing::bytes;
using rizi::testing::text;

const std::string kCard =
    R"({"id":"C1000000-0000-4000-8000-000000000001","templateID":"CA160000-0000-0000-0000-000000000001",)"
    R"("snapshot":{"id":"CA160000-0000-0000-0000-000000000001","title":"Homework","prompt":"List homework.",)"
    R"("format":"checklist","color":"green","runsByDefault":false},"state":"queued","hasUserEdits":false,)"
    R"("runID":"12000000-0000-4000-8000-000000000001","generationSource":"default"})";

// The second record has a key this version does not know and a lower-case id; both survive.
const std::string kRecords =
    R"([{"id":"0A000000-0000-4000-8000-000000000001","afterSessionID":"5E550000-0000-4000-8000-000000000001",)"
    R"("createdAt":794000000.5,"cards":[)" +
    kCard +
    R"(],"generated":false},{"id":"0a000000-0000-4000-8000-000000000002","createdAt":0.0,"cards":[],)"
    R"("generated":true,"layout":{"columns":2}}])";

TEST(UpNextRecordTest, RecordsAreKeptWholeAndWrittenBackByteForByte) {
    const auto records = decodeUpNextRecords(bytes(kRecords));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2U);
    EXPECT_EQ((*records)[0].afterSessionID(), Uuid::parse("5E550000-0000-4000-8000-000000000001"));
    EXPECT_FALSE((*records)[1].afterSessionID());
    const auto encoded = encodeUpNextRecords(*records);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(text(*encoded), kRecords);

    // Pruning by session, as the session store does, keeps the others untouched.
    std::vector<UpNextRecord> kept;
    for (const auto& record : *records) {
        if (record.afterSessionID() != Uuid::parse("5E550000-0000-4000-8000-000000000001")) {
            kept.push_back(record);
        }
    }
    EXPECT_EQ(text(*encodeUpNextRecords(kept)), "[" + kRecords.substr(kRecords.find(R"({"id":"0a)")));
    EXPECT_EQ(text(*encodeUpNextRecords({})), "[]");
}

TEST(UpNextRecordTest, AbsentDataIsAnEmptyListAndBadDataIsNothing) {
    const auto absent = decodeUpNextRecords(std::nullopt);
    ASSERT_TRUE(absent);
    EXPECT_TRUE(absent->empty());

    auto record = [](std::string_view fields) {
        return R"([{"id":"0A000000-0000-4000-8000-000000000001",)" + std::string(fields) + "}]";
    };
    const struct {
        const char* name;
        std::string data;
    } unreadable[] = {
        {"empty bytes", ""},
        {"not JSON", "[{"},
        {"an object, not an array", R"({"records":[]})"},
        {"record without generated", record(R"("createdAt":0,"cards":[])")},
        {"record without createdAt", record(R"("cards":[],"generated":false)")},
        {"afterSessionID not a UUID", record(R"("afterSessionID":"x","createdAt":0,"cards":[],"generated":false)")},
        {"card without runID",
         record(R"("createdAt":0,"cards":[{"id":"C1000000-0000-4000-8000-000000000001",)"
                R"("snapshot":{"id":"CA160000-0000-0000-0000-000000000001","title":"t","prompt":"p",)"
                R"("format":"checklist","color":"green","runsByDefault":false},"state":"queued",)"
                R"("hasUserEdits":false}],"generated":false)")},
        {"record that is not an object", "[1]"},
    };
    for (const auto& c : unreadable) {
        EXPECT_FALSE(decodeUpNextRecords(bytes(c.data))) << c.name;
    }

    const auto nullSession =
        decodeUpNextRecords(bytes(record(R"("afterSessionID":null,"createdAt":0,"cards":[],"generated":false)")));
    ASSERT_TRUE(nullSession);
    EXPECT_FALSE(nullSession->at(0).afterSessionID());
}

}  // namespace
}  // namespace rizi::sessions
