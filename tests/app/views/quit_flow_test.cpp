/*
 * Drives a quit from the request to its end: with nothing recording it saves and ends, with a
 * recording it asks first, and during a start it waits for the outcome. A request returns without
 * waiting; saving and finishing proceed on the rig's main executor, which the tests pump with
 * runUntil or runUntilIdle before they check the result. The flow reports through signals that the
 * fixture counts, so a test sees both that an end came and that it came once.
 */
#include "app/views/quit_flow.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <memory>

#include "app/workspace_fixture.hpp"

namespace rizi::app {
namespace {

using testing::WorkspaceRig;

// The quit flow over a real workspace whose notebook is open, with a recording running. The
// question is answered through its own buttons from the test's event loop: a nested loop inside
// requestQuit would never hand control back here.
class QuitFlowTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override {
        startRig();
        signInAndOpen();
        // A fatal assertion in a helper returns only from that helper, so the setup has to stop
        // itself before it uses a workspace that did not open.
        if (HasFatalFailure()) return;
        window.show();
        flow = std::make_unique<QuitFlow>(*workspace, main, window);
        QObject::connect(flow.get(), &QuitFlow::ended, [this] { ++ended; });
        QObject::connect(flow.get(), &QuitFlow::refused, [this] { ++refused; });
        QObject::connect(flow.get(), &QuitFlow::windowWanted, [this] { ++windowWanted; });
        // The session is left unsaved when it becomes the current recording; the test without a
        // recording relies on that to have something to save.
        session = addSession(true);
        workspace->recordingRoad().setRecording(session);
    }
    void TearDown() override {
        // The flow works on the rig's workspace, so it goes before the rig is stopped.
        flow.reset();
        stopRig();
    }

    void answer(const std::function<void(QMessageBox&)>& respond) {
        ASSERT_NE(flow->alert(), nullptr);
        respond(*flow->alert());
        // deleteLater takes effect only when an event loop gets control back, and none runs here,
        // so the deferred deletions are delivered by hand. Then the executor runs what the answer
        // set going.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.runUntilIdle();
    }
    static void click(QMessageBox& alert, const QString& title) {
        for (auto* button : alert.buttons()) {
            if (button->text() == title) return button->click();
        }
        FAIL() << "no button " << title.toStdString();
    }

    QMainWindow window;
    std::unique_ptr<QuitFlow> flow;
    std::shared_ptr<model::TranscriptionSession> session;
    int ended = 0;
    int refused = 0;
    int windowWanted = 0;
};

TEST_F(QuitFlowTest, KeepRecordingOrEscapeKeepsTheProgramAndTheRecording) {
    const std::vector<std::pair<const char*, std::function<void(QMessageBox&)>>> answers = {
        {"Keep Recording", [](QMessageBox& alert) { click(alert, QStringLiteral("Keep Recording")); }},
        {"Escape",
         [](QMessageBox& alert) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&alert, &escape);
         }},
    };
    // Both answers go through the same flow object, so the second round also shows that a quit can
    // be asked for again after it was turned down.
    for (const auto& [name, respond] : answers) {
        SCOPED_TRACE(name);
        flow->requestQuit();
        // A QPointer turns null when its object is deleted, so the check after the answer does not
        // touch a dangling pointer.
        QPointer<QMessageBox> alert = flow->alert();
        ASSERT_NE(alert, nullptr) << "requestQuit came back with the question open";
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->parentWidget(), &window);
        EXPECT_EQ(alert->text(), QStringLiteral("Finish recording before quitting?"));
        flow->requestQuit();
        EXPECT_EQ(flow->alert(), alert) << "one question at a time";

        answer(respond);
        EXPECT_TRUE(alert.isNull()) << "the question goes once answered";
        EXPECT_EQ(flow->alert(), nullptr);
        EXPECT_FALSE(flow->isQuitting());
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(workspace->recordingRoad().recording(), session);
    }
}

TEST_F(QuitFlowTest, FinishAndQuitSavesTheRecordingThenEnds) {
    flow->requestQuit();
    EXPECT_EQ(windowWanted, 1) << "the question is asked in the window";
    answer([](QMessageBox& alert) { click(alert, QStringLiteral("Finish and Quit")); });
    ASSERT_TRUE(main.runUntil([&] { return ended == 1; }));
    EXPECT_EQ(workspace->recordingRoad().recording(), nullptr);
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(storage->mainContext()->hasChanges());
    EXPECT_EQ(refused, 0);
}

TEST_F(QuitFlowTest, WithoutARecordingTheQuitSavesAndEndsWithoutAQuestion) {
    workspace->recordingRoad().setRecording(nullptr);
    ASSERT_TRUE(storage->mainContext()->hasChanges()) << "the session is not saved yet";
    flow->requestQuit();
    EXPECT_EQ(flow->alert(), nullptr);
    EXPECT_TRUE(flow->isQuitting());
    ASSERT_TRUE(main.runUntil([&] { return ended == 1; }));
    EXPECT_FALSE(storage->mainContext()->hasChanges());
    EXPECT_FALSE(flow->isQuitting());
}

TEST_F(QuitFlowTest, AQuitDuringTheStartAsksOnceTheSessionRecordsOrSavesWhenTheStartFailed) {
    // The successful start goes first because it leaves the program running: ended is still 0 when
    // the failing start is tried, so that round can expect exactly 1.
    for (const bool records : {true, false}) {
        SCOPED_TRACE(records ? "the start records" : "the start fails");
        auto& road = workspace->recordingRoad();
        road.setRecording(nullptr);
        road.setStarting(true);
        windowWanted = 0;
        flow->requestQuit();  // the window closed during the start
        main.runUntilIdle();
        EXPECT_EQ(flow->alert(), nullptr) << "nothing is asked while the session starts";
        EXPECT_FALSE(flow->isQuitting());
        EXPECT_FALSE(workspace->error());
        EXPECT_EQ(windowWanted, 1) << "the window comes back to show the start";
        EXPECT_EQ(ended, 0);

        // The recording is set before the start is cleared. The other way round there would be a
        // moment with neither, which is exactly the state of a failed start, and the flow could
        // end without asking.
        if (records) road.setRecording(session);
        road.setStarting(false);
        main.runUntilIdle();
        if (records) {
            ASSERT_NE(flow->alert(), nullptr) << "the recording that came of the start is asked about";
            EXPECT_EQ(flow->alert()->text(), QStringLiteral("Finish recording before quitting?"));
            answer([](QMessageBox& alert) { click(alert, QStringLiteral("Keep Recording")); });
            EXPECT_EQ(road.recording(), session);
        } else {
            ASSERT_TRUE(main.runUntil([&] { return ended == 1; })) << "nothing records: saved and ended";
        }
    }
}

TEST_F(QuitFlowTest, TheSystemEndingTheSessionWhileTheQuestionIsOpenSavesAndEndsWithoutAnAnswer) {
    flow->requestQuit();
    ASSERT_NE(flow->alert(), nullptr);
    flow->endForSystem();
    EXPECT_TRUE(flow->isQuitting());
    ASSERT_TRUE(main.runUntil([&] { return ended == 1; }));
    EXPECT_EQ(workspace->recordingRoad().recording(), nullptr);
    EXPECT_FALSE(session->isActive());
}

}  // namespace
}  // namespace rizi::app
