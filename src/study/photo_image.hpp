#pragma once

// The pictures the photo records carry. A record only stores, copies and clears its picture;
// nothing here draws, decodes or scales one.

#include <cstdint>
#include <memory>
#include <vector>

namespace rizi::study {

// A decoded picture: 8-bit RGBA, rows top to bottom, `width` * 4 bytes a row.
struct PhotoBitmap {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The image holder of the photo records: a copy shares the picture instead of copying its
// pixels, and the picture never changes once made.
struct RaraRodoz {
    std::shared_ptr<const PhotoBitmap> bitmap;
};

// A size and an affine map in the plane (x' = a x + c y + tx, y' = b x + d y + ty), in the
// photo's coordinates.
struct PhotoSize {
    double width = 0;
    double height = 0;
};

struct PhotoAffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;
};

}  // namespace rizi::study
