#include "ui_kit/views/widget_frames.hpp"

#include <QPointer>

namespace rizi::ui_kit {

std::function<void()> repaintOnFrame(QWidget& widget) {
    return [guard = QPointer<QWidget>(&widget)] {
        if (guard) guard->update();
    };
}

bool isInActiveWindow(const QWidget& widget) {
    const QWidget* window = widget.window();
    return window != nullptr && window->isActiveWindow();
}

}  // namespace rizi::ui_kit
