#include "app/views/quit_flow.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>

#include "app/workspace.hpp"
#include "base/log.hpp"

namespace rizi::app {
namespace {

// Runs the quit's saving work, then tells the flow whether to end.
Task<void> settleQuit(Task<bool> work, std::function<void(bool)> done) {
    const bool finished = co_await std::move(work);
    done(finished);
}

}  // namespace

QuitFlow::QuitFlow(Workspace& workspace, Executor& main, QWidget& window, QObject* parent)
    : QObject(parent), workspace_(workspace), main_(main), window_(window) {}

QuitFlow::~QuitFlow() {
    quitTask_.cancel();
    if (alert_) {
        alert_->disconnect(this);
        alert_->deleteLater();
    }
}

void QuitFlow::requestQuit() {
    // One quit at a time, also while its question is open (the tray's Quit stays reachable).
    if (quitting_ || alert_) return;
    switch (workspace_.quitGuard().quitDecision()) {
        case QuitDecision::now:
            finish(true);
            return;
        case QuitDecision::cancel:
            if (workspace_.error()) Q_EMIT windowWanted();  // the reason is shown in the window
            return;
        case QuitDecision::askToFinishRecording: {
            Q_EMIT windowWanted();
            auto* alert =
                new QMessageBox(QMessageBox::Warning, QStringLiteral("Finish recording before quitting?"),
                                QStringLiteral("Finish recording before quitting?"), QMessageBox::NoButton, &window_);
            alert->setObjectName(QStringLiteral("quitAlert"));
            alert->setInformativeText(
                QStringLiteral("Rizi Divirur will save the recording and finish its transcript before closing."));
            QPushButton* finishAndQuit = alert->addButton(QStringLiteral("Finish and Quit"), QMessageBox::AcceptRole);
            alert->addButton(QStringLiteral("Keep Recording"), QMessageBox::RejectRole);
            connect(alert, &QDialog::finished, this, [this, alert, finishAndQuit] {
                const bool finishChosen = alert->clickedButton() == finishAndQuit;
                alert_ = nullptr;
                alert->deleteLater();
                Q_EMIT alertShownChanged();
                answered(finishChosen);
            });
            alert_ = alert;
            alert->open();
            Q_EMIT alertShownChanged();
            return;
        }
        case QuitDecision::saveFirst:
            runQuitWork(workspace_.quitGuard().saveBeforeQuit());
            return;
        case QuitDecision::onceStarted:
            Q_EMIT windowWanted();  // the start goes on in the window, where the question will come
            requestQuitOnceStarted();
            return;
    }
}

void QuitFlow::requestQuitOnceStarted() {
    startWatch_ = workspace_.changed.connect([this] {
        if (workspace_.recordingRoad().isStartingRecording()) return;
        startWatch_.disconnect();
        // Decided in a later turn, outside the workspace's own notice.
        main_.post([self = QPointer<QuitFlow>(this)] {
            if (self) self->requestQuit();
        });
    });
}

void QuitFlow::answered(bool finishChosen) {
    // The system ending the session meanwhile has finished the recording itself.
    if (quitting_ || !finishChosen) return;
    runQuitWork(workspace_.quitGuard().finishRecordingBeforeQuit());
}

void QuitFlow::endForSystem() {
    if (quitting_) return;  // the quit under way ends the program
    Task<bool> work;
    switch (workspace_.quitGuard().quitDecision()) {
        case QuitDecision::now:
            finish(true);
            return;
        case QuitDecision::cancel:
        case QuitDecision::onceStarted:
            // A session starting or being saved, or the local data being deleted: asked again
            // shortly, until the work has ended.
            QTimer::singleShot(std::chrono::milliseconds(500), this, [this] { endForSystem(); });
            return;
        case QuitDecision::askToFinishRecording:
            work = workspace_.quitGuard().finishRecordingBeforeQuit();
            break;
        case QuitDecision::saveFirst:
            work = workspace_.quitGuard().saveBeforeQuit();
            break;
    }
    log::info("App", "Ending for the system: saving first");
    runQuitWork(std::move(work));
}

void QuitFlow::runQuitWork(Task<bool> work) {
    quitting_ = true;
    quitTask_ = spawn(main_, settleQuit(std::move(work), [this](bool finished) { finish(finished); }));
}

void QuitFlow::finish(bool terminate) {
    quitting_ = false;
    if (!terminate) {
        Q_EMIT refused();
        Q_EMIT windowWanted();  // the failure is in the window's alert
        return;
    }
    Q_EMIT ended();
}

}  // namespace rizi::app
