/*
 * Draws the emoji well, opens its picker and plays the burst of dots over it. Typed text,
 * committed input-method text and the picker's choice all meet in insertText, which cuts the text
 * to its last grapheme cluster and hands it to the owner's callback. The well keeps nothing of
 * that itself: what it shows changes only when the owner calls setEmoji or setRevealed. The burst
 * is painted by a sibling widget, so the well has to move it along and delete it.
 */
#include "facts_board/views/fact_emoji_field.hpp"

#include <QAccessible>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <random>

#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::facts_board {
namespace {

using WellStyle = FactEmojiFieldStyle;

// Decoded as Latin-1 when drawn, so characters outside that set would come out wrong; the newlines
// give the three centred lines.
constexpr char kWellPlaceholder[] = "Auto\nSelect\nEmoji";
// The dots fly out up to about 36 points from the well's centre and fall a little.
constexpr int kSparkleCanvas = 96;

// The last grapheme cluster of `text`, with its marks and joiners; empty for empty text.
QString lastGrapheme(const QString& text) {
    if (text.isEmpty()) return {};
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Grapheme, text);
    // Stepping back once from the end finds where the last cluster starts. For "ab" the end is 2
    // and the boundary before it 1, so "b" is returned; an emoji with a skin tone spans several
    // code units but comes out whole.
    breaks.toEnd();
    const qsizetype end = text.size();
    const qsizetype start = breaks.toPreviousBoundary();
    // The finder answers -1 when there is no earlier boundary; the start then falls back to 0 and
    // the whole text is kept.
    return text.mid(start < 0 ? 0 : start, end - (start < 0 ? 0 : start));
}

// The burst over the well: a decoration, larger than the well, centred on it.
class SparkleCanvas final : public QWidget {
public:
    SparkleCanvas(ui_kit::AnimationClock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
        ui_kit::makeDecoration(*this);
        resize(kSparkleCanvas, kSparkleCanvas);
        hide();
    }
    // Starting again during a burst replaces both the instant and the timeline, so the dots begin
    // anew from `at`.
    void start(ContinuousInstant at) {
        startedAt_ = at;
        if (particles_.empty()) {
            std::mt19937 generator(std::random_device{}());
            particles_ = seedSparkles(
                [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(generator); });
        }
        frames_.emplace(clock_, ui_kit::AnimationClock::kFrameInterval, [this] { tick(); });
        show();
        raise();
    }
    // Dropping the timeline ends the ticks, and isRunning reads the same optional. The start
    // instant and the particles stay, and the next start reuses the particles.
    void stop() {
        frames_.reset();
        hide();
    }
    [[nodiscard]] bool isRunning() const { return frames_.has_value(); }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        if (!startedAt_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor accent = palette().color(QPalette::Highlight);
        // The dots are worked out from the time since the start, not moved step by step, so a late
        // or skipped frame does not slow the burst.
        const double elapsed = ui_kit::secondsBetween(*startedAt_, clock_.now());
        for (const auto& dot : sparkleDots(particles_, elapsed, width(), height())) {
            accent.setAlphaF(static_cast<float>(dot.opacity));
            painter.setBrush(accent);
            // This overload takes radii, hence half the diameter.
            painter.drawEllipse(QPointF(dot.x, dot.y), dot.diameter / 2, dot.diameter / 2);
        }
    }

private:
    void tick() {
        // The burst ends itself here: the first tick at or past the duration hides the canvas
        // instead of asking for another repaint.
        if (startedAt_ && ui_kit::secondsBetween(*startedAt_, clock_.now()) >= SparkleTiming::kDuration) {
            stop();
            return;
        }
        update();
    }

    ui_kit::AnimationClock& clock_;
    std::optional<ContinuousInstant> startedAt_;
    std::vector<SparkleParticle> particles_;  // seeded once per burst view
    std::optional<ui_kit::FrameTimeline> frames_;
};

}  // namespace

// --- The picker -------------------------------------------------------------------------------

