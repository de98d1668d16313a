// The backup service's answers: a status (status, enroll, commit, activate), a preparation and
// a challenge, and a refusal's body under each status. Whatever decodes holds only identifiers
// that are safe as path segments, and writes back to what reads the same; a refusal is one of
// the known sentences or an expired upload, never a success.

#include "backup/backup_service_messages.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace rizi;

template <class T>
void requireRoundTrip(const T& value, const char* promise) {
    const auto text = json::dumpCompact(json::Codec<T>::encode(value));
    fuzz::require(text.hasValue(), promise);
    const auto again = json::decodeText<T>(*text);
    fuzz::require(again.hasValue() && *again == value, promise);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(fuzz::asText(data, size));
    if (const auto status = backup::decodeRemoteStatus(body)) {
        if (status->current) {
            fuzz::require(backup::objectPath(status->current->id, status->current->manifest).has_value(),
                          "a current upload names a sound upload and manifest");
            for (const auto& object : status->current->objects)
                fuzz::require(backup::isObjectName(object), "a current upload lists object names");
        }
        requireRoundTrip(*status, "a status writes back and reads the same");
    }
    if (const auto preparation = backup::decodePreparation(body)) {
        for (const auto& object : preparation->missing)
            fuzz::require(backup::isObjectName(object), "a preparation lists object names");
        requireRoundTrip(*preparation, "a preparation writes back and reads the same");
    }
    if (const auto challenge = backup::decodeChallenge(body)) {
        requireRoundTrip(*challenge, "a challenge writes back and reads the same");
    }
    for (const long status : {200L, 201L, 403L, 409L, 500L}) {
        const auto checked = backup::checkResponse(status, body);
        fuzz::require(checked.hasValue() == (status == 200), "only a 200 answer succeeds");
        if (!checked.hasValue()) {
            fuzz::require(checked.error().refusal() != nullptr || checked.error().is(backup::TransferError::expired),
                          "a refusal is a sentence or an expired upload");
        }
    }
    return 0;
}
