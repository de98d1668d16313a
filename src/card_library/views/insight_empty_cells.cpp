#include "card_library/views/insight_empty_cells.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace rizi::card_library {
namespace {

constexpr double kEmptyCellRadius = 14;
constexpr double kEmptyCellPlusArm = 7;

}  // namespace

InsightEmptyCells::InsightEmptyCells(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("free-cells"));
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

InsightEmptyCells::~InsightEmptyCells() {
    delete picker_.data();
}

void InsightEmptyCells::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    if (hovered_ && !findCell(*hovered_)) hovered_.reset();
    update();
}

void InsightEmptyCells::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    if (picker_) picker_->setColorScheme(scheme);
}

void InsightEmptyCells::openPicker(int cell) {
    if (!findCell(cell) || picker_) return;
    picker_ = new InsightCardPicker(
        *window(), {inputs_.templates, inputs_.cardTints, inputs_.canRun},
        [this, cell](const model::InsightTemplate& picked) {
            closePicker();
            if (actions_.onAdd) actions_.onAdd(picked, cell);
        },
        [this, cell](const model::InsightTemplate& made, model::SessionHeaderTint tint) {
            closePicker();
            if (actions_.onCreate) actions_.onCreate(made, tint, cell);
        });
    picker_->setColorScheme(scheme_);
    // However it closes, it goes once the event that closed it is over.
    connect(picker_, &InsightCardPicker::closed, this, [this] {
        if (picker_) picker_->deleteLater();
        picker_ = nullptr;
    });
    picker_->present();
}

void InsightEmptyCells::closePicker() {
    if (picker_) picker_->dismiss();
}

const InsightEmptyCells::Cell* InsightEmptyCells::findCell(int cell) const {
    for (const auto& entry : inputs_.cells) {
        if (entry.index == cell) return &entry;
    }
    return nullptr;
}

std::optional<int> InsightEmptyCells::cellAt(QPointF point) const {
    for (const auto& entry : inputs_.cells) {
        if (entry.frame.contains(point)) return entry.index;
    }
    return std::nullopt;
}

void InsightEmptyCells::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    for (const auto& entry : inputs_.cells) {
        if (entry.frame.width() <= 0 || entry.frame.height() <= 0) continue;
        const bool hovered = hovered_ == entry.index;
        QColor fill = ink;
        fill.setAlphaF(hovered ? 0.06 : 0.025);
        QColor edge = ink;
        edge.setAlphaF(hovered ? 0.22 : 0.12);
        QPainterPath path;
        path.addRoundedRect(entry.frame.adjusted(0.5, 0.5, -0.5, -0.5), kEmptyCellRadius, kEmptyCellRadius);
        painter.fillPath(path, fill);
        painter.strokePath(path, QPen(edge, 1));
        QColor plus = ink;
        plus.setAlphaF(hovered ? 0.55 : 0.3);
        painter.setPen(QPen(plus, 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = entry.frame.center();
        painter.drawLine(centre - QPointF(kEmptyCellPlusArm, 0), centre + QPointF(kEmptyCellPlusArm, 0));
        painter.drawLine(centre - QPointF(0, kEmptyCellPlusArm), centre + QPointF(0, kEmptyCellPlusArm));
    }
}

void InsightEmptyCells::mouseMoveEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position());
    if (cell != hovered_) {
        hovered_ = cell;
        setCursor(cell ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void InsightEmptyCells::mousePressEvent(QMouseEvent* event) {
    const auto cell = event->button() == Qt::LeftButton ? cellAt(event->position()) : std::nullopt;
    if (!cell) {
        event->ignore();
        return;
    }
    openPicker(*cell);
}

void InsightEmptyCells::leaveEvent(QEvent* event) {
    if (hovered_) {
        hovered_.reset();
        update();
    }
    QWidget::leaveEvent(event);
}

}  // namespace rizi::card_library
