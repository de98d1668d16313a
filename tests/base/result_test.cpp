/*
 * Exercises Result through a function that halves even numbers and fails on odd ones: reading
 * either side, falling back to a default, a void success and a move-only value.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rizi {
namespace {

struct Oops {
    std::string sentence;
};

Result<int, Oops> half(int value) {
    if (value % 2 != 0) {
        return fail(Oops{"odd"});
    }
    return value / 2;
}

TEST(ResultTest, CarriesValueOrError) {
    auto good = half(4);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 2);
    auto bad = half(3);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().sentence, "odd");
    EXPECT_EQ(bad.valueOr(-1), -1);

    Result<void, Oops> ok;
    EXPECT_TRUE(ok);
    Result<void, Oops> refused = fail(Oops{"no"});
    EXPECT_EQ(refused.error().sentence, "no");

    Result<std::unique_ptr<int>, Oops> moveOnly = std::make_unique<int>(7);
    // value() is called on an rvalue so that the unique_ptr can be moved out; a copy wouldn't
    // compile.
    auto owned = std::move(moveOnly).value();
    EXPECT_EQ(*owned, 7);
}

TEST(ResultDeathTest, ReadingTheWrongSideIsAContractViolation) {
    // 3 is odd, so half returns the error side and value() has nothing to give.
    EXPECT_DEATH({ (void)half(3).value(); }, "Contract violation kind=precondition");
}

}  // namespace
}  // namespace rizi
