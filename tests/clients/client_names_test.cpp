#include "clients/client_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rizi::clients {
namespace {

TEST(ClientNamesTest, SearchWordsCutAtEveryKindOfWhiteSpace) {
    EXPECT_EQ(searchWords("  Jo  Ann\tLee\n"), (std::vector<std::string>{"Jo", "Ann", "Lee"}));
    EXPECT_EQ(searchWords("Ann\u00A0Lee\u2028Jo"), (std::vector<std::string>{"Ann", "Lee", "Jo"}));
    EXPECT_TRUE(searchWords("").empty());
    EXPECT_TRUE(searchWords(" \t\n ").empty());
}

TEST(ClientNamesTest, DisplayNamesShowInitialsOnlyWhileNamesAreHidden) {
    struct Case {
        const char* name;
        bool hide;
        const char* shown;
    };
    const Case cases[] = {
        {"  Mary Ann Smith ", false, "Mary Ann Smith"},
        {"  Mary Ann Smith ", true, "M A S"},
        {"Cher", true, "C"},
        {"jean-luc picard", true, "j p"},
        {"E\u0301lodie durand", true, "E\u0301 d"},  // the accent stays with its letter
        {"\u00C9lodie durand", true, "\u00C9 d"},
        {" \n", true, "Unnamed client"},
        {"", false, "Unnamed client"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clientDisplayName(c.name, c.hide), c.shown) << c.name << " hidden " << c.hide;
    }
}

TEST(ClientNamesTest, SessionsAreListedNewestFirstAndEqualDatesByIdentifierText) {
    const auto a = *Uuid::parse("0A000000-0000-0000-0000-000000000000");
    const auto b = *Uuid::parse("B0000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(sessionPrecedes(Date::fromReferenceSeconds(20), b, Date::fromReferenceSeconds(10), a));
    EXPECT_FALSE(sessionPrecedes(Date::fromReferenceSeconds(10), a, Date::fromReferenceSeconds(20), b));
    EXPECT_TRUE(sessionPrecedes(Date::fromReferenceSeconds(10), a, Date::fromReferenceSeconds(10), b));
    EXPECT_FALSE(sessionPrecedes(Date::fromReferenceSeconds(10), b, Date::fromReferenceSeconds(10), a));
    EXPECT_FALSE(sessionPrecedes(Date::fromReferenceSeconds(10), a, Date::fromReferenceSeconds(10), a));
}

}  // namespace
}  // namespace rizi::clients
