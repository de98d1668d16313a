/*
 * Draws the transcript as one widget that grows from a pill-shaped bar into a tile filling the
 * grid, and reports clicks on it to the board. transcriptPillFrame gives the geometry for a degree
 * of expansion, while setExpansion brings the corner radius, scroll area and cursor into line with
 * it. setState takes in tint, loading flag and content, and rebuilds the scrolled labels only when
 * content or colour scheme has changed. Clicks and accessibility actions don't alter the pill
 * directly: they ask the board to expand or collapse, and the new state comes back through
 * setExpansion.
 */
#include "tile_board/views/transcript_pill.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "model/session_tile_layout.hpp"
#include "tile_board/views/board_transcript_search.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/session_tile_surface.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "ui_kit/session_header_tint_color.hpp"
#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::tile_board {
namespace {

constexpr int kPillHeaderPadding = 16;
constexpr int kPillContentPadding = 16;
// A factor on the line colour's own alpha, not the final alpha: a colour at 0.5 gives an outline
// at 0.08.
constexpr double kPillBorderOpacity = 0.16;
constexpr double kPillLoadingCycle = 3.2;

// Presents the pill to assistive technology as a button with a single action whose name follows
// the expanded state. It holds no state of its own and asks the pill each time.
class TranscriptPillAccessible final : public QAccessibleWidget {
public:
    explicit TranscriptPillAccessible(TranscriptPill* pill)
        : QAccessibleWidget(pill, QAccessible::Button), pill_(pill) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return pill_->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
    [[nodiscard]] QStringList actionNames() const override { return {pill_->actionName()}; }
    void doAction(const QString& name) override { pill_->triggerAction(name); }
    [[nodiscard]] QStringList keyBindingsForAction(const QString& /*name*/) const override { return {}; }

private:
    TranscriptPill* pill_;
};

// Qt offers each factory the class name from the meta object, so the string must stay equal to the
// qualified class name. After a rename the pill would fall back to Qt's plain widget interface
// without any error. Null means "not mine" and lets Qt go on looking.
QAccessibleInterface* transcriptPillAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("rizi::tile_board::TranscriptPill") && object->isWidgetType())
        return new TranscriptPillAccessible(static_cast<TranscriptPill*>(object));
    return nullptr;
}

// Doesn't clamp t; both callers limit it to 0..1 first.
double pillLerp(double from, double to, double t) {
    return from + (to - from) * t;
}

}  // namespace

// At 0 the frame is a bar centred across the grid and on pillCentre, twice the radius high so that
// its ends are half circles; at 1 it is the whole grid. With a grid 600 wide and a bar of 400, x
// starts at 100; at 0.5 x is 50 and the width 500, so both sides stay equally far from the edges.
// A grid narrower than the maximum gives x = 0.
TranscriptPillFrame transcriptPillFrame(double gridWidth, double gridHeight, double pillCentre, double expansion) {
    const double t = std::clamp(expansion, 0.0, 1.0);
    const double barWidth = std::min(gridWidth, kTranscriptPillMaxWidth);
    const double barX = (gridWidth - barWidth) / 2;
    const double barY = pillCentre - kTranscriptPillRadius;
    return {pillLerp(barX, 0, t), pillLerp(barY, 0, t), pillLerp(barWidth, gridWidth, t),
            pillLerp(2 * kTranscriptPillRadius, gridHeight, t),
            pillLerp(kTranscriptPillRadius, kSessionTileCornerRadius, t)};
}

