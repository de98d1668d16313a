/*
 * Converts a diarization turn to and from JSON through one field table shared by both directions.
 */
#include "transcription/diarization_turn.hpp"

#include "base/json_fields.hpp"

namespace rizi::json {

namespace {

// A member added to the struct must be listed here too, or it is neither written nor read.
constexpr auto kDiarizationTurnFields = fields<transcription::DiarizationTurn>(
    required("start", &transcription::DiarizationTurn::start), required("end", &transcription::DiarizationTurn::end),
    required("speaker", &transcription::DiarizationTurn::speaker));

}  // namespace

Json Codec<transcription::DiarizationTurn>::encode(const transcription::DiarizationTurn& turn) {
    return kDiarizationTurnFields.encode(turn);
}

transcription::DiarizationTurn Codec<transcription::DiarizationTurn>::decode(const Json& node, DecodeContext& context) {
    return kDiarizationTurnFields.decode(node, context);
}

}  // namespace rizi::json
