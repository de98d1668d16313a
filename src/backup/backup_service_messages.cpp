/*
 * Builds the JSON text of requests, sorts answers by status and turns their bodies into typed
 * values. An answer's body passes checkResponse first and then one of the decode functions, which
 * reach the Codec specialisations through json::decodeText. Those read the fields by table and
 * then report malformed identifiers through the DecodeContext. objectPath applies the same two
 * identifier checks, so names read from an answer and paths built from them obey one rule. Nothing
 * here keeps state between calls.
 */
#include "backup/backup_service_messages.hpp"

#include <algorithm>
#include <utility>

#include "base/json_fields.hpp"
#include "base/uuid.hpp"

namespace rizi::backup {
namespace {

ServiceRefusal serviceRefusal(ServiceRefusal::Kind kind, std::string_view text) {
    return {kind, std::string(text)};
}

std::string sortedBodyText(const json::Json& body) {
    // Strings, integers and arrays of strings always write.
    return json::dumpSortedKeys(body).value();
}

// T cannot be deduced from the body, so each caller names it. A decoding error is handed on as the
// BackupFailure.
template <class T>
BackupResult<T> decodeAnswer(std::string_view body) {
    auto decoded = json::decodeText<T>(body);
    if (!decoded) return fail(std::move(decoded).error());
    return std::move(decoded).value();
}

// A 409 means an expired upload only when its body is exactly the service's error object: an
// object of strings whose "error" is the code.
bool namesExpiredUpload(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) return false;
    // Every value must be a string before the code is read, which also keeps get<std::string>()
    // below from meeting another type. {"error":"UPLOAD_EXPIRED","detail":"x"} counts as expired;
    // with "detail":1 it does not. An empty object passes the loop and fails at the lookup.
    for (const auto& [key, value] : parsed->items()) {
        if (!value.is_string()) return false;
    }
    const auto code = parsed->find("error");
    return code != parsed->end() && code->get<std::string>() == kUploadExpiredCode;
}

}  // namespace

bool isUploadIdentifier(std::string_view text) {
    return Uuid::parse(text).has_value();
}

// The length is tested first, so empty text is refused. The ranges leave out upper-case digits,
// '/' and '.', so an accepted name is always exactly one path segment.
bool isObjectName(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> objectPath(std::string_view upload, std::string_view object) {
    if (!isUploadIdentifier(upload) || !isObjectName(object)) return std::nullopt;
    // sendRequest picks the content type by this prefix, so the two must change together. The
    // identifiers are appended as given, without changing their spelling.
    std::string path = "objects/";
    path.append(upload).append("/").append(object);
    return path;
}

BackupResult<vault::NotebookRemoteStatus> decodeRemoteStatus(std::string_view body) {
    return decodeAnswer<vault::NotebookRemoteStatus>(body);
}

BackupResult<Preparation> decodePreparation(std::string_view body) {
    return decodeAnswer<Preparation>(body);
}

BackupResult<Challenge> decodeChallenge(std::string_view body) {
    return decodeAnswer<Challenge>(body);
}

// Only 200 yields the body; a 204, 404 or 500 ends as unavailable. The body of a refusal is read
// only for 409, where it separates an expired upload from a changed notebook.
BackupResult<std::string> checkResponse(long status, std::string body) {
    using Kind = ServiceRefusal::Kind;
    if (status == 200) return body;
    if (status == 409) {
        // An expired upload is a TransferError while the other refusals are ServiceRefusals, so a
        // caller can tell the two kinds of 409 apart by type.
        if (namesExpiredUpload(body)) return fail(TransferError::expired);
        return fail(serviceRefusal(Kind::conflict, kServerNotebookChangedText));
    }
    if (status == 403) return fail(serviceRefusal(Kind::notAuthorized, kDeviceNotAuthorizedText));
    return fail(serviceRefusal(Kind::unavailable, kBackupUnavailableText));
}

// The order written here does not matter: the keys come out as envelope, notebook, publicKey.
std::string enrollBody(std::string_view notebook, std::string_view envelopeText, std::string_view publicKeyText) {
    return sortedBodyText({{"notebook", notebook}, {"envelope", envelopeText}, {"publicKey", publicKeyText}});
}

std::string recoveryBody(std::string_view envelopeText, std::string_view previousDigest) {
    return sortedBodyText({{"envelope", envelopeText}, {"previous", previousDigest}});
}

// `base` is written as a JSON number, and `objects` keeps the caller's order because only keys are
// sorted, not array elements.
std::string prepareBody(std::string_view upload, std::int64_t base, std::string_view manifest,
                        const std::vector<std::string>& objects) {
    return sortedBodyText({{"base", base}, {"id", upload}, {"manifest", manifest}, {"objects", objects}});
}

std::string commitBody(std::string_view upload) {
    return sortedBodyText({{"id", upload}});
}

// `challenge` and `epoch` are the two values a decoded Challenge holds; the epoch goes back as a
// number, not as text.
std::string activateBody(std::string_view challenge, std::int64_t epoch, std::string_view signature) {
    return sortedBodyText({{"challenge", challenge}, {"epoch", epoch}, {"signature", signature}});
}

}  // namespace rizi::backup

