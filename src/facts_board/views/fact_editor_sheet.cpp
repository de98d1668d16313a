/*
 * Builds the editing panel, keeps its controls in step with the running task and carries a press
 * of Save through to the board. `saveTapped` trims the text and spawns one of two coroutines:
 * `plainSave` when the fact has an emoji, `autoSelectAndSave` when it has none; both end in
 * `commitSave`. A valid `task_` means busy and locks the controls, so ending a run means clearing
 * it and calling `updateControls`. Coroutines can outlive the sheet, hence the `alive()` checks
 * before members are used again after a wait.
 */
#include "facts_board/views/fact_editor_sheet.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

#include "base/unicode.hpp"
#include "facts_board/views/fact_emoji_field.hpp"
#include "facts_board/views/fact_save_alert.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::facts_board {
namespace {

using EditorStyle = FactEditorStyle;
using Reveal = FactEmojiRevealTiming;

QString factEditorTitle(bool isNew) {
    return isNew ? QStringLiteral("Add Fact") : QStringLiteral("Edit Fact");
}

// Trims the same way as `saveTapped`, so Save is enabled just when something would be left to
// save.
bool isBlankFactText(const QString& text) {
    return unicode::trimmingWhitespaceAndNewlines(text.toStdString()).empty();
}

}  // namespace

