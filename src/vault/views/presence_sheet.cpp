/*
 * Asks for the account's password on a sheet laid over the program's window, and turns clicks and
 * keys into answers a coroutine can await. `open()` returns an asking that places a
 * `PresenceSheet` in an overlay. Confirming puts the sheet into its checking state and emits
 * `answered(true)`, which lets `nextPassword()` take the typed text. The caller then either calls
 * `refuse()`, which empties the field and allows another try, or drops the asking, which dismisses
 * the overlay. While a check runs, confirming and cancelling are both ignored.
 */
#include "vault/views/presence_sheet.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <coroutine>
#include <optional>

#include "ui_kit/views/focus_ring.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/vault_card_style.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/password_dialog.hpp"
#include "vault/views/vault_controls.hpp"

namespace rizi::vault {

// The field's rounded fill. The kit's focus ring goes round it while the field has the keyboard.
class PresenceSheet::FieldFrame final : public QWidget {
public:
    explicit FieldFrame(QWidget* parent) : QWidget(parent) {}
    void setColorScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            ui_kit::toQColor(ui_kit::primaryForeground(scheme_).withOpacity(PresenceSheetStyle::fieldFillOpacity)));
        painter.drawRoundedRect(QRectF(rect()), PresenceSheetStyle::fieldCornerRadius,
                                PresenceSheetStyle::fieldCornerRadius);
    }

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

namespace {

// The password field hands the focus ring its frame's rounded edge, so the ring goes round the
// whole field and not round the text inside it.
class PasswordField final : public QLineEdit, public ui_kit::FocusOutlined {
public:
    explicit PasswordField(QWidget& frame) : QLineEdit(&frame) {}
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override {
        // The outline is given in the field's own coordinates, so the frame is shifted back by the
        // field's position. With the field at (12, 6) in a frame of 300 by 40, the rectangle
        // starts at (-12, -6) and is still 300 by 40.
        const QRectF frame = QRectF(parentWidget()->rect()).translated(-QPointF(pos()));
        return ui_kit::FocusOutline{frame, PresenceSheetStyle::fieldCornerRadius};
    }
};

}  // namespace

// The title, the accessible name and the confirming button's text all come from the same
// `PresenceWords`, so they match the reason asked for. `applyColors()` has to come last, since it
// dereferences the labels, the field, the frame, the indicator and both buttons.
PresenceSheet::PresenceSheet(ui_kit::AnimationClock& clock, const PasswordQuestion& question,
                             ui_kit::ColorScheme scheme, QWidget* parent)
    : QWidget(parent), scheme_(scheme), surface_(clock, ui_kit::repaintOnFrame(*this)) {
    setObjectName(QStringLiteral("presenceSheet"));
    const PresenceWords words = presenceWords(question.reason);
    setAccessibleName(toQString(words.reason));
    // The card's opaque plate: nothing of the screen beneath shows through the sheet.
    surface_.setIntegratedWithSteel(true);

    auto* column = new QVBoxLayout(this);
    const int margin = static_cast<int>(VaultCardStyle::margin);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(static_cast<int>(VaultCardStyle::spacing));
    // The lock is painted by the panel; the layout only keeps its place.
    const QSizeF lock = VaultLockIcon::size();
    column->addSpacerItem(new QSpacerItem(static_cast<int>(std::ceil(lock.width())),
                                          static_cast<int>(std::ceil(lock.height())), QSizePolicy::Fixed,
                                          QSizePolicy::Fixed));
    column->addSpacing(static_cast<int>(VaultCardStyle::spacing));  // a spacer takes no spacing of its own

    auto* titleBlock = new QVBoxLayout();
    titleBlock->setSpacing(static_cast<int>(VaultCardStyle::titleSpacing));
    reason_ = makeVaultLabel(toQString(words.reason), VaultCardStyle::titleSize, QFont::DemiBold, this);
    reason_->setObjectName(QStringLiteral("presenceReason"));
    account_ = makeVaultLabel(QString::fromStdString(accountSentence(question.account)), VaultCardStyle::bodySize,
                              QFont::Normal, this);
    account_->setObjectName(QStringLiteral("presenceAccount"));
    titleBlock->addWidget(reason_);
    titleBlock->addWidget(account_);
    column->addLayout(titleBlock);

    auto* fieldBlock = new QVBoxLayout();
    fieldBlock->setSpacing(static_cast<int>(VaultCardStyle::titleSpacing));
    frame_ = new FieldFrame(this);
    frame_->setFixedHeight(static_cast<int>(PresenceSheetStyle::fieldHeight));
    auto* frameRow = new QHBoxLayout(frame_);
    const int inset = static_cast<int>(PresenceSheetStyle::fieldInset);
    frameRow->setContentsMargins(inset, 0, inset, 0);
    field_ = new PasswordField(*frame_);
    field_->setObjectName(QStringLiteral("presencePassword"));
    // The line edit's own border is turned off because `FieldFrame` paints the visible shape
    // around it.
    field_->setFrame(false);
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(toQString(texts::kPasswordField));
    field_->setAccessibleName(toQString(texts::kPasswordField));
    field_->setFont(vaultFont(field_->font(), VaultCardStyle::bodySize, QFont::Normal));
    frameRow->addWidget(field_);
    refusal_ = makeVaultLabel(QString(), VaultCardStyle::calloutSize, QFont::Normal, this);
    refusal_->setObjectName(QStringLiteral("presenceRefusal"));
    // Room for the refusal is kept from the start, so the sheet does not jump when one shows.
    refusal_->setMinimumHeight(QFontMetrics(refusal_->font()).lineSpacing() * PresenceSheetStyle::refusalLines);
    fieldBlock->addWidget(frame_);
    fieldBlock->addWidget(refusal_);
    column->addLayout(fieldBlock);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(static_cast<int>(PresenceSheetStyle::buttonSpacing));
    progress_ = new VaultProgressIndicator(clock, this);
    cancel_ =
        new VaultTextButton(toQString(texts::kCancel), VaultCardStyle::bodySize, VaultTextButton::Tone::primary, this);
    cancel_->setObjectName(QStringLiteral("presenceCancel"));
    cancel_->setAccessibleName(toQString(texts::kCancel));
    confirm_ = new VaultProminentButton(clock, toQString(words.confirm), this);
    confirm_->setObjectName(QStringLiteral("presenceConfirm"));
    confirm_->setAccessibleName(toQString(words.confirm));
    // Nothing is typed yet, and `textChanged` will not fire until something is.
    confirm_->setEnabled(false);
    // Equal stretches at both ends keep the indicator and the buttons centred as a group.
    buttons->addStretch(1);
    buttons->addWidget(progress_, 0, Qt::AlignVCenter);
    buttons->addWidget(cancel_, 0, Qt::AlignVCenter);
    buttons->addWidget(confirm_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addLayout(buttons);

    setTabOrder(field_, cancel_);
    setTabOrder(cancel_, confirm_);
    // Uses the same condition as `setChecking()`, so the button's state comes out the same whether
    // the text or the checking flag changed last.
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { confirm_->setEnabled(!checking_ && !text.isEmpty()); });
    connect(cancel_, &QAbstractButton::clicked, this, &PresenceSheet::cancel);
    connect(confirm_, &QAbstractButton::clicked, this, &PresenceSheet::confirm);
    applyColors();
}

