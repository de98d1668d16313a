// A record's properties by name: whatever order the names come in, they are kept sorted and
// found again, and a name given twice keeps its first value, as the tree map before it did (the
// stored text is written in this order, and the golden files pin it).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/name_map.hpp"

namespace rizi::model::name_map_test {
namespace {

std::vector<std::string> namesOf(const NameMap<int>& map) {
    std::vector<std::string> names;
    for (const auto& [name, value] : map) names.push_back(name + "=" + std::to_string(value));
    return names;
}

TEST(NameMapTest, KeepsNamesSortedWhateverTheirOrderAndTheFirstOfAName) {
    struct Case {
        std::vector<std::string> added;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{"a", "b", "c"}, {"a=0", "b=1", "c=2"}},
        {{"c", "b", "a"}, {"a=2", "b=1", "c=0"}},
        {{"title", "id", "createdAt", "title", "id"}, {"createdAt=2", "id=1", "title=0"}},
        // A name that is a prefix of another sorts first and is a name of its own.
        {{"startTime", "start", "startTimeZone"}, {"start=1", "startTime=0", "startTimeZone=2"}},
    };
    for (const auto& each : cases) {
        NameMap<int> map;
        for (std::size_t index = 0; index < each.added.size(); ++index) {
            map.emplace(std::string(each.added[index]), static_cast<int>(index));
        }
        EXPECT_EQ(namesOf(map), each.expected);
    }
}

TEST(NameMapTest, FindsAddsAndErasesByName) {
    NameMap<int> map{{"b", 2}, {"a", 1}, {"b", 3}};
    EXPECT_EQ(namesOf(map), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(map.at("b"), 2);
    EXPECT_EQ(map.find("ab"), map.end());
    EXPECT_FALSE(map.contains(""));
    EXPECT_THROW((void)map.at("c"), std::out_of_range);

    map["c"] += 5;  // a new name starts from its value's default
    map["a"] += 5;
    EXPECT_EQ(namesOf(map), (std::vector<std::string>{"a=6", "b=2", "c=5"}));

    EXPECT_EQ(map.erase("b"), 1u);
    EXPECT_EQ(map.erase("b"), 0u);
    EXPECT_EQ(namesOf(map), (std::vector<std::string>{"a=6", "c=5"}));
    EXPECT_EQ(map, (NameMap<int>{{"c", 5}, {"a", 6}}));
}

}  // namespace
}  // namespace rizi::model::name_map_test
