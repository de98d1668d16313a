/*
 * Turns a session file on disk into a validated document and, for a bundle, its staged recording.
 * The leading magic picks the road; the extension counts only when the magic is absent. Both roads
 * end in validateDocument and turn lower-level failures into import errors. Once a bundle has been
 * read, its staged recording belongs to the result, so a later refusal has to delete it.
 */
#include "sharing/session_file_reader.hpp"

#include <utility>

#include "base/unicode.hpp"
#include "sharing/document_validation.hpp"
#include "sharing/measured_input.hpp"

namespace rizi::sharing {

namespace {

using Kind = DedoSessionImportError::Kind;

Failure<DedoSessionImportError> refused(Kind kind) {
    return fail(DedoSessionImportError::of(kind));
}

bool hasSessionExtension(const std::filesystem::path& file) {
    // extension() keeps the dot, so "Visit.DEDO" matches, while a file named just ".dedo" has no
    // extension and does not.
    return unicode::lowercased(file.extension().string()) == ".dedo";
}

Result<DedoSessionBundleContents, DedoSessionImportError> readBundle(const std::filesystem::path& file,
                                                                     const std::filesystem::path& audioDirectory,
                                                                     const AvailableCapacity& availableCapacity) {
    auto contents = DedoSessionBundleV2::read(file, audioDirectory, availableCapacity);
    if (!contents) {
        // Null when the cause is a vault file failure, which therefore falls through to
        // malformedDocument.
        const auto* error = contents.error().bundleError();
        if (error && *error == DedoSessionBundleError::tooLarge) return refused(Kind::fileTooLarge);
        if (error && *error == DedoSessionBundleError::insufficientStorage) return refused(Kind::insufficientStorage);
        return refused(Kind::malformedDocument);
    }
    if (!validateDocument(contents->document)) {
        // The bundle reader cleans up after its own failures only; here it succeeded, so the
        // recording it staged would be left behind.
        if (contents->audio) static_cast<void>(files::removeFile(contents->audio->stagedPath));
        return refused(Kind::malformedDocument);
    }
    return std::move(contents).value();
}

Result<DedoSessionBundleContents, DedoSessionImportError> readPlainDocument(const std::filesystem::path& file) {
    auto opened = openMeasured(file, kMaxPlainDocumentSize);
    if (!opened) {
        const auto* refusal = std::get_if<MeasureRefusal>(&opened.error());
        if (refusal && *refusal == MeasureRefusal::tooLarge) return refused(Kind::fileTooLarge);
        return refused(Kind::malformedDocument);
    }
    // One byte past the limit shows a file that grew after it was measured.
    auto bytes = opened->input.read(static_cast<std::size_t>(kMaxPlainDocumentSize) + 1);
    static_cast<void>(opened->input.close());
    if (!bytes || !*bytes) return refused(Kind::malformedDocument);
    // Exactly 52,428,800 bytes pass; one more, which the read above asked for, refuses the file.
    if ((*bytes)->size() > kMaxPlainDocumentSize) return refused(Kind::fileTooLarge);
    auto document = DedoSessionDocumentV1::decode((*bytes)->span());
    if (!document) return refused(Kind::malformedDocument);
    if (auto valid = validateDocument(*document); !valid) return fail(std::move(valid).error());
    return DedoSessionBundleContents{std::move(document).value(), std::nullopt};
}

}  // namespace

Result<DedoSessionBundleContents, DedoSessionImportError> readSessionFile(const std::filesystem::path& file,
                                                                          const std::filesystem::path& audioDirectory,
                                                                          const AvailableCapacity& availableCapacity) {
    // A bundle under any name is read as one; a file that cannot be read counts as having no
    // magic, so its extension decides.
    const bool bundle = DedoSessionBundleV2::hasBundleMagic(file);
    if (!bundle && !hasSessionExtension(file)) return refused(Kind::unsupportedFile);
    if (bundle) return readBundle(file, audioDirectory, availableCapacity);
    return readPlainDocument(file);
}

}  // namespace rizi::sharing
