#pragma once

// The arrow that confirms a swipe step: a grey circle at the bottom centre of the page with an
// arrow down (to an older session) or up (to a newer one). It shows at once and fades out 0.4 s
// after the last step, so a quick series of steps keeps one arrow, turning with the direction.

#include <QWidget>

#include <optional>

#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/uuid.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::sessions {

struct SessionSwipeFeedbackStyle {
    double side = 100;           // the circle's frame
    double inset = 24;           // from the page's edges; the circle's lower edge this far above the bottom
    double glyphSize = 38;       // the arrow, as a font size
    double glyphOpacity = 0.55;  // the arrow in the primary colour
    double circleOpacity = 0.2;  // the circle in grey
    double holdSeconds = 0.4;    // after the last step
    double fadeSeconds = 0.25;
    double reducedFadeSeconds = 0.1;
};

class SessionSwipeFeedback final : public QWidget {
    Q_OBJECT

public:
    // Sits over `content`, at its bottom centre. It takes no clicks.
    SessionSwipeFeedback(ui_kit::AnimationClock& clock, QWidget& content);
    ~SessionSwipeFeedback() override;

    // A step was taken: +1 to the next, older session, -1 to the previous, newer one.
    void showStep(int direction);

    // The last step's direction while its arrow is up; none once it starts to fade.
    std::optional<int> direction() const { return direction_; }
    // How much of the arrow shows now (0 once faded).
    double opacity() const { return opacity_.value(); }
    // The arrow drawn now points down (while it shows or fades).
    bool pointsDown() const { return drawn_ >= 1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void clearFeedback(const Uuid& feedbackID);

    ui_kit::AnimationClock& clock_;
    QWidget& content_;
    SessionSwipeFeedbackStyle style_;
    std::optional<int> direction_;
    int drawn_ = 1;
    Uuid feedbackID_ = Uuid::random();
    ui_kit::AnimatedValue opacity_;
    Timer clear_;
    Lifetime lifetime_;
};

}  // namespace rizi::sessions
