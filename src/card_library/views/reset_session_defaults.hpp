#pragma once

// "Reset to Default": the capsule button that returns the account's card library, session card
// prompts, fact prompt and default session board to a fresh account's (card_library::
// resetToDefaults), after a confirmation sheet. Cancel, Escape and a click beside the sheet
// change nothing; Confirm resets first and only then tells the owner. Confirm has no key of its
// own: Return never resets.

#include <QAbstractButton>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "ui_kit/color.hpp"
#include "ui_kit/views/focus_ring.hpp"

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::ui_kit {
class AnimationClock;
class DocumentActionButton;
class SheetOverlay;
}  // namespace rizi::ui_kit

namespace rizi::card_library {

struct ResetSessionDefaultsStyle {
    static constexpr int kButtonWidth = 148;
    static constexpr int kButtonHeight = 38;
    static constexpr double kButtonTextSize = 13;
    static constexpr int kSheetWidth = 480;
    static constexpr int kSheetPadding = 28;
    static constexpr int kSheetSpacing = 18;
    static constexpr double kSheetCornerRadius = 28;
    static constexpr double kTitleSize = 17;
    static constexpr int kButtonSpacing = 12;
};

// The confirmation sheet over `host`. Made hidden; present() shows it.
class ResetSessionDefaultsConfirmation final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Reset to Default?";
    static constexpr const char* kExplanation =
        "This deletes custom card templates and restores Clinical Note, Summary, Action Items, and Intake with "
        "their standard names, colors, and prompts. It also restores the default session layout, Facts prompt, "
        "and session naming prompt.";
    static constexpr const char* kNote = "Saved sessions and client facts stay unchanged. This cannot be undone.";

    ResetSessionDefaultsConfirmation(QWidget& host, ui_kit::AnimationClock& animations,
                                     std::function<void()> onConfirm);
    ~ResetSessionDefaultsConfirmation() override;

    void present();
    // Closes without a change.
    void cancel();
    // Runs the confirm action, then closes.
    void confirm();
    [[nodiscard]] bool isPresented() const { return presented_; }
    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduce);

    [[nodiscard]] QAbstractButton& cancelButton() const;
    [[nodiscard]] QAbstractButton& confirmButton() const;
    [[nodiscard]] QWidget& panel() const { return *panel_; }

Q_SIGNALS:
    void closed();

private:
    QPointer<ui_kit::SheetOverlay> sheet_;  // owned by the host
    QWidget* panel_ = nullptr;
    ui_kit::DocumentActionButton* cancel_ = nullptr;
    ui_kit::DocumentActionButton* confirm_ = nullptr;
    std::function<void()> onConfirm_;
    bool presented_ = false;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
};

// The button. A confirmed reset runs card_library::resetToDefaults for `owner`, then `onReset`.
class ResetSessionDefaultsButton final : public QAbstractButton, public ui_kit::FocusOutlined {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Reset to Default";

    ResetSessionDefaultsButton(std::optional<std::string> owner, model::PreferencesStore& preferences,
                               ui_kit::AnimationClock& animations, std::function<void()> onReset,
                               QWidget* parent = nullptr);
    ~ResetSessionDefaultsButton() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduce);
    // The sheet while it is up.
    [[nodiscard]] ResetSessionDefaultsConfirmation* confirmation() const { return confirmation_.data(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;

private:
    void showConfirmation();

    std::optional<std::string> owner_;
    model::PreferencesStore& preferences_;
    ui_kit::AnimationClock& animations_;
    std::function<void()> onReset_;
    QPointer<ResetSessionDefaultsConfirmation> confirmation_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
};

}  // namespace rizi::card_library
