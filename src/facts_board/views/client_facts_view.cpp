#include "facts_board/views/client_facts_view.hpp"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "base/task_handle.hpp"
#include "facts_board/fact_flow_layout.hpp"
#include "facts_board/fact_review_saving.hpp"
#include "facts_board/facts_fade.hpp"
#include "facts_board/views/fact_action_buttons.hpp"
#include "facts_board/views/fact_chip.hpp"
#include "model/folder.hpp"
#include "model/record_watch.hpp"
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

ClientFactsView::ClientFactsView(std::shared_ptr<model::Folder> client, Executor& executor, QWidget* parent)
    : QWidget(parent),
      client_(std::move(client)),
      executor_(executor),
      watch_(std::make_unique<model::RecordWatch>(executor, [this] { refresh(); })),
      heading_(new QLabel(this)),
      area_(new QScrollArea(this)),
      flow_(makeClearWidget(nullptr)),
      empty_(new QLabel(QString::fromLatin1(kFactsEmptyText), this)),
      bulkRow_(makeClearWidget(this)),
      rejectAll_(new FactBulkButton(false, bulkRow_)),
      acceptAll_(new FactBulkButton(true, bulkRow_)) {
    setObjectName(QStringLiteral("clientFacts"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    ui_kit::setAccessibleRole(*heading_, QAccessible::Heading);
    heading_->setText(QStringLiteral("Facts"));
    heading_->setAccessibleName(QStringLiteral("Facts"));
    heading_->setFont(ui_kit::systemFont(Style::kHeadlineSize, QFont::DemiBold));

    area_->setObjectName(QStringLiteral("factsArea"));
    area_->setAccessibleName(QStringLiteral("Client facts"));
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

    // Chips fade out at an edge with more of them beyond it; the fade is never animated. A
    // widget drawn through an effect is filled with its palette's window colour first: here
    // that must be clear, so the card shows through.
    QPalette clear = area_->viewport()->palette();
    clear.setBrush(QPalette::Window, Qt::transparent);
    area_->viewport()->setPalette(clear);
    fade_ = new QGraphicsOpacityEffect(area_->viewport());
    area_->viewport()->setGraphicsEffect(fade_);
    QObject::connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateFades(); });

    bulkRow_->setObjectName(QStringLiteral("factsBulkRow"));
    QObject::connect(rejectAll_, &QAbstractButton::clicked, this, [this] { resolveAllSuggestions(false); });
    QObject::connect(acceptAll_, &QAbstractButton::clicked, this, [this] { resolveAllSuggestions(true); });

    // What the analysis or another board writes into the client's facts shows here.
    if (client_) watch_->watch(client_, {model::Folder::Property::clientFactsData});
    applyColors();
    refresh();
}

ClientFactsView::~ClientFactsView() {
    lifetime_.end();
    if (saveAlert_) saveAlert_->deleteLater();
}

void ClientFactsView::refresh() {
    const auto review = client_ ? client_->clientFactReview() : model::ClientFactReview{};
    pendingSuggestions_ = review.suggestions.size();
    displayed_ = displayedFacts(review);
    // A decision comes from a chip's own button: the chip goes once that click has returned.
    for (auto* chip : chips_) {
        chip->hide();
        chip->deleteLater();
    }
    chips_.clear();
    chips_.reserve(displayed_.size());
    for (const auto& fact : displayed_) {
        auto* chip = new FactChip(fact, flow_);
        chip->setColorScheme(scheme_);
        if (fact.suggestion) {
            chip->setResolve([this, id = fact.fact.id](bool accept) { resolveSuggestion(id, accept); });
        }
        chip->show();
        chips_.push_back(chip);
    }
    bulkRow_->setVisible(showsBulkRow());
    const bool unreadable = client_ && client_->hasUnreadableClientFacts();
    empty_->setText(QString::fromUtf8(unreadable ? kFactsUnreadableText : kFactsEmptyText));
    empty_->setVisible(displayed_.empty());
    relayout();
    updateGeometry();
    heightChanged_.emit();
}

void ClientFactsView::updateFades() {
    if (fade_ == nullptr) return;
    const double height = area_->viewport()->height();
    fadeStops_ = factsFadeStops(height, area_->verticalScrollBar()->value(), flow_->height());
    QLinearGradient ramp(0, 0, 0, std::max(height, 1.0));
    for (const auto& stop : fadeStops_) ramp.setColorAt(stop.location, QColor(0, 0, 0, qRound(255 * stop.opacity)));
    fade_->setOpacityMask(QBrush(ramp));
}

