/*
 * Names the predicates a speaker decision asks about and turns the service's answer into names for
 * the speaker labels. `predicates` and `speakerNames` both build names with
 * `speakerPredicateName`, so what was asked and what is looked up agree. The answer is checked as
 * a whole, first its names and then its values, before a label is given a name.
 */
#include "completion/speaker_decision_contract.hpp"

#include <cmath>
#include <map>
#include <set>

#include "base/json.hpp"

namespace rizi::json {

template <>
struct Codec<completion::SpeakerDecisionContract::Response::Answer> {
    static completion::SpeakerDecisionContract::Response::Answer decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        completion::SpeakerDecisionContract::Response::Answer answer;
        answer.type = reader.required<std::string>("type");
        answer.name = reader.required<std::string>("name");
        // Optional here so that an answer without a probability still decodes; `speakerNames` then
        // refuses it as `invalidResponse`, not as `decodingFailed`.
        answer.probability = reader.optional<double>("probability");
        return answer;
    }
};

template <>
struct Codec<completion::SpeakerDecisionContract::Response> {
    static completion::SpeakerDecisionContract::Response decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        return {reader.required<std::vector<completion::SpeakerDecisionContract::Response::Answer>>("answers")};
    }
};

}  // namespace rizi::json

namespace rizi::completion {

namespace {

// `index` is the position in the request's `speakers`, so the client predicate of the second label
// is `speaker_1_client`. The order must not change between asking and reading.
std::string speakerPredicateName(std::size_t index, std::string_view role) {
    return "speaker_" + std::to_string(index) + "_" + std::string(role);
}

}  // namespace

std::vector<SpeakerDecisionContract::Predicate> SpeakerDecisionContract::predicates(
    const transcription::SpeakerDecisionRequest& request) {
    std::vector<Predicate> list;
    list.reserve(request.speakers.size() * 2);
    for (std::size_t index = 0; index < request.speakers.size(); ++index) {
        list.push_back({speakerPredicateName(index, "therapist")});
        list.push_back({speakerPredicateName(index, "client")});
    }
    return list;
}

CompletionOutcome<transcription::SpeakerNames> SpeakerDecisionContract::speakerNames(
    std::string_view output, const transcription::SpeakerDecisionRequest& request) {
    const auto decoded = json::decodeText<Response>(output);
    if (!decoded) return fail(CompletionServiceError::of(CompletionErrorKind::decodingFailed));
    const auto& answers = decoded->answers;

    // A set alone would hide repeats: for one speaker, the answers therapist, therapist, client
    // make the expected set, but are three where two are expected. A request without speakers
    // accepts just an empty answer and yields no names.
    std::set<std::string> expected;
    for (const auto& predicate : predicates(request)) expected.insert(predicate.name);
    std::set<std::string> answered;
    for (const auto& answer : answers) answered.insert(answer.name);
    // Equal counts and equal sets: nothing missing, nothing extra, no name twice.
    if (answers.size() != expected.size() || answered != expected) {
        return fail(CompletionServiceError::of(CompletionErrorKind::invalidResponse));
    }

    std::map<std::string, double> probabilities;
    for (const auto& answer : answers) {
        const auto probability = answer.probability;
        // The finite test is needed beside the range: NaN compares false with both limits and
        // would pass them.
        if (answer.type != "predicate" || !probability || !std::isfinite(*probability) || *probability < 0.0 ||
            *probability > 1.0) {
            return fail(CompletionServiceError::of(CompletionErrorKind::invalidResponse));
        }
        probabilities[answer.name] = *probability;
    }

    transcription::SpeakerNames names;
    for (std::size_t index = 0; index < request.speakers.size(); ++index) {
        // `at` cannot miss, since the answered names were shown above to equal the expected ones.
        const double therapist = probabilities.at(speakerPredicateName(index, "therapist"));
        const double client = probabilities.at(speakerPredicateName(index, "client"));
        // 0.95 for the therapist with 0.05 for the client names the label; 0.95 with 0.2, or 0.95
        // for both, leaves it out.
        if (therapist >= kConfident && client <= kDoubtful) {
            // An empty name in the request leaves the label out of the map, so that it is not
            // renamed to nothing.
            if (!request.therapistName.empty()) names[request.speakers[index]] = request.therapistName;
        } else if (client >= kConfident && therapist <= kDoubtful) {
            if (!request.clientName.empty()) names[request.speakers[index]] = request.clientName;
        }
    }
    return names;
}

}  // namespace rizi::completion
