#pragma once

// The "Rename Session" sheet over a host widget: a "Name" field prefilled with the title, "Save"
// (the default button, disabled while the trimmed text is empty) and "Cancel" (also Escape).
// The session page and the sessions page both rename through it; it stores nothing itself.

#include <QObject>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace rizi::ui_kit {
class SheetOverlay;
}

namespace rizi::sessions {

class RenameSessionSheet final : public QObject {
    Q_OBJECT

public:
    explicit RenameSessionSheet(QWidget& host);

    // Shows the sheet with `title` in the field; while it shows, a second call changes nothing.
    void present(const QString& title);
    // Closes it without saving.
    void cancel();
    // Closes it and hands on the name as typed, unless the trimmed name is empty.
    void save();
    [[nodiscard]] bool isPresented() const { return presented_; }

    [[nodiscard]] QLineEdit& field() const { return *field_; }
    [[nodiscard]] QAbstractButton& saveButton() const { return *save_; }
    [[nodiscard]] QAbstractButton& cancelButton() const { return *cancel_; }

Q_SIGNALS:
    void saved(const QString& name);

private:
    ui_kit::SheetOverlay* sheet_;  // owned by the host
    QLineEdit* field_{};
    QAbstractButton* save_{};
    QAbstractButton* cancel_{};
    bool presented_ = false;
};

}  // namespace rizi::sessions
