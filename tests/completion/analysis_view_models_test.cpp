#include "completion/analysis_view_models.hpp"

#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task.hpp"

namespace rizi::completion {
namespace {

Task<void> waitLong(Clock& clock) {
    co_await clock.sleep(seconds(3600));
}

TEST(AppChatViewModelTest, CancelWorkStopsBothTasksAndStartsANewPhotoGeneration) {
    ManualExecutor main;
    FakeClock clock;
    AppChatViewModel chat;
    chat.cancelWork();  // nothing running: only the generation moves on

    chat.photoTask = spawn(main, waitLong(clock));
    chat.generationTask = spawn(main, waitLong(clock));
    main.runUntilIdle();
    const auto before = chat.photoWorkGeneration;

    chat.cancelWork();
    main.runUntilIdle();
    EXPECT_NE(chat.photoWorkGeneration, before);
    EXPECT_TRUE(chat.photoTask.wasCancelled());
    EXPECT_TRUE(chat.generationTask.wasCancelled());
}

TEST(AppChatViewModelTest, PublishingAnnouncesOnlyChanges) {
    AppChatViewModel chat;
    int changes = 0;
    auto connection = chat.changed.connect([&] { ++changes; });
    auto next = chat.published();
    next.draft = "Hello";
    chat.publish(next);
    chat.publish(next);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(chat.published().draft, "Hello");
}

}  // namespace
}  // namespace rizi::completion
