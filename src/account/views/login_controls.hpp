#pragma once

// The sign-in screen's painted controls: the small progress indicator, the provider button
// ("Continue with Google"), the e-mail screen's fields and Sign In button, and the error label.

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

#include <optional>

#include "base/signal.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/focus_ring.hpp"

class QLabel;

namespace rizi::account {

// The small progress indicator: twelve spokes, the brightest going round once a second. It
// stands still with reduced motion and while its window is not the active one (the person is
// in the browser), and asks for frames only while it runs.
class ProgressSpin final {
public:
    ProgressSpin(ui_kit::AnimationClock& clock, QWidget& owner);
    ~ProgressSpin();
    void setRunning(bool running);
    [[nodiscard]] bool isMoving() const;
    void paint(QPainter& painter, const QRectF& bounds, const QColor& color) const;
    // The owner calls it when its window becomes active or stops being so.
    void follow();

private:
    ui_kit::AnimationClock& clock_;
    QWidget& owner_;
    bool running_ = false;
    std::optional<ui_kit::FrameTimeline> timeline_;
    Connection reduceMotion_;
};

// Our own four-colour "G" for the provider button, filling the square `bounds`.
void paintProviderLogo(QPainter& painter, const QRectF& bounds);

// The provider button: logo and title, or the progress indicator and "Connecting…" while its
// sign-in runs; linen (light) or the control colour (dark) with a faint border; drawn at 0.55
// while disabled and 0.75 while pressed. The whole face takes clicks.
class LoginProviderButton final : public QAbstractButton, public ui_kit::FocusOutlined {
    Q_OBJECT
public:
    LoginProviderButton(ui_kit::AnimationClock& clock, const QString& title, QWidget* parent = nullptr);

    void setLoading(bool loading);
    [[nodiscard]] bool isLoading() const { return loading_; }
    void setColorScheme(ui_kit::ColorScheme scheme);
    // The label as shown now.
    [[nodiscard]] QString shownText() const;
    // The opacity the whole button is drawn at.
    [[nodiscard]] double drawnOpacity() const;
    [[nodiscard]] bool isSpinning() const { return spin_.isMoving(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;
    void changeEvent(QEvent* event) override;

private:
    ProgressSpin spin_;
    bool loading_ = false;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// A text field on a rounded linen (light) or text-background (dark) surface, 38 high, with an
// accent border while it has the keyboard (its own focus ring: the kit draws none around it).
class LoginTextField final : public QLineEdit, public ui_kit::FocusOutlined {
    Q_OBJECT
public:
    explicit LoginTextField(QWidget* parent = nullptr);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override { return std::nullopt; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// The e-mail sign-in's prominent button: "Sign In", or the indicator and "Signing in…".
class LoginSignInButton final : public QAbstractButton, public ui_kit::FocusOutlined {
    Q_OBJECT
public:
    LoginSignInButton(ui_kit::AnimationClock& clock, QWidget* parent = nullptr);
    void setSigningIn(bool signingIn);
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ProgressSpin spin_;
    bool signingIn_ = false;
};

// The last attempt's sentence under the buttons: a red circled mark and the text, wrapping
// as far as it needs, aligned to the leading edge.
class LoginErrorLabel final : public QWidget {
    Q_OBJECT
public:
    explicit LoginErrorLabel(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] QString message() const;
    [[nodiscard]] QLabel& text() const { return *text_; }

private:
    void applyColor();

    QWidget* icon_ = nullptr;
    QLabel* text_ = nullptr;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

}  // namespace rizi::account
