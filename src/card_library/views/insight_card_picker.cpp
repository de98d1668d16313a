#include "card_library/views/insight_card_picker.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "card_library/views/insight_picker_tile.hpp"
#include "card_library/views/insight_tile_grid.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::card_library {
namespace {

using PickerStyle = InsightCardPickerStyle;

QPainterPath pickerEdge(const QRectF& bounds) {
    QPainterPath path;
    path.addRoundedRect(bounds, PickerStyle::kCornerRadius, PickerStyle::kCornerRadius);
    return path;
}

// The sheet's panel: the picker's rounded surface. A press on the panel's corners, outside the
// rounded edge, counts as a click outside the picker.
class PickerSurface final : public QWidget {
public:
    explicit PickerSurface(std::function<void()> onOutside) : onOutside_(std::move(onOutside)) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Under Reduce Transparency the surface is the window's colour, solid.
    void setSolid(bool solid) {
        solid_ = solid;
        update();
    }
    [[nodiscard]] bool solid() const { return solid_; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        if (!solid_) fill.setAlphaF(static_cast<float>(PickerStyle::kSurfaceOpacity));
        painter.fillPath(pickerEdge(QRectF(rect())), fill);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (!pickerEdge(QRectF(rect())).contains(event->position()) && onOutside_) onOutside_();
    }

private:
    std::function<void()> onOutside_;
    bool solid_ = false;
};

QLabel* pickerNote(const char* text, QWidget* parent) {
    auto* note = new QLabel(QString::fromUtf8(text), parent);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    return note;
}

}  // namespace

InsightCardPicker::InsightCardPicker(QWidget& host, Inputs inputs, SelectAction onSelect, CreateAction onCreate)
    : QObject(&host),
      sheet_(new ui_kit::SheetOverlay(host)),
      inputs_(std::move(inputs)),
      onSelect_(std::move(onSelect)),
      onCreate_(std::move(onCreate)) {
    surface_ = new PickerSurface([this] { dismiss(); });
    surface_->setAccessibleName(QStringLiteral("Insight Cards"));
    auto* stack = new QVBoxLayout(surface_);
    stack->setContentsMargins(PickerStyle::kInset, PickerStyle::kInset, PickerStyle::kInset, PickerStyle::kInset);
    stack->setSpacing(PickerStyle::kSpacing);

    auto* closeRow = new QHBoxLayout();
    closeRow->addStretch(1);
    auto* close = new QToolButton(surface_);
    close->setText(QStringLiteral("\u2715"));
    close->setAccessibleName(QStringLiteral("Close insight cards"));
    close->setAutoRaise(true);
    close->setFixedSize(PickerStyle::kCloseSize, PickerStyle::kCloseSize);
    close_ = close;
    closeRow->addWidget(close_);
    stack->addLayout(closeRow);

    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Insight Cards"), surface_);
    title->setFont(ui_kit::systemFont(PickerStyle::kTitleSize, QFont::DemiBold));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    create_ = new ui_kit::SidebarActionButton(QStringLiteral("Create a Card"), false, surface_);
    titleRow->addWidget(create_);
    stack->addLayout(titleRow);

    if (inputs_.templates.empty()) {
        auto* note = pickerNote(kNothingLeftNote, surface_);
        note->setAlignment(Qt::AlignCenter);
        notes_.push_back(note);
        stack->addWidget(note, 1);
    } else {
        if (!inputs_.canRun) {
            notes_.push_back(pickerNote(kNeedsTranscriptNote, surface_));
            stack->addWidget(notes_.back());
        }
        for (const auto& offered : inputs_.templates) {
            const auto tint = inputs_.cardTints.find(insights::insightTileID(offered));
            auto* tile = new InsightPickerTile(
                offered, tint != inputs_.cardTints.end() ? tint->second : model::SessionHeaderTint::purple,
                QString::fromUtf8(kTileHint), {}, [this, offered] {
                    if (onSelect_) onSelect_(offered);
                });
            tile->setEnabled(inputs_.canRun);
            tiles_.push_back(tile);
        }
        auto* grid = new InsightTileGrid(tiles_);
        auto* scroll = new QScrollArea(surface_);
        scroll->setFrameShape(QFrame::NoFrame);
        // The keyboard goes from tile to tile; the scroll area itself is no stop on the way.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(grid);
        scroll->viewport()->setAutoFillBackground(false);
        grid->setAutoFillBackground(false);
        stack->addWidget(scroll, 1);
    }

    sheet_->setPanel(surface_,
                     pickerSize(host.window() != nullptr ? std::optional(host.window()->size()) : std::nullopt));
    sheet_->setPanelCornerRadius(PickerStyle::kCornerRadius);
    setColorScheme(ui_kit::colorSchemeOf(host.palette()));
    connect(close_, &QAbstractButton::clicked, this, [this] { dismiss(); });
    connect(create_, &QAbstractButton::clicked, this, [this] { beginNewCard(); });
    connect(sheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] { dismiss(); });
    connect(sheet_, &ui_kit::SheetOverlay::backdropClicked, this, [this] { dismiss(); });
}

