#pragma once

// Whether a decoded shared session document may become a session of this notebook. The rules
// run in a fixed order and the first one broken decides the refusal: the version, the shape of
// the shared cards, unique line identifiers, the times of the header, analysis, lines and words,
// highlights that still point at the word they were made on, and the selected time ranges.

#include "base/result.hpp"
#include "sharing/import_error.hpp"
#include "sharing/shared_session_document.hpp"

namespace rizi::sharing {

// The six highlight colour codes, compared exactly (upper-case letters included).
[[nodiscard]] bool isHighlightColorCode(std::string_view code);

// Nothing when the document is importable, else unsupportedVersion, malformedDocument,
// invalidTimestamp or brokenMarkerAnchor.
[[nodiscard]] Result<void, DedoSessionImportError> validateDocument(const DedoSessionDocumentV1& document);

}  // namespace rizi::sharing
