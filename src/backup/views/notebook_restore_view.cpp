/*
 * Drives a restore from recovery words entered by hand or read from a PDF. Both routes end in the
 * one text field, which is parsed again whenever readiness is asked for and once more when the
 * restore starts. Controls, progress and error lines are derived in refresh() from that field, the
 * pending flag, the coordinator's busy state and the last progress and error, so code that changes
 * one of these must let refresh() run. The restore itself is a coroutine started on the main
 * executor; it reports progress back into the sheet and then closes it, unlocks it or shows a
 * failure.
 */
#include "backup/views/notebook_restore_view.hpp"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>
#include <span>

#include "base/contracts.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/recovery_phrase.hpp"
#include "vault/views/vault_controls.hpp"

namespace rizi::backup {
namespace {

constexpr int kRestoreSheetWidth = 520;
constexpr int kRestorePadding = 30;
constexpr int kRestoreSpacing = 18;
constexpr double kTitleScale = 1.6;
constexpr double kSmallScale = 0.92;

// Plain text format keeps Qt from reading markup into whatever text the label is given later, such
// as progress or error lines.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Scales the widget's current point size, so a 10 pt font becomes 16 pt at 1.6, and calling it
// twice compounds. The weight is replaced too, with normal unless one is passed.
void scaledFont(QWidget& widget, double factor, QFont::Weight weight = QFont::Normal) {
    auto font = widget.font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    widget.setFont(font);
}

// Any parse failure becomes an empty result. The button state and the start of a restore both use
// this, so they agree on what counts as a usable phrase.
std::optional<std::string> phraseOf(const QLineEdit& field) {
    auto phrase = vault::recoveryPhraseFromText(field.text().toStdString());
    if (!phrase) return std::nullopt;
    return std::move(phrase).value();
}

}  // namespace

std::string restoreProgressText(const RestoreProgress& progress) {
    using Stage = RestoreProgress::Stage;
    switch (progress.stage) {
        case Stage::checking:
            return "Checking your backup\u2026";
        case Stage::downloading:
            // A total of zero leaves the counts out instead of showing "0 of 0"; with 3 done of 12
            // the line ends in "3 of 12".
            if (progress.objectsTotal == 0) return "Downloading your notebook\u2026";
            return "Downloading your notebook\u2026 " + std::to_string(progress.objectsDone) + " of " +
                   std::to_string(progress.objectsTotal);
        case Stage::rebuilding:
            return "Rebuilding your notebook\u2026";
        case Stage::activating:
            return "Making this your active computer\u2026";
        case Stage::installing:
            return "Installing your notebook\u2026";
    }
    // Reached when the value matches no case above; the progress line is then blank.
    return {};
}

// build() must run before the connection and the first refresh(), because refresh() dereferences
// the widgets that build() creates.
NotebookRestoreView::NotebookRestoreView(Parts parts, QWidget* parent) : QDialog(parent), parts_(std::move(parts)) {
    RIZI_EXPECTS(parts_.backup && parts_.main && parts_.animations && parts_.chooseOpenPath);
    setObjectName(QStringLiteral("notebookRestoreView"));
    setWindowTitle(QStringLiteral("Recover Notebook"));
    ui_kit::applyWarmAppearance(*this, parts_.scheme);
    build();
    backupChanged_ = parts_.backup->changed.connect([this] { refresh(); });
    refresh();
}

NotebookRestoreView::~NotebookRestoreView() {
    *alive_ = false;
    cancellation_.cancel();
    restoring_.cancel();
    if (phrase_ != nullptr) phrase_->clear();
}

void NotebookRestoreView::build() {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kRestorePadding, kRestorePadding, kRestorePadding, kRestorePadding);
    stack->setSpacing(kRestoreSpacing);
    const auto primary = ui_kit::toQColor(ui_kit::primaryForeground(parts_.scheme));
    const auto secondary = ui_kit::toQColor(ui_kit::secondaryForeground(parts_.scheme));
    const auto colour = [](QWidget& widget, const QColor& color) {
        auto palette = widget.palette();
        palette.setColor(QPalette::WindowText, color);
        widget.setPalette(palette);
    };

    auto* title = new QLabel(QStringLiteral("Recover Notebook"), this);
    scaledFont(*title, kTitleScale, QFont::Bold);
    colour(*title, primary);
    stack->addWidget(title);
    auto* intro = wrappedLabel(
        QStringLiteral("Open your recovery PDF or paste your recovery words. They stay on this computer."), this);
    colour(*intro, primary);
    stack->addWidget(intro);