PresenceSheet::~PresenceSheet() {
    // The child widgets are deleted after this body, by the base class, so the field and the
    // button its `textChanged` handler touches are still alive here.
    field_->clear();
}

void PresenceSheet::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    applyColors();
    update();
}

void PresenceSheet::applyColors() {
    setVaultTextColor(*reason_, ui_kit::primaryForeground(scheme_));
    setVaultTextColor(*account_, ui_kit::secondaryForeground(scheme_));
    setVaultTextColor(*refusal_, vaultRed(scheme_));
    // The field draws no background of its own: the frame's fill shows through.
    QPalette palette = field_->palette();
    // A palette keeps separate colours for each group. Setting just the active one would bring
    // back the style's own background and text colours when the window loses activation.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Text, ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
        palette.setColor(group, QPalette::PlaceholderText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme_)));
    }
    field_->setPalette(palette);
    frame_->setColorScheme(scheme_);
    progress_->setColorScheme(scheme_);
    cancel_->setColorScheme(scheme_);
    confirm_->setColorScheme(scheme_);
}

// The width is fixed and the height follows from it, because wrapped text makes the sheet taller.
// `heightForWidth()` gives -1 when the layout has no such dependency, and then the size hint's
// height is used.
QSize PresenceSheet::preferredSize() const {
    const int width = static_cast<int>(VaultCardStyle::width);
    const int height = heightForWidth(width);
    return {width, height > 0 ? height : sizeHint().height()};
}

QAbstractButton& PresenceSheet::confirmButton() const {
    return *confirm_;
}

QAbstractButton& PresenceSheet::cancelButton() const {
    return *cancel_;
}

QString PresenceSheet::reasonText() const {
    return reason_->text();
}

QString PresenceSheet::accountText() const {
    return account_->text();
}

QString PresenceSheet::refusalText() const {
    return refusal_->text();
}

// `confirm()` enters this state and `refuse()` leaves it. Leaving it with an empty field keeps the
// confirming button disabled until something is typed.
void PresenceSheet::setChecking(bool checking) {
    checking_ = checking;
    // Read-only rather than disabled: the keyboard stays in the field.
    field_->setReadOnly(checking);
    cancel_->setEnabled(!checking);
    confirm_->setEnabled(!checking && !field_->text().isEmpty());
    progress_->setBusy(checking);
}

