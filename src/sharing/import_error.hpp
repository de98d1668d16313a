#pragma once

// Why a session could not be imported, with the sentence the clinician reads. One type for the
// whole road from a picked file or a share link to the saved session.

#include <cstdint>
#include <string>

namespace rizi::sharing {

struct DedoSessionImportError {
    enum class Kind {
        unsupportedVersion,
        unsupportedFile,
        fileTooLarge,
        malformedDocument,
        invalidTimestamp,
        brokenMarkerAnchor,
        couldNotStageFile,
        couldNotSave,
        insufficientStorage,
    };

    Kind kind = Kind::malformedDocument;
    std::int64_t version = 0;  // the document's number, for unsupportedVersion only

    [[nodiscard]] static DedoSessionImportError unsupportedVersion(std::int64_t version) {
        return {Kind::unsupportedVersion, version};
    }
    [[nodiscard]] static DedoSessionImportError of(Kind kind) { return {kind, 0}; }

    [[nodiscard]] std::string description() const;

    friend bool operator==(const DedoSessionImportError&, const DedoSessionImportError&) = default;
};

}  // namespace rizi::sharing
