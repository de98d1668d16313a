#pragma once

// The "New Session" button of a client. Pressing it only asks the workspace to start a session;
// the button then mirrors the workspace's start: a white trace runs around it while the start
// this button asked for is under way, completes when the new session is ready, and the button
// shrinks and fades out just before the recording shows. Every client's button is disabled
// while any start runs; only the one that asked shows the phases.

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <optional>

#include "base/date.hpp"
#include "base/signal.hpp"
#include "base/uuid.hpp"
#include "sessions/sessions_workspace.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"

namespace rizi::sessions {

struct NewSessionActionStyle {
    static constexpr double kLabelWidth = 116.0;
    static constexpr double kLabelSpacing = 8.0;  // between the plus and the text
    static constexpr double kPlusSize = 12.0;
    static constexpr double kFontSize = 13.0;  // medium weight
    static constexpr double kTraceCornerRadius = 19.0;
    static constexpr double kTraceCycle = 3.2;
    static constexpr double kLeavingScale = 0.86;
    static constexpr double kLeavingDuration = 0.24;  // ease-in, both ways
};

// The painted button: a plus and "New Session" in the sidebar action style, drawn at `scale`
// about its centre.
class NewSessionButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit NewSessionButton(QWidget* parent = nullptr);
    void setScale(double scale);
    [[nodiscard]] double scale() const { return scale_; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::SidebarActionButtonStyle style_;
    double scale_ = 1.0;
};

class NewSessionAction final : public QWidget {
    Q_OBJECT
public:
    NewSessionAction(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations, Uuid clientID,
                     QWidget* parent = nullptr);

    // Notes that this button asked, then asks the workspace; a refused request changes nothing.
    void startNewSession();

    [[nodiscard]] const Uuid& clientID() const { return clientID_; }
    [[nodiscard]] bool initiatedStart() const { return initiatedStart_; }
    // This button asked for the start under way.
    [[nodiscard]] bool isLoading() const;
    // The start this button asked for is in its last phase.
    [[nodiscard]] bool isLeaving() const;
    // The scale and opacity drawn now (they move over 0.24 s).
    [[nodiscard]] double scale() const { return scale_.value(); }
    [[nodiscard]] double opacity() const { return opacity_.value(); }

    [[nodiscard]] NewSessionButton& button() const { return *button_; }
    [[nodiscard]] ui_kit::CardLoadingBorder& loadingBorder() const { return *trace_; }

private:
    void workspaceChanged();
    void refresh();
    void applyLook();

    SessionsWorkspace& workspace_;
    ui_kit::AnimationClock& animations_;
    Uuid clientID_;
    bool initiatedStart_ = false;
    bool wasStarting_;
    bool wasLeaving_ = false;
    std::optional<Date> traceDate_;  // the finishing moment the trace was last given
    ui_kit::AnimatedValue scale_;
    ui_kit::AnimatedValue opacity_;
    NewSessionButton* button_;          // owned by this widget
    ui_kit::CardLoadingBorder* trace_;  // owned by button_
    QGraphicsOpacityEffect* fade_;      // owned by button_
    Connection sessionsWatch_;
};

}  // namespace rizi::sessions
