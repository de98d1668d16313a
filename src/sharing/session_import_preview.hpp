#pragma once

// What the confirmation of an import knows about a shared session before it is saved: the
// preview's counts, and the recording staged beside the document when a bundle carried one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/date.hpp"
#include "base/uuid.hpp"
#include "sharing/shared_session_document.hpp"

namespace rizi::sharing {

// A recording that came with a shared session, staged as a file of its own until the import is
// saved or cancelled.
struct DedoSessionAudioAttachment {
    std::filesystem::path stagedPath;
    std::optional<double> durationSeconds;  // as the sender stated it
    std::int64_t byteSize = 0;

    friend bool operator==(const DedoSessionAudioAttachment&, const DedoSessionAudioAttachment&) = default;
};

struct DedoSessionImportPreview {
    Uuid id;  // the document's exportID: two imports of one document preview alike
    std::string title;
    Date recordedAt;
    std::optional<double> durationSeconds;  // the header's only, never guessed from the transcript
    std::int64_t segmentCount = 0;
    std::int64_t markerCount = 0;
    std::int64_t timeRangeCount = 0;
    std::int64_t keyPointCount = 0;
    std::int64_t dueDateCount = 0;
    std::int64_t actionItemCount = 0;
    bool hasAudio = false;
    std::optional<std::int64_t> audioByteSize;

    // Never fails; of the attachment only its presence and size count.
    DedoSessionImportPreview(const DedoSessionDocumentV1& document,
                             const std::optional<DedoSessionAudioAttachment>& audio);

    friend bool operator==(const DedoSessionImportPreview&, const DedoSessionImportPreview&) = default;
};

}  // namespace rizi::sharing
