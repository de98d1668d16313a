#pragma once

// The sign-in emblem (260 by 228, or smaller in proportion when it is given less room): the
// mascot standing in a disc, the program's name curved along the top of the disc and "Less
// admin — More presence" along its bottom. The mascot loops
// its frames while the window is active, holds its frame while it is not, and is replaced by
// its still picture while motion is reduced. While the screen checks the stored sign-in, a
// loading trace runs around the disc. The emblem takes no clicks; only its two texts are read
// out (the name as a heading).

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "account/login_mascot.hpp"
#include "base/signal.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::ui_kit {
class CardLoadingBorder;
}

namespace rizi::account {

// Text set along the emblem's circle (see layoutCurvedText), filling the emblem.
class LoginCurvedText final : public QWidget {
    Q_OBJECT
public:
    LoginCurvedText(QString text, bool isAbove, double fontSize, std::optional<QString> trailingText, QWidget* parent);

    void setColor(const QColor& color);
    // Read out as a heading rather than as plain text.
    void setHeading(bool heading) { isHeading_ = heading; }
    [[nodiscard]] bool isHeading() const { return isHeading_; }
    [[nodiscard]] QString label() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool isAbove_;
    double fontSize_;
    std::optional<QString> trailingText_;
    QColor color_;
    bool isHeading_ = false;
};

// The mascot's looping frames. Frames are made once each, the first time they are shown; the
// loop runs on the animation clock and only while playing.
class LoginLoopingVideo final : public QWidget {
public:
    LoginLoopingVideo(ui_kit::AnimationClock& clock, QWidget* parent);

    void setPlaying(bool playing);
    [[nodiscard]] bool isPlaying() const { return loop_.isPlaying(); }
    [[nodiscard]] int frameCount() const { return loop_.frameCount(); }
    // The frame the loop shows at the present instant.
    [[nodiscard]] int currentFrame() const { return loop_.frameIndex(clock_.now()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::AnimationClock& clock_;
    LoginFrameLoop loop_;
    ui_kit::FrameTimeline timeline_;
    std::vector<QImage> frames_;
};

class LoginMascot final : public QWidget {
public:
    explicit LoginMascot(ui_kit::AnimationClock& clock, QWidget* parent = nullptr);
    ~LoginMascot() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    void setCheckingAuthentication(bool checking);

    // The looping mascot, absent while motion is reduced (the still picture shows then).
    [[nodiscard]] LoginLoopingVideo* video() const { return video_; }
    [[nodiscard]] bool showsStill() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Disc;
    class Still;
    void place();
    void updateMotion();

    ui_kit::AnimationClock& clock_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    Disc* disc_;
    ui_kit::CardLoadingBorder* trace_;
    Still* still_;
    LoginLoopingVideo* video_ = nullptr;
    LoginCurvedText* title_;
    LoginCurvedText* caption_;
    Connection reduceMotionConnection_;
};

}  // namespace rizi::account
