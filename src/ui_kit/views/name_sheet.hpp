#pragma once

// A sheet over a host widget that asks for one name: a heading, a field with a placeholder, the
// confirming button (the default, disabled while the trimmed text is empty) and "Cancel" (also
// Escape). It stores nothing itself; whoever shows it acts on `saved`.

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace rizi::ui_kit {

class SheetOverlay;

struct NameSheetTexts {
    QString title;        // the heading, also the panel's accessible name
    QString placeholder;  // the field's
    QString confirm;      // the confirming button's
};

class NameSheet : public QObject {
    Q_OBJECT

public:
    NameSheet(QWidget& host, const NameSheetTexts& texts);
    // Takes its overlay off the host: a sheet made for a part of a page that comes and goes
    // leaves nothing behind on the page.
    ~NameSheet() override;

    // Shows the sheet with `text` in the field; while it shows, a second call changes nothing.
    void present(const QString& text);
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
    QPointer<SheetOverlay> sheet_;  // owned by the host
    QLineEdit* field_{};
    QAbstractButton* save_{};
    QAbstractButton* cancel_{};
    bool presented_ = false;
};

}  // namespace rizi::ui_kit
