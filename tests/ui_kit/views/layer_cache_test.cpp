#include "ui_kit/views/layer_cache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rizi::ui_kit {
namespace {

struct Lamp {
    bool isOn = true;
    std::string style = "woven";
    bool operator==(const Lamp&) const = default;
};

// A picture is painted again exactly when its size, pixel ratio, scheme or settings differ from
// every one kept; the oldest goes first when the cache is full.
TEST(LayerCacheTest, APictureIsPaintedOncePerKeyAndTheOldestGoesFirst) {
    LayerCache<Lamp, int> cache(2);
    int paints = 0;
    const auto paint = [&] { return ++paints; };
    using Key = LayerCache<Lamp, int>::Key;
    const Key first{QSizeF(400, 300), 1, ColorScheme::light, Lamp{}};

    EXPECT_EQ(cache.picture(first, paint), 1);
    EXPECT_EQ(cache.picture(first, paint), 1);
    for (const Key& other :
         {Key{QSizeF(400, 301), 1, ColorScheme::light, Lamp{}}, Key{QSizeF(400, 300), 2, ColorScheme::light, Lamp{}},
          Key{QSizeF(400, 300), 1, ColorScheme::dark, Lamp{}},
          Key{QSizeF(400, 300), 1, ColorScheme::light, Lamp{false, "woven"}},
          Key{QSizeF(400, 300), 1, ColorScheme::light, Lamp{true, "globe"}}}) {
        const int before = paints;
        EXPECT_EQ(cache.picture(other, paint), before + 1);
        EXPECT_EQ(cache.picture(other, paint), before + 1) << "kept";
    }
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.picture(first, paint), paints) << "painted again: it went first";

    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    const int before = paints;
    EXPECT_EQ(cache.picture(first, paint), before + 1);
}

}  // namespace
}  // namespace rizi::ui_kit
