#pragma once

// The notebook's lock card, shared by every view that shows it: the vault screen draws it with
// its real actions, the closing doors draw only its lock (details transparent), and the unlock
// reveal starts its card-shaped hole at its size. All of them take the card's size from
// `measuredCardSize()`, so their cards and openings line up to the point.
//
// How a view places the card: a rectangle of `measuredCardSize()` (or the screen's own card
// frame), `VaultCardSurface` painted over that whole rectangle, and a
// `VaultNativeCardContent` laid into it inset by `VaultCardStyle::margin` on every side.

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "vault/vault_card_style.hpp"

class QLabel;
class QPainter;
class QSpacerItem;

namespace rizi::vault {

class VaultProgressIndicator;
class VaultProminentButton;
class VaultTextButton;

// The card's size with its margins: 440 points wide, the native card content's natural height
// plus 72 high. Measured once per process, on first use (a QApplication must exist), and never
// again: the same value for every reader, whatever happens to fonts or windows later.
[[nodiscard]] QSizeF measuredCardSize();

// The lock symbol of the card: our padlock drawn like a 38-point light glyph in the system blue.
// A decoration: painted, never announced.
struct VaultLockIcon {
    // The space it takes in the card's layout.
    [[nodiscard]] static QSizeF size();
    static void paint(QPainter& painter, QPointF center, ui_kit::ColorScheme scheme, double scale = 1.0,
                      double opacity = 1.0);
};

// The card's content, without its margins: the lock, then the details ("Unlock Notebook", the
// message, the unlock button, the progress indicator, the error line when there is one, and
// "Sign Out"), 24 points apart. It keeps no state of its own beyond what it is told.
//
// - The lock is drawn at `lockOpacity`, scaled about its centre by `lockScale` (a spring of
//   response 0.32 s and damping 0.6 follows changes); with `lockCentered` it is drawn in the
//   vertical middle of the card's content area instead of at its top, without moving the
//   details. Reduced motion keeps it at the top, at full size, and makes scale changes instant.
// - The details are drawn at `detailsOpacity`; at 0 they are invisible and not announced but
//   keep their space, so the card keeps its size.
// - While `busy` both buttons are disabled and the indicator shows; it keeps its place either way.
// The closing doors leave the actions unconnected.
class VaultNativeCardContent final : public QWidget {
    Q_OBJECT
public:
    explicit VaultNativeCardContent(ui_kit::AnimationClock& clock, QWidget* parent = nullptr);
    ~VaultNativeCardContent() override;

    void setLockCentered(bool centered);
    void setLockOpacity(double opacity);
    void setLockScale(double scale);
    void setDetailsOpacity(double opacity);
    void setBusy(bool busy);
    void setError(const std::optional<QString>& error);
    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduce);

    [[nodiscard]] bool isBusy() const { return busy_; }
    // Where the lock is drawn now, in this widget's coordinates (scale included).
    [[nodiscard]] QRectF lockRect() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void unlockRequested();
    void signOutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();

    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool lockCentered_ = false;
    double lockOpacity_ = 1.0;
    double detailsOpacity_ = 1.0;
    bool busy_ = false;
    ui_kit::AnimatedValue lockScale_;
    QWidget* details_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    VaultProminentButton* unlock_ = nullptr;
    VaultProgressIndicator* progress_ = nullptr;
    QLabel* error_ = nullptr;
    VaultTextButton* signOut_ = nullptr;
};

// The surface behind the card: a rounded rectangle (radius 28) in two layers, the window
// colour's opaque plate (shown while the card sits in the doors' steel surround) and glass
// (shown otherwise; the window colour under Reduce Transparency). Switching
// `integratedWithSteel` cross-fades the two over 0.7 s (ease-in-out). A painter helper: the
// owner paints it and repaints on `onFrame` while it fades.
class VaultCardSurface final {
public:
    VaultCardSurface(ui_kit::AnimationClock& clock, std::function<void()> onFrame);

    // The first value is taken as it is (a card made during a lock starts in the steel); later
    // changes cross-fade.
    void setIntegratedWithSteel(bool integrated);
    void setReduceTransparency(bool reduce) { reduceTransparency_ = reduce; }
    [[nodiscard]] bool integratedWithSteel() const { return integrated_.value_or(false); }

    void paint(QPainter& painter, const QRectF& bounds, ui_kit::ColorScheme scheme) const;

private:
    std::optional<bool> integrated_;
    bool reduceTransparency_ = false;
    ui_kit::AnimatedValue plate_;  // the opaque plate's share: 1 in the steel, 0 as glass
};

// The card's rounded outline filling `bounds`.
[[nodiscard]] QPainterPath vaultCardShape(const QRectF& bounds);

}  // namespace rizi::vault
