#include "transcription/diarization_turn.hpp"

#include "base/json_fields.hpp"

namespace rizi::json {

namespace {

using transcription::DiarizationTurn;

constexpr auto kDiarizationTurnFields =
    fields<DiarizationTurn>(required("start", &DiarizationTurn::start), required("end", &DiarizationTurn::end),
                            required("speaker", &DiarizationTurn::speaker));

}  // namespace

Json Codec<DiarizationTurn>::encode(const DiarizationTurn& turn) {
    return kDiarizationTurnFields.encode(turn);
}

DiarizationTurn Codec<DiarizationTurn>::decode(const Json& node, DecodeContext& context) {
    return kDiarizationTurnFields.decode(node, context);
}

}  // namespace rizi::json