namespace rizi::json {

using backup::Challenge;
using backup::Preparation;
using vault::NotebookRemoteStatus;

namespace {

// Each of these tables serves both encode and decode, so a key renamed here changes what is
// written and what is accepted together.
constexpr auto kCurrentFields = fields<NotebookRemoteStatus::Current>(
    required("id", &NotebookRemoteStatus::Current::id), required("manifest", &NotebookRemoteStatus::Current::manifest),
    required("objects", &NotebookRemoteStatus::Current::objects),
    required("committed", &NotebookRemoteStatus::Current::committed));

// Only "exists" is required, so {"exists":false} is a complete answer. Code that reads the other
// fields must allow for their absence.
constexpr auto kStatusFields = fields<NotebookRemoteStatus>(
    required("exists", &NotebookRemoteStatus::exists), optional("notebook", &NotebookRemoteStatus::notebook),
    optional("envelope", &NotebookRemoteStatus::envelope), optional("publicKey", &NotebookRemoteStatus::publicKey),
    optional("epoch", &NotebookRemoteStatus::epoch), optional("revision", &NotebookRemoteStatus::revision),
    optional("current", &NotebookRemoteStatus::current));

constexpr auto kPreparationFields =
    fields<Preparation>(required("committed", &Preparation::committed), required("missing", &Preparation::missing));

constexpr auto kChallengeFields =
    fields<Challenge>(required("challenge", &Challenge::challenge), required("epoch", &Challenge::epoch));

// Reports each bad name under its key and position: if the third entry of "missing" is malformed,
// the failure is placed at "missing", index 2. An empty list passes.
void requireObjectNames(const std::vector<std::string>& names, std::string_view key, DecodeContext& context) {
    const auto scope = context.key(key);
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (backup::isObjectName(names[index])) continue;
        // `item` and `scope` are named so that they live until fail has run; as temporaries they
        // would end before it and the position would be lost.
        const auto item = context.index(index);
        context.fail("expected an object name");
    }
}

}  // namespace

Json Codec<NotebookRemoteStatus::Current>::encode(const NotebookRemoteStatus::Current& current) {
    return kCurrentFields.encode(current);
}
// The table checks only that the fields are present and of the right type; the form of the
// identifiers is checked afterwards on the decoded values. A failure travels through the context,
// not through the returned value.
NotebookRemoteStatus::Current Codec<NotebookRemoteStatus::Current>::decode(const Json& node, DecodeContext& context) {
    auto current = kCurrentFields.decode(node, context);
    if (!backup::isUploadIdentifier(current.id)) {
        const auto scope = context.key("id");
        context.fail("expected an upload identifier");
    }
    if (!backup::isObjectName(current.manifest)) {
        const auto scope = context.key("manifest");
        context.fail("expected an object name");
    }
    requireObjectNames(current.objects, "objects", context);
    return current;
}

Json Codec<NotebookRemoteStatus>::encode(const NotebookRemoteStatus& status) {
    return kStatusFields.encode(status);
}
// No identifier check is needed here, since those in "current" are checked by the Codec of
// Current.
NotebookRemoteStatus Codec<NotebookRemoteStatus>::decode(const Json& node, DecodeContext& context) {
    return kStatusFields.decode(node, context);
}

Json Codec<Preparation>::encode(const Preparation& preparation) {
    return kPreparationFields.encode(preparation);
}
// The names in `missing` go into objectPath later, so a malformed one is refused here, while its
// position in the answer is still known.
Preparation Codec<Preparation>::decode(const Json& node, DecodeContext& context) {
    auto preparation = kPreparationFields.decode(node, context);
    requireObjectNames(preparation.missing, "missing", context);
    return preparation;
}

Json Codec<Challenge>::encode(const Challenge& challenge) {
    return kChallengeFields.encode(challenge);
}
// The challenge text is not checked for form: activateBody sends it back as a JSON string, not as
// a path segment.
Challenge Codec<Challenge>::decode(const Json& node, DecodeContext& context) {
    return kChallengeFields.decode(node, context);
}

}  // namespace rizi::json
