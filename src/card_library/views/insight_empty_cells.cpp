#include "card_library/views/insight_empty_cells.hpp"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "insights/insight_generation_coordinator.hpp"

namespace rizi::card_library {
namespace {

constexpr double kEmptyCellRadius = 14;
constexpr double kEmptyCellPlusArm = 7;

}  // namespace

InsightEmptyCells::InsightEmptyCells(std::vector<CardTintChoice> tints, std::string defaultTint, Actions actions,
                                     QWidget* parent)
    : QWidget(parent), tints_(std::move(tints)), defaultTint_(std::move(defaultTint)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("free-cells"));
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    picker_ = new QMenu(this);
    picker_->setAccessibleName(QStringLiteral("Add Card"));
}

InsightEmptyCells::~InsightEmptyCells() {
    delete creator_.data();
}

void InsightEmptyCells::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    if (hovered_ && !findCell(*hovered_)) hovered_.reset();
    update();
}

std::vector<QString> InsightEmptyCells::pickerNotes(bool canRun, bool hasTemplates) {
    std::vector<QString> notes;
    if (!canRun) notes.push_back(QString::fromUtf8(kNeedsTranscriptNote));
    if (!hasTemplates) notes.push_back(QString::fromUtf8(kNothingLeftNote));
    return notes;
}

QMenu* InsightEmptyCells::picker(int cell) {
    if (!findCell(cell)) return nullptr;
    picker_->clear();
    for (const auto& note : pickerNotes(inputs_.canRun, !inputs_.templates.empty())) {
        picker_->addAction(note)->setEnabled(false);
    }
    if (!inputs_.templates.empty()) {
        if (!picker_->isEmpty()) picker_->addSeparator();
        for (const auto& offered : inputs_.templates) {
            const auto tint = inputs_.cardTints.find(insights::insightTileID(offered));
            const auto color =
                tint != inputs_.cardTints.end() ? std::optional<ui_kit::Rgba>(tint->second) : std::nullopt;
            auto* action = picker_->addAction(cardTintIcon(color), QString::fromStdString(offered.title));
            connect(action, &QAction::triggered, this, [this, offered, cell] {
                if (actions_.onAdd) actions_.onAdd(offered, cell);
            });
        }
    }
    picker_->addSeparator();
    auto* create = picker_->addAction(QStringLiteral("Create Card…"));
    connect(create, &QAction::triggered, this, [this, cell] { createCard(cell); });
    return picker_;
}

void InsightEmptyCells::openPicker(int cell) {
    const auto* found = findCell(cell);
    auto* menu = picker(cell);
    if (!found || !menu) return;
    menu->popup(mapToGlobal(found->frame.center().toPoint()));
}

void InsightEmptyCells::createCard(int cell) {
    if (!findCell(cell)) return;
    if (!creator_) {
        creator_ = new InsightCardCreator(*window(), tints_, defaultTint_);
        connect(creator_, &InsightCardCreator::created, this,
                [this](const model::InsightTemplate& made, const std::string& tint) {
                    const auto target = creatingCell_;
                    creatingCell_.reset();
                    if (target && actions_.onCreate) actions_.onCreate(made, tint, *target);
                });
    }
    creatingCell_ = cell;
    creator_->present();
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