TranscriptPill::TranscriptPill(TileBoardHost& board, QWidget* parent) : QWidget(parent), board_(board) {
    // The static's initialiser runs once per process, when the first pill is built.
    static const bool installed = [] {
        QAccessible::installFactory(transcriptPillAccessibleFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("session-transcript"));
    setAccessibleName(QStringLiteral("Transcript"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new QWidget(this);
    header_->setFixedHeight(static_cast<int>(kSessionTileHeaderHeight));
    auto* headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(kPillHeaderPadding + 4, 0, kPillHeaderPadding, 0);
    headerLayout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Transcript"), header_);
    title->setObjectName(QStringLiteral("transcript-pill-title"));
    title->setFont(ui_kit::systemFont(15, QFont::DemiBold));
    headerLayout->addWidget(title, 1);
    trailing_ = new QWidget(header_);
    trailing_->setObjectName(QStringLiteral("transcript-pill-trailing"));
    auto* trailingLayout = new QHBoxLayout(trailing_);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->setSpacing(6);
    headerLayout->addWidget(trailing_);
    layout->addWidget(header_);
    layout->addSpacing(1);  // the divider, painted

    scroll_ = new QScrollArea(this);
    scroll_->setAccessibleName(QStringLiteral("Transcript content"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // Transparent by not filling, not by a style sheet: a style sheet fixes the colours of the
    // scroll bar when it is first shown, and a later change of scheme would not reach them.
    scroll_->setAutoFillBackground(false);
    // Stays hidden until setExpansion reports the expanded state.
    scroll_->hide();
    layout->addWidget(scroll_, 1);
    // Takes the room below the header while the scroll area is hidden, keeping the header at the
    // top. Once shown, the scroll area's stretch of 1 wins over this 0.
    layout->addStretch(0);

    border_ = new ui_kit::CardLoadingBorder(board_.animations(), *this);
    border_->setCycleDuration(kPillLoadingCycle);
    border_->setCornerRadius(radius_);
}

void TranscriptPill::setState(model::SessionHeaderTint tint, bool loading, Content content) {
    tint_ = tint;
    loading_ = loading;
    const auto colour = ui_kit::sessionHeaderTintColor(tint_);
    border_->setColor(colour ? ui_kit::toQColor(*colour) : QColor(Qt::white));
    border_->setLoading(loading_);
    auto* title = header_->findChild<QLabel*>(QStringLiteral("transcript-pill-title"));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::primaryForeground(board_.surfaceSetting().scheme)));
    title->setPalette(palette);
    // The content's labels carry their scheme's colours: a new scheme builds them again.
    if (content_ != content || contentScheme_ != board_.surfaceSetting().scheme) {
        // Both must be stored before the rebuild, which reads content_; the stored scheme is what
        // the next call compares against.
        content_ = std::move(content);
        contentScheme_ = board_.surfaceSetting().scheme;
        rebuildContent();
    }
    update();
}

// Meant to be called for each step of the movement: the radius follows every value, clamped as in
// transcriptPillFrame so that shape and frame agree, while visibility and cursor change only when
// the flag flips.
void TranscriptPill::setExpansion(double expansion, bool expanded) {
    radius_ = pillLerp(kTranscriptPillRadius, kSessionTileCornerRadius, std::clamp(expansion, 0.0, 1.0));
    border_->setCornerRadius(radius_);
    if (expanded != expanded_) {
        expanded_ = expanded;
        scroll_->setVisible(expanded_);
        setCursor(expanded_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    update();
}

void TranscriptPill::setContentOpacity(double opacity) {
    // The header row and the content hide for the swap of an expansion.
    setWidgetOpacity(*header_, opacity);
    setWidgetOpacity(*scroll_, opacity);
}

QString TranscriptPill::accessibleValue() const {
    return loading_ ? QStringLiteral("Processing transcript") : QString();
}

// These names are also the keys triggerAction compares with, so the two must change together.
QString TranscriptPill::actionName() const {
    return expanded_ ? QStringLiteral("Return to transcript pill") : QStringLiteral("Expand transcript");
}

// The result says whether the name was known, not whether the board changed anything.
bool TranscriptPill::triggerAction(const QString& name) {
    if (name == QLatin1String("Expand transcript")) {
        board_.expand(std::string(model::SessionTileLayout::transcriptID));
        return true;
    }
    if (name == QLatin1String("Return to transcript pill")) {
        board_.collapse();
        return true;
    }
    return false;
}

// Empty until content is first built. The pointers belong to the current content widget and must
// not be kept across a rebuild, which schedules that widget for deletion.
std::vector<QLabel*> TranscriptPill::lineLabels() const {
    std::vector<QLabel*> labels;
    if (scroll_->widget() == nullptr) return labels;
    for (auto* label :
         scroll_->widget()->findChildren<QLabel*>(QStringLiteral("transcript-line"), Qt::FindDirectChildrenOnly))
        labels.push_back(label);
    return labels;
}

// The order of the cases matters: shredded wins over any lines, and absent lines differ from empty
// ones. Empty lines while still processing show nothing; once processing is over they show the "No
// transcript" text.
void TranscriptPill::rebuildContent() {
    const auto scheme = board_.surfaceSetting().scheme;
    auto* host = new QWidget();
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(kPillContentPadding, 12, kPillContentPadding, kPillContentPadding);
    layout->setSpacing(18);
    const auto& c = *content_;
    if (c.shredded) {
        layout->addWidget(tileBodySecondaryText(QStringLiteral("Transcript shredded."), scheme, host));
    } else if (!c.lines) {
        // The finished transcript is being prepared; the session page asks for it.
        addTranscriptPreparing(*layout, *host);
    } else if (!c.lines->empty()) {
        addTranscriptLineLabels(*layout, *host, *c.lines, scheme, board_.transcriptSearch().query());
    } else if (!c.processing) {
        layout->addWidget(tileBodySecondaryText(QStringLiteral("No transcript for this session."), scheme, host));
    }
    // The scroll area stretches its widget to the viewport, so short content needs this to stay at
    // the top.
    layout->addStretch(1);
    // takeWidget hands ownership back, so the old widget is deleted here, and only once control
    // returns to the event loop. Left in place, it would be destroyed at once by setWidget.
    if (auto* old = scroll_->takeWidget()) old->deleteLater();
    scroll_->setWidget(host);
    // Must come after setWidget, which turns the fill on.
    host->setAutoFillBackground(false);
    // Comes last, so that the search finds the new labels already in the scroll area.
    board_.transcriptSearch().contentShown(*scroll_);
}

void TranscriptPill::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const auto& setting = board_.surfaceSetting();
    paintSessionTileSurface(painter, bounds, tint_, radius_, setting);
    QColor line = ui_kit::toQColor(ui_kit::secondaryForeground(setting.scheme));
    if (expanded_) {
        QColor divider = line;
        divider.setAlphaF(divider.alphaF() * 0.25);
        // Falls in the one-pixel gap the constructor leaves under the header, where no child
        // covers it.
        painter.fillRect(QRectF(0, kSessionTileHeaderHeight, bounds.width(), 1), divider);
    }
    line.setAlphaF(line.alphaF() * kPillBorderOpacity);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    // A pen of width 1 straddles its path, so the half-pixel inset keeps the whole line inside the
    // widget; the radius shrinks by the same half to stay concentric with the surface.
    painter.drawPath(
        ui_kit::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), std::max(radius_ - 0.5, 0.0)));
}

void TranscriptPill::mousePressEvent(QMouseEvent* event) {
    // Inside the rounded shape only; the corners belong to what lies behind.
    pressed_ = event->button() == Qt::LeftButton &&
               ui_kit::continuousRoundedRect(QRectF(rect()), radius_).contains(event->position());
    event->accept();
}

void TranscriptPill::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a press that began inside the shape and a release within the widget's
    // rectangle; dragging off before letting go cancels it.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // While expanded a click does nothing here; collapsing goes through triggerAction.
    if (click && !expanded_) board_.expand(std::string(model::SessionTileLayout::transcriptID));
}

}  // namespace rizi::tile_board