FactEmojiPicker::FactEmojiPicker(std::vector<EmojiChoice> choices, std::function<void(const QString&)> chosen,
                                 QWidget* parent)
    : QWidget(parent, Qt::Popup),
      choices_(std::move(choices)),
      chosen_(std::move(chosen)),
      search_(new QLineEdit(this)),
      grid_(new QListWidget(this)) {
    // As a Qt::Popup the picker is a window of its own that closes on a click outside it, though
    // it is still the well's child.
    setObjectName(QStringLiteral("factEmojiPicker"));
    setAccessibleName(QStringLiteral("Emoji"));
    resize(WellStyle::kPickerWidth, WellStyle::kPickerHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setAccessibleName(QStringLiteral("Search emoji"));
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);
    grid_->setViewMode(QListView::IconMode);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setResizeMode(QListView::Adjust);
    // Icon mode lets items be dragged about by default; static movement pins them to the grid.
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    grid_->setGridSize(QSize(WellStyle::kPickerCell, WellStyle::kPickerCell));
    // 25 - 5 = 20, smaller than in the well, for cells of 36.
    grid_->setFont(ui_kit::systemFont(WellStyle::kEmojiSize - 5));
    grid_->setAccessibleName(QStringLiteral("Emoji"));
    layout->addWidget(grid_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { filter(text); });
    // Activation and a plain click both end in choose, which reads the grid's current item rather
    // than the signal's argument.
    connect(grid_, &QListWidget::itemActivated, this, [this] { choose(); });
    connect(grid_, &QListWidget::itemClicked, this, [this] { choose(); });
    search_->installEventFilter(this);
    // Fills the grid for the first opening. openBeside cannot be relied on for that, since
    // clearing an already empty field emits no textChanged.
    filter({});
}

// Rebuilds the grid from the choices whose name contains the trimmed text, ignoring case. "cat"
// keeps "Black Cat"; blank text keeps every choice.
void FactEmojiPicker::filter(const QString& text) {
    grid_->clear();
    const QString wanted = text.trimmed();
    for (const auto& choice : choices_) {
        const QString name = QString::fromStdString(choice.name);
        if (!wanted.isEmpty() && !name.contains(wanted, Qt::CaseInsensitive)) continue;
        // Constructing the item with the grid adds it there and gives the grid ownership, so
        // clear() above deletes it. Its text is the glyph that choose reads back.
        auto* item = new QListWidgetItem(QString::fromStdString(choice.glyph), grid_);
        item->setToolTip(name);
        item->setData(Qt::AccessibleTextRole, name);
        item->setTextAlignment(Qt::AlignCenter);
    }
    // The first match becomes current, so Return straight after typing takes it. With no match
    // there is no current item and choose does nothing.
    if (grid_->count() > 0) grid_->setCurrentRow(0);
}

bool FactEmojiPicker::eventFilter(QObject* watched, QEvent* event) {
    // From the search field, the arrows and Return reach the grid.
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                choose();
                return true;
            case Qt::Key_Down:
            case Qt::Key_Up:
            case Qt::Key_Left:
            case Qt::Key_Right:
                grid_->setFocus();
                // The same key press is passed on, so the first arrow already moves within the
                // grid; later ones go there directly because it now has the focus. Left and Right
                // therefore do not move the caret in the search field.
                QCoreApplication::sendEvent(grid_, event);
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FactEmojiPicker::choose() {
    auto* item = grid_->currentItem();
    if (item == nullptr) return;
    // Copied out before closing and calling back, so the result does not depend on the item still
    // being there.
    const QString glyph = item->text();
    // Closing only hides the picker, which the well keeps for its next opening. It happens before
    // the callback, so the owner reacts with the popup already gone.
    close();
    if (chosen_) chosen_(glyph);
}

void FactEmojiPicker::openBeside(const QWidget& anchor) {
    // If a search was left from last time, this runs filter through textChanged and brings back
    // the full grid.
    search_->clear();
    const QPoint topRight = anchor.mapToGlobal(QPoint(anchor.width() + WellStyle::kPickerGap, 0));
    QPoint at = topRight;
    if (const QScreen* screen = anchor.screen()) {
        const QRect room = screen->availableGeometry();
        // Flips to the left side when the right has no room. With the well's left edge at 700 and
        // the screen's right at 999, x starts at 700 + 48 + 12 = 760; 760 + 320 passes 999, so x
        // becomes 700 - 12 - 320 = 368.
        if (at.x() + width() > room.right())
            at.setX(anchor.mapToGlobal(QPoint(0, 0)).x() - WellStyle::kPickerGap - width());
        // std::clamp needs its lower bound not to exceed the upper one. The inner max keeps that
        // true on a screen area shorter than the picker, where the top edge wins.
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
        // Comes last, so that a picker flipped past the left edge is pulled back on screen, even
        // if it then covers the well.
        at.setX(std::max(at.x(), room.left()));
    }
    move(at);
    show();
    raise();
    activateWindow();
    search_->setFocus();
}

// --- The well ---------------------------------------------------------------------------------

FactEmojiField::FactEmojiField(ui_kit::AnimationClock& clock, std::vector<EmojiChoice> choices,
                               std::function<void(const std::string&)> choose, QWidget* parent)
    : QWidget(parent),
      clock_(clock),
      choices_(std::move(choices)),
      choose_(std::move(choose)),
      border_(new ui_kit::CardLoadingBorder(clock, *this)) {
    setObjectName(QStringLiteral("factEmojiWell"));
    setFixedSize(WellStyle::kSize, WellStyle::kSize);
    setFocusPolicy(Qt::StrongFocus);
    // A plain widget gets no input-method events without this attribute; changeEvent keeps it in
    // step with the enabled state.
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::PointingHandCursor);
    ui_kit::setAccessibleRole(*this, QAccessible::Button);
    border_->setColor(Qt::white);
    border_->setCornerRadius(WellStyle::kCornerRadius);
    border_->setCycleDuration(WellStyle::kBorderCycle);
    // The canvas is 96 points wide and the well 48, and a child would be clipped to the well, so
    // it is made a child of the well's parent. Without a parent there is no canvas, and the burst
    // methods do nothing.
    if (parent != nullptr) sparkles_ = new SparkleCanvas(clock, parent);
    updateNames();
}

