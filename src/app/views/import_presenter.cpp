/*
 * Keeps the dialogs of a session import in step with the coordinator and runs the import the user
 * confirms. Changes in the coordinator, the workspace and the root state meet in one queued
 * refresh, which compares what is pending with the dialogs that stand and drops or opens them to
 * match. The sheet's buttons therefore act on the coordinator, not on the dialog. The import runs
 * as a task on the main executor, and ends by reloading the sessions and moving the navigation to
 * them.
 */
#include "app/views/import_presenter.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/navigation.hpp"
#include "base/contracts.hpp"

namespace rizi::app {

namespace {

constexpr int kSheetWidth = 420;
constexpr int kSheetPadding = 30;
constexpr int kSheetSpacing = 18;

}  // namespace

// The window owns the presenter as its child, while the parts are borrowed pointers that must
// outlive it. The vault's phase is read at each refresh rather than followed. The refresh at the
// end shows what was already pending before the connections existed.
ImportPresenter::ImportPresenter(Parts parts, QWidget& window) : QObject(&window), parts_(parts), window_(window) {
    RIZI_EXPECTS(parts_.workspace && parts_.rootState && parts_.vault && parts_.storage && parts_.coordinator &&
                 parts_.main);
    coordinatorChanged_ = parts_.coordinator->changed.connect([this] { refreshSoon(); });
    workspaceChanged_ = parts_.workspace->changed.connect([this] { refreshSoon(); });
    rootChanged_ = parts_.rootState->changed.connect([this] { refreshSoon(); });
    refreshSoon();
}

// The import task holds a reference to this presenter, so it must not go on after the presenter is
// gone.
ImportPresenter::~ImportPresenter() {
    importTask_.cancel();
}

bool ImportPresenter::mayPresent() const {
    return parts_.vault->phase() == vault::VaultController::Phase::unlocked && !parts_.rootState->completingUnlock() &&
           !parts_.workspace->isClosingNotebook();
}

// After this turn, so the change that caused it finishes first and several changes show once.
void ImportPresenter::refreshSoon() {
    // Three signals in one turn queue one refresh: the first sets the flag and the other two
    // return here.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so a change signalled while it runs queues another pass
            // instead of being dropped.
            refreshQueued_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void ImportPresenter::refresh() {
    auto& coordinator = *parts_.coordinator;
    const bool present = mayPresent();
    // Leaving the window drops only the sheet and the alert; what they show stays pending.
    if (sheet_ && (!present || !coordinator.pendingImport())) {
        // The deletion waits for the event loop, so the sheet's rejected signal is cut first:
        // taking the sheet away must not count as Cancel and discard the pending import. The
        // pointer is cleared by hand because a QPointer empties only on destruction, and the check
        // before showSheet() relies on it.
        sheet_->disconnect(this);
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
    if (alert_ && (!present || !coordinator.errorMessage())) {
        // With the finished signal still connected, closing the alert here would erase an error
        // message that has to survive until the alert can be shown again.
        alert_->disconnect(this);
        alert_->deleteLater();
        alert_ = nullptr;
    }
    if (progress_ && (!present || !coordinator.isResolvingShare())) {
        progress_->deleteLater();
        progress_ = nullptr;
    }
    if (!present) return;
    // Called on each refresh while a link resolves, not just the first, because the same method
    // also moves the bar.
    if (coordinator.isResolvingShare()) showProgress();
    if (coordinator.pendingImport() && !sheet_) showSheet();
    if (importButton_) importButton_->setEnabled(!coordinator.isSaving());
    // Comes after the sheet, so that showAlert() finds a sheet opened in this same pass and can
    // stand over it.
    if (coordinator.errorMessage() && !alert_) showAlert();
}

void ImportPresenter::showSheet() {
    auto* sheet = new QDialog(&window_);
    sheet->setObjectName(QStringLiteral("importSheet"));
    sheet->setWindowTitle(QStringLiteral("Import Dedo Session"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedWidth(kSheetWidth);
    auto* stack = new QVBoxLayout(sheet);
    stack->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    stack->setSpacing(kSheetSpacing);

    auto* title = new QLabel(QStringLiteral("Import Dedo session?"), sheet);
    title->setObjectName(QStringLiteral("importSheetTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    titleFont.setBold(true);
    title->setFont(titleFont);
    stack->addWidget(title);
    auto* message =
        new QLabel(QStringLiteral("This adds a separate copy of the shared session to your account."), sheet);
    message->setWordWrap(true);
    stack->addWidget(message);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    cancel->setObjectName(QStringLiteral("importCancelButton"));
    auto* import = new QPushButton(QStringLiteral("Import"), sheet);
    import->setObjectName(QStringLiteral("importConfirmButton"));
    import->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(import);
    stack->addLayout(row);

    connect(cancel, &QPushButton::clicked, this, [this] { parts_.coordinator->cancelPendingImport(); });
    connect(import, &QPushButton::clicked, this, [this] { importSession(); });
    // Escape or the window manager's close: the same as Cancel, so no staged copy is left behind.
    connect(sheet, &QDialog::rejected, this, [this] {
        // Once the save has begun, closing the sheet no longer cancels: the pending import then
        // belongs to confirmImport().
        if (parts_.coordinator->pendingImport() && !parts_.coordinator->isSaving()) {
            parts_.coordinator->cancelPendingImport();
        }
    });
    sheet_ = sheet;
    // Kept so that refresh() can disable Import while a save runs and enable it again if the sheet
    // is still there afterwards.
    importButton_ = import;
    import->setEnabled(!parts_.coordinator->isSaving());
    sheet->open();
    import->setFocus(Qt::OtherFocusReason);
}

// While a link resolves: its download's share of the blob (moving without end until the first
// bytes come), and a way to stop it.
void ImportPresenter::showProgress() {
    // The box is built on the first call only; later calls skip to the bar and update it.
    if (!progress_) {
        auto* box = new QDialog(&window_);
        box->setObjectName(QStringLiteral("shareProgress"));
        box->setWindowTitle(QStringLiteral("Opening Shared Session"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
        layout->setSpacing(kSheetSpacing);
        layout->addWidget(new QLabel(QStringLiteral("Downloading the shared session\u2026"), box));
        auto* bar = new QProgressBar(box);
        bar->setObjectName(QStringLiteral("shareProgressBar"));
        // This box has no fixed width, so the bar gives it one: 420 less 30 on each side is 360,
        // the same inner width as the sheet.
        bar->setMinimumWidth(kSheetWidth - 2 * kSheetPadding);
        layout->addWidget(bar);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), box);
        layout->addWidget(cancel, 0, Qt::AlignRight);
        connect(cancel, &QPushButton::clicked, this, [this] { parts_.coordinator->cancelPendingImport(); });
        progress_ = box;
        box->open();
    }
    // Looked up by object name, which must stay equal to the one set when the box was built, as
    // the result is used without a null check.
    auto* bar = progress_->findChild<QProgressBar*>(QStringLiteral("shareProgressBar"));
    const auto fraction = parts_.coordinator->shareProgress();
    // A range of 0 to 0 is how Qt shows a busy bar. With a fraction the range is 0 to 100 and the
    // value is cut down, so 0.426 shows 42 and 0.999 still shows 99.
    bar->setRange(0, fraction ? 100 : 0);
    if (fraction) bar->setValue(static_cast<int>(*fraction * 100));
}

void ImportPresenter::showAlert() {
    QWidget* over = sheet_ ? static_cast<QWidget*>(sheet_.data()) : &window_;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Unable to Import"),
                                  QString::fromStdString(parts_.coordinator->errorMessage().value_or("")),
                                  QMessageBox::NoButton, over);
    alert->setObjectName(QStringLiteral("importFailureAlert"));
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    // Stays null when the coordinator has nothing to retry, and the alert then offers OK alone.
    QAbstractButton* retry = nullptr;
    if (parts_.coordinator->canRetryShare()) retry = alert->addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this, alert, retry] {
        // The null test matters: without it, an alert that closed with no clicked button would
        // equal the missing Retry button and count as a retry.
        const bool retried = retry != nullptr && alert->clickedButton() == retry;
        // The alert deletes itself later, so the pointer is emptied now; a refresh that follows
        // can then open an alert for a new message.
        alert_ = nullptr;
        // However it closes, the message goes; a retry starts only after it has.
        parts_.coordinator->setErrorMessage(std::nullopt);
        if (retried) parts_.coordinator->retryShare();
    });
    alert_ = alert;
    alert->open();
}

void ImportPresenter::importSession() {
    const auto account = parts_.workspace->currentAccountID();
    auto* mainContext = parts_.storage->mainContext();
    // Checking for a running save keeps a second call from replacing the task handle of an import
    // under way.
    if (!account || mainContext == nullptr || parts_.coordinator->isSaving()) return;
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine's
    // parameters live in its frame while captures would go with the lambda object. The owner is
    // copied in; the presenter and the context are references and must outlive the task.
    importTask_ = spawn(
        *parts_.main, [](ImportPresenter& presenter, std::string owner, model::ModelContext& context) -> Task<void> {
            auto& coordinator = *presenter.parts_.coordinator;
            auto& workspace = *presenter.parts_.workspace;
            auto confirming = coordinator.confirmImport(std::move(owner), context);
            co_await std::move(confirming);
            // The list is reloaded before the selection is set, so the new session is already
            // among the sessions when it is selected.
            workspace.notebook().reloadSessions();
            const auto session = coordinator.takeImportedSession();
            // With no imported session to take, the old selection is cleared rather than kept, and
            // the section still changes.
            workspace.navigation().setSelectedSessionID(session ? std::optional(session->id()) : std::nullopt);
            workspace.navigation().setSection(std::string(kSessionsSection));
            Q_EMIT presenter.importEnded();
        }(*this, *account, *mainContext));
}

}  // namespace rizi::app
