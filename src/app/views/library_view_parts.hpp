#pragma once

// The pieces of the library's screen that only the library uses: a sidebar row, the loading
// text a section shows for a beat before its screen is built, the page shown for a destination
// whose screen is not there yet, and the divider that resizes the sidebar.

#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "app/views/library_glyphs.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

namespace rizi::app {

struct LibrarySidebarRowStyle {
    static constexpr double fontSize = 13;
    static constexpr double glyphPointSize = 15;
    static constexpr double glyphFrameWidth = 20;
    static constexpr double glyphSpacing = 6;
    static constexpr double verticalPadding = 5;
    static constexpr double horizontalPadding = 8;
    static constexpr double selectionRadius = 6;
    static constexpr double selectionOpacity = 0.1;  // over the foreground colour
};

// One destination of the sidebar: its glyph and its title on one line, on a rounded highlight
// while it is the selected one. Clicking it reports `clicked`; the owner decides the selection.
class LibrarySidebarRow final : public QAbstractButton {
    Q_OBJECT
public:
    LibrarySidebarRow(LibraryGlyph glyph, const QString& title, QWidget* parent = nullptr);

    void setSelected(bool selected) { setChecked(selected); }
    [[nodiscard]] bool isSelected() const { return isChecked(); }
    void setColorScheme(ui_kit::ColorScheme scheme);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The selection follows the workspace, never the click itself.
    void nextCheckState() override {}

private:
    LibraryGlyph glyph_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// A spinning indicator above "Loading clients…" and the like.
class LibraryLoadingIndicator final : public QWidget {
    Q_OBJECT
public:
    LibraryLoadingIndicator(ui_kit::AnimationClock& clock, const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return text_; }
    void setColorScheme(ui_kit::ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString text_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    ui_kit::FrameTimeline timeline_;
};

// The page of a destination whose screen is not part of the program yet: its title and a note.
class LibraryPlaceholderScreen final : public QWidget {
    Q_OBJECT
public:
    LibraryPlaceholderScreen(const QString& title, ui_kit::ColorScheme scheme, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return title_; }
    void setColorScheme(ui_kit::ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    ui_kit::ColorScheme scheme_;
};

// The divider at the sidebar's trailing edge; dragging it asks for a new sidebar width.
class LibrarySplitHandle final : public QWidget {
    Q_OBJECT
public:
    using Resize = std::function<void(double width)>;
    LibrarySplitHandle(Resize resize, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Resize resize_;
};

}  // namespace rizi::app