FactEmojiField::~FactEmojiField() {
    if (picker_ != nullptr) picker_->deleteLater();
    // The canvas belongs to the well's parent and would otherwise outlive the well.
    if (sparkles_ != nullptr) sparkles_->deleteLater();
}

// The accessible name depends on emoji_ and the tooltip on busy_, so both setters have to call
// this.
void FactEmojiField::updateNames() {
    setAccessibleName(QString::fromLatin1(emoji_.empty() ? kEmojiWellAutoName : kEmojiWellChooseName));
    setToolTip(busy_ ? QStringLiteral("Selecting an emoji\u2026") : QStringLiteral("Choose your own emoji"));
}

// An empty string means no emoji and brings back the placeholder. While a revealed emoji is set,
// that one is still drawn instead.
void FactEmojiField::setEmoji(const std::string& emoji) {
    emoji_ = emoji;
    updateNames();
    update();
}

void FactEmojiField::setRevealed(std::optional<std::string> emoji) {
    revealed_ = std::move(emoji);
    // setBusy works out the same condition, so the two setters can be called in either order.
    border_->setLoading(busy_ && !revealed_);
    update();
}

void FactEmojiField::setRevealProgress(double progress) {
    // Kept as given, even outside 0 to 1; paintEvent decides what to limit.
    reveal_ = progress;
    update();
}

void FactEmojiField::setBusy(bool busy) {
    busy_ = busy;
    // Disabling also reaches changeEvent, which switches input methods off, and makes openPicker
    // and insertText return early.
    setEnabled(!busy);
    border_->setLoading(busy_ && !revealed_);
    updateNames();
    update();
}

void FactEmojiField::setBorderFinishingAt(std::optional<ContinuousInstant> finishingAt) {
    border_->setFinishingAt(finishingAt);
}

void FactEmojiField::setSparkleStart(std::optional<ContinuousInstant> startedAt) {
    // The header knows the canvas only as a QWidget because its class is local here. Only the
    // constructor sets the pointer, so the cast holds.
    auto* canvas = static_cast<SparkleCanvas*>(sparkles_);
    if (canvas == nullptr) return;
    if (!startedAt || ui_kit::reduceMotion()) {
        canvas->stop();
        return;
    }
    placeSparkles();
    canvas->start(*startedAt);
}

void FactEmojiField::placeSparkles() {
    // Both positions are in the parent's coordinates. A well at (100, 100) has its centre at (123,
    // 123), so the canvas goes to (75, 75).
    if (sparkles_ != nullptr) sparkles_->move(geometry().center() - QPoint(kSparkleCanvas / 2, kSparkleCanvas / 2));
}

void FactEmojiField::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeSparkles();
}

bool FactEmojiField::showsSparkles() const {
    return sparkles_ != nullptr && static_cast<SparkleCanvas*>(sparkles_)->isRunning();
}

void FactEmojiField::insertText(const QString& text) {
    // Checked here as well as in openPicker: a choice from a picker still open when the well
    // becomes busy is dropped.
    if (!isEnabled()) return;
    const QString last = lastGrapheme(text);
    if (last.isEmpty() || !choose_) return;
    choose_(last.toStdString());
}

void FactEmojiField::openPicker() {
    if (!isEnabled()) return;
    setFocus(Qt::OtherFocusReason);
    // Built on the first opening with its own copy of the choices, then reused.
    if (picker_ == nullptr) {
        picker_ = new FactEmojiPicker(
            choices_, [this](const QString& glyph) { insertText(glyph); }, this);
    }
    picker_->openBeside(*this);
}

