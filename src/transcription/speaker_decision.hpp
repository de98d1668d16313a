#pragma once

// Which speaker label is the therapist and which the client, as the language-model service
// decides from a small, evenly spread sample of each speaker's lines. The device never guesses:
// a label gets a name only when the service is confident.

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/task.hpp"
#include "model/transcript_values.hpp"
#include "transcription/speaker_revision.hpp"

namespace rizi::transcription {

struct SpeakerDecisionRequest {
    struct Segment {
        std::string speaker;
        std::string text;  // the line's first 400 scalars
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    std::optional<std::string> sessionID;  // set by the caller; travels in a header, not the body
    std::string therapistName;             // first 200 scalars
    std::string clientName;                // first 200 scalars; may be empty
    std::vector<std::string> speakers;     // distinct labels in ascending text order, 1 to 8
    std::vector<Segment> transcript;       // the sampled lines in transcript order
    friend bool operator==(const SpeakerDecisionRequest&, const SpeakerDecisionRequest&) = default;

    // From final lines labelled "Speaker …": up to 12 lines per speaker, always its first and
    // last. Nothing when no line has such a label or more than eight labels occur.
    [[nodiscard]] static std::optional<SpeakerDecisionRequest> make(const std::vector<model::TranscriptItem>& items,
                                                                    std::string_view therapistName,
                                                                    std::string_view clientName);
};

class SpeakerDecisionServicing {
public:
    virtual ~SpeakerDecisionServicing() = default;
    // Label -> name for the labels the service is confident about; a failure's sentence.
    [[nodiscard]] virtual Task<Result<SpeakerNames, std::string>> decideSpeakers(SpeakerDecisionRequest request) = 0;
};

}  // namespace rizi::transcription
