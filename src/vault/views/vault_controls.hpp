#pragma once

// The small controls of the vault's cards: the prominent capsule button of a card's main action,
// the plain text buttons ("Recover Notebook", "Sign Out") and the small progress indicator that
// keeps its place while hidden.

#include <QAbstractButton>
#include <QWidget>

#include <string_view>

#include "ui_kit/animation.hpp"
#include "ui_kit/button_styles.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/focus_ring.hpp"
#include "ui_kit/views/progress_spinner.hpp"

class QLabel;

namespace rizi::vault {

// The card's main action: white semibold label on the accent's glass capsule, faded while
// disabled, shrinking a little while pressed.
class VaultProminentButton final : public QAbstractButton, public ui_kit::FocusOutlined {
    Q_OBJECT
public:
    VaultProminentButton(ui_kit::AnimationClock& clock, const QString& text, QWidget* parent = nullptr);

    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduce);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
    ui_kit::PressedScale press_;
};

// A button that is only its words, in the primary or the secondary text colour; disabled, the
// words fade.
class VaultTextButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Tone { primary, secondary };
    VaultTextButton(const QString& text, double fontSize, Tone tone, QWidget* parent = nullptr);

    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone tone_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// A small spinning indicator, "Protecting your data" to assistive technology. While not busy it
// is invisible and not announced but keeps its place, so a card does not change height when work
// starts. It spins only while shown in the active window and stands still with reduced motion.
class VaultProgressIndicator final : public ui_kit::ProgressSpinner {
    Q_OBJECT
public:
    explicit VaultProgressIndicator(ui_kit::AnimationClock& clock, QWidget* parent = nullptr);
};

// The cards' type: `base` at `size` points and `weight`.
[[nodiscard]] QFont vaultFont(const QFont& base, double size, int weight);
// A text of the cards: plain text (never rich text), centred, wrapped, never cut short.
[[nodiscard]] QLabel* makeVaultLabel(const QString& words, double size, int weight, QWidget* parent);
// A card's error line (callout size, centred, wrapped), hidden until there is an error; hidden
// or shown, it takes at least one line's height.
[[nodiscard]] QLabel* makeVaultErrorLine(QWidget* parent);
void setVaultTextColor(QWidget& widget, const ui_kit::Rgba& color);
[[nodiscard]] QString toQString(std::string_view words);
// Draws `widget` at `opacity`: at 0 it is invisible and not announced but keeps its place in the
// layout (its size policy must retain the size when hidden), in between it goes through an
// opacity effect, at 1 it is drawn plainly.
void setVaultOpacity(QWidget& widget, double opacity);

}  // namespace rizi::vault
