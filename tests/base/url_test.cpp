/*
 * Runs localFilePath over a table of addresses, where only a file address with an absolute path on
 * this machine gives a path.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/url.hpp"

namespace rizi::url {
namespace {

TEST(UrlTest, AFileAddressGivesItsDecodedLocalPathAndNothingElseDoes) {
    // The scheme matches in either case, an empty host and localhost both mean this machine, and a
    // query or fragment is dropped.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"file:///home/ana/Jane%20Roe%2C%20second.dedo", "/home/ana/Jane Roe, second.dedo"},
        {"FILE://localhost/tmp/a.dedo", "/tmp/a.dedo"},
        {"file:///tmp/%C3%A9t%C3%A9.dedo", "/tmp/\xC3\xA9t\xC3\xA9.dedo"},
        {"file:///tmp/a.dedo?x=1#top", "/tmp/a.dedo"},
        {"file://server/share/a.dedo", std::nullopt},  // another computer's file
        {"file:a.dedo", std::nullopt},
        {"file:///tmp/a%00.dedo", std::nullopt},  // a NUL would cut the path short
        {"https://share.example/s/abc", std::nullopt},
        {"/tmp/a.dedo", std::nullopt},
    };
    for (const auto& [address, path] : cases) EXPECT_EQ(localFilePath(address), path) << address;
}

}  // namespace
}  // namespace rizi::url
