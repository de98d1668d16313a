/*
 * Checks the recording capsule on its own, floating over the library, and in a separate panel
 * while the window is behind. The widgets read their state from a source and call back into it;
 * most tests set the fake source's fields, emit its signal and compare the noted calls, and one
 * runs over a real workspace. Spring movement and metering depend on a fake clock, which has to be
 * advanced before a settled position or a new level is checked. The background panel also needs an
 * explicit update when the window's place changes.
 */
#include "app/views/recording_controls.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/views/background_recording_panel.hpp"
#include "app/workspace_fixture.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::app {
namespace {

// The workspace and recording service as the capsule sees them; every call is noted.
class FakeRecordingSource final : public RecordingControlsSource {
public:
    std::optional<Uuid> session;
    bool paused = false;
    bool finishing = false;
    bool showing = false;
    bool open = true;
    std::vector<std::string> calls;
    Signal<> signal;

    [[nodiscard]] std::optional<Uuid> recordedSessionID() const override { return session; }
    [[nodiscard]] bool isRecordingPaused() const override { return paused; }
    [[nodiscard]] bool isFinishingRecording() const override { return finishing; }
    [[nodiscard]] bool isShowingRecordingRoute() const override { return showing; }
    [[nodiscard]] bool isNotebookOpen() const override { return open; }
    [[nodiscard]] audio::InputLevels inputLevels() const override {
        // Counting inside a const method is why the counter is mutable; it lets a test show that a
        // paused meter stops asking, not just that it shows zero.
        ++levelReads;
        return levels;
    }
    audio::InputLevels levels;
    mutable int levelReads = 0;
    void setRecordingPaused(bool value) override {
        calls.push_back(value ? "pause" : "resume");
        // The value is stored before the signal goes out, so a listener that reads it back during
        // emit gets the new state, and the button's name is right as soon as click() returns.
        paused = value;
        signal.emit();
    }
    void openRecordingRoute() override { calls.push_back("route"); }
    void stopRecording() override { calls.push_back("stop"); }
    [[nodiscard]] Signal<>& changed() override { return signal; }
};

// ---- the capsule

TEST(RecordingControlsTest, PauseFollowsTheRecordingBothWaysAndStopReturnsFirst) {
    FakeRecordingSource source;
    source.session = Uuid::random();
    RecordingControls controls(source, {});
    EXPECT_EQ(controls.pauseButton().accessibleName(), "Pause recording");
    EXPECT_EQ(controls.pauseButton().toolTip(), "Pause recording");
    EXPECT_EQ(controls.stopButton().accessibleName(), "Stop recording");
    EXPECT_EQ(controls.dismissButton(), nullptr);
    EXPECT_EQ(controls.dragHandle(), nullptr);
    // isVisibleTo asks whether the button would show if the capsule did; the capsule itself is not
    // shown here, so isVisible would be false whatever the options say.
    EXPECT_FALSE(controls.returnButton().isVisibleTo(&controls));

    controls.pauseButton().click();
    EXPECT_EQ(controls.pauseButton().accessibleName(), "Resume recording");
    controls.pauseButton().click();
    EXPECT_EQ(controls.pauseButton().accessibleName(), "Pause recording");
    // A pause from elsewhere (the service itself) shows too.
    source.paused = true;
    source.signal.emit();
    EXPECT_EQ(controls.pauseButton().toolTip(), "Resume recording");

    controls.stopButton().click();
    EXPECT_EQ(source.calls, (std::vector<std::string>{"pause", "resume", "route", "stop"}));
}

TEST(RecordingControlsTest, ReturnAndStopRunTheGivenReturnInsteadOfTheRoute) {
    FakeRecordingSource source;
    source.session = Uuid::random();
    RecordingControls controls(source,
                               {.showsReturn = true, .returnToSession = [&] { source.calls.push_back("own"); }});
    ASSERT_TRUE(controls.returnButton().isVisibleTo(&controls));
    EXPECT_EQ(controls.returnButton().text(), "Return to Session");
    controls.returnButton().click();
    controls.stopButton().click();
    EXPECT_EQ(source.calls, (std::vector<std::string>{"own", "own", "stop"}));
}

TEST(RecordingControlsTest, FinishingDisablesTheCapsuleButNotTheDismissButton) {
    FakeRecordingSource source;
    source.session = Uuid::random();
    int dismissed = 0;
    RecordingControls controls(source, {.showsReturn = true, .dismissFloatingPanel = [&] { ++dismissed; }});
    ASSERT_NE(controls.dismissButton(), nullptr);
    ASSERT_NE(controls.dragHandle(), nullptr);
    EXPECT_EQ(controls.dismissButton()->accessibleName(), "Dismiss floating recording controls");
    EXPECT_EQ(controls.dismissButton()->toolTip(), "Hide for this session; recording continues");
    EXPECT_EQ(controls.dragHandle()->accessibleName(), "Drag recording controls");

    source.finishing = true;
    source.signal.emit();
    for (auto* button : {&controls.pauseButton(), &controls.stopButton(), &controls.returnButton()}) {
        EXPECT_FALSE(button->isEnabled()) << button->accessibleName().toStdString();
    }
    EXPECT_TRUE(controls.dismissButton()->isEnabled());
    controls.dismissButton()->click();
    // Qt ignores click() on a disabled button, so this one leaves the calls empty.
    controls.stopButton().click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(source.calls.empty());

    source.finishing = false;
    source.signal.emit();
    EXPECT_TRUE(controls.stopButton().isEnabled());
}

// The capsule over a real workspace: the way back selects the recorded session and raises the
// navigation request; a stop from another page navigates first, then finishes the recording.
class RecordingControlsWorkspaceTest : public ::testing::Test, public testing::WorkspaceRig {
public:
    void SetUp() override {
        startRig();
        signInAndOpen();
    }
    void TearDown() override { stopRig(); }
};

TEST_F(RecordingControlsWorkspaceTest, StopFromAnotherPageShowsTheSessionThenStops) {
    ASSERT_FALSE(HasFatalFailure());
    auto made = addClient(1);
    auto session = addSession(true);
    link(made.client, session);
    workspace->recordingRoad().setRecording(session);
    workspace->navigation().setSection(std::string(kSettingsSection));
    WorkspaceRecordingControls source(*workspace, standIns.audio, main);
    RecordingControls controls(source, {.showsReturn = true});
    const auto requests = workspace->navigation().state().recordingNavigationRequest;

    controls.returnButton().click();
    EXPECT_EQ(workspace->navigation().section(), "clients");
    EXPECT_EQ(workspace->navigation().selectedClassID(), made.client->id());
    EXPECT_EQ(workspace->navigation().selectedSessionID(), session->id());
    EXPECT_EQ(workspace->navigation().state().recordingNavigationRequest, requests + 1);
    EXPECT_TRUE(source.isShowingRecordingRoute());

    // Leaving for the settings again makes stop navigate by itself. The route is checked before
    // the executor is pumped, so the navigation has to happen within the click, while the
    // finishing is awaited afterwards.
    workspace->navigation().setSection(std::string(kSettingsSection));
    controls.stopButton().click();
    EXPECT_TRUE(source.isShowingRecordingRoute());
    main.runUntil([&] { return source.isFinishingRecording(); });
    EXPECT_FALSE(controls.stopButton().isEnabled());
    EXPECT_FALSE(controls.pauseButton().isEnabled());
    main.runUntil([&] { return workspace->recordingRoad().state().phase == RecordingPhase::idle; });
    EXPECT_FALSE(source.recordedSessionID());
    EXPECT_NE(std::find(standIns.calls.begin(), standIns.calls.end(), "audio.finish"), standIns.calls.end());
}

// ---- the placement over the library

TEST(FloatingRecordingControlsTest, CentreFollowsTheAnchorAndTheRecordedPage) {
    const QSizeF area(1000, 700);
    const QRectF band(300, 600, 400, 60);  // centre (500, 630)
    struct Case {
        std::optional<QRectF> anchor;
        bool showing;
        double clearance;
        QPointF centre;
    };
    // The band sets the horizontal centre only while the recorded page shows: centred at (200,
    // 630), it gives x 200 when showing and the middle, 500, when not, with y 630 kept in both.
    // Without a band the clearance is taken from the bottom: 700 - 72 = 628 and 700 - 90 = 610.
    const std::vector<Case> cases = {
        {band, true, 72, {500, 630}},
        {QRectF(100, 600, 200, 60), true, 72, {200, 630}},
        {QRectF(100, 600, 200, 60), false, 72, {500, 630}},
        {std::nullopt, true, 72, {500, 628}},
        {std::nullopt, false, 90, {500, 610}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floatingControlsCentre(area, c.anchor, c.showing, c.clearance), c.centre)
            << c.showing << " " << c.clearance;
    }
}

// Whole pixels: a capsule of odd width sits half a pixel off its centre.
bool withinAPixel(QPointF shown, QPointF expected) {
    return std::abs(shown.x() - expected.x()) <= 1.0 && std::abs(shown.y() - expected.y()) <= 1.0;
}

class FloatingRecordingControlsRig : public ::testing::Test {
public:
    FloatingRecordingControlsRig() {
        clock.drive(main);
        host.resize(1000, 700);
        host.show();
    }
    ~FloatingRecordingControlsRig() override {
        // The capsule goes first, while its source, clock and host still exist; pumping then runs
        // out any work left on the executor. Reduced motion is set through a free function and not
        // on this rig, so it is put back for the tests that follow.
        floating.reset();
        main.runUntilIdle();
        ui_kit::setReduceMotion(false);
    }
    // Kept apart from the constructor so that a test can start a recording before the capsule
    // exists. The anchor is read through the callback, so a test changes the member and then calls
    // anchorChanged().
    void make() {
        floating = std::make_unique<FloatingRecordingControls>(
            source, animations, [this] { return anchor; }, host);
    }
    [[nodiscard]] QPointF shownCentre() const { return QRectF(floating->geometry()).center(); }
    void settle() {
        for (int frame = 0; frame < 120; ++frame) clock.advance(ui_kit::AnimationClock::kFrameInterval);
    }
    // One reading interval of the meter, and the frame it lands in.
    void tick() {
        clock.advance(RecordingLevelMeter::kReadingInterval + ui_kit::AnimationClock::kFrameInterval);
        main.runUntilIdle();
    }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    FakeRecordingSource source;
    QWidget host;
    std::optional<QRectF> anchor;
    std::unique_ptr<FloatingRecordingControls> floating;
};

TEST_F(FloatingRecordingControlsRig, ShowsOnlyWhileRecordingAndKeepsTheBandsDistanceFromTheBottom) {
    make();
    EXPECT_FALSE(floating->isVisible());

    source.session = Uuid::random();
    source.signal.emit();
    ASSERT_TRUE(floating->isVisible());
    EXPECT_PRED2(withinAPixel, shownCentre(), QPointF(500, 700 - 72));
    EXPECT_TRUE(floating->controls().showsReturn());

    // The recorded page publishes its band: the capsule sits on it and shows pause and stop only.
    anchor = QRectF(100, 580, 300, 60);
    source.showing = true;
    floating->anchorChanged();
    settle();
    // The band's centre is (100 + 150, 580 + 30) = (250, 610), which is 700 - 610 = 90 from the
    // bottom; that 90 replaces the first 72 and outlives the band.
    EXPECT_PRED2(withinAPixel, shownCentre(), QPointF(250, 610));
    EXPECT_FALSE(floating->controls().showsReturn());
    EXPECT_DOUBLE_EQ(floating->bottomClearance(), 90);

    // The page goes: the middle, at the band's last distance from the bottom, also after a resize.
    anchor.reset();
    source.showing = false;
    source.signal.emit();
    host.resize(1200, 800);
    settle();
    // The middle is 1200 / 2 = 600 and the kept distance gives 800 - 90 = 710; measured with the
    // first 72 it would be 728.
    EXPECT_PRED2(withinAPixel, shownCentre(), QPointF(600, 710));
    EXPECT_TRUE(floating->controls().showsReturn());

    source.session.reset();
    source.signal.emit();
    EXPECT_FALSE(floating->isVisible());
}

TEST_F(FloatingRecordingControlsRig, MovesWithTheSpringOrAtOnceWithReducedMotion) {
    source.session = Uuid::random();
    make();
    const QPointF start = shownCentre();
    anchor = QRectF(100, 300, 200, 60);
    source.showing = true;
    floating->anchorChanged();
    EXPECT_PRED2(withinAPixel, shownCentre(), start);  // the spring has not moved yet
    settle();
    EXPECT_PRED2(withinAPixel, shownCentre(), QPointF(200, 330));

    ui_kit::setReduceMotion(true);
    anchor = QRectF(600, 300, 200, 60);
    // No settle() follows: with reduced motion the capsule has to reach (700, 330) inside this
    // call.
    floating->anchorChanged();
    EXPECT_PRED2(withinAPixel, shownCentre(), QPointF(700, 330));
}

// The ink (summed opacity) of the meter's left and right halves, drawn on nothing.
std::pair<double, double> meterInk(RecordingLevelMeter& meter) {
    QImage image(meter.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. DrawChildren alone leaves out
    // the window background, which would otherwise count as ink.
    image.fill(Qt::transparent);
    meter.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    double left = 0;
    double right = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The conditional picks which sum the alpha is added to. With an odd width the middle
        // column counts as right: at width 5, columns 0 and 1 are left and 2 to 4 are right. The
        // division by 255 below makes one opaque pixel count as 1.
        for (int x = 0; x < image.width(); ++x) (x < image.width() / 2 ? left : right) += qAlpha(image.pixel(x, y));
    }
    return {left / 255.0, right / 255.0};
}

TEST_F(FloatingRecordingControlsRig, TheMeterDrawsEachSourcesLevelOnItsOwnTick) {
    source.session = Uuid::random();
    make();
    RecordingLevelMeter& meter = floating->controls().levelMeter();
    ASSERT_TRUE(meter.isVisible());
    EXPECT_TRUE(meter.isTicking());
    EXPECT_EQ(meter.accessibleName(), "Input level");
    const auto [quietLeft, quietRight] = meterInk(meter);
    EXPECT_NEAR(quietLeft, quietRight, 1.0) << "in silence both bars are empty tracks";

    // The microphone's bar on the left, the computer's on the right; read on the next tick.
    struct Case {
        audio::InputLevels levels;
        bool leftFuller;
    };
    // Both rounds use one meter: the second begins with 0.8 shown for the microphone and expects
    // 0.05, so a bar also has to fall, not only rise. A difference of 20 means twenty opaque
    // pixels' worth of ink.
    for (const Case& c : {Case{{0.8F, 0.0F}, true}, Case{{0.05F, 0.9F}, false}}) {
        source.levels = c.levels;
        EXPECT_NE(meter.shownLevels().microphone, c.levels.microphone) << "read before its tick";
        tick();
        EXPECT_FLOAT_EQ(meter.shownLevels().microphone, c.levels.microphone);
        EXPECT_FLOAT_EQ(meter.shownLevels().computerAudio, c.levels.computerAudio);
        const auto [left, right] = meterInk(meter);
        EXPECT_GT(c.leftFuller ? left - right : right - left, 20.0);
    }

    // Paused, the meter is empty and asks for no frames; resumed, it reads again.
    source.paused = true;
    source.signal.emit();
    EXPECT_FALSE(meter.isTicking());
    // Pausing clears the shown level on the signal itself, without waiting for a tick, although
    // the source still offers 0.9.
    EXPECT_FLOAT_EQ(meter.shownLevels().computerAudio, 0.0F);
    const int reads = source.levelReads;
    tick();
    tick();
    EXPECT_EQ(source.levelReads, reads);
    source.paused = false;
    source.signal.emit();
    EXPECT_TRUE(meter.isTicking());
    // Resuming reads straight away: no tick has passed, yet the 0.9 still held by the source is
    // shown.
    EXPECT_FLOAT_EQ(meter.shownLevels().computerAudio, 0.9F);

    // The recording ends: the capsule goes and its meter stops reading.
    source.session.reset();
    source.signal.emit();
    EXPECT_FALSE(meter.isTicking());
}

// ---- the background panel

TEST(BackgroundRecordingPanelTest, ClampKeepsTheSizeAndMovesTheFrameInside) {
    const QRect area(0, 0, 1000, 800);
    struct Case {
        QRect frame;
        QPoint origin;
    };
    // A frame 380 wide may start no further right than 1000 - 380 = 620, and one 100 high no lower
    // than 800 - 100 = 700. For the oversized frame the first limit becomes 1000 - 1200 = -200, so
    // the top-left limit has to win and gives 0.
    const std::vector<Case> cases = {
        {{100, 100, 380, 100}, {100, 100}},  // inside: unchanged
        {{900, 750, 380, 100}, {620, 700}},  // past the bottom-right
        {{-50, -20, 380, 100}, {0, 0}},      // past the top-left
        {{300, 100, 1200, 900}, {0, 0}},     // larger than the area: pinned to its top-left
    };
    for (const auto& c : cases) {
        const QRect clamped = clampFrameInto(c.frame, area);
        EXPECT_EQ(clamped.topLeft(), c.origin) << c.frame.x() << "," << c.frame.y();
        EXPECT_EQ(clamped.size(), c.frame.size());
    }
}

class BackgroundRecordingPanelRig : public ::testing::Test {
public:
    BackgroundRecordingPanelRig() {
        window.resize(800, 600);
        window.show();
        controller = std::make_unique<BackgroundRecordingPanel>(source, window);
        // The probe lets a test decide through inFront whether the window counts as being in
        // front, whatever the window system does.
        controller->setInFrontProbe([this] { return inFront; });
    }
    [[nodiscard]] bool shown() const { return controller->panel() != nullptr && controller->panel()->isVisible(); }
    void change() {
        source.signal.emit();
        // The signal covers changes in the source; inFront is a plain member that tells nobody, so
        // update() makes the controller look at it again.
        controller->update();
    }

