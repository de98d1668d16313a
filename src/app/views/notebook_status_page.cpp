/*
 * Shows the state of the notebook and offers the step that leads on from it. textFor() turns the
 * vault's phase into words and a button label, and render() copies these, the vault's error and
 * the busy state into the widgets. Signals from the vault and the workspace both lead to render(),
 * so the page keeps no copy of their state. Unlocking, creating and signing out run as tasks held
 * in work_, which render() consults to disable the buttons.
 */
#include "app/views/notebook_status_page.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rizi::app {
namespace {

using Phase = vault::VaultController::Phase;

struct PhaseText {
    QString title;
    QString detail;
    QString action;  // empty: no step to offer
};

// `opening` changes only the unlocked phase's title. The switch has no default, so the compiler
// can warn when a phase is added without words; signedOut leaves it for the return at the end.
PhaseText textFor(Phase phase, bool opening) {
    switch (phase) {
    case Phase::setup:
        return {QStringLiteral("Create your notebook"),
                QStringLiteral("Your notebook is encrypted on this computer with a key kept in your keyring."),
                QStringLiteral("Create Notebook")};
    case Phase::native:
        return {QStringLiteral("Your notebook is locked"), QStringLiteral("Confirm it is you to open it."),
                QStringLiteral("Unlock")};
    case Phase::restore:
        return {QStringLiteral("This notebook's key is not on this computer"),
                QStringLiteral("Restoring a notebook's key comes with a later version of Rizi Divirur."), QString()};
    case Phase::unlocked:
        return {opening ? QStringLiteral("Opening your notebook\u2026") : QStringLiteral("Your notebook is unlocked"),
                QString(), QString()};
    case Phase::unavailable:
        return {QStringLiteral("Your notebook is unavailable"), QString(), QStringLiteral("Try Again")};
    case Phase::signedOut:
        break;
    }
    return {QStringLiteral("Not signed in"), QString(), QString()};
}

}  // namespace

NotebookStatusPage::NotebookStatusPage(MacWorkspace& workspace, vault::VaultController& vault, Executor& main,
                                       QWidget* parent)
    : QWidget(parent), workspace_(workspace), vault_(vault), main_(main) {
    setObjectName(QStringLiteral("notebookStatusPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("notebookStatusTitle"));
    QFont font = title_->font();
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    detail_ = new QLabel(this);
    detail_->setWordWrap(true);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("notebookStatusError"));
    error_->setWordWrap(true);
    primary_ = new QPushButton(this);
    primary_->setObjectName(QStringLiteral("notebookPrimaryAction"));
    signOut_ = new QPushButton(QStringLiteral("Sign Out"), this);
    // The casts give the braced list a single element type. Its order is the order on the page
    // from top to bottom, and the stretches before and after it keep the group in the middle.
    for (QWidget* widget : {static_cast<QWidget*>(title_), static_cast<QWidget*>(detail_),
                            static_cast<QWidget*>(error_), static_cast<QWidget*>(primary_),
                            static_cast<QWidget*>(signOut_)}) {
        layout->addWidget(widget, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    connect(primary_, &QPushButton::clicked, this, [this] { runPrimary(); });
    connect(signOut_, &QPushButton::clicked, this, [this] {
        auto signingOut = workspace_.signOut();
        work_ = spawn(main_, std::move(signingOut));
    });
    // Connected once all the widgets exist, since render() touches each of them; the call that
    // follows fills in the first state.
    vaultWatch_ = vault_.changed.connect([this] { render(); });
    workspaceWatch_ = workspace_.changed.connect([this] { render(); });
    render();
}

NotebookStatusPage::~NotebookStatusPage() {
    // Ended first, so a createOrUnlock() still waiting finds the page gone when it resumes. The
    // two handlers capture `this` and are cut off next.
    lifetime_.end();
    vaultWatch_.disconnect();
    workspaceWatch_.disconnect();
}

void NotebookStatusPage::render() {
    const auto text = textFor(vault_.phase(), workspace_.isOpeningNotebook());
    title_->setText(text.title);
    detail_->setText(text.detail);
    detail_->setVisible(!text.detail.isEmpty());
    error_->setText(QString::fromStdString(vault_.error().value_or(std::string())));
    error_->setVisible(vault_.error().has_value());
    primary_->setText(text.action);
    primary_->setVisible(!text.action.isEmpty());
    // The step on offer is what Return does.
    primary_->setDefault(true);
    // A child counts as visible only when its parents are, so a hidden page takes no focus.
    if (primary_->isVisible() && isVisible() && !primary_->hasFocus()) primary_->setFocus();
    // work_ is not valid until a first step has been started, so that is asked before isDone().
    // Signing out also waits while the notebook is being deleted.
    const bool working = vault_.busy() || (work_.isValid() && !work_.isDone());
    primary_->setEnabled(!working);
    signOut_->setEnabled(!working && !workspace_.isDeletingNotebook());
}

void NotebookStatusPage::runPrimary() {
    // A second trigger while a step is running must not replace the task in work_.
    if (work_.isValid() && !work_.isDone()) return;
    switch (vault_.phase()) {
    case Phase::setup:
    case Phase::native: {
        // Whether to create or unlock is settled here and passed by value, so a later change of
        // phase cannot switch the step.
        auto step = createOrUnlock(vault_.phase() == Phase::setup);
        work_ = spawn(main_, std::move(step));
        break;
    }
    case Phase::unavailable:
        // Loading is a plain call and leaves work_ as it was.
        vault_.load(workspace_.currentAccountID());
        break;
    default:
        break;
    }
    render();
}

Task<void> NotebookStatusPage::createOrUnlock(bool create) {
    // Taken before the first wait: afterwards the page may be destroyed, and then lifetime_ itself
    // could no longer be read.
    const auto living = lifetime_.watch();
    if (create) {
        co_await vault_.createNotebook();
    } else {
        co_await vault_.unlock();
    }
    // vault_ and workspace_ are reached through the page, so this check has to come before the
    // next line.
    if (!living()) co_return;
    // A step that did not unlock the vault skips the opening, and render() shows the phase and any
    // error it left.
    if (vault_.phase() == Phase::unlocked) (void)co_await workspace_.completeUnlock();
    // Opening the notebook can suspend again, so the earlier check no longer holds.
    if (living()) render();
}

}  // namespace rizi::app
