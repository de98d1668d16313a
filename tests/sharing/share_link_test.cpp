// Share links read strictly and written back, and the one pending link in a real keyring.

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "base/encoding.hpp"
#include "sharing/pending_share_store.hpp"
#include "sharing/share_link.hpp"

namespace rizi::sharing {
namespace {

// Checks how a share link is parsed and written, and how one route is kept in the keyring. The
// helpers build matching halves of a link: someKey() gives the raw key, keyText() the same bytes
// as link text, and link() puts the scheme and host before a path. Parsing tests compare whole
// routes or exact errors, so the order in which the parser checks things is part of what they fix.
// The store tests use an item of their own, which the fixture removes afterwards.
constexpr std::string_view kID = "3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b";

// With the default start the key is f0 to ff followed by 00 to 0f. Another start gives a second,
// different key.
std::array<std::uint8_t, 32> someKey(std::uint8_t start = 0xf0) {
    std::array<std::uint8_t, 32> key{};
    std::iota(key.begin(), key.end(), start);  // wraps: both "-" and "_" appear in its text
    return key;
}

// At 32 bytes this is the text of someKey() with its default start, so the two can be compared.
// Other lengths give well-formed text for keys of the wrong size.
std::string keyText(std::size_t length = 32) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xf0});
    return encoding::base64UrlEncode(bytes);
}

std::string link(std::string_view rest) {
    return "https://" + std::string(shareHost()) + std::string(rest);
}

TEST(ShareLinkTest, WrittenLinkReadsBackAsTheSameRoute) {
    for (const std::int64_t version : {1, 2}) {
        const DedoShareRoute route(*Uuid::parse(kID), someKey(), version);
        const auto written = route.url();
        // Writing has one fixed form, with the version before the key and no padding, although
        // reading accepts more. The 32 key bytes are 256 bits, which at 6 bits a character need 43
        // characters.
        EXPECT_EQ(written, link("/s/" + std::string(kID) + "#v=" + std::to_string(version) + "&k=" + keyText()));
        EXPECT_EQ(keyText().size(), 43U);
        const auto read = DedoShareRoute::parse(written);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, route);
    }
}

TEST(ShareLinkTest, ReadsEachAcceptedForm) {
    const DedoShareRoute expected(*Uuid::parse(kID), someKey(), 2);
    std::string upperID(kID);
    for (char& c : upperID) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string upperHost(shareHost());
    for (char& c : upperHost) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string id(kID);
    const auto key = someKey();
    const auto padded = encoding::base64Encode(std::span<const std::uint8_t>(key));
    // Reading is lenient on these points: letter case in the scheme, host and identifier, the
    // order of the two fragment members, a trailing or doubled slash, a plus sign before the
    // version, and either base64 alphabet with padding. Each must give the same route as the plain
    // form.
    const std::string addresses[] = {
        "HTTPS://" + upperHost + "/s/" + upperID + "#k=" + keyText() + "&v=2",
        link("/s/" + id + "/#v=2&k=" + keyText()),
        link("//s//" + id + "#v=2&k=" + keyText()),
        link("/s/" + id + "#v=+2&k=" + keyText()),
        link("/s/" + id + "#v=2&k=" + padded),  // the standard alphabet, padded, 44 characters
        link("/s/" + id + "#v=2&k=" + encoding::base64UrlEncode(std::span<const std::uint8_t>(key), true)),
    };
    for (const auto& address : addresses) {
        const auto read = DedoShareRoute::parse(address);
        ASSERT_TRUE(read) << address;
        EXPECT_EQ(*read, expected) << address;
    }
}

