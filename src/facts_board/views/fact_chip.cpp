/*
 * Turns one displayed fact into a widget that measures, paints and operates itself. The
 * constructor works out the emoji and the text lines once; sizeForWidth and paintEvent both
 * measure those lines through lineBounds, so the room reserved matches the text drawn. Hover and
 * focus changes both end in updateControls, which raises or lowers the two decision buttons.
 * Clicks, keys, menu choices and accessibility actions end in callbacks set from outside, and an
 * unset callback is skipped. The buttons exist only with a suggestion, so a null accept_ also
 * tells the other methods that there is none.
 */
#include "facts_board/views/fact_chip.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "facts_board/views/fact_action_buttons.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using ChipKind = model::ClientFactSuggestion::Kind;
using ChipMeasure = FactChipStyle;

constexpr double kChipCalloutSize = 12;
constexpr double kChipCaptionSize = 10;
// Measuring and drawing must use the same flags, or the text would wrap differently from the
// height reserved for it.
constexpr int kChipTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
// The kit's secondary black (0.55) reads at just under 4.5:1 on the card's paper, and less on a
// tint; the struck-through original of an update is text to read, so it is a little darker.
constexpr double kChipLightSecondaryOpacity = 0.62;

// What the chip shows: an update shows the proposed fact, every other chip its own.
const model::ClientFact& chipShownFact(const DisplayedFact& fact) {
    if (fact.suggestion && fact.suggestion->kind == ChipKind::update) return fact.suggestion->fact;
    return fact.fact;
}

// actionNames offers this name and doAction compares with it, so both must go through the one
// constant.
constexpr char kDeleteFactAction[] = "Delete Fact";

// A chip reads as a button: pressing it opens the fact, and a saved fact that no suggestion names
// offers "Delete Fact" as well.
class FactChipAccessible final : public QAccessibleWidget {
public:
    explicit FactChipAccessible(FactChip* chip) : QAccessibleWidget(chip, QAccessible::Button) {}
    [[nodiscard]] QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (chip().canDelete()) names << QString::fromLatin1(kDeleteFactAction);
        return names;
    }
    // Deletion is checked again here, because the caller may hold a name from an earlier list.
    // Names it doesn't know do nothing.
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            chip().open();
        } else if (action == QLatin1String(kDeleteFactAction) && chip().canDelete()) {
            chip().remove();
        }
    }

private:
    // The cast holds because the constructor accepts nothing but a FactChip.
    [[nodiscard]] FactChip& chip() const { return *static_cast<FactChip*>(widget()); }
};

// FactChip declares no Q_OBJECT, so Qt passes the name of its base class; the dynamic_cast is what
// recognises a chip.
QAccessibleInterface* factChipInterface(const QString& /*className*/, QObject* object) {
    // QAccessible takes ownership of what its factories make.
    if (auto* chip = dynamic_cast<FactChip*>(object)) return new FactChipAccessible(chip);
    // Null leaves the object to Qt's other factories and its defaults.
    return nullptr;
}

}  // namespace

ui_kit::Rgba chipSecondaryText(ui_kit::ColorScheme scheme) {
    if (scheme == ui_kit::ColorScheme::dark) return ui_kit::secondaryForeground(scheme);
    return ui_kit::primaryForeground(scheme).withOpacity(kChipLightSecondaryOpacity);
}

// Without an emoji the name is the text alone: the plus painted in its place is not read out.
QString chipAccessibleName(const model::ClientFact& shown) {
    const QString text = QString::fromStdString(shown.text);
    if (shown.emoji.empty()) return text;
    return QString::fromStdString(shown.emoji) + QLatin1Char(' ') + text;
}

