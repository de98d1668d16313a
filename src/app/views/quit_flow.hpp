#pragma once

// Every way of quitting comes here, and the quit guard decides: refused while local data is
// deleted or a session starts or finishes (the reason is in the window), asked first while a
// recording runs ("Finish and Quit" finishes and saves it, "Keep Recording" keeps the program
// running), and the pending writes saved before the program ends. A request while a session
// starts waits for the start to end and is decided then: a window closed during the start still
// gets the question once the session records. The question opens with
// open(); the quit goes on from its answer, never from a nested event loop. The system ending the
// session asks nobody: a running recording is finished and saved, then the program ends.

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include "base/executor.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"

class QWidget;

namespace rizi::app {

class Workspace;

class QuitFlow final : public QObject {
    Q_OBJECT
public:
    // The question is asked over `window`.
    QuitFlow(Workspace& workspace, Executor& main, QWidget& window, QObject* parent = nullptr);
    ~QuitFlow() override;

    void requestQuit();
    void endForSystem();

    // The question while it is open.
    [[nodiscard]] QMessageBox* alert() const { return alert_.data(); }
    [[nodiscard]] bool isQuitting() const { return quitting_; }

Q_SIGNALS:
    // The window should come forward: the question is asked there, or why quitting stopped is
    // shown there.
    void windowWanted();
    void alertShownChanged();
    // Nothing more could be saved and the program goes on.
    void refused();
    // Everything is saved: the program ends now.
    void ended();

private:
    void answered(bool finish);
    // Decides the quit again once the session that is starting records or has failed to.
    void requestQuitOnceStarted();
    // Saves (or finishes the recording and saves), then ends the program or not.
    void runQuitWork(Task<bool> work);
    void finish(bool terminate);

    Workspace& workspace_;
    Executor& main_;
    QWidget& window_;
    QPointer<QMessageBox> alert_;
    Connection startWatch_;
    TaskHandle<void> quitTask_;
    bool quitting_ = false;
};

}  // namespace rizi::app