// Return reaches this without going through the button, so the button's conditions are tested
// again. The checking state is set before the signal goes out, so a second Return, even during the
// signal's handlers, sends no second answer.
void PresenceSheet::confirm() {
    if (checking_ || field_->text().isEmpty()) return;
    refusal_->clear();
    field_->setAccessibleDescription(QString());
    setChecking(true);
    Q_EMIT answered(true);
}

// Escape gets here even while the Cancel button is disabled, so the flag is tested as well.
void PresenceSheet::cancel() {
    if (checking_) return;
    Q_EMIT answered(false);
}

// Read-only stops typing but not `clear()`, so the field is emptied while the check goes on and
// the sheet stays up.
SecureBytes PresenceSheet::takePassword() {
    return takeTypedSecret(*field_);
}

// The field is emptied before checking ends, so `setChecking(false)` finds no text and leaves the
// confirming button disabled. The message is also set as the field's accessible description, so
// assistive technology can present it along with the field that gets the focus.
void PresenceSheet::refuse(const QString& message) {
    field_->clear();
    setChecking(false);
    refusal_->setText(message);
    field_->setAccessibleDescription(message);
    field_->setFocus(Qt::OtherFocusReason);
}

bool PresenceSheet::event(QEvent* event) {
    // The window's shortcuts would act on the screen beneath: while the sheet has the keyboard,
    // every key is its own.
    if (event->type() == QEvent::ShortcutOverride) {
        // Once the override is accepted, Qt delivers the key as an ordinary press: first to the
        // focused child and, if that ignores it, to `keyPressEvent()`.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PresenceSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            cancel();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The default button is the confirming one, unless the keyboard is on Cancel.
            if (focusWidget() == cancel_) {
                cancel();
            } else {
                confirm();
            }
            break;
        default:
            QWidget::keyPressEvent(event);
            // Returns before the `accept()` below, so a key the sheet has no use for stays as the
            // base class left it.
            return;
    }
    event->accept();
}

void PresenceSheet::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    surface_.paint(painter, QRectF(rect()), scheme_);
    const QSizeF lock = VaultLockIcon::size();
    // The centre lies half the lock's height below the margin, which puts the icon over the spacer
    // kept in the layout. With a margin of 24 and a lock 30 high, the centre is at 39 and the icon
    // covers 24 to 54.
    VaultLockIcon::paint(painter, QPointF(width() / 2.0, VaultCardStyle::margin + lock.height() / 2), scheme_);
}

// ---- Prompt -----------------------------------------------------------------------------------------

namespace {

// The program's main window, the one to lie over.
QWidget* mainWindowOfTheProgram() {
    // Without an application object there are no windows to look through, and the asking then
    // counts as cancelled.
    if (QCoreApplication::instance() == nullptr) return nullptr;
    QWidget* active = QApplication::activeWindow();
    // Unlike `dialogAnchorWindow()`, this prefers a main window: an active dialog is passed over
    // for a visible main window and is returned at the end if there is none.
    if (qobject_cast<QMainWindow*>(active) != nullptr) return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) != nullptr && widget->isVisible()) return widget;
    }
    return active;
}

// One open sheet. The person's answers are kept as they come, and the asking task waits for the
// next one; a sheet gone with its window answers as cancelled.
class SheetAsking final : public PasswordPrompt::Asking {
public:
    SheetAsking(QWidget* host, QPointer<PresenceSheet>& shown, ui_kit::AnimationClock& clock,
                const PasswordQuestion& question, ui_kit::ColorScheme scheme) {
        if (host == nullptr) {
            // With the answer already set, the first `nextPassword()` does not suspend and returns
            // nothing.
            state_->answer = false;  // nobody is there to answer
            return;
        }
        overlay_ = new ui_kit::SheetOverlay(*host);
        overlay_->setObjectName(QStringLiteral("presenceSheetOverlay"));
        overlay_->setColorScheme(scheme);
        sheet_ = new PresenceSheet(clock, question, scheme);
        // This is the prompt's own pointer. It lets the prompt recolour the sheet while it is
        // open, and it becomes null by itself when the sheet is deleted.
        shown = sheet_;
        overlay_->setPanel(sheet_, sheet_->preferredSize());
        // The handlers hold the shared state rather than `this`, so they do not depend on the
        // asking's address.
        auto state = state_;
        connections_[0] = QObject::connect(sheet_, &PresenceSheet::answered, sheet_,
                                           [state](bool confirmed) { answer(*state, confirmed); });
        connections_[1] = QObject::connect(sheet_, &QObject::destroyed, [state] { answer(*state, false); });
        // Escape reaches the overlay itself when a click on the dimmed window took the keyboard there.
        connections_[2] = QObject::connect(overlay_, &ui_kit::SheetOverlay::escapePressed, sheet_,
                                           [sheet = sheet_] { sheet->cancel(); });
        overlay_->present(sheet_->passwordField());
    }

