#pragma once

// What a speaker decision's answer must look like, and what it means. For the label at index i
// of a request's sorted labels the service answers two predicates, "speaker_<i>_therapist" and
// "speaker_<i>_client", each with a probability: does the dialogue clearly support that this
// speaker is the therapist (the client)? A label gets a name only when one answer is confident
// (at least 0.9) and the other clearly not (at most 0.1); the device never guesses.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "completion/completion_types.hpp"
#include "transcription/speaker_decision.hpp"
#include "transcription/speaker_revision.hpp"

namespace rizi::completion {

struct SpeakerDecisionContract {
    static constexpr double kConfident = 0.9;  // inclusive
    static constexpr double kDoubtful = 0.1;   // inclusive

    struct Predicate {
        std::string name;
        std::string type = "predicate";
        friend bool operator==(const Predicate&, const Predicate&) = default;
    };

    // The decoded answer; keys "answers", and per answer "type", "name", "probability".
    struct Response {
        struct Answer {
            std::string type;
            std::string name;
            std::optional<double> probability;
        };
        std::vector<Answer> answers;
    };

    // Label by label, the therapist predicate first.
    [[nodiscard]] static std::vector<Predicate> predicates(const transcription::SpeakerDecisionRequest& request);

    // Label -> the request's therapist or client name, for the labels answered with confidence.
    // Output that is not JSON of the answer's shape: `decodingFailed`. Answers that do not
    // cover the predicates one to one, or hold another type or a missing, non-finite or
    // out-of-range probability: `invalidResponse`, and no partial result.
    [[nodiscard]] static CompletionOutcome<transcription::SpeakerNames> speakerNames(
        std::string_view output, const transcription::SpeakerDecisionRequest& request);
};

}  // namespace rizi::completion
