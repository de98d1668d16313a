#pragma once

// The presence prompt on Linux: a sheet over the program's main window (the kit's sheet overlay,
// centred on the window and modal to it), drawn like the lock card. It says why the notebook key
// is needed (creating, unlocking, restoring), whose password it takes ("Enter the password of
// <name> on this computer."), and takes it. A refused password leaves it open with PAM's words
// under the field; the asking task decides when the attempts are over and takes it down.
//
// From the keyboard: the focus starts in the field, Return confirms, Escape cancels. While the
// window's shortcuts would act on what lies beneath, the sheet claims them. It opens without a
// nested event loop: the asking task resumes when the person answers.

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "vault/pam_user_presence.hpp"
#include "vault/views/vault_card.hpp"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace rizi::vault {

class VaultProgressIndicator;
class VaultProminentButton;
class VaultTextButton;

struct PresenceSheetStyle {
    static constexpr double fieldHeight = 32;
    static constexpr double fieldCornerRadius = 8;
    static constexpr double fieldInset = 10;          // between the field's edge and its text
    static constexpr double fieldFillOpacity = 0.06;  // of the primary text colour
    static constexpr int refusalLines = 2;            // the refusal line keeps this many lines' room
    static constexpr double buttonSpacing = 16;       // between the buttons of the last row
};

// The sheet's panel.
class PresenceSheet final : public QWidget {
    Q_OBJECT
public:
    PresenceSheet(ui_kit::AnimationClock& clock, const PasswordQuestion& question, ui_kit::ColorScheme scheme,
                  QWidget* parent = nullptr);
    ~PresenceSheet() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    // The panel's size at the card's width, its refusal line included.
    [[nodiscard]] QSize preferredSize() const;

    [[nodiscard]] QLineEdit* passwordField() const { return field_; }
    [[nodiscard]] QAbstractButton& confirmButton() const;
    [[nodiscard]] QAbstractButton& cancelButton() const;
    [[nodiscard]] QString reasonText() const;
    [[nodiscard]] QString accountText() const;
    // PAM's words about the last refusal; empty before one and while a password is checked.
    [[nodiscard]] QString refusalText() const;
    [[nodiscard]] bool isChecking() const { return checking_; }

    // What the buttons and keys do: confirm takes a typed password, cancel ends the asking.
    // Neither does anything while a password is being checked.
    void confirm();
    void cancel();
    // The typed text as UTF-8, the field emptied; the sheet stays checking until `refuse`.
    [[nodiscard]] SecureBytes takePassword();
    void refuse(const QString& message);

Q_SIGNALS:
    // Once per answer: `confirmed` with a password to take, else cancelled.
    void answered(bool confirmed);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class FieldFrame;

    void applyColors();
    void setChecking(bool checking);

    ui_kit::ColorScheme scheme_;
    bool checking_ = false;
    VaultCardSurface surface_;
    QLabel* reason_ = nullptr;
    QLabel* account_ = nullptr;
    FieldFrame* frame_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* refusal_ = nullptr;
    VaultProgressIndicator* progress_ = nullptr;
    VaultTextButton* cancel_ = nullptr;
    VaultProminentButton* confirm_ = nullptr;
};

// Asks with a PresenceSheet over `host`, else over the program's main window (the active window
// when no main window shows). With no window to lie over, nobody is there to answer: the asking
// ends as cancelled. Awaited on the main thread.
class QtPresencePrompt final : public PasswordPrompt {
public:
    explicit QtPresencePrompt(ui_kit::AnimationClock& clock, QWidget* host = nullptr);

    // An open sheet turns with the window.
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] std::unique_ptr<Asking> open(PasswordQuestion question) override;
    // The sheet up now, or null.
    [[nodiscard]] PresenceSheet* openSheet() const;

private:
    ui_kit::AnimationClock& clock_;
    QPointer<QWidget> host_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QPointer<PresenceSheet> sheet_;
};

}  // namespace rizi::vault
