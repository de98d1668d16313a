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

TEST(AppChatViewModelTest, CancelWorkStopsItsWorkStartsANewPhotoGenerationAndResetsThePhotos) {
    ManualExecutor main;
    FakeClock clock;
    AppChatViewModel chat;
    chat.cancelWork();  // nothing running: only the generation moves on

    chat.photoTask = spawn(main, waitLong(clock));
    chat.generationTask = spawn(main, waitLong(clock));
    auto photo = std::make_shared<study::PhotoQuestionsViewModel>();
    photo->answerTask = spawn(main, waitLong(clock));
    photo->setPhase(study::PhotoQuestionsViewModel::Phase::result());
    auto published = chat.published();
    published.photoModels[Uuid::random()] = photo;
    chat.publish(published);
    main.runUntilIdle();
    const auto before = chat.photoWorkGeneration;
    const auto capture = photo->captureID;
    const auto answerTask = photo->answerTask;

    chat.cancelWork();
    main.runUntilIdle();
    EXPECT_NE(chat.photoWorkGeneration, before);
    EXPECT_TRUE(chat.photoTask.wasCancelled());
    EXPECT_TRUE(chat.generationTask.wasCancelled());
    EXPECT_TRUE(answerTask.wasCancelled()) << "every photo model is reset";
    EXPECT_NE(photo->captureID, capture);
    EXPECT_EQ(photo->phase(), study::PhotoQuestionsViewModel::Phase::camera());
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
