/*
 * Gives view tests a client, a store and a clock that they control from end to end. A test writes
 * a review to the client, shows a card over it, acts on the chips and then runs the executor so
 * that background saves finish. Results can be read in two places: the client holds what is in
 * memory, and storedReview what reached the store. Time stands still until advance moves it, which
 * makes animations and delayed answers repeatable.
 */
#pragma once

// A client of a real notebook in memory, its facts written through the folder record, and the
// facts board over it. The fact analysis the board asks is scripted here: its published state
// is set by the test, and it records what the board asked of it.

#include <gtest/gtest.h>
#include <QApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "facts_board/facts_analysis.hpp"
#include "facts_board/views/client_facts_view.hpp"
#include "facts_board/views/fact_chip.hpp"
#include "model/folder.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::facts_board::testing {

// Requests are logged by client id and start no work. The public members are the script and can be
// changed at any time, but setting one notifies nobody; publish does that.
class ScriptedFactsAnalysis final : public FactsAnalysis {
public:
    explicit ScriptedFactsAnalysis(Clock& clock) : clock_(clock) {}

    Signal<>& changed() override { return changed_; }
    const std::optional<std::string>& persistenceError() const override { return persistenceError_; }
    const std::optional<Uuid>& activeClientID() const override { return activeClientID_; }
    // An empty liveClient equals no id, so by default no client counts as live.
    bool isLiveAnalysisActive(const model::Folder& client) const override { return liveClient == client.id(); }
    bool isBusy() const override { return busy; }
    bool belongsToCurrentAccount(const model::Folder& /*client*/) const override { return belongs; }
    void reviewOnOpening(const std::shared_ptr<model::Folder>& client) override { opened.push_back(client->id()); }
    void retryFailedRuns(const std::shared_ptr<model::Folder>& client) override { retried.push_back(client->id()); }
    void findFacts(const std::shared_ptr<model::Folder>& client) override { found.push_back(client->id()); }
    void cancelNavigationWork(const Uuid& clientID) override { left.push_back(clientID); }
    // Answers after `answerDelay` seconds on the clock, as the service would.
    Task<Result<std::string, std::string>> chooseEmoji(std::string text,
                                                       std::shared_ptr<model::Folder> /*client*/) override {
        // Logged before the wait, so a test can check the question while the answer is still
        // pending.
        asked.push_back(text);
        co_await clock_.sleep(seconds(answerDelay));
        // Read after the wait, so a test may cancel during it. Cancelling throws, while a failed
        // choice is returned through emojiAnswer.
        if (cancelled) throw CancelledError();
        co_return emojiAnswer;
    }
    std::vector<EmojiChoice> emojiChoices() const override {
        return {{"🐕", "dog"}, {"🎻", "violin"}, {"☕", "hot beverage"}};
    }
    std::string defaultFactPrompt(const model::Folder& /*client*/) const override { return defaultPrompt; }
    // The program's rules in short: not blank, at most 20 characters.
    std::optional<std::string> validateFactPrompt(std::string_view prompt) const override {
        // An empty prompt also ends here, as the search finds no character in it.
        if (prompt.find_first_not_of(" \n\t") == std::string_view::npos)
            return std::string("Enter an analysis prompt.");
        // The size is in bytes: 20 pass, 21 do not, and 🐕 takes four in UTF-8.
        if (prompt.size() > 20) return std::string("Too long.");
        return std::nullopt;
    }

    // Both values are set before the signal goes out, so a listener that reads them back sees the
    // new pair. An empty argument clears its value.
    void publish(std::optional<std::string> error, std::optional<Uuid> active) {
        persistenceError_ = std::move(error);
        activeClientID_ = active;
        changed_.emit();
    }

    std::optional<Uuid> liveClient;
    bool busy = false;
    bool belongs = true;
    bool cancelled = false;
    double answerDelay = 0.5;
    Result<std::string, std::string> emojiAnswer = std::string("🐕");
    std::string defaultPrompt = "Note pets.";
    std::vector<std::string> asked;
    // Kept in call order with repeats, so a test can tell one request from two.
    std::vector<Uuid> opened, retried, found, left;

private:
    Clock& clock_;
    std::optional<std::string> persistenceError_;
    std::optional<Uuid> activeClientID_;
    Signal<> changed_;
};

