#pragma once

// The pictures of the closing doors, drawn by us: the steel surround (a brushed steel frame
// with a rounded opening, bolts and an engraved groove, made once per process) and the door
// face, the whole-window picture that each door shows one half of.

#include <QBrush>
#include <QImage>
#include <QRectF>

#include "ui_kit/color.hpp"
#include "vault/closing_doors.hpp"

class QPainter;

namespace rizi::vault {

// A door layout's rectangle in Qt's terms.
[[nodiscard]] QRectF toQRectF(const DoorRect& rect);

// The steel surround, 1000 by 1100 points (one pixel a point). Its caps (350 top, 315 at each
// side, 365 bottom) hold the bolts and the opening's corners; what lies between them varies
// only across the grain, so it stretches cleanly, and the bands 16 to 24 pixels inside its top
// and bottom edges continue smoothly when stretched into the strips.
[[nodiscard]] const QImage& vaultSteelSurround();

// The window background as a gradient over `area`, top to bottom (the doors' face and the
// reveal's backdrop).
[[nodiscard]] QBrush windowBackgroundGradientBrush(const QRectF& area, ui_kit::ColorScheme scheme);

// The door face for a window of `size` points at `devicePixelRatio`: the window background
// gradient, the steel surround with its strips, and the card plate; with `revealsCard` the
// card-shaped opening is cut through it (transparent there).
[[nodiscard]] QImage renderDoorFace(const VaultDoorLayout& layout, QSizeF size, double devicePixelRatio,
                                    ui_kit::ColorScheme scheme, bool revealsCard);

}  // namespace rizi::vault
