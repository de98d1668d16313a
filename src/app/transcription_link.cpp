/*
 * Turns the service's status and model errors into the workspace's own types. The status is
 * translated afresh on each call, with nothing cached here.
 */
#include "app/transcription_link.hpp"

namespace rizi::app {

TranscriptionStatus TranscriptionLink::status() const {
    using Kind = transcription::LocalTranscriptionStatus::Kind;
    const auto& status = service_.status();
    switch (status.kind) {
        case Kind::failed:
            // Only a failure carries the service's message; the other named kinds leave the text
            // empty.
            return {TranscriptionStatus::Kind::failed, status.message};
        case Kind::preparing:
            return {TranscriptionStatus::Kind::preparing, {}};
        case Kind::ready:
            return {TranscriptionStatus::Kind::ready, {}};
        case Kind::processingBacklog:
            return {TranscriptionStatus::Kind::processingBacklog, {}};
        case Kind::postSessionTranscription:
            return {TranscriptionStatus::Kind::postSessionTranscription, {}};
    }
    // Reached only if the kind matches no case above; it then counts as a failure.
    return {TranscriptionStatus::Kind::failed, status.message};
}

Task<Result<void, std::string>> TranscriptionLink::prepareModel() {
    auto prepared = co_await service_.prepareModel();
    if (!prepared) co_return fail(prepared.error().description());
    co_return Result<void, std::string>();
}

}  // namespace rizi::app