// Each test gets its own notebook, but the model clock is global, so the fixture sets it and takes
// it back.
class ClientFactsFixture : public ::testing::Test {
protected:
    ClientFactsFixture() {
        // Set before the client's fields are written. The client is inserted here but not saved,
        // so a test that reads the store has to save first or let the board do it.
        model::setModelClock(&clock);
        clock.drive(main);
        client->setId(Uuid::random());
        client->setOwnerUserID(std::string("account-1"));
        client->setName("Robin");
        context->insert(client);
    }
    ~ClientFactsFixture() override {
        // Work still queued runs while the members and the model clock exist. The global pointer
        // is cleared next, because the clock it points to is destroyed after this body.
        main.runUntilIdle();
        model::setModelClock(nullptr);
    }

    // Each call draws a new id, so two facts with the same text are still different facts.
    static model::ClientFact fact(const std::string& emoji, const std::string& text) {
        return {Uuid::random(), emoji, text};
    }
    // For an update or a removal, the proposed fact must carry the saved fact's id. Reason and
    // original fact are left for the caller to fill.
    static model::ClientFactSuggestion suggestion(model::ClientFactSuggestion::Kind kind, model::ClientFact proposed) {
        model::ClientFactSuggestion made;
        made.id = Uuid::random();
        made.kind = kind;
        made.fact = std::move(proposed);
        return made;
    }

    // The card at `width`, laid out as a host would lay it out, in a window of its own.
    std::unique_ptr<ClientFactsView> card(int width = 360, FactsAnalysis* withAnalysis = nullptr) {
        auto view = std::make_unique<ClientFactsView>(client, animations, withAnalysis);
        // Sized before it is shown, at the height the card itself asks for at this width.
        view->resize(width, view->heightForWidth(width));
        show(*view);
        return view;
    }
    // The keyboard's tests need the window to take focus.
    static void show(QWidget& window) {
        window.show();
        window.activateWindow();
        // Activation arrives through events, so they are processed until it does. The limit of 50
        // turns keeps a desktop that never activates the window from hanging the test.
        for (int turn = 0; turn < 50 && !window.isActiveWindow(); ++turn) QApplication::processEvents();
    }
    // What a second opening of the notebook reads back for the client.
    model::ClientFactReview storedReview() {
        // A second context reads from the container and not from the client, so a decision whose
        // save failed is not in what it returns.
        model::ModelContext reader(container);
        auto folders = reader.fetch<model::Folder>();
        EXPECT_TRUE(folders.hasValue());
        for (const auto& folder : *folders) {
            if (folder->id() == client->id()) return folder->clientFactReview();
        }
        // Marks the test as failed but does not stop it; the caller goes on with an empty review.
        ADD_FAILURE() << "the client was not stored";
        return {};
    }
    static std::vector<std::string> savedTexts(const model::ClientFactReview& review) {
        std::vector<std::string> texts;
        for (const auto& saved : review.facts) texts.push_back(saved.text);
        return texts;
    }
    // Finds the first chip by the text it displays, or returns null. An update goes by its
    // proposal: with "Has a cat" suggested for "Has a dog", only the first text finds that chip.
    static FactChip* chipShowing(const ClientFactsView& view, const std::string& text) {
        for (auto* chip : view.chips()) {
            const auto& shown =
                chip->fact().suggestion && chip->fact().suggestion->kind == model::ClientFactSuggestion::Kind::update
                    ? chip->fact().suggestion->fact
                    : chip->fact().fact;
            if (shown.text == text) return chip;
        }
        return nullptr;
    }
    // Moves time on by `secondsLater`, running what falls due.
    void advance(double secondsLater) {
        clock.advance(seconds(secondsLater));
        // Moving the clock may queue work on the executor, which has to run before a test looks at
        // the result.
        main.runUntilIdle();
    }

    // The order of these members matters: the animations are built from the clock and the
    // executor, the container from the store and the context from the container. Destruction runs
    // the other way, so users go before what they use.
    FakeClock clock;
    ManualExecutor main;
    ui_kit::AnimationClock animations{clock, main};
    // Kept beside the container so that tests can count saves or make the next ones fail.
    std::shared_ptr<model::InMemoryDataStore> store =
        std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), "Notebook-1");
    std::shared_ptr<model::ModelContainer> container =
        std::make_shared<model::ModelContainer>(model::appSchemaV1(), store);
    std::unique_ptr<model::ModelContext> context = std::make_unique<model::ModelContext>(container);
    std::shared_ptr<model::Folder> client = std::make_shared<model::Folder>();
};

}  // namespace rizi::facts_board::testing
