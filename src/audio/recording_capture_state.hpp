#pragma once

// The health of a recording's capture, as the recording service publishes it: `recording` while
// a recording runs, `idle` otherwise; the interruption recovery drives the other three.

namespace rizi::audio {

enum class RecordingCaptureState { idle, recording, interrupted, recovering, failed };

}  // namespace rizi::audio
