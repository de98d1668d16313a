/*
 * Runs a table of single lines through parseHeaderLine and compares the whole optional, so a
 * refused line must give nothing and not an empty header. isStatusLine is then tried on one line
 * of each kind.
 */
#include "base/http_header_line.hpp"

#include <gtest/gtest.h>

namespace rizi::http {
namespace {

TEST(HttpHeaderLineTest, ALineGivesItsLowerCaseNameAndTrimmedValueOrNothing) {
    struct Case {
        std::string_view line;
        std::optional<HeaderLine> expected;
    };
    // The value starts after the first colon, so the later colons of the Location value stay in
    // it. White space is trimmed after the colon but refuses the line before it, as does a NUL or
    // a bare CR inside the value. The NUL row passes length 12 because a view made from the
    // literal alone would end at the NUL.
    const std::vector<Case> cases = {
        {"Content-Type: application/json\r\n", HeaderLine{"content-type", "application/json"}},
        {"X-Note:\t spaced out \t\r\n", HeaderLine{"x-note", "spaced out"}},
        {"Location: https://a.test/x?y=1:2\n", HeaderLine{"location", "https://a.test/x?y=1:2"}},
        {"Empty:\r\n", HeaderLine{"empty", ""}},
        {std::string_view("X-Text: caf\xc3\xa9\r\n"), HeaderLine{"x-text", "caf\xc3\xa9"}},
        {"HTTP/1.1 200 OK\r\n", std::nullopt},
        {"HTTP/2 302\r\n", std::nullopt},
        {"\r\n", std::nullopt},
        {"", std::nullopt},
        {"no colon here\r\n", std::nullopt},
        {": no name\r\n", std::nullopt},
        {" folded: continuation\r\n", std::nullopt},
        {"Bad Name: value\r\n", std::nullopt},
        {"Name : value\r\n", std::nullopt},
        {std::string_view("X-Nul: a\0b\r\n", 12), std::nullopt},
        {"X-Split: a\rInjected: b\r\n", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.line));
        EXPECT_EQ(parseHeaderLine(testCase.line), testCase.expected);
    }
    EXPECT_TRUE(isStatusLine("HTTP/1.1 100 Continue\r\n"));
    EXPECT_FALSE(isStatusLine("Http-Thing: 1\r\n"));
}

}  // namespace
}  // namespace rizi::http