    open_ = new QPushButton(QStringLiteral("Open recovery PDF"), this);
    open_->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    stack->addWidget(open_, 0, Qt::AlignLeft);

    phrase_ = new QLineEdit(this);
    phrase_->setObjectName(QStringLiteral("restorePhrase"));
    phrase_->setEchoMode(QLineEdit::Password);
    phrase_->setPlaceholderText(QStringLiteral("Paste or type recovery words"));
    phrase_->setAccessibleName(QStringLiteral("Recovery words"));
    // Asks the input method not to predict, capitalise or remember what is typed here, since the
    // words are a secret.
    phrase_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    stack->addWidget(phrase_);

    ready_ = new QLabel(QStringLiteral("\u2714 24 recovery words ready"), this);
    ready_->setObjectName(QStringLiteral("restoreReady"));
    ready_->setAccessibleName(QStringLiteral("24 recovery words ready"));
    colour(*ready_, secondary);
    stack->addWidget(ready_);

    auto* note = wrappedLabel(
        QStringLiteral("Recovery makes this your active computer. Your previous computer stops syncing."), this);
    scaledFont(*note, kSmallScale);
    colour(*note, secondary);
    stack->addWidget(note);

    progressLine_ = wrappedLabel(QString(), this);
    progressLine_->setObjectName(QStringLiteral("restoreProgress"));
    colour(*progressLine_, secondary);
    stack->addWidget(progressLine_);

    errorLine_ = wrappedLabel(QString(), this);
    errorLine_->setObjectName(QStringLiteral("restoreError"));
    // Red that keeps 4.5:1 on either scheme's sheet.
    colour(*errorLine_,
           parts_.scheme == ui_kit::ColorScheme::dark ? QColor(0xff, 0x6b, 0x60) : QColor(0xc0, 0x00, 0x12));
    stack->addWidget(errorLine_);

    auto* row = new QHBoxLayout();
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default, so a focused Cancel would take the Enter key;
    // without it, Recover stays the default.
    cancel_->setAutoDefault(false);
    row->addWidget(cancel_);
    row->addStretch(1);
    indicator_ = new vault::VaultProgressIndicator(*parts_.animations, this);
    indicator_->setColorScheme(parts_.scheme);
    row->addWidget(indicator_);
    recover_ = new QPushButton(QStringLiteral("Recover Notebook"), this);
    recover_->setDefault(true);
    row->addWidget(recover_);
    stack->addLayout(row);
    // With the width fixed, adjustSize() in refresh() changes just the height as lines appear and
    // go.
    setFixedWidth(kRestoreSheetWidth);

