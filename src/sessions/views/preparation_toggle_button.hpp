#pragma once

// The capsule at the pager's top-trailing corner that slides between a session and the
// preparation of the next one: the forward title with an arrow to the right while the session
// shows, "Back to Session" with an arrow to the left while the preparation shows. A new title
// fades over the old one and the arrows slide in and out of their boxes on a spring (at once
// with motion reduced). Sidebar action style, regular size.

#include <QAbstractButton>
#include <QString>

#include "ui_kit/animation.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"

namespace rizi::sessions {

struct PreparationToggleStyle {
    static constexpr double kTitleFontSize = 13.0;  // medium weight
    static constexpr double kArrowBox = 22.0;       // the shown arrow's box; the title's width is added to it
    static constexpr double kArrowWidth = 14.0;
    static constexpr double kArrowHiddenShift = 10.0;  // a hidden arrow moves toward the title
    static constexpr double kSpringResponse = 0.42;
    static constexpr double kSpringDamping = 1.0;
};

class PreparationToggleButton final : public QAbstractButton {
    Q_OBJECT
public:
    PreparationToggleButton(ui_kit::AnimationClock& animations, bool showsPreparation, const QString& forwardTitle,
                            QWidget* parent = nullptr);

    // The title's width: the title set at 13 points, medium weight, rounded up to a whole point.
    [[nodiscard]] static double titleWidth(const QString& title);

    void setShowsPreparation(bool showsPreparation);
    void setForwardTitle(const QString& title);
    [[nodiscard]] bool showsPreparation() const { return showsPreparation_; }
    // "Back to Session" while the preparation shows, else the forward title.
    [[nodiscard]] QString title() const;
    // The label's width: the title's and one arrow's box.
    [[nodiscard]] double labelWidth() const { return titleWidth(title()) + PreparationToggleStyle::kArrowBox; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void titleWillChange(const QString& before);

    ui_kit::AnimationClock& animations_;
    ui_kit::SidebarActionButtonStyle style_;
    bool showsPreparation_;
    QString forwardTitle_;
    QString previousTitle_;            // fading out under the title
    ui_kit::AnimatedValue backArrow_;  // 1: the left arrow is shown, 0: the right one
    ui_kit::AnimatedValue titleFade_;  // 1: only the title, 0: only the previous one
    ui_kit::AnimatedValue titleBox_;   // the title's box width
};

}  // namespace rizi::sessions
