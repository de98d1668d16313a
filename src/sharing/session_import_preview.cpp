/*
 * Condenses a shared document and its optional recording into the figures shown before an import
 * is saved.
 */
#include "sharing/session_import_preview.hpp"

namespace rizi::sharing {

namespace {

template <class List>
std::int64_t countOf(const List& list) {
    return static_cast<std::int64_t>(list.size());
}

}  // namespace

DedoSessionImportPreview::DedoSessionImportPreview(const DedoSessionDocumentV1& document,
                                                   const std::optional<DedoSessionAudioAttachment>& audio)
    : id(document.exportID),
      title(document.session.title),
      recordedAt(document.session.recordedAt),
      durationSeconds(document.session.durationSeconds),
      segmentCount(countOf(document.transcript)),
      markerCount(countOf(document.markers)),
      timeRangeCount(countOf(document.timeRanges)),
      hasAudio(audio.has_value()) {
    // Without an analysis the three counts keep their initial 0, the same as for an analysis with
    // empty lists.
    if (document.analysis) {
        keyPointCount = countOf(document.analysis->keyPoints);
        dueDateCount = countOf(document.analysis->dueDates);
        actionItemCount = countOf(document.analysis->actionItems);
    }
    // Stays empty without a recording, so it holds a value exactly when hasAudio is true.
    if (audio) audioByteSize = audio->byteSize;
}

}  // namespace rizi::sharing
