#pragma once

// Measures the window a view sits in: full screen or not, and the height of the title bar and
// toolbar area above the content. Placed on the root view; it follows that view to another
// window (or none) and reports each measurement one turn of the event loop later, after Qt has
// laid the window out, so frame and content heights come from the same layout.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui_kit/window_presentation.hpp"

namespace rizi::ui_kit {

class WindowPresentationObserver final : public QObject {
    Q_OBJECT
public:
    // `view` owns the observer.
    explicit WindowPresentationObserver(QWidget& view);
    ~WindowPresentationObserver() override;

    [[nodiscard]] const WindowPresentation& current() const { return current_; }

Q_SIGNALS:
    void changed(rizi::ui_kit::WindowPresentation presentation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void joinWindow();
    void scheduleMeasurement();
    void measure();

    QWidget& view_;
    QPointer<QWidget> window_;
    WindowPresentation current_;
    bool measurementScheduled_ = false;
};

}  // namespace rizi::ui_kit