// The fact has no setter, so all that derives from it is settled here, and a changed fact needs a
// new chip.
FactChip::FactChip(DisplayedFact fact, QWidget* parent, ui_kit::AnimationClock* animations)
    : QWidget(parent), fact_(std::move(fact)), animations_(animations) {
    const auto& shown = chipShownFact(fact_);
    const bool isUpdate = fact_.suggestion && fact_.suggestion->kind == ChipKind::update;
    // An empty emoji of the chip's own fact shows a plus; an update's proposal shows as it is.
    emoji_ = shown.emoji.empty() && !isUpdate ? QString(QChar(0xFF0B)) : QString::fromStdString(shown.emoji);
    // The lines stand in drawing order. An update with an original has three (caption,
    // struck-through original, proposal), one without has two, and other chips have just the last
    // push below.
    if (isUpdate) {
        lines_.push_back({QStringLiteral("Updated"), ui_kit::systemFont(kChipCaptionSize, QFont::DemiBold)});
        if (fact_.suggestion->originalFact) {
            lines_.push_back({QString::fromStdString(fact_.suggestion->originalFact->text),
                              ui_kit::systemFont(kChipCalloutSize), true, true});
        }
    }
    lines_.push_back({QString::fromStdString(shown.text), ui_kit::systemFont(kChipCalloutSize)});

    // The static's initialiser runs once per process, with the first chip built.
    static const bool chipsAccessible = [] {
        QAccessible::installFactory(factChipInterface);
        return true;
    }();
    (void)chipsAccessible;
    // Focus by Tab and by click; the key handling and the focus rule in updateControls depend on
    // it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(chipAccessibleName(shown));

    if (fact_.suggestion) {
        const auto kind = fact_.suggestion->kind;
        // The accept button of an update names the proposed text, every other one the chip's own.
        const auto label = [&](bool accept) {
            const auto& text = accept && kind == ChipKind::update ? fact_.suggestion->fact.text : fact_.fact.text;
            return factDecisionTitle(kind, accept) + QStringLiteral(" fact: ") + QString::fromStdString(text);
        };
        reject_ = new FactDecisionButton(kind, false, this, animations_);
        accept_ = new FactDecisionButton(kind, true, this, animations_);
        for (auto* button : {reject_, accept_}) {
            // Copied into the connection, since the loop variable changes. decide reads resolve_
            // at the time of the click, so setResolve may come after construction.
            const bool accepts = button == accept_;
            button->setAccessibleName(label(accepts));
            connect(button, &QAbstractButton::clicked, this, [this, accepts] { decide(accepts); });
        }
        setAccessibleDescription(QString::fromStdString(fact_.suggestion->reason));
        setToolTip(QString::fromStdString(fact_.suggestion->reason));
        // The buttons stay up while the keyboard is on the chip or on one of them.
        connect(qApp, &QApplication::focusChanged, this, [this] { updateControls(); });
        updateControls();
    } else {
        setToolTip(QStringLiteral("Click to edit; drag to reorder or to the trash to delete"));
    }
}

FactChip::~FactChip() {
    // The pending frame uses pulse_, so it goes first. Both go while the chip is still whole, as
    // their callbacks reach into it.
    pulseReturn_.reset();
    pulse_.reset();
}

namespace {
constexpr double kPulsePeak = 1.035;
constexpr double kPulseRise = 0.1;
}  // namespace

// Works in two stages: the value grows to 1.035 over 0.1 s, and a frame requested for the end of
// that time starts the spring back to 1. The value is made at the first pulse, so a chip that
// never pulses carries none.
void FactChip::pulse() {
    if (animations_ == nullptr || ui_kit::reduceMotion()) return;
    if (!pulse_) pulse_ = std::make_unique<ui_kit::AnimatedValue>(*animations_, 1.0, [this] { update(); });
    pulse_->animate(kPulsePeak, ui_kit::Animation::easeInOut(kPulseRise));
    pulseReturn_ = animations_->requestFrame(animations_->now() + seconds(kPulseRise),
                                             [this] { pulse_->animate(1.0, ui_kit::Animation::spring(0.5, 1.0)); });
    update();
}

double FactChip::pulseScale() const {
    // Reduce Motion is asked again here, so turning it on during a pulse shows the chip at its
    // normal size at once.
    return pulse_ && !ui_kit::reduceMotion() ? pulse_->value() : 1.0;
}

// Places the buttons from the right edge: at a width of 120 accept starts at 120 - 5 - 22 = 93 and
// reject at 93 - 6 - 22 = 65. At the minimum width of 66 they start at 39 and 11, so both still
// fit. They are 22 high and the tinted shape begins at 13, so they overlap its top by 9.
void FactChip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (accept_ == nullptr) return;
    const int size = FactActionStyle::kRoundSize;
    const int acceptLeft = width() - FactActionStyle::kTrailingPadding - size;
    accept_->setGeometry(acceptLeft, 0, size, size);
    reject_->setGeometry(acceptLeft - FactActionStyle::kRoundSpacing - size, 0, size, size);
}

void FactChip::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    updateControls();
}

// Moving onto a decision button sends no leave event here, because the buttons are the chip's
// children; hovering_ holds until the pointer leaves the whole chip.
void FactChip::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    updateControls();
}