TEST(ShareLinkTest, RefusesEveryOtherForm) {
    const std::string id(kID);
    const std::string key = keyText();
    const auto invalid = DedoShareLinkError::invalidLink;
    const auto unsupported = DedoShareLinkError::unsupportedFormat;
    // Most entries change one thing in a valid link. Even the default port 443, written out, is
    // refused. Versions 3, 0 and -1 are numbers and so unsupported, but the 20-digit one does not
    // fit in 64 bits and is invalid. Member names are checked before the version, so "v=3&x=" is
    // invalid. Keys of 31 and 33 bytes decode well but have the wrong length.
    const std::pair<std::string, DedoShareLinkError> cases[] = {
        {"not a link", invalid},
        {"http://" + std::string(shareHost()) + "/s/" + id + "#v=2&k=" + key, invalid},
        {"https://elsewhere.example/s/" + id + "#v=2&k=" + key, invalid},
        {"https://" + std::string(shareHost()) + ":443/s/" + id + "#v=2&k=" + key, invalid},
        {"https://user@" + std::string(shareHost()) + "/s/" + id + "#v=2&k=" + key, invalid},
        {"https://user:secret@" + std::string(shareHost()) + "/s/" + id + "#v=2&k=" + key, invalid},
        {link("/s/" + id + "?x=1#v=2&k=" + key), invalid},
        {link("/s/" + id + "/more#v=2&k=" + key), invalid},
        {link("/S/" + id + "#v=2&k=" + key), invalid},
        {link("/s/" + id.substr(1) + "#v=2&k=" + key), invalid},
        {link("/s/" + id), invalid},
        {link("/s/" + id + "#v=2"), invalid},
        {link("/s/" + id + "#v=2&k=" + key + "&x=1"), invalid},
        {link("/s/" + id + "#v=2&&k=" + key), invalid},
        {link("/s/" + id + "#v=2&v=" + key), invalid},
        {link("/s/" + id + "#v=two&k=" + key), invalid},
        {link("/s/" + id + "#v=&k=" + key), invalid},
        {link("/s/" + id + "#v&k=" + key), invalid},
        {link("/s/" + id + "#v=99999999999999999999&k=" + key), invalid},
        {link("/s/" + id + "#v=3&k=" + key), unsupported},
        {link("/s/" + id + "#v=0&k=" + key), unsupported},
        {link("/s/" + id + "#v=-1&k=" + key), unsupported},
        {link("/s/" + id + "#v=3&x=" + key), invalid},
        {link("/s/" + id + "#v=3&k=!!"), unsupported},  // the version is checked before the key
        {link("/s/" + id + "#v=2&k=" + keyText(31)), invalid},
        {link("/s/" + id + "#v=2&k=" + keyText(33)), invalid},
        {link("/s/" + id + "#v=2&k=" + key.substr(0, 42) + "!"), invalid},
        {link("/s/" + id + "#v=2&k"), invalid},
    };
    for (const auto& [address, error] : cases) {
        const auto read = DedoShareRoute::parse(address);
        ASSERT_FALSE(read) << address;
        EXPECT_EQ(read.error(), error) << address;
    }
}

class PendingShareStoreTest : public ::testing::Test {
protected:
    // The item's name is random, so nothing would ever overwrite it. Without this call each run
    // would leave an entry in the keyring.
    ~PendingShareStoreTest() override { static_cast<void>(store.clear()); }

    // One item per test: the tests share the keyring daemon and may run at once.
    DedoPendingShareStore store{"com.varnel.zudovadudod.pending-share.test." + Uuid::random().toString(), "current"};
};

TEST_F(PendingShareStoreTest, KeepsOnlyTheLastLinkSaved) {
    EXPECT_FALSE(store.load());
    // Clearing an empty store counts as success, so callers need not check first whether a link is
    // there.
    EXPECT_TRUE(store.clear());
    const DedoShareRoute first(*Uuid::parse(kID), someKey(), 1);
    // Identifier, key and version all differ from the first route, so the comparison after loading
    // would expose any part left over from it.
    const DedoShareRoute second(Uuid::random(), someKey(7), 2);
    ASSERT_TRUE(store.save(first));
    ASSERT_TRUE(store.save(second));
    EXPECT_EQ(store.load(), second);
    ASSERT_TRUE(store.clear());
    EXPECT_FALSE(store.load());
}

TEST_F(PendingShareStoreTest, AnItemThatNoLongerReadsAsALinkLoadsAsNone) {
    const secrets::SecretItems items("com.varnel.zudovadudod.pending-share", {"service", "account"});
    const DedoShareRoute route(*Uuid::parse(kID), someKey(), 2);
    // The link is well formed except for its host, which the parser refuses. It stands for an item
    // saved when links used another host.
    const auto elsewhere = route.url("old-share.example");
    // Stored through the keyring directly, since save() writes links with the current host. The
    // service and account attributes must match those the store looks up, or load() would find
    // nothing and the test would pass for the wrong reason.
    ASSERT_TRUE(items.store(store.service(), encoding::asBytes(elsewhere),
                            {{"service", store.service()}, {"account", "current"}}));
    EXPECT_FALSE(store.load());
    // Loading only reads: the unreadable item is ignored, not deleted, and stays until it is
    // overwritten or cleared.
    EXPECT_TRUE(items.lookup({{"service", store.service()}, {"account", "current"}}).value().has_value());
}

}  // namespace
}  // namespace rizi::sharing
