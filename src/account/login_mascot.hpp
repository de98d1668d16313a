#pragma once

// The sign-in emblem: the mascot in a disc, with the program's name curved along the top of the
// disc and a caption along its bottom. Here are its colours, the placement of curved text and
// the timing of the mascot's looping frames; painting lives in account/views/login_mascot.*.

#include <cstddef>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "room/room_layout.hpp"
#include "ui_kit/color.hpp"

namespace rizi::account {

// Text, disc border and loading trace.
[[nodiscard]] ui_kit::Rgba loginAccentColor(ui_kit::ColorScheme scheme);
[[nodiscard]] ui_kit::Rgba loginDiscFill(ui_kit::ColorScheme scheme);

struct LoginMascotLayout {
    static constexpr double kWidth = 260;
    static constexpr double kHeight = 228;
    // The picture block, centred, 18 below the top; the disc 16 further down within it.
    static constexpr room::Rect kPicture{50, 18, 160, 192};
    static constexpr room::Rect kDisc{50, 34, 160, 160};
    static constexpr double kDiscShade = 0.035;  // black over the fill
    static constexpr double kDiscBorderWidth = 1;
    // The mascot's frame, 4 above the picture block's top.
    static constexpr room::Rect kMascotFrame{50, 14, 160, 184};
    static constexpr double kTraceCornerRadius = 80;
    static constexpr double kTraceCycle = 3.2;
    static constexpr double kTitleSize = 20;
    static constexpr double kCaptionSize = 14;
};

// The mask over the mascot, in the picture block's coordinates: the circle just inside the
// disc's border, joined with the block's top half so the head can rise above the disc.
struct LoginMascotMask {
    static constexpr room::Rect kCircle{1, 17, 158, 158};
    static constexpr room::Rect kTop{0, 0, 160, 96};
};

// Text set along the circle of radius 98 around (canvas width / 2, 114).
struct LoginCurvedTextLayout {
    static constexpr double kCenterY = 114;
    static constexpr double kRadius = 98;
    static constexpr double kTracking = 0.6;      // between characters
    static constexpr double kTrailingGap = 16;    // either side of the bottom point
    static constexpr double kDashHalfLength = 6;  // along the circle
    static constexpr double kDashWidth = 1.5;

    struct Glyph {
        room::Point center;
        double rotation;  // radians, clockwise on screen
    };
    // An arc of the circle; angles from the positive x axis towards positive y (downwards).
    struct Arc {
        room::Point center;
        double radius;
        double startAngle;
        double endAngle;
    };

    std::vector<Glyph> glyphs;
    std::optional<Arc> dash;
};

// `advances` are the characters' widths: the text's `textCount` first, then the trailing text's.
// Without trailing text the run is centred on the top (or bottom) point; with it, the text ends
// 16 left of that point, the trailing text starts 16 right of it, and a dash sits between.
[[nodiscard]] LoginCurvedTextLayout layoutCurvedText(const std::vector<double>& advances, std::size_t textCount,
                                                     bool hasTrailingText, bool isAbove, double canvasWidth);

// The mascot's frames play forwards then backwards, without end, at 24 frames a second of the
// artwork's motion. The loop's own time runs only while it plays, so a pause holds the frame and
// playing again continues from it.
class LoginFrameLoop final {
public:
    static constexpr double kFramesPerSecond = 24;
    // One frame for each 1/24 s of the motion, the last one partly; none for a length that is not
    // finite and positive.
    [[nodiscard]] static int frameCountFor(double duration);

    explicit LoginFrameLoop(double duration);

    [[nodiscard]] double duration() const { return duration_; }
    [[nodiscard]] int frameCount() const { return frameCount_; }
    // The frame shown `loopTime` seconds into the loop: each frame holds 1/n of the duration,
    // and the second half of every period plays them in reverse.
    [[nodiscard]] int frameAt(double loopTime) const;

    void setPlaying(bool playing, ContinuousInstant now);
    [[nodiscard]] bool isPlaying() const { return playingSince_.has_value(); }
    [[nodiscard]] double loopTime(ContinuousInstant now) const;
    [[nodiscard]] int frameIndex(ContinuousInstant now) const { return frameAt(loopTime(now)); }

private:
    double duration_;
    int frameCount_;
    double playedBefore_ = 0;  // seconds of loop time before the present run
    std::optional<ContinuousInstant> playingSince_;
};

}  // namespace rizi::account
