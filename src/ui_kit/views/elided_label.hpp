#pragma once

// A one-line label that gives up width first and, when it has less than its text needs, draws the
// text cut at the end with "…". `text()` stays whole: it is what assistive technologies read.

#include <QLabel>

namespace rizi::ui_kit {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Room for "…" alone.
    [[nodiscard]] QSize minimumSizeHint() const override;
    // The text as drawn in the room the label has now.
    [[nodiscard]] QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace rizi::ui_kit