void FactEmojiField::mousePressEvent(QMouseEvent* event) {
    // No caret and no selection: a click only opens the picker.
    event->accept();
    openPicker();
}

void FactEmojiField::keyPressEvent(QKeyEvent* event) {
    // Must come before the printable test, which a space would pass and so become the emoji.
    // Return is matched by key, as its text is a control character.
    if (event->text() == QStringLiteral(" ") || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openPicker();
        return;
    }
    // Printable text is inserted; everything else (Tab, Escape, arrows) goes on as usual.
    const QString text = event->text();
    // The text of Tab or Escape is a control character and fails isPrint. Ctrl and Alt
    // combinations are left to the base class so that shortcuts keep working.
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insertText(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void FactEmojiField::inputMethodEvent(QInputMethodEvent* event) {
    // While a composition is still changing, the commit string is empty and nothing is inserted.
    if (!event->commitString().isEmpty()) insertText(event->commitString());
    event->accept();
}

QVariant FactEmojiField::inputMethodQuery(Qt::InputMethodQuery query) const {
    // A composition's window opens beside the well.
    if (query == Qt::ImCursorRectangle) return QRect(width(), height() / 2, 1, 1);
    if (query == Qt::ImEnabled) return isEnabled();
    return QWidget::inputMethodQuery(query);
}

void FactEmojiField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt also sends this event when an ancestor is enabled or disabled, so the state is followed
    // here and not in setBusy.
    if (event->type() == QEvent::EnabledChange) {
        setAttribute(Qt::WA_InputMethodEnabled, isEnabled());
        update();
    }
}

void FactEmojiField::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF well(rect());
    QPainterPath shape;
    shape.addRoundedRect(well, WellStyle::kCornerRadius, WellStyle::kCornerRadius);
    // The well sits on the sheet's panel, which follows the application's palette.
    const QColor primary = palette().color(QPalette::WindowText);
    QColor fill = primary;
    // 0.5 * 0.18 = 0.09, a faint tint of the text colour.
    fill.setAlphaF(static_cast<float>(WellStyle::kFillOpacity));
    painter.fillPath(shape, fill);

    painter.setPen(primary);
    if (revealed_) {
        // Only the opacity is limited; the scale takes the raw progress. At 0.5 the emoji is half
        // opaque at 0.6 + 0.4 * 0.5 = 0.8 of its size; an overshoot to 1.1 is fully opaque at
        // 1.04.
        const double shown = std::clamp(reveal_, 0.0, 1.0);
        const double scale =
            ui_kit::reduceMotion() ? 1.0 : WellStyle::kHiddenScale + (1 - WellStyle::kHiddenScale) * reveal_;
        painter.save();
        painter.setOpacity(shown);
        // Moving the centre to the origin and back makes the emoji grow from the middle, not from
        // the top left corner.
        painter.translate(well.center());
        painter.scale(scale, scale);
        painter.translate(-well.center());
        painter.setFont(ui_kit::systemFont(WellStyle::kEmojiSize));
        painter.drawText(well, Qt::AlignCenter, QString::fromStdString(*revealed_));
        painter.restore();
    } else if (!emoji_.empty()) {
        painter.setFont(ui_kit::systemFont(WellStyle::kEmojiSize));
        painter.drawText(well, Qt::AlignCenter, QString::fromStdString(emoji_));
    } else {
        painter.setFont(ui_kit::systemFont(WellStyle::kPlaceholderSize, QFont::Medium));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(well, Qt::AlignCenter, QString::fromLatin1(kWellPlaceholder));
    }
    // The add badge over the top right corner, while there is no emoji and nothing runs.
    if (emoji_.empty() && !busy_) {
        // With a well of 48, the badge's left edge is at 48 - 11 - 1 = 36 and its top at 1, so it
        // ends 1 short of the right edge.
        const double size = WellStyle::kBadgeSize;
        // In the corner itself: a widget draws nothing beyond its bounds.
        const QRectF badge(well.right() - size - WellStyle::kBadgeInset, well.top() + WellStyle::kBadgeInset, size,
                           size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::PlaceholderText));
        painter.drawEllipse(badge);
        painter.setPen(QPen(palette().color(QPalette::Window), 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = badge.center();
        // Each arm is 11 * 0.25 = 2.75 long, so the plus spans half the badge.
        painter.drawLine(centre - QPointF(size * 0.25, 0), centre + QPointF(size * 0.25, 0));
        painter.drawLine(centre - QPointF(0, size * 0.25), centre + QPointF(0, size * 0.25));
    }
}

}  // namespace rizi::facts_board