    FakeRecordingSource source;
    QWidget window;
    bool inFront = true;
    std::unique_ptr<BackgroundRecordingPanel> controller;
};

TEST_F(BackgroundRecordingPanelRig, ShowsOnlyWhileRecordingBehindTheWindowUndismissedUnlockedAndNotFinishing) {
    struct Case {
        bool recording;
        bool windowInFront;
        bool dismissed;
        bool open;
        bool finishing;
        bool shows;
    };
    // The third row is the only one that shows: recording, window behind, not dismissed, open, not
    // finishing. The others change one of these, except the fifth, which has the window in front
    // and the panel dismissed at once.
    const std::vector<Case> cases = {
        {false, false, false, true, false, false}, {true, true, false, true, false, false},
        {true, false, false, true, false, true},   {true, false, true, true, false, false},
        {true, true, true, true, false, false},    {true, false, false, false, false, false},
        {true, false, false, true, true, false},
    };
    for (const auto& c : cases) {
        // A new id in a recording row ends the dismissal left by the row before. It is announced
        // before dismissForSession() so that the dismissal falls on this recording and not on the
        // previous one.
        source.session = c.recording ? std::optional<Uuid>(Uuid::random()) : std::nullopt;
        change();
        if (c.dismissed) controller->dismissForSession();
        inFront = c.windowInFront;
        source.open = c.open;
        source.finishing = c.finishing;
        change();
        EXPECT_EQ(shown(), c.shows) << c.recording << c.windowInFront << c.dismissed << c.open << c.finishing;
        source.open = true;
        source.finishing = false;
    }
}

TEST_F(BackgroundRecordingPanelRig, PanelIsAToolWindowThatNeverTakesFocus) {
    source.session = Uuid::random();
    inFront = false;
    change();
    ASSERT_TRUE(shown());
    const auto flags = controller->panel()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(controller->panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_NE(controller->controls(), nullptr);
    EXPECT_TRUE(controller->controls()->showsReturn());
    EXPECT_NE(controller->controls()->dismissButton(), nullptr);
}

TEST_F(BackgroundRecordingPanelRig, DismissLastsForTheRecordingAndPlacementRestartsWithTheNext) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    source.session = Uuid::random();
    inFront = false;
    change();
    ASSERT_TRUE(shown());
    // The reference stays good across hiding and showing within one recording, since the same
    // widget is reused; once the recording ends the controller drops the panel, so it is not used
    // past that point.
    QWidget& panel = *controller->panel();
    // QRect's right() and bottom() name the last pixel inside, one less than the start plus the
    // size. Both sides of the comparison use them, so the inset comes out exact.
    EXPECT_EQ(panel.geometry().right(), area.right() - BackgroundRecordingPanel::kScreenInset);
    EXPECT_EQ(panel.geometry().bottom(), area.bottom() - BackgroundRecordingPanel::kScreenInset);

    // Moved by the user: kept there across a hide and a show of the same recording.
    panel.move(area.topLeft() + QPoint(40, 50));
    inFront = true;
    change();
    EXPECT_FALSE(shown());
    inFront = false;
    change();
    EXPECT_EQ(panel.pos(), area.topLeft() + QPoint(40, 50));

    controller->controls()->dismissButton()->click();
    EXPECT_FALSE(shown());
    // Coming to the front and going behind again would normally show the panel; the dismissal has
    // to survive that round trip.
    inFront = true;
    change();
    inFront = false;
    change();
    EXPECT_FALSE(shown());

    // The recording ends: the panel goes. The next one shows a fresh panel at the corner.
    source.session.reset();
    change();
    EXPECT_EQ(controller->panel(), nullptr);
    source.session = Uuid::random();
    change();
    ASSERT_TRUE(shown());
    EXPECT_EQ(controller->panel()->geometry().bottom(), area.bottom() - BackgroundRecordingPanel::kScreenInset);
}

TEST_F(BackgroundRecordingPanelRig, ReturnFromThePanelOpensTheSessionAndHidesIt) {
    source.session = Uuid::random();
    inFront = false;
    window.showMinimized();
    change();
    ASSERT_TRUE(shown());
    // inFront stays false and no update() follows, so hiding the panel and restoring the window
    // come from the return itself.
    controller->controls()->returnButton().click();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(window.isMinimized());
    // The hidden panel keeps its controls, so stop can still be clicked; it adds route and stop
    // after the route of the return.
    controller->controls()->stopButton().click();
    EXPECT_EQ(source.calls, (std::vector<std::string>{"route", "route", "stop"}));
}

}  // namespace
}  // namespace rizi::app
