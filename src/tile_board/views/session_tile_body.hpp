#pragma once

// One tile of a board: a 44-point header row with the title, a divider, the tile's content in
// a scroll area, on the tile surface with its tint (corner radius 14), a hairline border and
// the loading line while its card is generated. A card tile shows its text and its state; the
// transcript tile lists the session's lines. For assistive technology the tile is one element
// named by its title, with its size as its value and the named actions that grow or shrink it
// by one block ("Make wider", "Make narrower", "Make taller", "Make shorter").

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "model/insight_envelope.hpp"
#include "model/session_tile_layout.hpp"
#include "model/transcript_values.hpp"
#include "tile_board/views/session_tile_surface.hpp"
#include "ui_kit/color.hpp"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace rizi::card_library {
class InsightEditButton;
}

namespace rizi::ui_kit {
class CardLoadingBorder;
}

namespace rizi::tile_board {

class TileBoardHost;
class SessionTileHeader;

inline constexpr double kSessionTileCornerRadius = 14;

// The transcript's lines as the tile and the pill list them (speaker, text; partial lines
// dimmed; the search query's occurrences marked), and the indicator shown while the finished
// transcript is being prepared.
void addTranscriptLineLabels(QBoxLayout& layout, QWidget& host, const std::vector<model::TranscriptItem>& lines,
                             ui_kit::ColorScheme scheme, const std::string& query);
// Brings `labels`, made for `before` in its order, to show `after` in place: a line shown as it
// was keeps its label (re-marked only for a query other than the one it shows), a changed line's
// label shows it anew, new lines get labels at their places and gone lines lose theirs. False,
// with nothing touched, when the labels are not as many as `before`.
bool updateTranscriptLineLabels(QBoxLayout& layout, QWidget& host, const std::vector<QLabel*>& labels,
                                const std::vector<model::TranscriptItem>& before,
                                const std::vector<model::TranscriptItem>& after, ui_kit::ColorScheme scheme,
                                const std::string& query);
// Shows a line made by addTranscriptLineLabels with the occurrences of `query` marked.
void showTranscriptLineQuery(QLabel& line, const std::string& query);
void addTranscriptPreparing(QBoxLayout& layout, QWidget& host);
// A wrapped line in the secondary colour (a transcript's empty or shredded state).
[[nodiscard]] QLabel* tileBodySecondaryText(const QString& text, ui_kit::ColorScheme scheme, QWidget* parent);

// The accessibility actions, in their order.
[[nodiscard]] const std::vector<QString>& sessionTileActionNames();

class SessionTileBody final : public QWidget {
    Q_OBJECT
public:
    // What the tile shows below its header.
    struct Content {
        enum class Kind { card, missingCard, transcript, preparationCard };
        Kind kind = Kind::card;
        std::optional<model::SessionInsightCard> card;
        // A preparation card: whether its stale or failed note offers "Retry".
        bool canGenerate = false;
        // The transcript tile: its rows, or none while the finished transcript is being prepared.
        std::optional<std::vector<model::TranscriptItem>> lines;
        bool shredded = false;
        bool processing = false;
        bool recording = false;
        // The card's text is open in the board's editor: the tile shows the editor instead.
        bool editing = false;
        // A session card: one of the three built-in cards (else a library card), and whether the
        // session's transcript can be analysed now; these choose its status line.
        bool builtin = false;
        bool analysable = true;

        bool operator==(const Content&) const = default;
    };

    SessionTileBody(TileBoardHost& board, model::SessionTileLayout::Tile tile, QWidget* parent);

    [[nodiscard]] const model::SessionTileLayout::Tile& tile() const { return tile_; }
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] model::SessionHeaderTint tint() const { return tint_; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    // "Loading. " when loading, then the spans: "2 columns, 1 rows".
    [[nodiscard]] QString accessibleValue() const;
    // Runs one of sessionTileActionNames; false for another name.
    bool triggerAction(const QString& name);

    void setState(model::SessionTileLayout::Tile tile, std::string title, model::SessionHeaderTint tint, bool loading,
                  Content content);

    // The content area's widgets, for the tests: the transcript tile's line labels.
    [[nodiscard]] std::vector<QLabel*> lineLabels() const;
    [[nodiscard]] QWidget& contentWidget() const;
    // The header row and the content fade for the swap of an expansion.
    void setContentOpacity(double opacity);
    [[nodiscard]] SessionTileHeader& header() const { return *header_; }

    // The edit button at the bottom-trailing corner: shown on a card tile the board lets edit,
    // disabled without a model context.
    void setEditButton(bool shown, bool enabled);
    [[nodiscard]] QAbstractButton& editButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeEditButton();
    void rebuildContent();
    // A new revision of the listed transcript: its labels are updated, not built again (the live
    // transcript changes several times a second and grows to hundreds of lines).
    void showTranscriptRevision(const std::vector<model::TranscriptItem>& before);
    [[nodiscard]] QWidget* makeCardContent();
    [[nodiscard]] QWidget* makeTranscriptContent();
    void addCardStatus(QVBoxLayout& layout, QWidget* host);
    void addPreparationNote(QVBoxLayout& layout, const model::SessionInsightCard& card, QWidget* host);

    TileBoardHost& board_;
    model::SessionTileLayout::Tile tile_;
    std::string title_;
    model::SessionHeaderTint tint_ = model::SessionHeaderTint::clear;
    bool loading_ = false;
    std::optional<Content> content_;
    // The scheme whose text colours the content was built with.
    ui_kit::ColorScheme contentScheme_ = ui_kit::ColorScheme::light;
    QLabel* titleLabel_;                 // owned by this widget
    SessionTileHeader* header_;          // owned by this widget: the title, copy buttons and menu
    QScrollArea* scroll_;                // owned by this widget
    ui_kit::CardLoadingBorder* border_;  // owned by this widget

    card_library::InsightEditButton* editButton_;  // owned by this widget
    bool editButtonShown_ = false;

    // The background as last painted: tiles are drawn again whenever a dragged tile passes over
    // them, and antialiased outlines are the dearest part of a frame.
    struct SurfaceKey {
        QSize size;
        model::SessionHeaderTint tint = model::SessionHeaderTint::clear;
        SessionTileSurfaceSetting setting;
        qreal pixelRatio = 1;
        QRgb line = 0;
        bool operator==(const SurfaceKey&) const = default;
    };
    [[nodiscard]] SurfaceKey currentSurfaceKey() const;
    SurfaceKey surfaceKey_;
    QImage surface_;
};

}  // namespace rizi::tile_board
