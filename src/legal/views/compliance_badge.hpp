#pragma once

// A compliance badge: a monochrome mark of our own drawn in one colour, its short title under
// it. The sign-in footer and the agreement panel show the HIPAA and GDPR badges at their own
// sizes. For assistive technology a badge is one element with a label; it takes no clicks.

#include <QFont>
#include <QWidget>

#include <optional>

#include "ui_kit/color.hpp"

class QPainter;

namespace rizi::legal {

enum class ComplianceMark { hipaa, gdpr };

struct ComplianceBadgeStyle {
    double imageSize = 28;
    int width = 44;
    int spacing = 6;  // between the mark and the title
    double fontSize = 9;
    QFont::Weight weight = QFont::Medium;
    double tracking = 1;                    // letter spacing, points
    std::optional<ui_kit::Rgba> markColor;  // the title's colour when absent

    // The sign-in screen's footer: 32-point marks in blue, 54 wide.
    [[nodiscard]] static ComplianceBadgeStyle footer();
    // The agreement panel: 28-point marks in the secondary colour, 44 wide.
    [[nodiscard]] static ComplianceBadgeStyle agreement();
};

// Draws the mark filling the square `bounds` in `color`.
void paintComplianceMark(QPainter& painter, ComplianceMark mark, const QRectF& bounds, const QColor& color);

class ComplianceBadge final : public QWidget {
    Q_OBJECT
public:
    ComplianceBadge(ComplianceMark mark, const QString& title, ComplianceBadgeStyle style, QWidget* parent = nullptr);

    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont titleFont() const;

    ComplianceMark mark_;
    QString title_;
    ComplianceBadgeStyle style_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

}  // namespace rizi::legal