void FactChip::open() const {
    if (open_) open_();
}

bool FactChip::canDelete() const {
    return remove_ && !fact_.suggestion;
}

void FactChip::remove() const {
    if (remove_) remove_();
}

void FactChip::mousePressEvent(QMouseEvent* event) {
    // Each press sets this anew, so pressing another button midway cancels a left click. QWidget's
    // own handler ignores the event, which lets the parent see the press too.
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

// A click that starts and ends on the chip opens it.
void FactChip::mouseReleaseEvent(QMouseEvent* event) {
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before open() runs, as the callback is outside code; opening comes last for the same
    // reason.
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    if (clicked) open();
}

void FactChip::keyPressEvent(QKeyEvent* event) {
    // Without a move callback these keys fall through to the base handler.
    if (move_ && event->modifiers() == Qt::AltModifier) {
        const int key = event->key();
        if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
            move_(key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 1);
            return;
        }
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

// With no open callback there is no menu at all, whatever other callbacks are set.
void FactChip::contextMenuEvent(QContextMenuEvent* event) {
    if (!open_) return;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("factChipMenu"));
    // The menu runs its choice once it has closed, never from inside a loop of its own.
    menu->addAction(QStringLiteral("Edit Fact"), this, [this] { open(); });
    // The action holds its own copy of the callback, so replacing move_ while it runs does not
    // pull it away; the delete action below does the same.
    if (move_ && canMoveEarlier_) menu->addAction(QStringLiteral("Move Earlier"), this, [move = move_] { move(-1); });
    if (move_ && canMoveLater_) menu->addAction(QStringLiteral("Move Later"), this, [move = move_] { move(1); });
    if (remove_) {
        menu->addAction(QStringLiteral("Delete Fact"), this, [remove = remove_] { remove(); });
    }
    // A menu asked for by keyboard has no useful pointer position, so it opens at the chip's lower
    // left corner.
    const QPoint at =
        event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(QPoint(0, height()));
    menu->popup(at);
}

// isAncestorOf covers the buttons: tabbing from the chip to accept keeps both up. Focus signals
// arrive from the whole application, and the early return keeps unrelated ones from restarting
// anything or restacking the chip.
void FactChip::updateControls() {
    if (accept_ == nullptr) return;
    const QWidget* focused = QApplication::focusWidget();
    const bool visible = hovering_ || (focused != nullptr && (focused == this || isAncestorOf(focused)));
    if (visible == controlsVisible_ && accept_->isRaised() == visible) return;
    controlsVisible_ = visible;
    // Lowered buttons take no clicks and, once faded, are not announced.
    reject_->setRaised(visible);
    accept_->setRaised(visible);
    // A chip with raised buttons draws above its neighbours.
    if (visible) raise();
}

// Only reports the choice. The chip neither pulses nor changes its fact here; that is left to the
// owner.
void FactChip::decide(bool accept) {
    if (resolve_) resolve_(accept);
}

void FactChip::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    if (accept_ != nullptr) {
        accept_->setColorScheme(scheme);
        reject_->setColorScheme(scheme);
    }
    update();
}

double FactChip::sidePadding() const {
    return fact_.suggestion ? ChipMeasure::kSuggestionPadding : ChipMeasure::kPlainPadding;
}

// The height of 1e6 stands for no limit, and the width is kept at 1 or more. Lines break only
// between words, so one long word can measure wider than the width given.
QRectF FactChip::lineBounds(const Line& line, double width) const {
    return QFontMetricsF(line.font).boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), kChipTextFlags, line.text);
}

// The constructor adds at least one line, so size() - 1 cannot wrap round. Lines of 12, 15 and 15
// give 42 + 2 * 3 = 48.
double FactChip::columnHeight(double width) const {
    double height = 0;
    for (const auto& line : lines_) height += lineBounds(line, width).height();
    return height + ChipMeasure::kLineSpacing * static_cast<double>(lines_.size() - 1);
}

// Measures without wrapping. A plain chip whose text is 80.3 wide needs 2 * 4 + 28 + 6 + 81 = 123.
// Rounding up keeps a lost fraction from forcing a wrap.
double FactChip::idealWidth() const {
    double widest = 0;
    for (const auto& line : lines_) {
        widest = std::max(
            widest, QFontMetricsF(line.font).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, line.text).width());
    }
    double width = 2 * sidePadding() + ChipMeasure::kEmojiBox + ChipMeasure::kSpacing + std::ceil(widest);
    if (fact_.suggestion) width = std::max(width, ChipMeasure::kSuggestionMinimumWidth);
    return width;
}

