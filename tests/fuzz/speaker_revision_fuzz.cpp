// A session's stored speaker data (`speakerDiarizationData`): read as a revision or an older
// list of turns, never failing. What was read must write back out and read again the same, and
// its turns are laid over a small transcript and carried over onto themselves.

#include "fuzz_support.hpp"
#include "transcription/speaker_revision.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto revision = transcription::SpeakerRevision::decode(model::Bytes(data, data + size));

    const auto encoded = json::encodeText(revision);
    fuzz::require(encoded.hasValue(), "a read revision can be written");
    const auto text = fuzz::asBytes(*encoded);
    fuzz::require(transcription::SpeakerRevision::decode(model::Bytes(text.begin(), text.end())) == revision,
                  "a written revision reads back the same");

    model::TranscriptItem line;
    line.text = "one, two three";
    line.wordTimings = std::vector<model::WordTiming>{
        {Uuid::random(), "one", 0.0, 0.5, {}, {}},
        {Uuid::random(), "two", 0.5, 1.0, {}, {}},
        {Uuid::random(), "three", 1.0, 2.0, {}, {}},
    };
    const auto attributed = transcription::SpeakerRevision::apply({line}, revision.turns);
    fuzz::require(!attributed.empty() && attributed.size() <= 3, "a line splits into at most one item per word");
    static_cast<void>(transcription::SpeakerRevision::carryOver(revision.turns, revision.turns, revision.names));
    return 0;
}
