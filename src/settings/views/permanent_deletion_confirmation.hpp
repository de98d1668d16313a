#pragma once

// The sheet that confirms deleting the account for good: the warning, the phrase to type and
// "Delete without recovery", enabled only while the field holds the phrase exactly (whole text,
// letter case as given, no trimming) and deletion is possible. Escape and "Cancel" close it;
// Return in the field does nothing. The field has the keyboard when the sheet opens and is
// emptied when it closes.

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace rizi::settings {

class PermanentDeletionConfirmation final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kRequiredPhrase = "DELETE WITHOUT RECOVERY";
    static constexpr const char* kTitle = "Delete without recovery";
    static constexpr const char* kWarning =
        "Permanently deletes your account, server backup, recovery protection, and data on this computer. Your "
        "recovery PDF will no longer restore this notebook.";
    static constexpr const char* kRetained =
        "Signed agreements are retained as records. Copies on other devices and exports remain.";
    static constexpr const char* kPlaceholder = "Enter the phrase in ALL CAPS";

    // `canDelete` is asked whenever the sheet decides; `onDelete` runs once the phrase is confirmed.
    PermanentDeletionConfirmation(std::string requiredPhrase, std::function<bool()> canDelete,
                                  std::function<void()> onDelete, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit& field() const { return *field_; }
    [[nodiscard]] QPushButton& deleteButton() const { return *delete_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancel_; }
    // Whether the final button may act now.
    [[nodiscard]] bool isConfirmed() const;
    // Deletion became possible or impossible meanwhile.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void confirm();

    std::string requiredPhrase_;
    std::function<bool()> canDelete_;
    std::function<void()> onDelete_;
    QLineEdit* field_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace rizi::settings