    ~SheetAsking() override {
        // The waiting handle is dropped first, so nothing that happens during the teardown resumes
        // it. The connections are cut before the overlay goes; otherwise the sheet's `destroyed`
        // would still record an answer. A null overlay means that the window has already taken it
        // along.
        state_->waiting = nullptr;
        for (const auto& connection : connections_) QObject::disconnect(connection);
        if (overlay_.isNull()) return;
        overlay_->dismiss();
        overlay_->deleteLater();
    }

    Task<std::optional<SecureBytes>> nextPassword() override {
        const bool confirmed = co_await Answer{state_};
        // The sheet may have been destroyed after the person confirmed but before this task
        // resumed; that too counts as cancelled.
        if (!confirmed || sheet_.isNull()) co_return std::nullopt;
        co_return sheet_->takePassword();
    }

    void refuse(std::string message) override {
        if (sheet_.isNull()) return;
        sheet_->refuse(QString::fromStdString(message));
        // A long message may need more room than the sheet keeps for it.
        if (const QSize size = sheet_->preferredSize(); size != sheet_->size()) {
            // The size was measured with the new message already in place. Presenting again names
            // the password field once more as the one to get the keyboard.
            overlay_->setPanel(sheet_, size);
            overlay_->present(sheet_->passwordField());
        }
    }

private:
    // `answer` holds one answer not yet taken, `waiting` is set while a task is suspended, and
    // `home` is the executor that task resumes on.
    struct State {
        std::optional<bool> answer;
        std::coroutine_handle<> waiting;
        Executor* home = nullptr;
    };

    static void answer(State& state, bool confirmed) {
        // The first answer stands until it is taken. If the person confirms and the window is then
        // destroyed, the answer stays true, and the null check in `nextPassword()` turns it into a
        // cancellation.
        if (!state.answer) state.answer = confirmed;
        // The handle is emptied as it is passed on, so a second answer cannot resume the same
        // suspension again.
        if (state.waiting) detail::resumeOn(state.home, std::exchange(state.waiting, nullptr));
    }

    // Ready when an answer has come; the answer is taken when the task resumes.
    struct Answer {
        std::shared_ptr<State> state;
        // An answer that came while no task was waiting, such as an early Escape, is used at once
        // without suspending.
        bool await_ready() const noexcept { return state->answer.has_value(); }
        template <class P>
        void await_suspend(std::coroutine_handle<P> handle) {
            // The executor is read here because the stored handle is type-erased and no longer
            // gives access to the promise.
            state->home = handle.promise().executor();
            state->waiting = handle;
        }
        // Taking the answer leaves the slot empty, so after a refusal the next `nextPassword()`
        // waits for a new confirmation instead of reading the old one again.
        bool await_resume() const noexcept { return std::exchange(state->answer, std::nullopt).value_or(false); }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
    QPointer<ui_kit::SheetOverlay> overlay_;
    QPointer<PresenceSheet> sheet_;
    std::array<QMetaObject::Connection, 3> connections_;
};

}  // namespace

QtPresencePrompt::QtPresencePrompt(ui_kit::AnimationClock& clock, QWidget* host) : clock_(clock), host_(host) {}

void QtPresencePrompt::setColorScheme(ui_kit::ColorScheme scheme) {
    // Kept even when no sheet is open, since `open()` passes it to the next one.
    scheme_ = scheme;
    if (sheet_.isNull()) return;
    sheet_->setColorScheme(scheme);
    if (auto* overlay = qobject_cast<ui_kit::SheetOverlay*>(sheet_->parentWidget())) overlay->setColorScheme(scheme);
}

std::unique_ptr<PasswordPrompt::Asking> QtPresencePrompt::open(PasswordQuestion question) {
    // A missing or deleted host falls back to the program's main window, looked up anew for this
    // question.
    QWidget* host = host_ ? host_.data() : mainWindowOfTheProgram();
    // The returned asking controls how long the sheet stays: destroying it takes the sheet down.
    // It writes to `sheet_` by reference while it is being built.
    return std::make_unique<SheetAsking>(host, sheet_, clock_, question, scheme_);
}

PresenceSheet* QtPresencePrompt::openSheet() const {
    if (sheet_.isNull()) return nullptr;
    auto* overlay = qobject_cast<ui_kit::SheetOverlay*>(sheet_->parentWidget());
    // A dismissed sheet exists until its deferred deletion runs, so a non-null pointer is not
    // enough and the overlay is asked whether it is still presented.
    return overlay != nullptr && overlay->isPresented() ? sheet_.data() : nullptr;
}

}  // namespace rizi::vault
