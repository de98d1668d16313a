#pragma once

// The card template library of the signed-in account: a back button, "Reset to Default" and
// "Add Card" over a scrolling grid with one tile per template of the library (the three session
// cards, then the account's own), each in the tint its tile has on the account's default board.
// A tile, or its "Edit Component", opens the template editor; its "Delete" hides the card at
// once. A saved template is stored in the library and its tint and title in the default board.
// The page keeps no card data of its own: it redraws whenever the stored lists change, and
// purges retired sample cards each time it shows. One page serves one account: a change of
// account builds a new page.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/signal.hpp"
#include "model/insight_template.hpp"
#include "model/session_header_tint.hpp"
#include "ui_kit/color.hpp"

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::ui_kit {
class AnimationClock;
class SidebarActionButton;
}  // namespace rizi::ui_kit

namespace rizi::clients {
class ClientBackButton;
}

namespace rizi::card_library {

class InsightPickerTile;
class InsightTileGrid;
class ResetSessionDefaultsButton;
class SessionComponentEditor;

struct InsightLibraryViewStyle {
    static constexpr int kPadding = 24;
    static constexpr int kRowSpacing = 20;
    static constexpr int kHeaderSpacing = 12;
    static constexpr double kAddCardLabelWidth = 116;
};

class InsightLibraryView final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTileHint = "Edit this insight card";
    static constexpr const char* kBackTitle = "Back to Settings";

    InsightLibraryView(std::optional<std::string> owner, model::PreferencesStore& preferences,
                       ui_kit::AnimationClock& animations, std::function<void()> onBack, QWidget* parent = nullptr);
    ~InsightLibraryView() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    // Solid surfaces in place of glass for the page's own controls, as the window asks.
    void setReduceTransparency(bool reduce);
    [[nodiscard]] bool reduceTransparency() const { return reduceTransparency_; }

    // "Add Card": the editor with a new card; nothing is stored until it saves.
    void addCard();
    // The editor with a card of the library.
    void edit(const model::InsightTemplate& insightTemplate);

    // Grows with every save, delete and confirmed reset; the grid is built anew each time.
    [[nodiscard]] int revision() const { return revision_; }
    [[nodiscard]] const std::vector<InsightPickerTile*>& tiles() const { return tiles_; }
    [[nodiscard]] SessionComponentEditor* editor() const;
    [[nodiscard]] QAbstractButton& backButton() const;
    [[nodiscard]] ResetSessionDefaultsButton& resetButton() const { return *reset_; }
    [[nodiscard]] QAbstractButton& addCardButton() const;
    [[nodiscard]] QScrollArea& scrollArea() const { return *scroll_; }
    // What went wrong with the last save or delete, as shown; empty when nothing did.
    [[nodiscard]] QString failureText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ShownTile {
        model::InsightTemplate insightTemplate;
        model::SessionHeaderTint tint = model::SessionHeaderTint::purple;
        bool operator==(const ShownTile&) const = default;
    };

    [[nodiscard]] std::vector<ShownTile> readTiles() const;
    // Builds the grid again when what it shows changed, or always when `force`.
    void refresh(bool force);
    void save(const model::InsightTemplate& insightTemplate, model::SessionHeaderTint tint);
    void remove(const model::InsightTemplate& insightTemplate);
    void showFailure(const QString& text);

    std::optional<std::string> owner_;
    model::PreferencesStore& preferences_;
    std::function<void()> onBack_;
    clients::ClientBackButton* back_;
    ResetSessionDefaultsButton* reset_;
    ui_kit::SidebarActionButton* addCard_;
    QLabel* failure_;
    QScrollArea* scroll_;
    InsightTileGrid* grid_ = nullptr;  // owned by the scroll area
    std::vector<InsightPickerTile*> tiles_;
    std::vector<ShownTile> shown_;
    QPointer<SessionComponentEditor> editor_;
    Connection preferencesWatch_;
    int revision_ = 0;
    bool refreshing_ = false;
    bool reduceTransparency_ = false;
};

}  // namespace rizi::card_library
