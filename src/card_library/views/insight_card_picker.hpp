#pragma once

// The card picker: a sheet over the window, opened from a board's free cell, listing as tiles
// the templates the board can still take, each in the tint its tile will have. Choosing a tile
// calls `onSelect`; "Create a Card" opens the template editor for a new card, and a card saved
// there reaches `onCreate` with its tint once the editor has closed. The close button, Escape
// and a click outside the picker's rounded surface close it; that click reaches nothing else.
// The picker stores nothing, and its host closes it after either callback.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "card_library/views/session_component_editor.hpp"
#include "model/insight_template.hpp"
#include "model/session_header_tint.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/sheet_overlay.hpp"

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace rizi::card_library {

class InsightPickerTile;

struct InsightCardPickerStyle {
    static constexpr int kInset = 28;
    static constexpr int kSpacing = 20;
    static constexpr double kCornerRadius = 28;
    static constexpr int kCloseSize = 30;
    static constexpr double kTitleSize = 17;
    static constexpr int kWindowMargin = 64;  // taken off the window's size
    static constexpr QSize kMinimumSize{480, 360};
    static constexpr QSize kMaximumSize{960, 700};
    static constexpr QSize kWithoutWindow{1036, 736};
    static constexpr double kSurfaceOpacity = 0.94;
};

class InsightCardPicker final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNeedsTranscriptNote = "A completed transcript is needed to run an insight card.";
    static constexpr const char* kNothingLeftNote =
        "All available cards have already been added. Create a card to add another.";
    static constexpr const char* kTileHint = "Run this card in the selected square";

    struct Inputs {
        std::vector<model::InsightTemplate> templates;              // offered, in this order
        std::map<std::string, model::SessionHeaderTint> cardTints;  // by tile id; none: purple
        bool canRun = true;
    };
    using SelectAction = std::function<void(const model::InsightTemplate&)>;
    using CreateAction = std::function<void(const model::InsightTemplate&, model::SessionHeaderTint)>;

    // Made hidden over `host` (the window); present() shows it. Ends with its host.
    InsightCardPicker(QWidget& host, Inputs inputs, SelectAction onSelect, CreateAction onCreate);
    ~InsightCardPicker() override;

    // The picker's size in a window whose content is `window` big, or without a window.
    [[nodiscard]] static QSize pickerSize(std::optional<QSize> window);

    void present();
    void dismiss();
    [[nodiscard]] bool isPresented() const;
    void setColorScheme(ui_kit::ColorScheme scheme);
    // The surface solid, in the window's colour, instead of translucent.
    void setReduceTransparency(bool reduce);
    [[nodiscard]] bool reduceTransparency() const;

    // Opens the template editor with a new card.
    void beginNewCard();
    [[nodiscard]] SessionComponentEditor* editor() const { return editor_.data(); }

    [[nodiscard]] const std::vector<InsightPickerTile*>& tiles() const { return tiles_; }
    [[nodiscard]] QAbstractButton& closeButton() const { return *close_; }
    [[nodiscard]] QAbstractButton& createButton() const { return *create_; }
    // The notes shown, in order.
    [[nodiscard]] std::vector<QString> notes() const;
    [[nodiscard]] ui_kit::SheetOverlay& sheet() const { return *sheet_; }
    [[nodiscard]] QWidget& surface() const { return *surface_; }

Q_SIGNALS:
    void closed();

private:
    void deliverCreatedCard();

    QPointer<ui_kit::SheetOverlay> sheet_;  // owned by the host
    QWidget* surface_ = nullptr;            // the sheet's panel
    Inputs inputs_;
    SelectAction onSelect_;
    CreateAction onCreate_;
    std::vector<InsightPickerTile*> tiles_;
    std::vector<QLabel*> notes_;
    QAbstractButton* close_ = nullptr;
    QAbstractButton* create_ = nullptr;
    QPointer<SessionComponentEditor> editor_;
    std::optional<std::pair<model::InsightTemplate, model::SessionHeaderTint>> createdCard_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

}  // namespace rizi::card_library
