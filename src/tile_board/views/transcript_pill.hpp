#pragma once

// The detached transcript: a rounded bar 44 points high under the grid, at most 380 wide and
// centred on the pill's centre line (radius 22). A click expands it over the grid for reading
// (radius 14): the header row, a divider and the transcript's lines in a scroll area. The
// header keeps a trailing slot for the controls that act on the transcript. For assistive
// technology it is "session-transcript" with the value "Processing transcript" while loading
// and one named action: "Expand transcript", or "Return to transcript pill" while expanded.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "model/session_header_tint.hpp"
#include "model/transcript_values.hpp"
#include "ui_kit/color.hpp"

class QLabel;
class QScrollArea;

namespace rizi::ui_kit {
class CardLoadingBorder;
}

namespace rizi::tile_board {

class TileBoardHost;

// Draws the widget at this opacity (1: as it is); the fades of the expansion use it.
void setWidgetOpacity(QWidget& widget, double opacity);

inline constexpr double kTranscriptPillMaxWidth = 380;
inline constexpr double kTranscriptPillRadius = 22;

// The pill's frame in the grid's coordinates: expanded over the whole grid, otherwise centred
// on the centre line.
struct TranscriptPillFrame {
    double x = 0, y = 0, width = 0, height = 0, radius = 0;
};
[[nodiscard]] TranscriptPillFrame transcriptPillFrame(double gridWidth, double gridHeight, double pillCentre,
                                                      double expansion);

class TranscriptPill final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        // The lines, or none while the finished transcript is being prepared.
        std::optional<std::vector<model::TranscriptItem>> lines;
        bool shredded = false;
        bool processing = false;

        bool operator==(const Content&) const = default;
    };

    TranscriptPill(TileBoardHost& board, QWidget* parent);

    void setState(model::SessionHeaderTint tint, bool loading, Content content);
    // How far towards the whole grid the pill is drawn (0 the bar, 1 expanded); the content
    // shows only when expanded.
    void setExpansion(double expansion, bool expanded);
    void setContentOpacity(double opacity);

    [[nodiscard]] double cornerRadius() const { return radius_; }
    [[nodiscard]] bool isExpanded() const { return expanded_; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] QString accessibleValue() const;
    [[nodiscard]] QString actionName() const;
    // Runs the named action; false for another name.
    bool triggerAction(const QString& name);

    // Room at the header's trailing end for the transcript's controls; empty until filled.
    [[nodiscard]] QWidget& headerTrailingSlot() const { return *trailing_; }
    [[nodiscard]] QWidget& headerRow() const { return *header_; }
    // The expanded content's scroll area and its line labels (each carries its line's id as
    // the property "lineID").
    [[nodiscard]] QScrollArea& scrollArea() const { return *scroll_; }
    [[nodiscard]] std::vector<QLabel*> lineLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuildContent();

    TileBoardHost& board_;
    model::SessionHeaderTint tint_ = model::SessionHeaderTint::clear;
    bool loading_ = false;
    bool expanded_ = false;
    double radius_ = kTranscriptPillRadius;
    bool pressed_ = false;
    std::optional<Content> content_;
    // The scheme whose text colours the lines were built with.
    ui_kit::ColorScheme contentScheme_ = ui_kit::ColorScheme::light;
    QWidget* header_;                    // owned by this widget
    QWidget* trailing_;                  // owned by header_
    QScrollArea* scroll_;                // owned by this widget
    ui_kit::CardLoadingBorder* border_;  // owned by this widget
};

}  // namespace rizi::tile_board
