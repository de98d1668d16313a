/*
 * Lets a test step the coordinator by hand through one main-thread executor, one fake clock and
 * one scripted card service. A test calls configure(), makes a session, starts work on the
 * coordinator and then drives it: runUntil() pumps the main queue and leaves the clock alone,
 * while settle() alternates pumping with jumps of kAnswerDelay until the coordinator reports
 * nothing pending. Requests can be checked through the service's calls and counters, results
 * through the stored cards. The coordinator is built from pointers to the fixture's own members,
 * so these have to outlive it and the work it queued.
 */
#pragma once

// The coordinator over a real notebook (encrypted store, saves flushed by its writer), real
// preparations on the background pool, a card service whose answers arrive when the test moves
// the fake clock, and analytics that keep what they were told.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/background.hpp"
#include "completion/analysis_notebook.hpp"
#include "completion/analysis_work_limiter.hpp"
#include "completion/mock_completion_services.hpp"
#include "completion/session_analysis_service.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/folder.hpp"
#include "model/model_clock.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "platform/analytics.hpp"
#include "settings/insight_template_store.hpp"
#include "support/recording_analytics.hpp"

namespace rizi::insights::testing {

inline constexpr auto kAnswerDelay = std::chrono::seconds(10);

// Answers every card after kAnswerDelay on the clock: a text naming the template, unless the
// test scripted an outcome for the template's id.
class ScriptedCardService final : public completion::InsightCardServicing {
public:
    using Outcome = completion::CompletionOutcome<std::pair<model::InsightContent, completion::CompletionAPIResult>>;
    struct Call {
        model::InsightTemplate used;
        completion::SessionAnalysisRequest request;
        completion::InsightJobBinding binding;
    };

    explicit ScriptedCardService(Clock& clock) : clock_(clock) {}

    // The parameters are taken by value because the coroutine still reads them after the sleep,
    // when the caller's arguments may be gone.
    Task<Outcome> generateInsight(model::InsightTemplate used, completion::SessionAnalysisRequest request,
                                  completion::InsightJobBinding binding) override {
        // Recorded before the wait, so a test can count a request while its answer is still
        // outstanding.
        calls.push_back({used, request, binding});
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        // The destructor lowers the count on every way out of the coroutine, including an
        // exception thrown from the sleep, so waits on inFlight == 0 do not hang.
        struct Leaving {
            int& count;
            ~Leaving() { --count; }
        } leaving{inFlight};
        co_await clock_.sleep(kAnswerDelay);
        // Looked up after the delay, so a test can still script or clear an outcome while the
        // request is in flight.
        if (auto scripted = outcomes.find(used.id); scripted != outcomes.end()) co_return scripted->second;
        model::InsightContent content;
        content.text = "Generated " + used.title;
        completion::CompletionAPIResult result;
        result.model = "scripted-model";
        co_return std::pair{content, result};
    }

    std::vector<Call> calls;
    // Keyed by template id. An entry is not used up by an answer: it applies to each later call
    // for that template until the test removes it.
    std::map<Uuid, Outcome> outcomes;
    int inFlight = 0;
    // Highest number of requests in flight at once since the fixture was built; 1 after several
    // calls proves that they did not overlap.
    int maxInFlight = 0;

private:
    Clock& clock_;
};

class InsightGenerationFixture : public ::testing::Test {
public:
    InsightGenerationFixture() {
        model::setModelClock(&clock);
        templates.reset();
        analytics.setClient(recorded);
    }
    // Order matters: the coordinator goes first so that it starts nothing new, then the work
    // already queued on main is drained while the clock, notebook and service it may use still
    // exist. The model clock is unset last, before the clock it points to is destroyed.
    ~InsightGenerationFixture() override {
        coordinator.reset();
        main.runUntil([&] { return main.pendingCount() == 0; }, std::chrono::seconds(5));
        main.runUntilIdle();
        model::setModelClock(nullptr);
    }

    // Runs inside the initializer of `coordinator`, so each member whose address is taken here
    // must be declared above that field.
    InsightGenerationCoordinator::Dependencies dependencies() {
        InsightGenerationCoordinator::Dependencies made;
        made.preparation = {&main, &backgroundExecutor(), &clock, &limiter,
                            [] { return std::string("Europe/Berlin"); }};
        made.defaults = &preferences;
        made.templates = &templates;
        made.analytics = &analytics;
        return made;
    }

    // Kept out of the constructor so that a test can replace notebook.context first. The account
    // id matters too: a client folder needs the same owner to be accepted.
    void configure() {
        coordinator->configure("account-1", *notebook.context,
                               std::make_shared<completion::MockSessionAnalysisService>(), service);
    }

    // A finished, saved session of the account with a short transcript.
    std::shared_ptr<model::TranscriptionSession> finishedSession(const std::string& title = "Intake") {
        auto session =
            notebook.addSession({completion::testing::analysisLine("I slept badly this week.", 1.0),
                                 completion::testing::analysisLine("Tell me more.", 4.0, std::nullopt, "Speaker 2")},
                                title);
        notebook.save();
        return session;
    }

    // Main-thread work (and what other threads post back) until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        // The fake clock stands still here, so a condition that depends on a card's answer needs
        // clock.advance() beforehand. A timeout is recorded as a failure but does not end the
        // test.
        EXPECT_TRUE(main.runUntil(done, std::chrono::seconds(20))) << "timed out";
    }
    // Until no action, job or preparation run is left, moving the clock past each answer.
    void settle() {
        // Each round stops at the next request in flight and releases it; four cards asked one by
        // one need four jumps, 40 seconds of fake time. The cap of 200 rounds turns work that
        // never finishes into a failed check below instead of an endless loop.
        for (int round = 0; round < 200 && coordinator->hasPendingWork(); ++round) {
            main.runUntil([&] { return !coordinator->hasPendingWork() || service->inFlight > 0; },
                          std::chrono::seconds(20));
            if (service->inFlight > 0) clock.advance(kAnswerDelay);
        }
        main.runUntilIdle();
        EXPECT_FALSE(coordinator->hasPendingWork());
    }

    // Returns a copy of the first match. A session without an envelope and one without this card
    // both give nullopt.
    [[nodiscard]] static std::optional<model::SessionInsightCard> cardOf(const model::TranscriptionSession& session,
                                                                         const Uuid& templateID) {
        const auto envelope = session.insightEnvelope();
        if (!envelope) return std::nullopt;
        for (const auto& card : envelope->cards) {
            if (card.templateID == templateID) return card;
        }
        return std::nullopt;
    }

    [[nodiscard]] std::vector<platform::AnalyticsEvent> events() const {
        std::vector<platform::AnalyticsEvent> kinds;
        for (const auto& event : recorded->events) kinds.push_back(event.event);
        return kinds;
    }

    ManualExecutor main;
    FakeClock clock{Date::fromUnixSeconds(1772638200)};  // 2026-03-04T15:30:00Z
    WorkLimiter limiter{completion::kAnalysisWorkSlots};
    completion::testing::AnalysisNotebook notebook{clock};
    model::InMemoryPreferencesStore preferences;
    settings::InsightTemplateStore templates;
    platform::Analytics analytics;
    std::shared_ptr<rizi::testing::RecordingAnalytics> recorded = std::make_shared<rizi::testing::RecordingAnalytics>();
    std::shared_ptr<ScriptedCardService> service = std::make_shared<ScriptedCardService>(clock);
    // Declared last because its initializer uses the members above.
    std::unique_ptr<InsightGenerationCoordinator> coordinator =
        std::make_unique<InsightGenerationCoordinator>(dependencies());
};

}  // namespace rizi::insights::testing
