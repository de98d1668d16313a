#include "facts_board/views/client_facts_view.hpp"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "facts_board/fact_flow_layout.hpp"
#include "facts_board/views/fact_chip.hpp"
#include "model/folder.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using Style = ClientFactsStyle;

constexpr char kFactsEmptyText[] = "Keep quick details about this client here.";
// Stored facts that cannot be read are kept as they are; nothing is written over them.
constexpr char kFactsUnreadableText[] = "This client\u2019s facts can\u2019t be read, so they are kept as they are.";

QWidget* makeClearWidget(QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setAutoFillBackground(false);
    return widget;
}

}  // namespace

ClientFactsView::ClientFactsView(std::shared_ptr<model::Folder> client, QWidget* parent)
    : QWidget(parent),
      client_(std::move(client)),
      heading_(new QLabel(this)),
      area_(new QScrollArea(this)),
      flow_(makeClearWidget(nullptr)),
      empty_(new QLabel(QString::fromLatin1(kFactsEmptyText), this)) {
    setObjectName(QStringLiteral("clientFacts"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    ui_kit::setAccessibleRole(*heading_, QAccessible::Heading);
    heading_->setText(QStringLiteral("Facts"));
    heading_->setAccessibleName(QStringLiteral("Facts"));
    heading_->setFont(ui_kit::systemFont(Style::kHeadlineSize, QFont::DemiBold));

    area_->setObjectName(QStringLiteral("factsArea"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setWidgetResizable(false);
    area_->setAutoFillBackground(false);
    area_->setWidget(flow_);
    // The card shows through the scrolled area (setting the widget gives the viewport a fill).
    area_->viewport()->setAutoFillBackground(false);
    flow_->setAutoFillBackground(false);

    empty_->setObjectName(QStringLiteral("factsEmptyState"));
    empty_->setFont(ui_kit::systemFont(Style::kCalloutSize));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    applyColors();
    refresh();
}

ClientFactsView::~ClientFactsView() = default;

void ClientFactsView::refresh() {
    displayed_ = client_ ? displayedFacts(client_->clientFactReview()) : std::vector<DisplayedFact>{};
    for (auto* chip : chips_) delete chip;
    chips_.clear();
    chips_.reserve(displayed_.size());
    for (const auto& fact : displayed_) {
        auto* chip = new FactChip(fact, flow_);
        chip->setColorScheme(scheme_);
        chip->show();
        chips_.push_back(chip);
    }
    const bool unreadable = client_ && client_->hasUnreadableClientFacts();
    empty_->setText(QString::fromUtf8(unreadable ? kFactsUnreadableText : kFactsEmptyText));
    empty_->setVisible(displayed_.empty());
    relayout();
    updateGeometry();
}

void ClientFactsView::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    for (auto* chip : chips_) chip->setColorScheme(scheme);
    applyColors();
    update();
}

void ClientFactsView::applyColors() {
    QPalette headingPalette = heading_->palette();
    headingPalette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
    heading_->setPalette(headingPalette);
    QPalette emptyPalette = empty_->palette();
    emptyPalette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme_)));
    empty_->setPalette(emptyPalette);
}

ClientFactsView::Arrangement ClientFactsView::arrange(int cardWidth) const {
    const int inner = std::max(cardWidth - 2 * Style::kPadding, 0);
    const auto flowFor = [&](int areaWidth) {
        Arrangement result;
        const double available = availableFlowWidth(std::max(areaWidth - 2 * Style::kFlowSide, 0));
        std::vector<FlowSize> sizes;
        sizes.reserve(chips_.size());
        for (const auto* chip : chips_) {
            const QSizeF size = chip->sizeForWidth(offeredChipWidth(chip->idealWidth(), available));
            sizes.push_back({std::ceil(size.width()), std::ceil(size.height())});
        }
        auto frames = flowFrames(sizes, available);
        for (auto& frame : frames) {
            frame.x += Style::kFlowSide;
            frame.y += Style::kFlowTop;  // as the scrolled area sees them
            result.chips.emplace_back(static_cast<int>(frame.x), static_cast<int>(frame.y),
                                      static_cast<int>(frame.width), static_cast<int>(frame.height));
        }
        const double flowHeight = flowSize(frames, std::nullopt).height;
        result.contentHeight = static_cast<int>(
            std::ceil(frames.empty() ? Style::kFlowTop + Style::kFlowBottom : flowHeight + Style::kFlowBottom));
        result.scrolls = !frames.empty() && rowsHeight(frames, static_cast<int>(frames.size())) >
                                                rowsHeight(frames, Style::kVisibleRows) + 1;
        const double least = FactFlowMetrics::kLeastRowsHeight;
        result.areaHeight = static_cast<int>(std::ceil(
            std::min(rowsHeight(frames, Style::kVisibleRows), std::max<double>(result.contentHeight, least))));
        return result;
    };
    Arrangement arrangement = flowFor(inner);
    if (arrangement.scrolls) {
        // The scroller takes its column; the chips flow beside it.
        const int scroller = area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_);
        arrangement = flowFor(std::max(inner - scroller, 0));
        arrangement.scrolls = true;
    }
    return arrangement;
}

int ClientFactsView::heightForWidth(int width) const {
    return 2 * Style::kPadding + heading_->sizeHint().height() + Style::kSpacing + arrange(width).areaHeight;
}

QSize ClientFactsView::sizeHint() const {
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

void ClientFactsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ClientFactsView::relayout() {
    const auto arrangement = arrange(width());
    const int inner = std::max(width() - 2 * Style::kPadding, 0);
    const int headingHeight = heading_->sizeHint().height();
    heading_->setGeometry(Style::kPadding, Style::kPadding, inner, headingHeight);

    const int areaTop = Style::kPadding + headingHeight + Style::kSpacing;
    area_->setVerticalScrollBarPolicy(arrangement.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area_->setGeometry(Style::kPadding, areaTop, inner, arrangement.areaHeight);
    const int scroller =
        arrangement.scrolls ? area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_) : 0;
    flow_->resize(std::max(inner - scroller, 0), arrangement.contentHeight);
    for (std::size_t index = 0; index < chips_.size(); ++index) chips_[index]->setGeometry(arrangement.chips[index]);

    empty_->setGeometry(Style::kPadding, areaTop, inner, arrangement.areaHeight);
    empty_->raise();
}

void ClientFactsView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui_kit::paintContentSurface(painter, QRectF(rect()), Style::kCornerRadius, scheme_);
}

}  // namespace rizi::facts_board
