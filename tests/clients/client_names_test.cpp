/*
 * Checks how client names are cut into search words, shown, matched and ordered, and how sessions
 * are ordered, mostly through tables of inputs and expected results. The helpers build folders
 * with fixed identifiers and turn search results back into the names a user would see. Names
 * decide the order of clients and identifier text settles ties, so many inputs pair the two in
 * opposite directions to show which one decided.
 */
#include "clients/client_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/folder.hpp"

namespace rizi::clients {
namespace {

// Ordering follows the locale's collation: tests pin one.
constexpr std::string_view kClientNamesTestLocale = "en_US";

// The parsed identifier is dereferenced unchecked, so `id` must be well-formed text.
std::shared_ptr<model::Folder> namedClient(std::string name, std::string_view id) {
    auto client = std::make_shared<model::Folder>();
    client->setId(*Uuid::parse(id));
    client->setName(std::move(name));
    return client;
}

// Dereferences each entry, so it relies on the search having dropped null clients. Blank names
// come back as "Unnamed client".
std::vector<std::string> shownNames(const std::vector<std::shared_ptr<model::Folder>>& clients) {
    std::vector<std::string> names;
    for (const auto& client : clients) names.push_back(clientName(client->name()));
    return names;
}

TEST(ClientNamesTest, SearchWordsCutAtEveryKindOfWhiteSpace) {
    EXPECT_EQ(searchWords("  Jo  Ann\tLee\n"), (std::vector<std::string>{"Jo", "Ann", "Lee"}));
    // A no-break space and a line separator: both take several bytes in UTF-8, so a test of single
    // ASCII characters would not cut here.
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
    // Initials keep the case they were typed in, and a hyphen does not start a new word: "jean-luc
    // picard" gives "j p". A blank name shows the same placeholder whether or not names are
    // hidden.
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

TEST(ClientNamesTest, SearchKeepsClientsContainingEveryWordInTheirOrder) {
    // Neither the list's own order nor its identifiers match the expected order: José has the
    // lowest identifier yet comes third by name. The null entry must be skipped.
    const std::vector<std::shared_ptr<model::Folder>> clients = {
        namedClient("  Mary Ann Smith ", "30000000-0000-0000-0000-000000000000"),
        namedClient("Jos\u00E9 N\u00FA\u00F1ez", "10000000-0000-0000-0000-000000000000"),
        nullptr,
        namedClient(" \t", "20000000-0000-0000-0000-000000000000"),
        namedClient("Annabel Lee", "40000000-0000-0000-0000-000000000000"),
        namedClient("\u00C9mile Bo", "50000000-0000-0000-0000-000000000000"),
    };
    // The blank client sorts by the placeholder it shows, which puts it after Mary.
    const std::vector<std::string> everyone = {"Annabel Lee", "\u00C9mile Bo", "Jos\u00E9 N\u00FA\u00F1ez",
                                               "Mary Ann Smith", "Unnamed client"};
    struct Case {
        const char* query;
        std::vector<std::string> found;
    };
    // Words match inside names, so "ann" finds both Annabel and Mary Ann. Each word must be found:
    // "ann x" fails on its second word although the first matches.
    const Case cases[] = {
        {"ann smi", {"Mary Ann Smith"}},
        {"smi ann", {"Mary Ann Smith"}},  // any order
        {"ann x", {}},
        {"ANN", {"Annabel Lee", "Mary Ann Smith"}},
        {"\u00E1nn", {"Annabel Lee", "Mary Ann Smith"}},
        {"a\u0301nn", {"Annabel Lee", "Mary Ann Smith"}},     // decomposed accent
        {"ann\u00A0ANN", {"Annabel Lee", "Mary Ann Smith"}},  // one word twice
        {"jose nunez", {"Jos\u00E9 N\u00FA\u00F1ez"}},
        {"EMILE", {"\u00C9mile Bo"}},
        {"unnamed", {"Unnamed client"}},  // a blank name is found by what it shows
        {"\u0301", {}},                   // folds to nothing: contained nowhere
        {"", everyone},
        {" \t\n", everyone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownNames(matchingClients(clients, c.query, kClientNamesTestLocale)), c.found) << c.query;
    }
}

TEST(ClientNamesTest, ClientsAreOrderedByCollatedNameThenIdentifierText) {
    const char* const low = "0F000000-0000-0000-0000-000000000000";
    const char* const high = "A0000000-0000-0000-0000-000000000000";
    struct Case {
        const char* aName;
        const char* aID;
        const char* bName;
        const char* bID;
        bool precedes;
    };
    // Where different names put a first, a has the higher identifier, so an order by identifier
    // alone would fail those rows. The last row compares a client with itself and must be false,
    // as sorting needs a strict order.
    const Case cases[] = {
        {"Client 2", high, "Client 10", low, true},  // digits by their value
        {"Client 10", low, "Client 2", high, false},
        {"\u00C9mile", high, "Eve", low, true},  // accents sort with their letter, not by bytes
        {"Ann", low, "Ann", high, true},         // the same name: identifier text
        {"Ann", high, "Ann", low, false},
        {" Ann\n", high, "Ann", low, false},  // compared trimmed
        {"", low, " \t", high, true},         // both "Unnamed client"
        {" ", high, "Unnamed client", low, false},
        {"Ann", low, "Ann", low, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clientPrecedes(c.aName, *Uuid::parse(c.aID), c.bName, *Uuid::parse(c.bID), kClientNamesTestLocale),
                  c.precedes)
            << c.aName << " " << c.aID << " / " << c.bName << " " << c.bID;
    }

    // A search lists its clients in that same order.
    std::vector<std::shared_ptr<model::Folder>> clients = {
        namedClient("Client 10", "00000000-0000-0000-0000-000000000001"),
        namedClient("", "B0000000-0000-0000-0000-000000000000"),
        namedClient("Client 2", "0A000000-0000-0000-0000-000000000000"),
        namedClient("Client 2", "00000000-0000-0000-0000-0000000000FF"),
        namedClient("  ", "0B000000-0000-0000-0000-000000000000"),
        namedClient("Client 2", "9F000000-0000-0000-0000-000000000000"),
    };
    const auto listed = matchingClients(clients, "", kClientNamesTestLocale);
    // Identifiers are compared because several clients here share a name, and names alone could
    // not show how the ties were settled.
    std::vector<std::string> ids;
    for (const auto& client : listed) ids.push_back(client->id().toString());
    // The identifier ending in 01 is the lowest of all but belongs to "Client 10", so it follows
    // all three "Client 2" entries. The two blank names come last, 0B before B0.
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "00000000-0000-0000-0000-0000000000FF", "0A000000-0000-0000-0000-000000000000",
                       "9F000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000001",
                       "0B000000-0000-0000-0000-000000000000", "B0000000-0000-0000-0000-000000000000"}));
    // Checks that the overload taking whole folders agrees with the order the search produced.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        return clientPrecedes(*a, *b, kClientNamesTestLocale);
    }));
}

TEST(ClientNamesTest, SessionsAreListedNewestFirstAndEqualDatesByIdentifierText) {
    const auto a = *Uuid::parse("0A000000-0000-0000-0000-000000000000");
    const auto b = *Uuid::parse("B0000000-0000-0000-0000-000000000000");
    // The newer session has the higher identifier, so the date must decide before the identifier
    // is looked at.
    EXPECT_TRUE(sessionPrecedes(Date::fromReferenceSeconds(20), b, Date::fromReferenceSeconds(10), a));
    EXPECT_FALSE(sessionPrecedes(Date::fromReferenceSeconds(10), a, Date::fromReferenceSeconds(20), b));
    EXPECT_TRUE(sessionPrecedes(Date::fromReferenceSeconds(10), a, Date::fromReferenceSeconds(10), b));
    EXPECT_FALSE(sessionPrecedes(Date::fromReferenceSeconds(10), b, Date::fromReferenceSeconds(10), a));
    // Equal date and identifier: neither precedes the other, which keeps the order strict.
    EXPECT_FALSE(sessionPrecedes(Date::fromReferenceSeconds(10), a, Date::fromReferenceSeconds(10), a));
}

}  // namespace
}  // namespace rizi::clients
