#include "app/views/root_view.hpp"

#include <gtest/gtest.h>
#include <QMainWindow>
#include <QToolBar>

#include <memory>

#include "app/root_state.hpp"
#include "app/workspace_fixture.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::app {
namespace {

using testing::WorkspaceRig;

// A screen that hands something back to the window on its way out, as the notebook screen
// does with the reveal it holds.
class HandingBackScreen final : public QWidget {
public:
    HandingBackScreen(MacRootView*& root, int& handedBack, QWidget* parent)
        : QWidget(parent), root_(root), handedBack_(handedBack) {}
    ~HandingBackScreen() override {
        ++handedBack_;
        root_->setUnlockReveal(std::nullopt);
    }

private:
    MacRootView*& root_;
    int& handedBack_;
};

class RootViewTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override {
        if (!hasKeyring()) GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
        startRig();
        state = std::make_unique<MacRootState>(*workspace, *vault, *storage, clock, main);
    }
    void TearDown() override {
        window.reset();
        state.reset();
        stopRig();
    }

    ui_kit::AnimationClock animation{clock, main};
    std::unique_ptr<MacRootState> state;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(RootViewTest, AScreenCallingBackWhileTheWindowCloses) {
    window = std::make_unique<QMainWindow>();
    auto* toolbar = window->addToolBar(QStringLiteral("Toolbar"));
    MacRootView* root = nullptr;
    int handedBack = 0;
    MacRootView::Screens screens;
    screens.vault = [&](QWidget* parent) -> QWidget* { return new HandingBackScreen(root, handedBack, parent); };
    root = new MacRootView(*workspace, *state, std::move(screens), *toolbar, animation);
    window->setCentralWidget(root);
    window->show();
    account.signIn("account-1");
    main.runUntilIdle();
    ASSERT_EQ(state->content(), MacRootState::Content::vault);
    ASSERT_EQ(handedBack, 0);

    // The screen goes first and its call finds the view still whole (and changes nothing).
    window.reset();
    EXPECT_EQ(handedBack, 1);
}

}  // namespace
}  // namespace rizi::app