FactEditorSheet::FactEditorSheet(QWidget& host, ui_kit::AnimationClock& clock, model::ClientFact fact, bool isNew,
                                 std::vector<EmojiChoice> emojiChoices, SelectEmoji selectEmoji, Save save,
                                 std::function<void()> closed)
    : QObject(&host),
      clock_(clock),
      fact_(std::move(fact)),
      selectEmoji_(std::move(selectEmoji)),
      saveAction_(std::move(save)),
      closed_(std::move(closed)),
      sheet_(new ui_kit::SheetOverlay(host)),
      panel_(new QWidget()),
      reveal_(clock, 0, [this] { well_->setRevealProgress(reveal_.value()); }) {
    panel_->setObjectName(QStringLiteral("factEditor"));
    panel_->setAccessibleName(factEditorTitle(isNew));
    panel_->setFixedWidth(EditorStyle::kWidth);
    auto* body = new QVBoxLayout(panel_);
    body->setContentsMargins(EditorStyle::kPadding, EditorStyle::kPadding, EditorStyle::kPadding,
                             EditorStyle::kPadding);
    body->setSpacing(EditorStyle::kSpacing);
    auto* title = new QLabel(factEditorTitle(isNew), panel_);
    title->setFont(ui_kit::systemFont(EditorStyle::kTitleSize, QFont::DemiBold));
    body->addWidget(title);

    auto* row = new QHBoxLayout();
    row->setSpacing(EditorStyle::kRowSpacing);
    well_ = new FactEmojiField(
        clock, std::move(emojiChoices), [this](const std::string& chosen) { setEmoji(chosen); }, panel_);
    well_->setEmoji(fact_.emoji);
    row->addWidget(well_, 0, Qt::AlignVCenter);
    text_ = new QPlainTextEdit(panel_);
    text_->setObjectName(QStringLiteral("factText"));
    text_->setPlaceholderText(QStringLiteral("Quick fact"));
    text_->setAccessibleName(QStringLiteral("Quick fact"));  // a placeholder alone names nothing
    text_->setTabChangesFocus(true);
    text_->setPlainText(QString::fromStdString(fact_.text));
    text_->installEventFilter(this);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    body->addLayout(row);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), panel_);
    save_ = new QPushButton(QStringLiteral("Save"), panel_);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    body->addLayout(buttons);
    ui_kit::setDefaultButton(*panel_, save_);

    // Connected only after the first text is set and `save_` exists, because `updateControls` uses
    // the button; the two direct calls below do the first pass instead.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        fitTextField();
        updateControls();
    });
    connect(save_, &QAbstractButton::clicked, this, [this] { saveTapped(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    // Escape is Cancel's key; a click beside the sheet closes it only while nothing runs.
    connect(sheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] { cancel(); });
    connect(sheet_, &ui_kit::SheetOverlay::backdropClicked, this, [this] {
        if (!isBusy()) cancel();
    });
    fitTextField();
    updateControls();
    // Measured after `fitTextField` has fixed the field's height, which the size hint depends on.
    sheet_->setPanel(panel_, QSize(EditorStyle::kWidth, panel_->sizeHint().height()));
}

FactEditorSheet::~FactEditorSheet() {
    // Ended first, so that a coroutine resumed by the cancellation or later finds `alive()` false
    // and leaves the members alone.
    lifetime_.end();
    task_.cancel();
    if (alert_) alert_->deleteLater();
    // The host may have deleted the overlay already; the `QPointer` is then null and the delete
    // does nothing.
    delete sheet_.data();
}

// Returns the text as typed, spaces included; `fact_.text` itself changes only in `saveTapped`.
model::ClientFact FactEditorSheet::fact() const {
    auto shown = fact_;
    shown.text = text_->toPlainText().toStdString();
    return shown;
}

void FactEditorSheet::present() {
    if (presented_) return;
    presented_ = true;
    sheet_->present(text_);
}

void FactEditorSheet::close() {
    if (!presented_) return;
    // Cleared before the cancellation, so a run that ends because of it shows no alert, and a
    // second call returns early instead of running `closed_` twice.
    presented_ = false;
    task_.cancel();
    sheet_->dismiss();
    if (closed_) closed_();
}

void FactEditorSheet::cancel() {
    close();
}

void FactEditorSheet::setColorScheme(ui_kit::ColorScheme scheme) {
    sheet_->setColorScheme(scheme);
}

// Serves both a pick in the well and the service's choice. Once an emoji is stored here, the next
// Save takes the `plainSave` path and doesn't ask the service again.
void FactEditorSheet::setEmoji(const std::string& emoji) {
    fact_.emoji = emoji;
    well_->setEmoji(emoji);
    updateControls();
}

void FactEditorSheet::updateControls() {
    const bool busy = isBusy();
    well_->setBusy(busy);
    text_->setEnabled(!busy);
    save_->setEnabled(!busy && !isBlankFactText(text_->toPlainText()));
}

// Three lines at least, eight at most; beyond that the field scrolls.
void FactEditorSheet::fitTextField() {
    // A plain text document gives its height in lines, not pixels, so it is clamped first and then
    // multiplied. With 16 px lines, a frame of 1 and a margin of 4, chrome is 10: one line of text
    // gives 3 * 16 + 10 = 58 px, twelve lines give 8 * 16 + 10 = 138 px.
    const int line = QFontMetrics(text_->font()).lineSpacing();
    const int chrome = 2 * (text_->frameWidth() + static_cast<int>(std::ceil(text_->document()->documentMargin())));
    const int lines = std::clamp(static_cast<int>(std::ceil(text_->document()->size().height())),
                                 EditorStyle::kLeastLines, EditorStyle::kMostLines);
    text_->setFixedHeight(lines * line + chrome);
}

bool FactEditorSheet::eventFilter(QObject* watched, QEvent* event) {
    // Return saves, as the default button; Shift+Return starts a new line.
    if (watched == text_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            if (save_->isEnabled()) saveTapped();
            // Swallowed even while Save is disabled, otherwise Return would put a line break into
            // the text.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FactEditorSheet::saveTapped() {
    if (isBusy() || !presented_) return;
    const std::string trimmed = unicode::trimmingWhitespaceAndNewlines(text_->toPlainText().toStdString());
    fact_.text = trimmed;
    // Shows the trimmed text, "  Likes tea " becoming "Likes tea". Replaced only when it differs,
    // since `setPlainText` moves the cursor and clears the undo history.
    if (text_->toPlainText().toStdString() != trimmed) text_->setPlainText(QString::fromStdString(trimmed));
    if (trimmed.empty()) return;
    task_ = spawn(clock_.executor(),
                  fact_.emoji.empty() ? autoSelectAndSave(lifetime_.watch()) : plainSave(lifetime_.watch()));
    updateControls();
}

Task<void> FactEditorSheet::plainSave(LifetimeWatch alive) {
    (void)co_await commitSave(alive);
    // A successful save has run `closed_`, which may have destroyed the sheet, so this comes
    // before any member is touched.
    if (!alive()) co_return;
    task_ = {};
    updateControls();
}

Task<bool> FactEditorSheet::commitSave(LifetimeWatch alive) {
    // The board's save runs to its end even when the sheet is closed meanwhile.
    auto saving = spawn(clock_.executor(), saveAction_(fact_));
    co_await untilEnded(saving);
    // A save that ended without a value counts as not saved, just like one that returned false.
    const bool saved = saving.hasValue() && saving.value();
    if (!alive()) co_return saved;
    if (saved) {
        close();
    } else if (presented_) {
        showError(kFactNotSaved);
    }
    co_return saved;
}

Task<void> FactEditorSheet::pause(double seconds) {
    co_await clock_.clock().sleep(rizi::seconds(seconds));
}

Task<void> FactEditorSheet::autoSelectAndSave(LifetimeWatch alive) {
    // The task's own token is kept in the frame, so a cancellation still shows after `task_` has
    // been reset.
    const auto context = co_await currentTaskContext();
    const CancellationToken token = context.token;
    std::optional<std::string> failure;
    try {
        auto chosen = co_await selectEmoji_(fact_.text);
        if (!alive()) co_return;
        // An emoji that arrives after Cancel is dropped here, before it is shown or stored.
        if (token.isCancelled()) throw CancelledError();
        if (chosen) {
            co_await reveal(*chosen, token);
            (void)co_await commitSave(alive);
        } else {
            failure = chosen.error();
        }
    } catch (const CancelledError&) {
        // Cancel, a closed sheet or a notebook that changed: nothing to tell.
    } catch (const std::exception& error) {
        if (!token.isCancelled()) failure = error.what();
    }
    if (!alive()) co_return;
    // Runs before the alert opens, so the controls are usable again behind it. A failed
    // `commitSave` also gets here, with its own alert already shown and `failure` empty.
    resetSelectionState();
    if (failure && presented_) {
        showError(std::string(kEmojiSelectionFailed) + *failure + kEmojiSelectionAdvice);
    }
}

// The line finishes round the well, the emoji pops in (a fade under reduce motion) with a few
// sparkles, and stays in view a moment. The emoji is the fact's from the moment it shows, so a
// save that fails afterwards keeps it.
Task<void> FactEditorSheet::reveal(std::string glyph, CancellationToken token) {
    // Read once, so one reveal keeps to one style. The waits add up to 0.38 + 0.02 + 0.6 + 0.7 =
    // 1.7 s in full, and to 1.32 s under reduce motion, which skips the border.
    const bool reduced = ui_kit::reduceMotion();
    if (reduced) {
        setEmoji(glyph);
        revealedEmoji_ = glyph;
        well_->setRevealed(glyph);
        co_await pause(Reveal::kSettle);
    } else {
        well_->setBorderFinishingAt(clock_.now());
        co_await pause(Reveal::kBorderFinish);
        if (token.isCancelled()) throw CancelledError();
        setEmoji(glyph);
        revealedEmoji_ = glyph;
        // Progress goes back to 0 before the glyph is handed over, so it doesn't flash at full
        // size ahead of the spring.
        reveal_.set(0);
        well_->setRevealProgress(0);
        well_->setRevealed(glyph);
        co_await pause(Reveal::kSettle);
        well_->setSparkleStart(clock_.now());
    }
    reveal_.animate(1, reduced ? ui_kit::Animation::easeOut(Reveal::kReducedFade)
                               : ui_kit::Animation::spring(Reveal::kSpringResponse, Reveal::kSpringDamping));
    co_await pause(Reveal::kSparkles);
    well_->setSparkleStart(std::nullopt);
    co_await pause(Reveal::kHold);
    // The last point at which Cancel prevents the save; after this `commitSave` hands the fact to
    // the board.
    if (token.isCancelled()) throw CancelledError();
}

void FactEditorSheet::resetSelectionState() {
    task_ = {};
    revealedEmoji_.reset();
    reveal_.set(0);
    well_->setRevealed(std::nullopt);
    well_->setRevealProgress(0);
    well_->setBorderFinishingAt(std::nullopt);
    well_->setSparkleStart(std::nullopt);
    updateControls();
}

void FactEditorSheet::showError(std::string message) {
    // Stays set while the alert is open; the callback clears it.
    errorMessage_ = std::move(message);
    openFactSaveAlert(alert_, panel_->window(), "factEditorAlert", *errorMessage_, this,
                      [this] { errorMessage_.reset(); });
}

}  // namespace rizi::facts_board
