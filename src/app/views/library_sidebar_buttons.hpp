#pragma once

// The two buttons at the foot of the library's sidebar: the client-name privacy switch and the
// notebook lock. Both are capsules in a faint fill with a glyph and a caption; the glyph of the
// new state grows in from 55 % as the old one shrinks away (with motion reduced they only
// fade), and a pressed capsule shrinks to 95 % and fades to 70 %.

#include <QAbstractButton>
#include <QString>

#include <string_view>

#include "app/views/library_glyphs.hpp"
#include "base/signal.hpp"
#include "clients/client_names.hpp"
#include "model/preferences_store.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/focus_ring.hpp"

namespace rizi::app {

using clients::kHideClientNamesKey;

struct LibrarySidebarButtonStyle {
    static constexpr double fontSize = 12;  // medium weight
    static constexpr double glyphFrame = 18;
    static constexpr double glyphPointSize = 15;
    static constexpr double spacing = 8;
    static constexpr double horizontalPadding = 12;
    static constexpr double verticalPadding = 10;
    static constexpr double fillOpacity = 0.1;  // the faint fill of the capsule, over the foreground colour
    static constexpr double enteringScale = 0.55;
    static constexpr double stateResponse = 0.28;
    static constexpr double stateDamping = 0.7;
    static constexpr double reducedStateSeconds = 0.12;
    static constexpr double pressedScale = 0.95;
    static constexpr double pressedOpacity = 0.7;
    static constexpr double pressResponse = 0.25;
    static constexpr double pressDamping = 0.65;
    static constexpr double reducedPressSeconds = 0.1;
};

// A capsule with two faces, one for each state. The caption keeps the width of the longer one.
class SidebarCapsuleButton : public QAbstractButton, public ui_kit::FocusOutlined {
    Q_OBJECT
public:
    struct Face {
        LibraryGlyph glyph;
        QString caption;
    };

    SidebarCapsuleButton(ui_kit::AnimationClock& clock, Face off, Face on, QWidget* parent = nullptr);

    [[nodiscard]] bool isOn() const { return isOn_; }
    void setColorScheme(ui_kit::ColorScheme scheme);
    // How far the faces have swapped (0 off, 1 on; a spring may pass 1) and how far the press went.
    [[nodiscard]] double faceSwap() const { return faceSwap_.value(); }
    [[nodiscard]] double pressDepth() const { return press_.value(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override {
        return ui_kit::FocusOutline{QRectF(rect()), height() / 2.0};
    }

protected:
    // Moves to the state's face (animated unless `animated` is false).
    void setOn(bool on, bool animated);
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont captionFont() const;

    Face off_;
    Face onFace_;
    bool isOn_ = false;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    ui_kit::AnimatedValue faceSwap_;
    ui_kit::AnimatedValue press_;
};

// Shows or hides client names: flips "privacy.hideClientNames" in the notebook's preferences and
// follows the stored value (false when none is stored or it is not a truth value).
class ClientNameVisibilityButton final : public SidebarCapsuleButton {
    Q_OBJECT
public:
    ClientNameVisibilityButton(model::PreferencesStore& preferences, ui_kit::AnimationClock& clock,
                               QWidget* parent = nullptr);

    [[nodiscard]] bool isHidden() const { return isOn(); }

private:
    void follow(bool animated);

    model::PreferencesStore& preferences_;
    Connection stored_;
};

// Locks the notebook. While the notebook is locking it shows the closed lock and takes no clicks.
class NotebookLockButton final : public SidebarCapsuleButton {
    Q_OBJECT
public:
    explicit NotebookLockButton(ui_kit::AnimationClock& clock, QWidget* parent = nullptr);

    void setIsLocking(bool locking);
    [[nodiscard]] bool isLocking() const { return isOn(); }

Q_SIGNALS:
    void lock();
};

}  // namespace rizi::app
