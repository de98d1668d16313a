#pragma once

// The closing doors over the whole main window while the notebook locks. The root view owns a
// `VaultDoorWindowOverlay` and hands it its five flags on every change; while `active` the
// overlay keeps a `VaultDoorHostingView` over the window of its anchor (menu bar and toolbar
// included), which draws the doors and swallows every click, key and scroll of that window.
// The doors' card is centred on the anchor (the root view), where the lock screen's card is.

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>

#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/window_cover_view.hpp"
#include "vault/closing_doors.hpp"

namespace rizi::vault {

class VaultDoorHostingView final : public ui_kit::WindowCoverView {
public:
    // Shows `doors` at rest; `cardCenter` gives the card's centre in the window's coordinates.
    VaultDoorHostingView(ui_kit::AnimationClock& clock, QWidget& window, const VaultClosingDoors& doors,
                         ui_kit::ColorScheme scheme, std::function<QPointF()> cardCenter);

    // Moves to `doors`, each change with its own animation.
    void setDoors(const VaultClosingDoors& doors, ui_kit::ColorScheme scheme);

    [[nodiscard]] const VaultClosingDoors& doors() const { return doors_; }
    [[nodiscard]] ClosingDoorsProgress progress() const;
    [[nodiscard]] ClosingDoorsFrame frame() const;
    [[nodiscard]] VaultDoorLayout layout() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] const QImage& face(const VaultDoorLayout& layout, bool revealsCard);
    void paintLock(QPainter& painter, const VaultDoorLayout& layout, const ClosingDoorsFrame& frame) const;

    VaultClosingDoors doors_;
    ui_kit::ColorScheme scheme_;
    std::function<QPointF()> cardCenter_;
    ui_kit::AnimatedValue closed_;
    ui_kit::AnimatedValue fading_;
    ui_kit::AnimatedValue lockOpacity_;
    ui_kit::AnimatedValue lockScale_;
    // The face for the current window, scheme and card, with and without the opening (a lock
    // needs both, once each).
    struct FaceKey {
        QSizeF size;
        double devicePixelRatio = 0;
        DoorRect card;
        ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light;
        bool operator==(const FaceKey&) const = default;
    };
    FaceKey faceKey_;
    QImage closedFace_;
    QImage openedFace_;
};

class VaultDoorWindowOverlay final : public QObject {
public:
    struct Flags {
        bool active = false;  // the notebook is closing
        bool closed = false;
        bool fading = false;
        bool revealsCard = false;
        bool showsLock = false;
        friend bool operator==(const Flags&, const Flags&) = default;
    };

    // Lives as long as `anchor` (its parent) and covers the window the anchor is in, following
    // it to another window.
    VaultDoorWindowOverlay(ui_kit::AnimationClock& clock, QWidget& anchor);
    ~VaultDoorWindowOverlay() override;

    // Installs, updates (animating the changes) or removes the doors. Reduced motion is read
    // here, at each update.
    void update(const Flags& flags, ui_kit::ColorScheme scheme);

    [[nodiscard]] VaultDoorHostingView* hostingView() const { return hostingView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void removeHostingView();

    ui_kit::AnimationClock& clock_;
    QWidget& anchor_;
    Flags flags_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QPointer<VaultDoorHostingView> hostingView_;
};

}  // namespace rizi::vault
