#pragma once

// A rounded search field: a magnifier, a plain text field with the caller's prompt, and a clear
// button that is there only while the field holds text. Its height is fixed; the caller may
// constrain its width. The text belongs to the caller: it reads text() and follows textChanged.

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include "ui_kit/color.hpp"

namespace rizi::ui_kit {

struct LibrarySearchFieldStyle {
    double height = 38.0;
    double horizontalPadding = 12.0;
    double spacing = 8.0;
    double cornerRadius = 12.0;
    double fillOpacity = 0.045;  // the primary colour
    double glyphSide = 14.0;     // the magnifier's and the clear button's
};

class LibrarySearchField final : public QWidget {
    Q_OBJECT
public:
    // `prompt` is the field's placeholder and its accessible name.
    explicit LibrarySearchField(const QString& prompt, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QString prompt() const;
    void setPrompt(const QString& prompt);
    void setColorScheme(ColorScheme scheme);

    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] QLineEdit& field() const { return *field_; }
    [[nodiscard]] QAbstractButton& clearButton() const { return *clear_; }

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();

    LibrarySearchFieldStyle style_;
    ColorScheme scheme_ = ColorScheme::light;
    QWidget* magnifier_;      // owned by this widget
    QLineEdit* field_;        // owned by this widget
    QAbstractButton* clear_;  // owned by this widget
};

}  // namespace rizi::ui_kit
