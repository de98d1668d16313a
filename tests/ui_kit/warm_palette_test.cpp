/*
 * Pins the colours, the generated wall texture and the glow geometry behind the warm look. The
 * light scheme uses the fixed warm colours, while the dark one is compared with the system window
 * background. The expected values are exact wherever the palette defines them and have a tolerance
 * only where a result is rounded or averaged. A deliberate change to the palette or to the texture
 * generator therefore has to be made here as well.
 */
#include "ui_kit/warm_palette.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <span>

#include "base/crypto.hpp"
#include "base/encoding.hpp"

namespace rizi::ui_kit {
namespace {

TEST(ContrastTest, RatiosFollowTheRelativeLuminanceOfBothColours) {
    struct Case {
        Rgba first;
        Rgba second;
        double ratio;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {1, 1, 1, 1}, 21.0},
        {{1, 1, 1, 1}, {0, 0, 0, 1}, 21.0},  // either order
        {Rgba::fromBytes(45, 45, 45), Rgba::fromBytes(45, 45, 45), 1.0},
        {Rgba::fromBytes(118, 118, 118), {1, 1, 1, 1}, 4.54},  // the darkest grey that passes on white
        {Rgba::fromBytes(0, 122, 255), {1, 1, 1, 1}, 4.02},
    };
    // The expected ratios are rounded to two decimals, hence the tolerance of 0.01.
    for (const auto& c : cases) EXPECT_NEAR(contrastRatio(c.first, c.second), c.ratio, 0.01) << c.ratio;
    // Drawn over a background, a colour with opacity counts as the colour that shows.
    const Rgba shown = composited(Rgba{1, 1, 1, 0.5}, Rgba{0, 0, 0, 1});
    // Half of white over black: 0.5 * 1 + 0.5 * 0 = 0.5 per channel. The result is opaque because
    // the background is.
    EXPECT_DOUBLE_EQ(shown.red, 0.5);
    EXPECT_DOUBLE_EQ(shown.alpha, 1.0);
}

// Four bytes per pixel, of which the first stands for the grey, since the test below proves the
// three colour channels equal. An index past the end throws through at().
int greyAt(const WallTexture& texture, int pixel) {
    return texture.rgba.at(static_cast<std::size_t>(pixel) * 4);
}

// The first pixel comes from the state after one step: 73 * 1664525 + 1013904223 = 1135414548,
// whose top byte is 67, so the grey is 150 + 67 = 217. The largest remainder is 105, which keeps
// the greys between 150 and 255.
TEST(WallTextureTest, GeneratedBytesArePinned) {
    const WallTexture& texture = WarmPalette::wallTexture();
    EXPECT_EQ(&texture, &WarmPalette::wallTexture()) << "made once per process";
    EXPECT_EQ(texture.rgba, WarmPalette::makeWallTexture().rgba) << "the same bytes every time";

    // Values worked out from the sequence (seed 73, 1664525 s + 1013904223 mod 2^32, 150 + top byte mod 106).
    EXPECT_EQ(greyAt(texture, 0), 217);
    EXPECT_EQ(greyAt(texture, 1), 168);
    EXPECT_EQ(greyAt(texture, 2), 249);
    EXPECT_EQ(greyAt(texture, 3), 244);
    EXPECT_EQ(greyAt(texture, 159), 166) << "end of the first row";
    EXPECT_EQ(greyAt(texture, 160), 250) << "start of the second row";
    EXPECT_EQ(greyAt(texture, 25599), 224) << "last pixel";
    // The hash covers the whole buffer, so a change in a pixel not listed above fails here too.
    EXPECT_EQ(encoding::hexEncode(crypto::sha256(std::span<const std::uint8_t>(texture.rgba))),
              "7253c9e1c598b6f14b4ac241c14f0a463b0b242668068e3d2da32eaf09a79554");

    long long sum = 0;
    for (int pixel = 0; pixel < 160 * 160; ++pixel) {
        const auto* rgba = &texture.rgba.at(static_cast<std::size_t>(pixel) * 4);
        // An assertion that stops at the first bad pixel, so a broken generator does not report
        // thousands of failures.
        ASSERT_TRUE(rgba[0] == rgba[1] && rgba[1] == rgba[2] && rgba[3] == 255) << "opaque grey at " << pixel;
        ASSERT_GE(rgba[0], 150);
        sum += rgba[0];
    }
    // The remainder favours low values slightly: of the 256 top bytes, 0 to 43 come up three times
    // and 44 to 105 twice. The mean is about 47.2, plus 150 gives roughly 197.
    EXPECT_NEAR(static_cast<double>(sum) / (160 * 160), 197.0, 0.5);
}

TEST(WarmPaletteTest, ColoursByScheme) {
    EXPECT_EQ(WarmPalette::wallColor, (Rgba{231 / 255.0, 213 / 255.0, 202 / 255.0, 1}));
    EXPECT_EQ(WarmPalette::surfaceColor, (Rgba{240 / 255.0, 226 / 255.0, 216 / 255.0, 1}));

    EXPECT_EQ(WarmPalette::windowBackground(ColorScheme::light), WarmPalette::wallColor);
    EXPECT_EQ(WarmPalette::windowBackground(ColorScheme::dark), systemWindowBackground(ColorScheme::dark));

    EXPECT_EQ(contentSurfaceFallback(ColorScheme::light), WarmPalette::surfaceColor);
    // In dark mode the surface is the window colour at 0.45 opacity, so what lies behind it still
    // shows through.
    EXPECT_EQ(contentSurfaceFallback(ColorScheme::dark), systemWindowBackground(ColorScheme::dark).withOpacity(0.45));
    EXPECT_EQ(contentSurfaceBorder(ColorScheme::light), (Rgba{0, 0, 0, 0.05}));
    EXPECT_EQ(contentSurfaceBorder(ColorScheme::dark), (Rgba{1, 1, 1, 0.05}));

    // The dark scheme must look like the desktop's dark windows, never warm.
    const Rgba dark = systemWindowBackground(ColorScheme::dark);
    EXPECT_LT(dark.red, 0.25);
    // Equal channels mean a neutral grey without a tint.
    EXPECT_TRUE(dark.red == dark.green && dark.green == dark.blue);
}

// The wall depends on the scheme alone and stays when transparency is reduced. The accent wash
// needs the dark scheme and full transparency; an empty optional means no wash is drawn.
TEST(WarmPaletteTest, WorkspaceBackdropByScheme) {
    struct Case {
        ColorScheme scheme;
        bool reduceTransparency;
        bool wall;
        std::optional<double> wash;
    };
    for (const Case& c :
         {Case{ColorScheme::light, false, true, std::nullopt}, Case{ColorScheme::light, true, true, std::nullopt},
          Case{ColorScheme::dark, false, false, 0.055}, Case{ColorScheme::dark, true, false, std::nullopt}}) {
        const auto backdrop = workspaceBackdrop(c.scheme, c.reduceTransparency);
        SCOPED_TRACE(::testing::Message()
                     << "dark " << (c.scheme == ColorScheme::dark) << " reduce " << c.reduceTransparency);
        EXPECT_EQ(backdrop.showsWallMaterial, c.wall);
        EXPECT_EQ(backdrop.accentWashOpacity, c.wash);
        EXPECT_EQ(backdrop.base, WarmPalette::windowBackground(c.scheme));
    }
}

// The radii are 0.85 and 0.80 of the longer side, so a view of 1000 by 400 gives 850 and 800.
TEST(WarmPaletteTest, GlowsReachFromTheirCornersByTheLongerSide) {
    const auto square = wallMaterialLayout(100, 100);
    EXPECT_DOUBLE_EQ(square.highlight.endRadius, 85);
    EXPECT_DOUBLE_EQ(square.shade.endRadius, 80);

    const auto wide = wallMaterialLayout(1000, 400);
    EXPECT_DOUBLE_EQ(wide.highlight.endRadius, 850);
    EXPECT_DOUBLE_EQ(wide.shade.endRadius, 800);
    EXPECT_EQ((std::pair{wide.highlight.centerX, wide.highlight.centerY}), (std::pair{1000.0, 0.0})) << "top-trailing";
    EXPECT_EQ((std::pair{wide.shade.centerX, wide.shade.centerY}), (std::pair{0.0, 400.0})) << "bottom-leading";
    EXPECT_EQ(wide.highlight.color, (Rgba{1.0, 0.96, 0.90, 0.14}));
    EXPECT_EQ(wide.shade.color, (Rgba{0.43, 0.31, 0.24, 0.09}));

    // Right-to-left layout swaps the horizontal centres: the highlight moves from 1000 to 0 and
    // the shade from 0 to 1000.
    const auto mirrored = wallMaterialLayout(1000, 400, /*rightToLeft=*/true);
    EXPECT_DOUBLE_EQ(mirrored.highlight.centerX, 0);
    EXPECT_DOUBLE_EQ(mirrored.shade.centerX, 1000);
}

}  // namespace
}  // namespace rizi::ui_kit
