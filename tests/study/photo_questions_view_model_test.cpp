/*
 * Checks the view model behind the photo questions page: the order in which reset clears it, which
 * open questions a new result reports, when changes are announced, and what happens to running
 * work when the model goes. Observers on willChange look at the model during each announcement,
 * when the old value is still in place. A manual executor and a fake clock decide when tasks run,
 * so the tests never wait for real time.
 */
#include "study/photo_questions_view_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task.hpp"

namespace rizi::study {
namespace {

using Field = PhotoQuestionsViewModel::Field;
using Phase = PhotoQuestionsViewModel::Phase;

// The fake clock is not moved in the test that uses this, so the task stays asleep until it is
// cancelled.
Task<void> waitLong(Clock& clock) {
    co_await clock.sleep(seconds(3600));
}

PhotoQuestion question(std::string id, PhotoQuestion::Status status) {
    return PhotoQuestion{.id = std::move(id), .status = status};
}

// q1 answered, q2 unreadable, q3 answered.
PhotoQuestionResult threeQuestions() {
    return {PhotoQuestionResult::PageStatus::complete,
            "",
            {question("q1", PhotoQuestion::Status::answered), question("q2", PhotoQuestion::Status::unreadable),
             question("q3", PhotoQuestion::Status::answered)}};
}

class PhotoQuestionsViewModelTest : public ::testing::Test {
public:
    // A model in the middle of a page: every field set, both kinds of work running.
    void fillPage() {
        model.setPhase(Phase::verifying());
        model.setImage(RaraRodoz{std::make_shared<const PhotoBitmap>()});
        model.setGridImage(RaraRodoz{});
        model.setResult(threeQuestions());
        model.setVerifiedDraft(PhotoRenderedDraft{});
        model.setPreciseResult(PhotoOverlayRendered{});
        model.setCanRetryPrecise(true);
        model.setConfirmedAnswerIDs({"q1"});
        model.setUnresolvedQuestions({"q2"});
        model.setExplanations({{"q1", PhotoQuestionExplanation{"because", std::nullopt}}});
        model.setExplanationLoadingID("q2");
        model.setExplanationError("Try again.");
        model.setSelectedQuestion(question("q2", PhotoQuestion::Status::unreadable));
        model.setExpectedQuestionCount(3);
        model.setVerificationUnavailable(true);
        // From here to the census the fields are assigned directly and not through setters, so
        // reset has to clear them without an announcement of their own.
        model.preciseSession = std::make_shared<PhotoOverlaySession>(5'000'000'000ULL);
        // Present but false, which is different from undecided: reset must bring it back to empty,
        // not merely to false.
        model.usesPrecise = false;
        model.reviewImage = RaraRodoz{};
        model.reviewPlacements = {PhotoDraftPlacement{"q1", PhotoDraftPlacement::Kind::marker, std::nullopt}};
        model.payload = PhotoQuestionPayload{};
        model.preparedPhoto = PreparedQuestionPhoto{};
        model.pendingDraft = PhotoRenderedDraft{};
        model.census = PhotoQuestionCensus{};
        model.analysisAttempts = 2;
        model.answerTask = spawn(main, waitLong(clock));
        model.explanationTask = spawn(main, waitLong(clock));
        // Lets both tasks reach their sleep, so that a cancellation meets work already under way.
        main.runUntilIdle();
    }

    // Members are destroyed in reverse order, so the model goes first, while the executor and
    // clock its tasks depend on still exist.
    ManualExecutor main;
    FakeClock clock;
    PhotoQuestionsViewModel model;
};

TEST_F(PhotoQuestionsViewModelTest, ResetClearsThePageInOrderAndKeepsTheConfiguration) {
    int reports = 0;
    model.onResultChange = [&](const PhotoQuestionResult&, const std::vector<std::string>&) { ++reports; };
    model.viewport = {390, 844};
    // Service, prepare, viewport and callback are the configuration; they are set before the page
    // is filled and must be there after the reset.
    model.service = std::make_shared<PhotoQuestionServicing>();
    model.prepare = [](std::span<const std::uint8_t>) -> Result<PreparedQuestionPhoto, std::string> {
        return fail(std::string("no camera"));
    };
    fillPage();
    // Copies of the capture and of both task handles are needed because reset replaces the first
    // and drops the others from the model.
    const auto capture = model.captureID;
    const auto answerTask = model.answerTask;
    const auto explanationTask = model.explanationTask;
    // Filling the page set a result and so made a report; zeroing the counter leaves just what
    // reset itself causes.
    reports = 0;

    // What each announcement finds: the field named, and whether the steps before it are done.
    struct Seen {
        Field field;
        bool newCapture;
        bool workCancelled;
        bool requestCleared;  // payload and prepared photo
        bool pendingCleared;
        bool censusCleared;
    };
    std::vector<Seen> seen;
    auto connection = model.willChange.connect([&](const Field& field) {
        // Work counts as cancelled when the saved handles show the request and the model no longer
        // holds a valid one. Either half alone would let a stale task or a forgotten handle
        // through.
        seen.push_back({field, model.captureID != capture,
                        answerTask.isCancelRequested() && !model.answerTask.isValid() &&
                            explanationTask.isCancelRequested() && !model.explanationTask.isValid(),
                        !model.payload && !model.preparedPhoto, !model.pendingDraft, !model.census});
    });
    model.reset();

    // The announcements in the order reset must make them, with phase last, when the rest of the
    // page is already cleared.
    const std::vector<Field> order = {
        Field::explanationLoadingID,
        Field::explanationError,
        Field::selectedQuestion,
        Field::image,
        Field::gridImage,
        Field::result,
        Field::verifiedDraft,
        Field::preciseResult,
        Field::canRetryPrecise,
        Field::confirmedAnswerIDs,
        Field::verificationUnavailable,
        Field::expectedQuestionCount,
        Field::unresolvedQuestions,
        Field::explanations,
        Field::phase,
    };
    // Stops the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(seen.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].field, order[i]);
        EXPECT_TRUE(seen[i].newCapture && seen[i].workCancelled) << "a new capture and no work before any field";
        // Index 5 is the result in the list above, so payload and prepared photo must still be
        // there when gridImage, index 4, is announced. The checks compare for equality, so
        // clearing too early fails just as clearing too late does.
        const bool afterRequest = i >= 5;  // from the result on
        const bool afterPending = i >= 6;  // from the verified draft on
        const bool afterCensus = i >= 11;  // from the expected count on
        EXPECT_EQ(seen[i].requestCleared, afterRequest);
        EXPECT_EQ(seen[i].pendingCleared, afterPending);
        EXPECT_EQ(seen[i].censusCleared, afterCensus);
    }
    EXPECT_EQ(reports, 0) << "no result, no report";