    connect(open_, &QPushButton::clicked, this, [this] {
        // The path can arrive after the sheet is gone, so the callback tests the weak pointer
        // before it touches `this`. A cancelled dialog or an empty path leaves words and error as
        // they were.
        parts_.chooseOpenPath(this, [this, alive = std::weak_ptr<bool>(alive_)](std::optional<QString> path) {
            if (alive.expired() || !path || path->isEmpty()) return;
            openPDF(*path);
        });
    });
    connect(phrase_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Enter in the field can also reach the dialog's default button; the guard in recover() keeps
    // that from starting a second restore.
    connect(phrase_, &QLineEdit::returnPressed, this, [this] { recover(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(recover_, &QPushButton::clicked, this, [this] { recover(); });
}

bool NotebookRestoreView::isRestoring() const {
    // Other work that makes the coordinator busy locks the sheet as well, even when no restore was
    // asked for here.
    return restoreAsked_ || parts_.backup->busy();
}

bool NotebookRestoreView::isReady() const {
    return phraseOf(*phrase_).has_value();
}

QString NotebookRestoreView::progressText() const {
    // isVisible() is also false while the sheet itself is not shown, so the result is empty then.
    return progressLine_->isVisible() ? progressLine_->text() : QString();
}

void NotebookRestoreView::refresh() {
    const bool busy = isRestoring();
    const bool ready = isReady();
    open_->setEnabled(!busy);
    phrase_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    recover_->setEnabled(!busy && ready);
    ready_->setVisible(ready);
    indicator_->setBusy(busy);
    // Needs both: busy work that was not started from this sheet has no progress_, and so shows no
    // line.
    const bool showsProgress = busy && progress_.has_value();
    progressLine_->setVisible(showsProgress);
    progressLine_->setText(showsProgress ? QString::fromStdString(restoreProgressText(*progress_)) : QString());
    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(QString::fromStdString(error_.value_or("")));
    adjustSize();
}

void NotebookRestoreView::setError(std::optional<std::string> error) {
    error_ = std::move(error);
    refresh();
}

void NotebookRestoreView::openPDF(const QString& path) {
    // A failed PDF also clears words already in the field, so the error never stands beside an
    // older phrase that could still be recovered with.
    const auto failed = [this] {
        phrase_->clear();
        setError(std::string(kRestorePdfErrorText));
    };
    // The size first: a large file is refused without being read.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path.toStdString(), sizeError);
    if (sizeError || size > vault::kRecoveryPdfSizeLimit) return failed();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return failed();
    // Asks for one byte beyond the limit, so a file that grew after the size check gives limit + 1
    // bytes and is refused below.
    const QByteArray bytes = file.read(static_cast<qint64>(vault::kRecoveryPdfSizeLimit) + 1);
    if (file.error() != QFileDevice::NoError || static_cast<std::size_t>(bytes.size()) > vault::kRecoveryPdfSizeLimit)
        return failed();
    auto phrase = vault::recoveryPhraseFromPDF(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (!phrase) return failed();
    // Setting the text fires textChanged, which refreshes readiness. The field has its own copy,
    // so the local phrase can be overwritten afterwards.
    phrase_->setText(QString::fromStdString(*phrase));
    auto& words = phrase.value();
    std::fill(words.begin(), words.end(), '\0');
    setError(std::nullopt);
    // The next step is the recovery itself.
    if (recover_->isEnabled()) recover_->setFocus();
}

void NotebookRestoreView::recover() {
    if (isRestoring()) return;
    auto phrase = phraseOf(*phrase_);
    if (!phrase) return;
    // A default value makes the progress line appear at once, before the first report comes in.
    progress_ = RestoreProgress{};
    // Set before the spawn, because the coroutine clears it at the end; setting it afterwards
    // could lock the sheet if the coroutine had already finished.
    restoreAsked_ = true;
    // The lambda captures nothing and takes what it needs as parameters: those are kept in the
    // coroutine's frame, while captures would go with the lambda object, which need not outlive
    // this call.
    restoring_ =
        spawn(*parts_.main, [](NotebookRestoreView& view, std::weak_ptr<bool> alive, std::string words) -> Task<void> {
            RestoreOptions options;
            options.cancel = view.cancellation_.token();
            options.progress = [&view, alive](const RestoreProgress& progress) {
                if (alive.expired()) return;
                view.progress_ = progress;
                view.refresh();
            };
            auto restoring = view.parts_.backup->restore(std::move(words), std::move(options));
            auto restored = co_await std::move(restoring);
            // The sheet may have been destroyed during the wait, so `view` must not be touched
            // before this test.
            if (alive.expired()) co_return;
            // Cleared ahead of the three outcomes, so each of them sees an unlocked sheet when it
            // refreshes.
            view.restoreAsked_ = false;
            view.progress_.reset();
            if (restored) {
                view.phrase_->clear();
                view.error_.reset();
                view.accept();
                co_return;
            }
            // A restore that was stopped (a dismissed keyring prompt) leaves the words and says nothing.
            if (restored.error().isCancelled()) {
                view.refresh();
                co_return;
            }
            // The field is left filled for a retry, and the sentence is fixed whatever the error
            // was.
            view.setError(std::string(kRestoreFailedText));
        }(*this, alive_, std::move(phrase).value()));
    refresh();
}

// Cancel and the Escape key both come through here, so this one guard holds for both.
void NotebookRestoreView::reject() {
    // No way out while a restore runs.
    if (isRestoring()) return;
    phrase_->clear();
    QDialog::reject();
}

void NotebookRestoreView::closeEvent(QCloseEvent* event) {
    if (isRestoring()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Success closes the sheet through accept(), not reject(), so clearing here covers each way of
// hiding it. A running restore is not affected, as it holds its own copy of the words.
void NotebookRestoreView::hideEvent(QHideEvent* event) {
    phrase_->clear();
    QDialog::hideEvent(event);
}

}  // namespace rizi::backup