bool ClientFactsView::showsBulkRow() const {
    return pendingSuggestions_ >= Style::kBulkRowMinimum;
}

void ClientFactsView::resolveSuggestion(const Uuid& factID, bool accept) {
    if (!client_) return;
    auto review = client_->clientFactReview();
    const auto found = std::find_if(review.suggestions.begin(), review.suggestions.end(),
                                    [&](const model::ClientFactSuggestion& made) { return made.fact.id == factID; });
    // Resolved elsewhere meanwhile: nothing is left to decide.
    if (found == review.suggestions.end()) return;
    review.resolveSuggestion(found->id, accept);
    (void)persistReviewInBackground(review);
}

void ClientFactsView::resolveAllSuggestions(bool accept) {
    if (!client_) return;
    auto review = client_->clientFactReview();
    review.resolveAll(accept);
    (void)persistReviewInBackground(review);
}

bool ClientFactsView::persistReviewInBackground(const model::ClientFactReview& review) {
    if (!writeClientReview(*client_, review)) return false;
    refresh();
    spawn(executor_, flushInBackground(client_, lifetime_.watch()));
    return true;
}

// The flush outlives a board that goes meanwhile; only a board still there shows its failure.
Task<void> ClientFactsView::flushInBackground(std::shared_ptr<model::Folder> client, LifetimeWatch alive) {
    auto flush = flushClientReview(std::move(client));
    auto failure = co_await std::move(flush);
    if (!alive() || !failure) co_return;
    showSaveError(std::move(*failure));
}

void ClientFactsView::showSaveError(std::string message) {
    saveError_ = std::move(message);
    if (!saveAlert_) {
        saveAlert_ =
            new QMessageBox(QMessageBox::Warning,
                            QString::fromUtf8(kSaveAlertTitle.data(), static_cast<qsizetype>(kSaveAlertTitle.size())),
                            QString(), QMessageBox::Ok, window());
        saveAlert_->setObjectName(QStringLiteral("factsSaveAlert"));
        saveAlert_->setTextFormat(Qt::PlainText);
        saveAlert_->setWindowModality(Qt::WindowModal);
        saveAlert_->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(saveAlert_, &QDialog::finished, this, [this] { saveError_.reset(); });
    }
    saveAlert_->setText(QString::fromStdString(saveError_->empty() ? std::string(kSaveAlertFallback) : *saveError_));
    saveAlert_->open();
}

void ClientFactsView::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    for (auto* chip : chips_) chip->setColorScheme(scheme);
    rejectAll_->setColorScheme(scheme);
    acceptAll_->setColorScheme(scheme);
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

ClientFactsView::Arrangement ClientFactsView::arrange(int cardWidth, int areaLimit) const {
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
        const double least = FactFlowMetrics::kLeastRowsHeight;
        const double natural =
            std::min(rowsHeight(frames, Style::kVisibleRows), std::max<double>(result.contentHeight, least));
        const double area = std::min(natural, std::max<double>(areaLimit, rowsHeight(frames, 1)));
        result.areaHeight = static_cast<int>(std::ceil(area));
        result.scrolls = !frames.empty() && rowsHeight(frames, static_cast<int>(frames.size())) > area + 1;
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

int ClientFactsView::chromeHeight() const {
    const int bulk = showsBulkRow() ? Style::kSpacing + FactActionStyle::kBulkMinimumHeight : 0;
    return 2 * Style::kPadding + heading_->sizeHint().height() + Style::kSpacing + bulk;
}

int ClientFactsView::heightForWidth(int width) const {
    return chromeHeight() + arrange(width).areaHeight;
}

int ClientFactsView::leastHeightForWidth(int width) const {
    return chromeHeight() + arrange(width, 0).areaHeight;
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
    const auto arrangement = arrange(width(), height() - chromeHeight());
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
    updateFades();

    // "Reject all" and "Accept all" share the row, the rejection first.
    const int bulkTop = areaTop + arrangement.areaHeight + Style::kSpacing;
    bulkRow_->setGeometry(Style::kPadding, bulkTop, inner, FactActionStyle::kBulkMinimumHeight);
    const int half = std::max((inner - FactActionStyle::kBulkSpacing) / 2, 0);
    rejectAll_->setGeometry(0, 0, half, FactActionStyle::kBulkMinimumHeight);
    acceptAll_->setGeometry(inner - half, 0, half, FactActionStyle::kBulkMinimumHeight);
}

void ClientFactsView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui_kit::paintContentSurface(painter, QRectF(rect()), Style::kCornerRadius, scheme_);
}

}  // namespace rizi::facts_board