    // Cancelling only asks the tasks to stop; they end as cancelled once the executor runs them
    // again.
    main.runUntilIdle();
    EXPECT_TRUE(answerTask.wasCancelled());
    EXPECT_TRUE(explanationTask.wasCancelled());
    EXPECT_EQ(model.phase(), Phase::camera());
    EXPECT_FALSE(model.image() || model.gridImage() || model.result() || model.verifiedDraft() ||
                 model.preciseResult() || model.explanationLoadingID() || model.explanationError() ||
                 model.selectedQuestion() || model.expectedQuestionCount());
    EXPECT_FALSE(model.canRetryPrecise() || model.verificationUnavailable());
    EXPECT_TRUE(model.confirmedAnswerIDs().empty() && model.unresolvedQuestions().empty() &&
                model.explanations().empty() && model.reviewPlacements.empty());
    // For usesPrecise this tests whether a value is present, so a leftover false would fail too.
    EXPECT_FALSE(model.preciseSession || model.usesPrecise || model.reviewImage);
    EXPECT_EQ(model.analysisAttempts, 0);

    EXPECT_TRUE(model.onResultChange && model.service && model.prepare);
    EXPECT_EQ(model.viewport.width, 390);
    EXPECT_NE(model.captureID, capture);
}

TEST_F(PhotoQuestionsViewModelTest, ANewResultReportsTheQuestionsStillOpen) {
    // In the first case q2 stays open although it is confirmed, because precise mode goes by the
    // status. In the second q2 is closed although it is unreadable, because there the confirmation
    // decides.
    const struct {
        const char* name;
        std::optional<bool> usesPrecise;
        std::set<std::string> confirmed;
        std::vector<std::string> open;
    } cases[] = {
        {"precise: every question not answered", true, {"q1", "q2", "q3"}, {"q2"}},
        {"undecided: every question not confirmed", std::nullopt, {"q1", "q2"}, {"q3"}},
        {"undecided, nothing confirmed: every question", std::nullopt, {}, {"q1", "q2", "q3"}},
        {"not precise: every question not confirmed", false, {"q3"}, {"q1", "q2"}},
    };
    for (const auto& [name, usesPrecise, confirmed, open] : cases) {
        SCOPED_TRACE(name);
        // A new model for each case, so that confirmed ids and reports of one do not leak into the
        // next.
        PhotoQuestionsViewModel fresh;
        std::vector<std::vector<std::string>> reported;
        fresh.onResultChange = [&](const PhotoQuestionResult& result, const std::vector<std::string>& ids) {
            EXPECT_EQ(result, threeQuestions());
            EXPECT_EQ(fresh.result(), threeQuestions()) << "reported after the assignment";
            reported.push_back(ids);
        };
        // Mode and confirmed ids have to be in place first, as the open questions are worked out
        // when the result is assigned.
        fresh.usesPrecise = usesPrecise;
        fresh.setConfirmedAnswerIDs(confirmed);
        fresh.setResult(threeQuestions());
        // Clearing the result must add no report: the expected list below holds exactly one entry.
        fresh.setResult(std::nullopt);
        EXPECT_EQ(reported, std::vector<std::vector<std::string>>{open});
        EXPECT_TRUE(fresh.unresolvedQuestions().empty()) << "passed on, not stored";
    }

    // No callback was set on this model, and the assignment must still go through.
    model.setResult(threeQuestions());  // nobody to report to
    EXPECT_TRUE(model.result());
}

TEST_F(PhotoQuestionsViewModelTest, EveryAssignmentIsAnnouncedBeforeItTakesEffect) {
    std::vector<Phase> before;
    auto connection = model.willChange.connect([&](const Field& field) {
        // Reads the phase during the announcement, so the list collects the values about to be
        // replaced.
        if (field == Field::phase) before.push_back(model.phase());
    });
    model.setPhase(Phase::error("The photo is blurred."));
    // Assigning an equal value is announced as well, which is why the list has a second entry
    // holding the first error.
    model.setPhase(Phase::error("The photo is blurred."));
    EXPECT_EQ(before, (std::vector<Phase>{Phase::camera(), Phase::error("The photo is blurred.")}));

    EXPECT_EQ(Phase::camera(), Phase::camera());
    EXPECT_NE(Phase::error("a"), Phase::error("b"));
    // An error with an empty message is still a different phase from a result; the kind counts as
    // well as the text.
    EXPECT_NE(Phase::result(), Phase::error(""));
}

// Work still running when the model goes is cancelled with it, so it never writes into the
// model afterwards (the address sanitizer run would see the write).
TEST_F(PhotoQuestionsViewModelTest, WorkOfAReleasedModelNeverWritesIntoIt) {
    auto owned = std::make_unique<PhotoQuestionsViewModel>();
    bool wrote = false;
    // Everything comes in as a parameter and nothing is captured, so the coroutine does not depend
    // on the lambda object after its first suspension.
    const auto answerLater = [](Clock& clock, PhotoQuestionsViewModel& target, bool& done) -> Task<void> {
        co_await clock.sleep(seconds(1));
        target.setPhase(Phase::result());
        done = true;
    };
    owned->answerTask = spawn(main, answerLater(clock, *owned, wrote));
    owned->explanationTask = spawn(main, answerLater(clock, *owned, wrote));
    main.runUntilIdle();
    // The handles are copied out because the model's own are destroyed with it, and the outcome is
    // checked afterwards.
    const auto answerTask = owned->answerTask;
    const auto explanationTask = owned->explanationTask;

    owned.reset();
    // Two seconds pass the one-second sleep, so a task that had not been cancelled would wake here
    // and write through a dangling reference.
    clock.advance(seconds(2));
    main.runUntilIdle();
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(answerTask.wasCancelled());
    EXPECT_TRUE(explanationTask.wasCancelled());
}

}  // namespace
}  // namespace rizi::study
