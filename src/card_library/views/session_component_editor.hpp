#pragma once

// The "Edit Component" sheet of a card: its label, header colour and prompt. The confirm
// button reads "Save Template and Regenerate" when saving will generate the card again, else
// "Save", and stays disabled while the edited template is invalid. Confirming trims the label
// and hands on the template and the colour; "Cancel" (or Escape) closes it. It stores nothing.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "model/insight_template.hpp"
#include "model/session_header_tint.hpp"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace rizi::ui_kit {
class SheetOverlay;
}

namespace rizi::card_library {

class SessionComponentEditor final : public QObject {
    Q_OBJECT
public:
    // `onSave` gets the template with the trimmed label as its title and the chosen tint.
    using SaveAction = std::function<void(const model::InsightTemplate&, model::SessionHeaderTint)>;

    SessionComponentEditor(QWidget& host, model::InsightTemplate edited, model::SessionHeaderTint tint,
                           bool regenerates, SaveAction onSave);
    ~SessionComponentEditor() override;

    void present();
    void cancel();
    // Confirms, unless the template is invalid.
    void save();
    [[nodiscard]] bool isPresented() const { return presented_; }
    // The template as edited now (label untrimmed).
    [[nodiscard]] model::InsightTemplate editedTemplate() const;

    [[nodiscard]] QLineEdit& labelField() const { return *label_; }
    [[nodiscard]] QComboBox& colorMenu() const { return *color_; }
    [[nodiscard]] QPlainTextEdit& promptField() const { return *prompt_; }
    [[nodiscard]] QAbstractButton& saveButton() const { return *save_; }
    [[nodiscard]] QAbstractButton& cancelButton() const { return *cancel_; }

Q_SIGNALS:
    void closed();

private:
    void validate();

    QPointer<ui_kit::SheetOverlay> sheet_;  // owned by the host
    model::InsightTemplate template_;
    SaveAction onSave_;
    QLineEdit* label_{};
    QComboBox* color_{};
    QPlainTextEdit* prompt_{};
    QAbstractButton* save_{};
    QAbstractButton* cancel_{};
    bool presented_ = false;
};

}  // namespace rizi::card_library
