#pragma once

// What the analysis leaves on a session record, keyed by the stamp it was computed for.

#include <vector>

#include "model/analysis_source_stamp.hpp"
#include "model/transcript_values.hpp"

namespace rizi::model {

// The speaker-attributed transcript prepared for analysis and display.
struct PreparedTranscriptPresentation {
    AnalysisSourceStamp source;
    std::vector<model::TranscriptItem> items;

    friend bool operator==(const PreparedTranscriptPresentation&, const PreparedTranscriptPresentation&) = default;
};

// The last answer of the analysis-availability check, valid while its stamp is current.
struct AnalysisEligibilityCache {
    AnalysisSourceStamp source;
    bool available = false;
};

}  // namespace rizi::model
