/*
 * Checks two wording rules of the session page against tables: the title that leads to the
 * preparation, and the sentence a finished load leaves on screen. Each row is one call whose
 * result is compared directly, so the rows don't depend on each other.
 */
#include "sessions/session_page_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rizi::sessions {
namespace {

// Comparing the two optionals explains all five rows: two empty ones are equal, an empty and a
// filled one are not.
TEST(SessionPageRulesTest, ReadsViewSessionPrepForTheRecordingsClientOrWhenNeitherExists) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    const struct {
        std::optional<Uuid> recordingClient;
        std::optional<Uuid> client;
        const char* title;
    } cases[] = {
        {a, a, "View Session Prep"},
        {b, a, "Prepare Next Session"},
        {std::nullopt, a, "Prepare Next Session"},
        {a, std::nullopt, "Prepare Next Session"},
        {std::nullopt, std::nullopt, "View Session Prep"},
    };
    for (const auto& c : cases) EXPECT_EQ(preparationForwardTitle(c.recordingClient, c.client), c.title);
}

// The outcome has three states: true shows nothing, false shows a fixed sentence, and a failure's
// own text follows a fixed prefix.
TEST(SessionPageRulesTest, AFinishedLoadShowsNothingForAPreparationElseItsSentence) {
    const struct {
        Result<bool, std::string> outcome;
        std::optional<std::string> shown;
    } cases[] = {
        {true, std::nullopt},
        {false, "Preparation isn’t available for the latest completed session."},
        {fail(std::string("No network.")), "Couldn’t load preparation: No network."},
    };
    for (const auto& c : cases) EXPECT_EQ(preparationLoadError(c.outcome), c.shown);
}

}  // namespace
}  // namespace rizi::sessions
