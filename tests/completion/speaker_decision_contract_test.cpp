/*
 * Two yes-or-no predicates are put for each speaker label, whether it is the therapist and whether
 * it is the client, and the answered probabilities are turned into names for the labels.
 * Predicates carry an index into the list of labels, not the label itself, so question and answer
 * must use the same request. The cases build answers as JSON and check the order of the
 * predicates, the limits for naming a label, and that a set of answers with one flaw is refused as
 * a whole.
 */
#include "completion/speaker_decision_contract.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace rizi::completion {
namespace {

using Json = nlohmann::ordered_json;
using transcription::SpeakerNames;

// The labels are sorted as text, so "Speaker 10" comes before "Speaker 2": speaker_1 in a
// predicate means "Speaker 10" and speaker_2 means "Speaker 2".
transcription::SpeakerDecisionRequest threeSpeakers(std::string clientName = "Sam") {
    transcription::SpeakerDecisionRequest request;
    request.therapistName = "Dr. Rowe";
    request.clientName = std::move(clientName);
    request.speakers = {"Speaker 1", "Speaker 10", "Speaker 2"};
    return request;
}

Json answer(const std::string& name, std::optional<double> probability, const std::string& type = "predicate") {
    Json item = {{"type", type}, {"name", name}};
    if (probability) item["probability"] = *probability;
    return item;
}

// Every predicate answered, the given probabilities (therapist, client) per label.
std::string answers(const std::vector<std::pair<double, double>>& probabilities) {
    Json list = Json::array();
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        list.push_back(answer("speaker_" + std::to_string(i) + "_therapist", probabilities[i].first));
        list.push_back(answer("speaker_" + std::to_string(i) + "_client", probabilities[i].second));
    }
    return Json{{"answers", list}}.dump();
}

TEST(SpeakerDecisionContract, PredicatesFollowTheSortedLabelsTherapistFirst) {
    const auto predicates = SpeakerDecisionContract::predicates(threeSpeakers());
    std::vector<std::string> names;
    for (const auto& predicate : predicates) {
        names.push_back(predicate.name);
        EXPECT_EQ(predicate.type, "predicate");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"speaker_0_therapist", "speaker_0_client", "speaker_1_therapist",
                                               "speaker_1_client", "speaker_2_therapist", "speaker_2_client"}));
}

TEST(SpeakerDecisionContract, ALabelIsNamedOnlyWhenOneRoleIsConfidentAndTheOtherClearlyNot) {
    struct Case {
        std::vector<std::pair<double, double>> probabilities;  // for "Speaker 1", "Speaker 10", "Speaker 2"
        std::string clientName;
        SpeakerNames expected;
    };
    // A role needs at least 0.9 while the other has at most 0.1. So {0.9, 0.1} names the
    // therapist, but 0.89 is too low, and {0.9, 0.11} or {0.95, 0.2} leaves the other role too
    // likely. Two labels may get the same name, as one person can be split over two. With an empty
    // client name, a confident client label is left out while the therapist is still named.
    const std::vector<Case> cases = {
        {{{0.9, 0.1}, {0.1, 0.9}, {0.5, 0.5}}, "Sam", {{"Speaker 1", "Dr. Rowe"}, {"Speaker 10", "Sam"}}},
        {{{0.95, 0.2}, {0.95, 0.95}, {0.2, 0.95}}, "Sam", {}},
        {{{0.97, 0.01}, {0.0, 0.0}, {0.97, 0.01}}, "Sam", {{"Speaker 1", "Dr. Rowe"}, {"Speaker 2", "Dr. Rowe"}}},
        {{{0.0, 1.0}, {1.0, 0.0}, {0.05, 0.99}}, "", {{"Speaker 10", "Dr. Rowe"}}},
        {{{0.89, 0.0}, {0.0, 0.89}, {0.9, 0.11}}, "Sam", {}},
    };
    for (const auto& c : cases) {
        const auto names = SpeakerDecisionContract::speakerNames(answers(c.probabilities), threeSpeakers(c.clientName));
        ASSERT_TRUE(names) << answers(c.probabilities);
        EXPECT_EQ(*names, c.expected) << answers(c.probabilities);
    }

    // The same rule for the other role: "Speaker 1" is surely the therapist, but there is no name
    // to give, so only the client's label appears in the result.
    auto noTherapist = threeSpeakers();
    noTherapist.therapistName = "";
    EXPECT_EQ(SpeakerDecisionContract::speakerNames(answers({{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}}), noTherapist).value(),
              (SpeakerNames{{"Speaker 10", "Sam"}}));
}

TEST(SpeakerDecisionContract, AnswersThatDoNotMatchThePredicatesOneToOneFailWhole) {
    const auto valid = Json::parse(answers({{0.97, 0.01}, {0.01, 0.97}, {0.5, 0.5}}));
    // Starts from a valid set each time and hands over only its list of answers, so every entry
    // below differs from a good answer in one respect.
    const auto with = [&](auto change) {
        auto copy = valid;
        change(copy["answers"]);
        return copy.dump();
    };
    // The first four break the pairing: one answer missing, one for a speaker that does not exist,
    // one name replaced by a duplicate, one answer repeated. The others spoil a single answer: a
    // type in the wrong letter case, an absent or null probability, and values outside 0 to 1.
    const std::vector<std::string> invalid = {
        with([](Json& list) { list.erase(list.end() - 1); }),
        with([](Json& list) { list.push_back(answer("speaker_3_client", 0.1)); }),
        with([](Json& list) { list[5]["name"] = "speaker_2_therapist"; }),
        with([](Json& list) { list.push_back(list[0]); }),
        with([](Json& list) { list[0]["type"] = "Predicate"; }),
        with([](Json& list) { list[3].erase("probability"); }),
        with([](Json& list) { list[3]["probability"] = nullptr; }),
        with([](Json& list) { list[1]["probability"] = 1.5; }),
        with([](Json& list) { list[1]["probability"] = -0.1; }),
    };
    for (const auto& output : invalid) {
        const auto outcome = SpeakerDecisionContract::speakerNames(output, threeSpeakers());
        ASSERT_FALSE(outcome) << output;
        EXPECT_EQ(outcome.error().description(), "The completion API returned an unexpected response.") << output;
    }

    // These do not have the expected shape at all, and fail as undecodable instead of unexpected.
    // The line between the two is fine: an absent or null probability still decodes and is refused
    // later, while a probability given as text, a numeric name or a missing type does not decode.
    for (const std::string output : {"", "not json", R"({"answer":[]})", R"({"answers":[{"name":"speaker_0_client"}]})",
                                     R"({"answers":[{"type":"predicate","name":1,"probability":0.5}]})",
                                     R"({"answers":[{"type":"predicate","name":"x","probability":"0.5"}]})"}) {
        const auto outcome = SpeakerDecisionContract::speakerNames(output, threeSpeakers());
        ASSERT_FALSE(outcome) << output;
        EXPECT_EQ(outcome.error().kind, CompletionErrorKind::decodingFailed) << output;
    }

    // Unknown keys are ignored both beside the list and inside an answer, so a service that adds a
    // field does not break the naming.
    auto extraKeys = valid;
    extraKeys["note"] = "ignored";
    extraKeys["answers"][0]["reason"] = "ignored too";
    EXPECT_EQ(SpeakerDecisionContract::speakerNames(extraKeys.dump(), threeSpeakers()).value(),
              (SpeakerNames{{"Speaker 1", "Dr. Rowe"}, {"Speaker 10", "Sam"}}));
}

}  // namespace
}  // namespace rizi::completion