InsightCardPicker::~InsightCardPicker() {
    delete editor_.data();
    delete sheet_.data();
}

QSize InsightCardPicker::pickerSize(std::optional<QSize> window) {
    const QSize base =
        window ? QSize(window->width() - PickerStyle::kWindowMargin, window->height() - PickerStyle::kWindowMargin)
               : PickerStyle::kWithoutWindow;
    return {std::clamp(base.width(), PickerStyle::kMinimumSize.width(), PickerStyle::kMaximumSize.width()),
            std::clamp(base.height(), PickerStyle::kMinimumSize.height(), PickerStyle::kMaximumSize.height())};
}

void InsightCardPicker::present() {
    sheet_->present(tiles_.empty() || !inputs_.canRun ? create_ : tiles_.front());
}

void InsightCardPicker::dismiss() {
    // While the editor is up the picker stays: the editor's own sheet takes every click and key.
    if (editor_ || !sheet_->isPresented()) return;
    sheet_->dismiss();
    Q_EMIT closed();
}

bool InsightCardPicker::isPresented() const {
    return sheet_->isPresented();
}

void InsightCardPicker::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    sheet_->setColorScheme(scheme);
    surface_->update();
}

void InsightCardPicker::setReduceTransparency(bool reduce) {
    static_cast<PickerSurface*>(surface_)->setSolid(reduce);
    for (auto* tile : tiles_) tile->setReduceTransparency(reduce);
}

bool InsightCardPicker::reduceTransparency() const {
    return static_cast<const PickerSurface*>(surface_)->solid();
}

std::vector<QString> InsightCardPicker::notes() const {
    std::vector<QString> texts;
    for (const auto* note : notes_) texts.push_back(note->text());
    return texts;
}

void InsightCardPicker::beginNewCard() {
    if (editor_) return;
    auto* host = sheet_->parentWidget();
    editor_ =
        new SessionComponentEditor(*host, model::InsightTemplate::makeNew(), model::SessionHeaderTint::purple, false,
                                   [this](const model::InsightTemplate& saved, model::SessionHeaderTint tint) {
                                       createdCard_ = std::pair(saved, tint);
                                   });
    connect(editor_, &SessionComponentEditor::closed, this, [this] {
        editor_->deleteLater();
        editor_ = nullptr;
        deliverCreatedCard();
    });
    editor_->setReduceTransparency(reduceTransparency());
    editor_->present();
}

void InsightCardPicker::deliverCreatedCard() {
    if (!createdCard_) return;
    auto [made, tint] = std::move(*createdCard_);
    createdCard_.reset();
    if (onCreate_) onCreate_(made, tint);
}

}  // namespace rizi::card_library
