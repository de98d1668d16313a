#pragma once

// The security-key sheet on Linux: a window-modal dialog over the program's window that asks
// for the key's PIN when the key needs one, then to touch the key, with Cancel. With no window
// of the program there is nothing to anchor it to, and nothing is shown.

#include <QDialog>
#include <QPointer>

#include "vault/security_key_passkeys.hpp"

namespace rizi::vault {

class TouchRequestDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TouchRequestDialog(QWidget* parent = nullptr);
};

class QtPasskeyPromptSurface final : public PasskeyPromptSurface {
public:
    QtPasskeyPromptSurface() = default;
    ~QtPasskeyPromptSurface() override;

    [[nodiscard]] bool hasAnchorWindow() const override;
    [[nodiscard]] Task<std::optional<SecureBytes>> askForPin() override;
    void showTouchRequest(std::function<void()> onDismiss) override;
    void hideTouchRequest() override;

    [[nodiscard]] TouchRequestDialog* touchRequest() const { return touchRequest_.data(); }

private:
    // The active window of the program, else its visible main window.
    [[nodiscard]] static QWidget* anchorWindow();

    QPointer<TouchRequestDialog> touchRequest_;
};

}  // namespace rizi::vault
