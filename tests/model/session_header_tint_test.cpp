/*
 * Checks the two ways of reading a tint name, where the strict lookup knows only the current names
 * and the stored read also maps four older ones and falls back to clear, and then the colours
 * behind two of the tints.
 */
#include "model/session_header_tint.hpp"
#include "ui_kit/session_header_tint_color.hpp"

#include <gtest/gtest.h>

namespace rizi::model {
namespace {

TEST(SessionHeaderTintTest, StoredNamesReadBackAndOlderOrUnknownNamesNeverFail) {
    for (const auto tint : kAllSessionHeaderTints) {
        EXPECT_EQ(sessionHeaderTintFromRawValue(rawValue(tint)), tint);
        EXPECT_EQ(readStoredSessionHeaderTint(rawValue(tint)), tint);
    }
    struct Case {
        const char* stored;
        SessionHeaderTint read;
    };
    // "teal" reads as green, but "Blue" with a capital matches neither a current nor an older name
    // and becomes clear.
    for (const auto& c : {Case{"teal", SessionHeaderTint::green}, Case{"amber", SessionHeaderTint::orange},
                          Case{"rose", SessionHeaderTint::red}, Case{"violet", SessionHeaderTint::purple},
                          Case{"Blue", SessionHeaderTint::clear}, Case{"", SessionHeaderTint::clear}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(readStoredSessionHeaderTint(c.stored), c.read);
    }
    // Only the current names construct a tint from a raw value.
    EXPECT_EQ(sessionHeaderTintFromRawValue("teal"), std::nullopt);
    // The clear tint has no colour at all, which is why the result is optional and blue is
    // asserted before its components are read.
    EXPECT_EQ(ui_kit::sessionHeaderTintColor(SessionHeaderTint::clear), std::nullopt);
    const auto blue = ui_kit::sessionHeaderTintColor(SessionHeaderTint::blue);
    ASSERT_TRUE(blue);
    EXPECT_DOUBLE_EQ(blue->red, 0.32);
    EXPECT_DOUBLE_EQ(blue->blue, 0.76);
}

}  // namespace
}  // namespace rizi::model
