/*
 * Resolves a share over HTTP, downloads its encrypted blob and opens it. Both download methods
 * take the same path: check the link's version, call resolve, let checkedReply compare the answer
 * with that version and a size limit, download, compare the received size with the announced one,
 * then decrypt. They differ in where the data rests: version 2 passes through two staging files,
 * version 1 stays in memory. The methods are coroutines that read the shared dependencies after
 * they resume, so the service must outlive each running task.
 */
#include "sharing/share_link_service.hpp"

#include <utility>

#include "base/background.hpp"
#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/files.hpp"
#include "base/http_header_line.hpp"
#include "base/json.hpp"
#include "base/url.hpp"
#include "base/uuid.hpp"
#include "sharing/import_staging.hpp"

namespace rizi::sharing {
namespace {

namespace fs = std::filesystem;
using Link = DedoShareLinkError;
using json::Json;

// Above the blob, the staging folder keeps room for the decrypted file and 64 MiB more.
constexpr std::uint64_t kStagingHeadroom = 67'108'864;

// The four members, each by its snake-case name or its field name; both at once is no reply.
const Json* member(const Json& object, std::string_view snake, std::string_view camel) {
    const auto snakeFound = object.find(snake);
    const auto camelFound = object.find(camel);
    // A reply with both spellings could carry two different values, so it counts as missing
    // instead of one being preferred.
    if (snakeFound != object.end() && camelFound != object.end()) return nullptr;
    if (snakeFound != object.end()) return &*snakeFound;
    if (camelFound != object.end()) return &*camelFound;
    return nullptr;
}

std::optional<std::int64_t> integerMember(const Json& object, std::string_view snake, std::string_view camel) {
    const Json* value = member(object, snake, camel);
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    // An unsigned value above INT64_MAX would turn negative in the conversion below, so it is
    // refused here.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

// The reply of a resolve checked against what this road takes; the download address as given.
std::optional<std::string> checkedReply(const ResolveResult& reply, std::int64_t encryptionVersion,
                                        std::uint64_t sizeLimit) {
    // The encryption version must be the one the link itself named, so a version 2 link can't be
    // answered with a version 1 blob.
    if (reply.documentVersion != 1 || reply.encryptionVersion != encryptionVersion) return std::nullopt;
    // Testing for less than 1 first keeps a negative size from becoming a huge number in the cast.
    // Zero is refused too; a size equal to the limit passes.
    if (reply.encryptedSizeBytes < 1 || static_cast<std::uint64_t>(reply.encryptedSizeBytes) > sizeLimit) {
        return std::nullopt;
    }
    const auto address = url::parse(reply.downloadUrl);
    if (!address || http::lowercaseASCII(address->scheme) != "https" || address->host.empty()) return std::nullopt;
    return reply.downloadUrl;
}

// A minute to start, and enough beyond it for a slow line (about 1 Mbit/s) to bring the blob.
std::chrono::milliseconds downloadTimeout(std::uint64_t size) {
    // 131,072 bytes a second is 1 Mibit/s. A blob of 100 MiB (104,857,600 bytes) adds 800 seconds
    // to the first 60, so it gets 860; the division drops a started second.
    return std::chrono::seconds(60) + std::chrono::seconds(size / 131'072);
}

bool isSuccess(long status) {
    return status >= 200 && status <= 299;
}

}  // namespace

std::optional<ResolveResult> decodeResolveReply(std::string_view body) {
    const auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto result = parsed->find("result");
    if (result == parsed->end() || !result->is_object()) return std::nullopt;
    const Json* address = member(*result, "download_url", "downloadUrl");
    const auto documentVersion = integerMember(*result, "document_version", "documentVersion");
    const auto encryptionVersion = integerMember(*result, "encryption_version", "encryptionVersion");
    const auto size = integerMember(*result, "encrypted_size_bytes", "encryptedSizeBytes");
    // Only presence and type are settled here. Versions, size range and address are judged later
    // by checkedReply, so a direct caller of resolve gets them unjudged.
    if (address == nullptr || !address->is_string() || !documentVersion || !encryptionVersion || !size) {
        return std::nullopt;
    }
    return ResolveResult{address->get<std::string>(), *documentVersion, *encryptionVersion, *size};
}

// Only the staging folder gets its default here, and any failure of that default is reported as
// locked. The client, the token provider and the capacity function are used without a test, so the
// caller must supply the first two and leave the third set.
DedoShareLinkService::DedoShareLinkService(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    if (!dependencies_.stagingDirectory) {
        dependencies_.stagingDirectory = []() -> Result<fs::path, sealing::VaultError> {
            auto directory = sharing::stagingDirectory();
            if (!directory) return fail(sealing::VaultError::locked);
            return std::move(*directory);
        };
    }
}

DedoShareLinkError DedoShareLinkService::statusError(long status, std::string_view function) {
    switch (status) {
        case 401:
            return Link::notAuthenticated;
        case 404:
            // For the resolve function a 404 speaks of the share; for any other function name it
            // is read as the service being away.
            return function == kShareResolveFunction ? Link::unavailable : Link::serviceUnavailable;
        case 410:
            return Link::expired;
        case 413:
            return Link::tooLarge;
        case 422:
            return Link::unsupportedFormat;
        default:
            return Link::server;
    }
}

// Sends the share ID to the backend and decodes the answer. The token comes first and the notebook
// is asked after that wait, because its state may change while the coroutine is suspended.
Task<Result<ResolveResult, ShareRoadError>> DedoShareLinkService::resolve(std::string shareID) const {
    auto token = co_await dependencies_.tokenProvider();
    if (!token) co_return fail(linkError(Link::notAuthenticated));
    const auto address = dependencies_.baseURL + "/" + std::string(kShareResolveFunction);
    // The parsed form is not kept; this only stops a malformed base URL before a request is built
    // from it.
    if (!url::parse(address)) co_return fail(linkError(Link::server));
    // The notebook's key guards the clinical road: nothing is sent while it is locked.
    if (dependencies_.notebookUnlocked && !dependencies_.notebookUnlocked()) co_return fail(linkError(Link::network));
    http::Request request{.method = "POST",
                          .url = address,
                          .headers = {{"Authorization", "Bearer " + *token},
                                      {"apikey", dependencies_.anonKey},
                                      {"Content-Type", "application/json"},
                                      {"Accept", "application/json"}},
                          .body = Json{{"share_id", http::lowercaseASCII(shareID)}}.dump()};
    // The header already holds its own copy of the token, so this wipe must stay below the
    // building of the request.
    crypto::wipe(*token);
    auto answer = co_await dependencies_.client->send(std::move(request));
    // No answer at all is a network error; an answer with a bad status goes through statusError
    // instead.
    if (!answer) co_return fail(linkError(Link::network));
    if (!isSuccess(answer->status)) co_return fail(linkError(statusError(answer->status, kShareResolveFunction)));
    auto reply = decodeResolveReply(answer->body);
    if (!reply) co_return fail(linkError(Link::server));
    co_return std::move(*reply);
}

// The route is taken by value, so the coroutine owns its key across every suspension and wipes it
// with the frame.
Task<Result<fs::path, ShareRoadError>> DedoShareLinkService::downloadAndDecrypt(DedoShareRoute route) const {
    if (route.version != 2) co_return fail(linkError(Link::unsupportedFormat));
    auto resolved = co_await resolve(route.shareID.toLowerString());
    if (!resolved) co_return fail(std::move(resolved).error());
    const auto address = checkedReply(*resolved, 2, kMaxShareBlobV2Size);
    if (!address) co_return fail(linkError(Link::unsupportedFormat));
    const auto size = static_cast<std::uint64_t>(resolved->encryptedSizeBytes);

    const auto directory = dependencies_.stagingDirectory();
    if (!directory) co_return fail(ShareRoadError{directory.error()});
    if (!files::ensureDirectory(*directory)) co_return fail(linkError(Link::integrityFailure));
    const auto available = dependencies_.availableCapacity(*directory);
    // Room for blob and decrypted file side by side: 100 MiB announced needs 2 * 100 + 64 = 264
    // MiB. When the capacity can't be told, the download goes ahead.
    if (available && *available < 2 * size + kStagingHeadroom) {
        co_return fail(ShareRoadError{DedoSessionImportError::of(DedoSessionImportError::Kind::insufficientStorage)});
    }

    // Fresh random names keep downloads that run at the same time from meeting in one file.
    const auto blob = *directory / (Uuid::random().toString() + ".enc");
    const auto bundle = *directory / (Uuid::random().toString() + ".dedo");
    std::function<void(std::uint64_t)> progress;
    if (dependencies_.progress) {
        // `size` is copied into the callback, which reports the announced size as the total.
        progress = [report = dependencies_.progress, size](std::uint64_t received) { report(received, size); };
    }
    // The body goes straight into a new owner-only file in the private staging folder and stops
    // one byte past the announced size; the client removes it on any failure.
    http::Request request{.url = *address,
                          .timeout = downloadTimeout(size),
                          .replyLimit = static_cast<std::size_t>(size),
                          .bodyFile = blob,
                          .progress = std::move(progress)};
    auto answer = co_await dependencies_.client->send(std::move(request));
    if (!answer) {
        // tooLarge here means more bytes than the reply announced, so the blob contradicts its
        // description and counts as damaged, not as an oversized share.
        co_return fail(
            linkError(answer.error().kind == http::ErrorKind::tooLarge ? Link::integrityFailure : Link::network));
    }
    std::error_code sizeError;
    // replyLimit caps the body but lets a short one through, so the size on disk must match
    // exactly. The error_code form reports a missing file without throwing.
    const auto downloaded = fs::file_size(blob, sizeError);
    if (!isSuccess(answer->status) || sizeError || downloaded != size) {
        static_cast<void>(files::removeFile(blob));
        co_return fail(linkError(Link::integrityFailure));
    }

    // Fetched before the switch to the worker, as the lambda is no coroutine and can't await it;
    // the token carries a cancellation into the decryption.
    const auto context = co_await currentTaskContext();
    Executor& worker = dependencies_.decryptExecutor ? *dependencies_.decryptExecutor : backgroundExecutor();
    // The lambda borrows locals of this coroutine, which holds good only because the work is
    // awaited right here.
    auto decrypted = co_await runOn(worker, [&]() -> Result<void, ShareRoadError> {
        // Cancellation becomes an ordinary failure, so control still reaches the file removals
        // below.
        try {
            return decryptShareBundleFile(blob, bundle, route, context.token);
        } catch (const CancelledError&) {
            return fail(linkError(Link::integrityFailure));
        }
    });
    // The encrypted blob goes in either case; the output goes only on failure, since it may be
    // half written. After success the file belongs to the caller.
    static_cast<void>(files::removeFile(blob));
    if (!decrypted) {
        static_cast<void>(files::removeFile(bundle));
        co_return fail(std::move(decrypted).error());
    }
    co_return bundle;
}

Task<Result<SecureBytes, ShareRoadError>> DedoShareLinkService::downloadAndDecryptV1(DedoShareRoute route) const {
    if (route.version != 1) co_return fail(linkError(Link::unsupportedFormat));
    auto resolved = co_await resolve(route.shareID.toLowerString());
    if (!resolved) co_return fail(std::move(resolved).error());
    const auto address = checkedReply(*resolved, 1, kMaxShareBlobV1Size);
    if (!address) co_return fail(linkError(Link::unsupportedFormat));
    const auto size = static_cast<std::uint64_t>(resolved->encryptedSizeBytes);
    // Asked again although resolve has asked already: the notebook may have been locked during
    // that request.
    if (dependencies_.notebookUnlocked && !dependencies_.notebookUnlocked()) co_return fail(linkError(Link::network));
    http::Request request{.url = *address, .replyLimit = static_cast<std::size_t>(size)};
    auto answer = co_await dependencies_.client->send(std::move(request));
    if (!answer) {
        co_return fail(
            linkError(answer.error().kind == http::ErrorKind::tooLarge ? Link::integrityFailure : Link::network));
    }
    if (!isSuccess(answer->status)) co_return fail(linkError(Link::network));
    // The limit above stops a longer body, and this comparison catches a shorter one before
    // decryption.
    if (answer->body.size() != size) co_return fail(linkError(Link::integrityFailure));
    auto opened = decryptShareV1(encoding::asBytes(answer->body), route);
    // Must follow the decryption, which reads these same bytes through a view.
    crypto::wipe(answer->body);
    if (!opened) co_return fail(linkError(opened.error()));
    co_return std::move(*opened);
}

}  // namespace rizi::sharing
