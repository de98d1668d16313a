/*
 * Turns the kind of an import error into an English sentence for the user, adding the stored
 * version number for unsupportedVersion alone.
 */
#include "sharing/import_error.hpp"

namespace rizi::sharing {

std::string DedoSessionImportError::description() const {
    // There is no default case, so compilers that warn about unhandled enumerators can point out a
    // kind added without a sentence.
    switch (kind) {
        case Kind::unsupportedVersion:
            return "This file uses Dedo format version " + std::to_string(version) +
                   ", which this version of Dedo can\u2019t open.";
        case Kind::unsupportedFile:
            return "This isn\u2019t a Dedo session file.";
        case Kind::fileTooLarge:
            return "This Dedo file is larger than the 500 MiB import limit.";
        case Kind::malformedDocument:
            return "This Dedo file is damaged or incomplete.";
        case Kind::invalidTimestamp:
            return "This Dedo file contains invalid transcript timing data.";
        case Kind::brokenMarkerAnchor:
            return "This Dedo file contains a highlight that no longer matches its transcript.";
        case Kind::couldNotStageFile:
            return "Dedo couldn\u2019t safely copy this file for import.";
        case Kind::couldNotSave:
            return "Dedo couldn\u2019t save the imported session. No partial copy was kept.";
        case Kind::insufficientStorage:
            return "There isn\u2019t enough free space to import this session and its recording.";
    }
    // Reached only when kind holds a value without a case above; it falls back to the sentence for
    // malformedDocument.
    return "This Dedo file is damaged or incomplete.";
}

}  // namespace rizi::sharing