// Takes the padding, emoji and gap off the offered width, wraps the text in the rest, then shrinks
// to the widest line. Offered 150 with a suggestion, the text gets 150 - 50 = 100; if its widest
// line is 90.2, the chip is 50 + 91 = 141 wide. A single 15-high line is lower than the emoji box,
// so the height is 13 + 8 + 28 = 49.
QSizeF FactChip::sizeForWidth(double width) const {
    const double chrome = 2 * sidePadding() + ChipMeasure::kEmojiBox + ChipMeasure::kSpacing;
    const double column = std::max(width - chrome, 1.0);
    double widest = 0;
    for (const auto& line : lines_) widest = std::max(widest, lineBounds(line, column).width());
    double chipWidth = chrome + std::ceil(widest);
    if (fact_.suggestion) chipWidth = std::max(chipWidth, ChipMeasure::kSuggestionMinimumWidth);
    const double content = std::max(ChipMeasure::kEmojiBox, std::ceil(columnHeight(column)));
    return {chipWidth, ChipMeasure::kTopRoom + 2 * ChipMeasure::kVerticalPadding + content};
}

void FactChip::setWaveProgress(double progress) {
    // A chip without a suggestion keeps its resting value and is not repainted by the sweep.
    if (progress == waveProgress_ || !fact_.suggestion) return;
    waveProgress_ = progress;
    update();
}

void FactChip::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The strip above the shape stays unpainted but belongs to the widget, so the pointer can
    // reach the buttons there without ending the hover.
    const QRectF shape(0, ChipMeasure::kTopRoom, width(), height() - ChipMeasure::kTopRoom);
    if (const double scale = pulseScale(); scale != 1.0) {
        // Moving the origin to the centre and back makes the pulse grow evenly on all sides.
        painter.translate(shape.center());
        painter.scale(scale, scale);
        painter.translate(-shape.center());
    }

    if (fact_.suggestion) {
        const ui_kit::Rgba tint = factKindTint(fact_.suggestion->kind, scheme_);
        QPainterPath rounded;
        // The half-pixel inset puts the 1-wide outline on whole pixels and keeps it inside the
        // widget.
        rounded.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), ChipMeasure::kTintRadius,
                               ChipMeasure::kTintRadius);
        painter.fillPath(rounded, ui_kit::toQColor(tint.withOpacity(factTintOpacity(scheme_))));
        // Drawn between the wash and the outline, so the sparkles cover neither the border nor the
        // text.
        paintMagicWave(painter, rounded, waveProgress_, ui_kit::toQColor(tint));
        painter.setPen(QPen(ui_kit::toQColor(tint.withOpacity(0.16)), 1));
        painter.drawPath(rounded);
    }

    const double side = sidePadding();
    const QRectF content = shape.adjusted(side, ChipMeasure::kVerticalPadding, -side, -ChipMeasure::kVerticalPadding);
    const QColor primary = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    const QColor secondary = ui_kit::toQColor(chipSecondaryText(scheme_));

    painter.setFont(ui_kit::systemFont(ChipMeasure::kEmojiSize));
    painter.setPen(primary);
    const QRectF emojiBox(content.left(), content.center().y() - ChipMeasure::kEmojiBox / 2, ChipMeasure::kEmojiBox,
                          ChipMeasure::kEmojiBox);
    painter.drawText(emojiBox, Qt::AlignCenter, emoji_);

    const double columnLeft = content.left() + ChipMeasure::kEmojiBox + ChipMeasure::kSpacing;
    const double columnWidth = std::max(content.right() - columnLeft, 1.0);
    // Centres the whole column: a 15-high line in a 28-high content area starts 6.5 below its top.
    double y = content.center().y() - columnHeight(columnWidth) / 2;
    for (const auto& line : lines_) {
        QFont font = line.font;
        // Set only for drawing; a strike-out does not alter the text's measured size.
        font.setStrikeOut(line.struckThrough);
        painter.setFont(font);
        painter.setPen(line.secondary ? secondary : primary);
        const QRectF bounds = lineBounds(line, columnWidth);
        painter.drawText(QRectF(columnLeft, y, columnWidth, bounds.height()), kChipTextFlags, line.text);
        y += bounds.height() + ChipMeasure::kLineSpacing;
    }
}

}  // namespace rizi::facts_board
