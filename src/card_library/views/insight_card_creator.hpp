#pragma once

// The sheet that makes a new card where the clinician picked "Create Card…": "Label", "Color"
// (the tile's header tint) and "Prompt", the first broken rule of the template shown beneath,
// "Cancel" (also Escape) and "Add Card", enabled only while the template may be saved. It
// stores nothing itself; whoever shows it acts on `created`.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "model/insight_template.hpp"
#include "ui_kit/color.hpp"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace rizi::ui_kit {
class SheetOverlay;
}

namespace rizi::card_library {

// One colour a new card's header may take: its stored name, what the menu says, its colour
// (none for a clear header).
struct CardTintChoice {
    std::string rawValue;
    QString name;
    std::optional<ui_kit::Rgba> color;
};

// A small dot of the tint for menus and pickers; a ring for a clear header.
[[nodiscard]] QIcon cardTintIcon(const std::optional<ui_kit::Rgba>& color);

class InsightCardCreator final : public QObject {
    Q_OBJECT
public:
    // `defaultTint` is the stored name of the choice selected at first.
    InsightCardCreator(QWidget& host, std::vector<CardTintChoice> tints, std::string defaultTint);
    ~InsightCardCreator() override;

    // Shows the sheet with a fresh template; while it shows, a second call changes nothing.
    void present();
    void cancel();
    // Closes it and hands on the template (label trimmed) with the chosen tint's stored name,
    // unless the template breaks a rule.
    void confirm();
    [[nodiscard]] bool isPresented() const { return presented_; }

    // The template as the fields stand (label trimmed).
    [[nodiscard]] model::InsightTemplate draft() const;

    [[nodiscard]] QLineEdit& labelField() const { return *label_; }
    [[nodiscard]] QComboBox& tintField() const { return *tint_; }
    [[nodiscard]] QPlainTextEdit& promptField() const { return *prompt_; }
    [[nodiscard]] QLabel& messageLabel() const { return *message_; }
    [[nodiscard]] QAbstractButton& confirmButton() const { return *confirm_; }

Q_SIGNALS:
    void created(const rizi::model::InsightTemplate& insightTemplate, const std::string& tint);

private:
    void revalidate();

    QPointer<ui_kit::SheetOverlay> sheet_;  // owned by the host
    std::vector<CardTintChoice> tints_;
    std::string defaultTint_;
    model::InsightTemplate base_;
    QLineEdit* label_{};
    QComboBox* tint_{};
    QPlainTextEdit* prompt_{};
    QLabel* message_{};
    QAbstractButton* confirm_{};
    QAbstractButton* cancel_{};
    bool presented_ = false;
};

}  // namespace rizi::card_library
