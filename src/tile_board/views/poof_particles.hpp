#pragma once

// The puff of dust that bursts over a card tile or the transcript pill as it is deleted: twelve
// frames of a sprite sheet, chosen by the time since the deletion began, softened at the edges,
// growing a little and fading in and out. The caller repaints it on every animation frame, decides
// its size, and leaves it out under Reduce Motion.
//
// The two sheets are our own art, drawn once per process: "SessionCardPoof" (4 columns by 3
// rows) and "TranscriptPillPoof" (2 columns by 6 rows, its frames at fractional row positions).
// Their last frame is empty: the dust has gone.

#include <QImage>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace rizi::tile_board {

inline constexpr int kDeletionPoofFrameCount = 12;
inline constexpr double kDeletionPoofDelay = 0.04;     // seconds after the deletion begins
inline constexpr double kDeletionPoofDuration = 0.36;  // seconds from the first frame to the end

// The poof at one moment.
struct DeletionPoofFrame {
    double progress = 0;  // 0 to 1 through the run
    int index = 0;        // 0 to 11; the last is held once the run is over
    double scale = 0.95;  // about the centre
    double opacity = 0;
};

// `elapsed`: seconds since the deletion began; negative before it starts.
[[nodiscard]] DeletionPoofFrame deletionPoofFrame(double elapsed);

// Where a frame lies on its sheet, in cells: its column and its row (fractional on the pill's
// sheet), counted from the sheet's top-left corner.
struct DeletionPoofCell {
    int column = 0;
    double row = 0;
};

[[nodiscard]] DeletionPoofCell deletionPoofCell(int index, bool isPill);

struct DeletionPoofSheet {
    const char* name;
    int columns;
    int rows;
};

[[nodiscard]] DeletionPoofSheet deletionPoofSheetLayout(bool isPill);

// The whole sheet at its own resolution (premultiplied ARGB), made on first use.
[[nodiscard]] const QImage& deletionPoofSheet(bool isPill);

// One frame cut from the sheet as the view cuts it, at `size` points (the sheet stretched to
// columns × size by rows × size), before the soft edge, the scale and the opacity.
[[nodiscard]] QImage deletionPoofSpriteFrame(int index, bool isPill, const QSizeF& size, qreal pixelRatio = 1);

// The particle view as a value, painted wherever the caller puts it.
struct DeletionPoof {
    double elapsed = 0;
    QSizeF size;
    bool isPill = false;

    // Paints the poof in the rectangle of `size` whose top-left corner is `origin`; the scale may
    // take it a little beyond. Paints nothing while its opacity is 0 (before the start and at the
    // end).
    void paint(QPainter& painter, QPointF origin = {}) const;
};

}  // namespace rizi::tile_board
