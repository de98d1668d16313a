#pragma once

// Points and rectangles in points, for geometry worked out without Qt (rooms, chip flows); the
// views turn them into Qt's types when they draw.

namespace rizi {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    [[nodiscard]] constexpr double right() const { return x + width; }
    [[nodiscard]] constexpr double bottom() const { return y + height; }
    [[nodiscard]] constexpr Point center() const { return {x + width / 2, y + height / 2}; }
    // The rectangle of `width` by `height` whose centre is `center`.
    [[nodiscard]] static constexpr Rect centered(Point center, double width, double height) {
        return {center.x - width / 2, center.y - height / 2, width, height};
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace rizi
