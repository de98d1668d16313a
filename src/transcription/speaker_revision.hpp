#pragma once

// A session's stored speaker identification: the diarization turns and the names given to
// speaker labels. Its turns laid over a transcript give every line, word by word, a label
// ("Speaker 1", "Speaker 2", … or "Unknown speaker"), splitting lines whose words belong to
// different speakers; names then replace labels.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/transcript_values.hpp"
#include "transcription/diarization_turn.hpp"

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::transcription {

inline constexpr std::string_view kUnknownSpeaker = "Unknown speaker";

// "Speaker " and the index plus 1.
[[nodiscard]] std::string speakerLabel(std::int64_t speaker);

using SpeakerNames = std::map<std::string, std::string>;  // label -> display name

struct SpeakerRevision {
    std::vector<DiarizationTurn> turns;
    SpeakerNames names;
    friend bool operator==(const SpeakerRevision&, const SpeakerRevision&) = default;

    // The stored bytes read back: a revision, an older bare array of turns (no names), or
    // nothing at all when absent or unreadable. Never fails.
    [[nodiscard]] static SpeakerRevision decode(const std::optional<model::Bytes>& data);
    // The items with speaker labels (names are not applied).
    [[nodiscard]] static std::vector<model::TranscriptItem> apply(const std::vector<model::TranscriptItem>& items,
                                                                  const std::vector<DiarizationTurn>& turns);
    // The names the new turns' speakers inherit from the previous revision: a new speaker whose
    // early turns match exactly one previous speaker both ways at 0.85 or more takes its name.
    [[nodiscard]] static SpeakerNames carryOver(const std::vector<DiarizationTurn>& turns,
                                                const std::vector<DiarizationTurn>& previousTurns,
                                                const SpeakerNames& previousNames);
};

// The session's transcript with labels and names applied, through the session's cache. A session
// whose speakers were never asked for and that holds no speaker data gets its plain transcript.
[[nodiscard]] std::vector<model::TranscriptItem> speakerAttributedTranscriptItems(model::TranscriptionSession& session);

}  // namespace rizi::transcription

namespace rizi::json {

// {"turns":[…],"names":{…}}, both required.
template <>
struct Codec<transcription::SpeakerRevision> {
    static Json encode(const transcription::SpeakerRevision& revision);
    static transcription::SpeakerRevision decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
