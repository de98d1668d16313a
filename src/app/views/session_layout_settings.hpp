#pragma once

// The settings' "Session layout" page: a dimmed, inert copy of a client's session page around a
// sample board in layout preview, on which the account's default board is arranged, resized and
// tinted. Its two options menus open the default facts prompt's editor (the embedder's) and the
// session naming prompt's editor; "Reset to Default" restores the account's cards, prompts and
// board and rebuilds the sample board so it shows the restored layout. The sample session is
// made when the page is built and never inserted into a notebook or saved.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "card_library/views/session_component_editor.hpp"
#include "model/preferences_store.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/interface_sounds.hpp"

class QAbstractButton;
class QToolButton;
class QVBoxLayout;

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::card_library {
class ResetSessionDefaultsButton;
class SessionPromptEditor;
}  // namespace rizi::card_library

namespace rizi::tile_board {
class SessionTileBoard;
}

namespace rizi::app {

class SessionLayoutSettings final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSampleClientName = "Jordan Avery";
    // Opens the default facts prompt's editor over `host` for `owner`.
    using FactsPromptEditing = std::function<void(QWidget& host, const std::optional<std::string>& owner)>;

    SessionLayoutSettings(std::optional<std::string> owner, model::PreferencesStore& preferences,
                          ui_kit::AnimationClock& animations,
                          std::function<void(ui_kit::InterfaceSounds::Effect)> playInterfaceSound,
                          std::function<void()> onBack, FactsPromptEditing editFactsPrompt, QWidget* parent = nullptr);
    ~SessionLayoutSettings() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    void setRoomScale(double scale);
    void setReduceTransparency(bool reduce);

    [[nodiscard]] QAbstractButton& backButton() const { return *back_; }
    [[nodiscard]] tile_board::SessionTileBoard* sampleBoard() const { return board_; }
    [[nodiscard]] int layoutRevision() const { return layoutRevision_; }
    [[nodiscard]] const std::shared_ptr<model::TranscriptionSession>& sample() const { return sample_; }
    [[nodiscard]] QToolButton& factsOptions() const { return *factsOptions_; }
    [[nodiscard]] QToolButton& namingOptions() const { return *namingOptions_; }
    // The naming prompt's editor while it is open.
    [[nodiscard]] card_library::SessionPromptEditor* namingEditor() const { return namingEditor_.data(); }
    void editNamingPrompt();
    // Builds the sample board afresh (after a reset), reading the stored layout again.
    void rebuildBoard();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::string> owner_;
    model::PreferencesStore& preferences_;
    ui_kit::AnimationClock& animations_;
    std::function<void(ui_kit::InterfaceSounds::Effect)> playInterfaceSound_;
    FactsPromptEditing editFactsPrompt_;
    std::shared_ptr<model::TranscriptionSession> sample_;
    int layoutRevision_ = 0;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    double roomScale_ = 1;
    QImage backdrop_;  // the client room behind the page, made once per size, scale and scheme
    QAbstractButton* back_ = nullptr;
    card_library::ResetSessionDefaultsButton* reset_ = nullptr;
    QToolButton* factsOptions_ = nullptr;
    QToolButton* namingOptions_ = nullptr;
    QVBoxLayout* boardColumn_ = nullptr;
    tile_board::SessionTileBoard* board_ = nullptr;
    QPointer<card_library::SessionPromptEditor> namingEditor_;
};

}  // namespace rizi::app
