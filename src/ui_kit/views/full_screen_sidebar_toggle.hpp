#pragma once

#include <QIcon>
#include <QPainter>

// The sidebar button the library shows at the top in full screen, where the window has no
// toolbar to hold it. Collapsed: "Show Sidebar", a glass capsule at the leading edge; expanded:
// "Hide Sidebar", a plain button at the trailing edge. The row is as tall as the window's
// toolbar, or 38 points with 24 above when it shares the client header.

#include <QAbstractButton>
#include <QWidget>

#include "ui_kit/color.hpp"
#include "ui_kit/window_presentation.hpp"

namespace rizi::ui_kit {

// Our own sidebar glyph (a rounded panel with a column on its leading side), centred on
// `center`, for a symbol of `pointSize`; and the same as an icon for toolbar actions.
void paintSidebarGlyph(QPainter& painter, QPointF center, double pointSize, const QColor& ink);
[[nodiscard]] QIcon sidebarGlyphIcon(ColorScheme scheme);

class FullScreenSidebarToggle final : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenSidebarToggle(QWidget* parent = nullptr);

    void setCollapsed(bool isCollapsed);
    void setSharesClientHeader(bool sharesClientHeader);
    void setWindowPresentation(const WindowPresentation& presentation);
    void setColorScheme(ColorScheme scheme);

    [[nodiscard]] QAbstractButton& button() const { return *button_; }
    [[nodiscard]] FullScreenSidebarToggleLayout layout() const;

Q_SIGNALS:
    // The person clicked the button.
    void toggle();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QAbstractButton* button_;  // owned by this widget
    bool isCollapsed_ = false;
    bool sharesClientHeader_ = false;
    WindowPresentation presentation_;
};

}  // namespace rizi::ui_kit
