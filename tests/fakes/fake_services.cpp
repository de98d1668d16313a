// The maker's services, faked on 127.0.0.1 over TLS for tests and local development: the
// hosted identity provider (authorize, token with PKCE, userInfo, revoke and the service
// interface), the account service (legal status and acceptance, account deletion, the notebook
// backup of fake_backup_service.hpp, kept in --backup-dir or "backup" beside the certificate), the
// product-analytics ingestion, and the language-model service (completions and insight jobs).
//
//   rizi-fake-services --cert FILE --key FILE --issuer URL [--port-file FILE] [--port N] [--baa-text FILE]
//                      [--backup-dir DIR]
//
// It prints "listening <port>" when ready. Every request is logged and can be read back
// from GET /__fake/log, each with when it arrived ("arrived_ms", since the fake started) and how
// many requests it found in flight, itself included ("in_flight"); POST /__fake/script queues
// scripted answers (status, body, headers, delay) that take precedence over the default
// behaviour for a method and a path, or for every path that begins with it ("path_prefix":
// true, for paths that end in an identifier the client makes); POST /__fake/state changes the
// signed-in user, the legal requirements and token lifetimes, the completion output
// ({"completion": {"output", "model", "outputs": {completion type: output}}}; a card's type may
// carry its format, "custom_insight_card.checklist") and how many polls
// an insight job stays running ({"insight_jobs": {"running_polls": n}}) and the practice
// agreement ({"baa": {"version", "document_text"}}: the current agreement; "forget": true drops
// every receipt). A speaker decision
// without an output of its own answers each predicate the request asks with its probability in
// "completion": {"speaker_probabilities": {"speaker_0_therapist": 0.97, ...}}, or 0.5 (nobody named); a fact analysis
// without one proposes one fact from the first words of the first transcript line, with the catalogue's first emoji,
// and an emoji choice without one picks the catalogue's first entry.
//
// Shared sessions: POST /__fake/share registers a share ({"share_id", "blob_file": a blob made by
// tests/sharing/make_share_blob.py, "encryption_version", and optionally "document_version",
// "encrypted_size_bytes" (else the file's size) and "status" to answer instead); POST
// /__fake/access-token issues a signed-in user's access token. The backend's POST
// /functions/v1/dedo-share-resolve wants a valid bearer token and an "apikey" (401 otherwise),
// answers 404 for an unknown share and else {"result": {download_url, document_version,
// encryption_version, encrypted_size_bytes}}; the download address, GET /storage/v1/shares/<id> on
// the same host, streams the blob file.
//
// The weather provider: GET /v1/weather/current?latitude=…&longitude=… answers a clear day
// observed now (tests script other skies).
//
// The update feed: POST /__fake/update sets the feed's text ({"feed": text, served as it is at GET
// /updates/feed.json, 404 until set) and the archives it may name ({"archives": {name: file}},
// streamed at GET /updates/archives/<name>).
//
// The practice agreement: POST /auth/legal/baa/status answers the current version, its document
// hash and the account's receipt (null when it has none); POST /auth/legal/baa/accept checks the
// body member by member (400 for anything else), answers 409 for another version or hash, and
// issues a receipt, the same one again for a repeated "request_id". The agreement starts as the
// file given with --baa-text, or the program's own resource when none is given.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_backup_service.hpp"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::system_clock;

// The loop variable is unsigned so that bytes above 127 do not turn into negative indexes.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// The text is twice as long as the count: 16 bytes give 32 digits, 24 give 48.
std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
    return hex(raw);
}

// Produces the unpadded, URL-friendly form used in the ID token and in the code challenge
// comparison. A 32-byte digest encodes to 44 characters, and dropping the one "=" leaves 43.
std::string base64url(std::string_view bytes) {
    // EVP_EncodeBlock writes a terminating zero after the text, which needs the extra byte; the
    // resize below removes it again.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    encoded.resize(static_cast<std::size_t>(length));
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    for (char& c : encoded) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return encoded;
}

// Returns the 32 raw bytes, not digits; callers pass them on to hex or base64url. Building the
// string from pointer and length keeps zero bytes inside the digest.
std::string sha256(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return {reinterpret_cast<char*>(digest), sizeof(digest)};
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

// The one user who is signed in at a time. The sub is the key under which receipts, deletions and
// backups are kept, so changing it through the state request switches to another account.
struct User {
    std::string sub = "8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14";
    std::string email = "clinician@example.test";
    std::string name = "Ada Example";
};

// What authorize saw and token must find again. The nonce is not compared but copied into the ID
// token.
struct PendingCode {
    std::string clientID;
    std::string redirectURI;
    std::string challenge;
    std::string nonce;
};

// The sub is fixed when the token is issued, so a later change of user does not move existing
// tokens. expiresAt is in Unix seconds, and 0 marks a token as expired.
struct AccessToken {
    std::string sub;
    std::int64_t expiresAt = 0;
};

// An insight job the client submitted under its own identifier.
struct InsightJob {
    std::string completionType;
    // Fixed at submission because a later GET has no body from which the format could be read.
    std::string outputKey;
    int polls = 0;
    std::optional<Json> result;  // the answer, once finished
};

struct Share {
    std::string blobFile;
    std::int64_t documentVersion = 1;
    std::int64_t encryptionVersion = 2;
    // When set, it is reported instead of the file's real size, so a test can announce a size that
    // does not match.
    std::optional<std::int64_t> encryptedSizeBytes;
    // Any value but 200 makes resolveShare answer that status with an error instead of the share.
    int status = 200;
};

constexpr std::string_view kShareBlobsPrefix = "/storage/v1/shares/";
constexpr std::string_view kUpdateFeedPath = "/updates/feed.json";
constexpr std::string_view kUpdateArchivesPrefix = "/updates/archives/";

struct Scripted {
    std::string method;
    std::string path;
    int status = 200;
    std::string body;
    std::map<std::string, std::string> headers;
    int delayMs = 0;
    // How many matching requests the script still answers before it is removed.
    int times = 1;
    bool pathPrefix = false;

    // The path is compared without the query. With pathPrefix, "/v1/insight-jobs/" also matches
    // "/v1/insight-jobs/abc"; without it, the paths must be equal.
    [[nodiscard]] bool matches(const httplib::Request& request) const {
        if (method != request.method) return false;
        return pathPrefix ? request.path.rfind(path, 0) == 0 : path == request.path;
    }
};

// Requests run on several threads, so mutable state is guarded by mutex_. handle and the two
// file-serving methods take the lock for short stretches, control for its whole run. The methods
// reached through serve expect it held and must not lock again, because std::mutex is not
// recursive.
class FakeServices {
public:
    // Constructing backup_ creates its folders and loads stored notebooks, so file system errors
    // can surface here as exceptions.
    FakeServices(std::string issuer, std::string agreementText, std::filesystem::path backupFolder)
        : issuer_(std::move(issuer)), agreementText_(std::move(agreementText)), backup_(std::move(backupFolder)) {}

    // Control requests are answered first and are neither logged, counted nor scripted. Other
    // requests are logged, then answered by the first matching script, by a file stream, or by
    // serve.
    void handle(const httplib::Request& request, httplib::Response& response) {
        if (request.path.rfind("/__fake/", 0) == 0) {
            control(request, response);
            return;
        }
        // Counted until the answer is written, a scripted delay included.
        struct InFlight {
            std::atomic<int>& count;
            // The destructor lowers the count on each way out, exceptions included. The count
            // rises before the lock is requested, so requests waiting for the lock are included.
            explicit InFlight(std::atomic<int>& count) : count(count) { ++count; }
            ~InFlight() { --count; }
        } inFlight(inFlight_);
        std::optional<Scripted> scripted;
        {
            std::lock_guard lock(mutex_);
            auto entry = logEntry(request);
            // Measured while the lock is held, so the times in the log do not run backwards. They
            // come from a steady clock and are unaffected by changes to the system time.
            entry["arrived_ms"] =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_)
                    .count();
            entry["in_flight"] = inFlight_.load();
            log_.push_back(std::move(entry));
            // Scripts are tried in the order they were queued. With "times" 2 the first match
            // leaves 1 and the second removes the script; a value of 0 still answers once, since
            // the count is lowered before it is tested.
            for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
                if (it->matches(request)) {
                    // Copied because the entry may be erased on the next line, and because the
                    // answer is written after the lock is released.
                    scripted = *it;
                    if (--it->times <= 0) scripts_.erase(it);
                    break;
                }
            }
        }
        // Files are served before the lock is taken below, so a long download does not hold up
        // other requests. A script for the same path still wins.
        if (!scripted && request.method == "GET" && request.path.rfind(kShareBlobsPrefix, 0) == 0) {
            serveShareBlob(request, response);
            return;
        }
        if (!scripted && request.method == "GET" && request.path.rfind(kUpdateArchivesPrefix, 0) == 0) {
            serveUpdateArchive(request, response);
            return;
        }
        if (scripted) {
            // Sleeps without the lock, so a delayed answer does not block other requests, which
            // can then see it in flight.
            if (scripted->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(scripted->delayMs));
            response.status = scripted->status;
            for (const auto& [name, value] : scripted->headers) response.set_header(name, value);
            // The map distinguishes upper and lower case, so a script must spell "Content-Type"
            // exactly this way to replace the JSON default.
            const auto type =
                scripted->headers.count("Content-Type") ? scripted->headers["Content-Type"] : "application/json";
            response.set_content(scripted->body, type.c_str());
            return;
        }
        std::lock_guard lock(mutex_);
        serve(request, response);
    }

private:
    // Header names are lowercased so tests can look them up however the client wrote them. When a
    // header or query name is repeated, the last value stays.
    static Json logEntry(const httplib::Request& request) {
        Json headers = Json::object();
        for (const auto& [name, value] : request.headers) {
            std::string lower = name;
            // The cast to unsigned char is required: std::tolower is undefined for negative values
            // other than EOF.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            headers[lower] = value;
        }
        Json query = Json::object();
        for (const auto& [name, value] : request.params) query[name] = value;
        return Json{{"method", request.method}, {"path", request.path}, {"query", query},
                    {"headers", headers},       {"body", request.body}, {"body_size", request.body.size()}};
    }

    // Holds the lock throughout, so a state change is seen whole by the next request. Malformed
    // JSON or a missing required member throws, and the guard then releases the mutex.
    void control(const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (request.path == "/__fake/log" && request.method == "GET") {
            // Object uploads are binary: their bytes are logged as replaced text, their size exactly.
            response.set_content(Json(log_).dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
        } else if (request.path == "/__fake/script" && request.method == "POST") {
            const auto body = Json::parse(request.body);
            Scripted scripted;
            scripted.method = body.value("method", "GET");
            // The path is the one required member. By default a script answers one GET with status
            // 200 and an empty body.
            scripted.path = body.at("path").get<std::string>();
            scripted.status = body.value("status", 200);
            // The body must be given as a JSON string, even when the scripted answer is itself
            // JSON; an object here throws.
            scripted.body = body.value("body", "");
            scripted.delayMs = body.value("delay_ms", 0);
            scripted.times = body.value("times", 1);
            scripted.pathPrefix = body.value("path_prefix", false);
            if (body.contains("headers")) {
                for (const auto& [name, value] : body["headers"].items())
                    scripted.headers[name] = value.get<std::string>();
            }
            // Appended at the end, so two scripts for the same path answer one after the other.
            scripts_.push_back(std::move(scripted));
            response.set_content("{}", "application/json");
        } else if (request.path == "/__fake/state" && request.method == "POST") {
            const auto body = Json::parse(request.body);
            if (body.contains("user")) {
                // Members that are left out keep their value. Tokens issued before keep the sub
                // they were issued with.
                user_.sub = body["user"].value("sub", user_.sub);
                user_.email = body["user"].value("email", user_.email);
                user_.name = body["user"].value("name", user_.name);
            }
            termsRequired_ = body.value("terms_of_use_required", termsRequired_);
            privacyRequired_ = body.value("privacy_policy_required", privacyRequired_);
            expiresIn_ = body.value("expires_in", expiresIn_);
            if (body.contains("completion")) {
                const auto& completion = body["completion"];
                completionOutput_ = completion.value("output", completionOutput_);
                completionModel_ = completion.value("model", completionModel_);
                // The table is replaced as a whole, not merged, so an output set earlier
                // disappears unless it is sent again.
                if (completion.contains("outputs")) completionOutputs_ = completion["outputs"];
                if (completion.contains("speaker_probabilities")) {
                    speakerProbabilities_ = completion["speaker_probabilities"];
                }
            }
            if (body.contains("baa")) {
                const auto& baa = body["baa"];
                // Changing the version or the text makes agreementAccept refuse clients that still
                // hold the old one. Stored receipts stay as they were unless "forget" is sent.
                agreementVersion_ = baa.value("version", agreementVersion_);
                agreementText_ = baa.value("document_text", agreementText_);
                if (baa.value("forget", false)) agreementReceipts_.clear();
            }
            if (body.contains("backup")) backup_.setState(body["backup"]);
            if (body.contains("insight_jobs")) {
                runningPolls_ = body["insight_jobs"].value("running_polls", runningPolls_);
            }
            if (body.value("expire_access_tokens", false)) {
                // The tokens stay in the map but fail the check in subjectOf. Refresh tokens are
                // untouched, so a client can still obtain a new access token.
                for (auto& [token, access] : accessTokens_) access.expiresAt = 0;
            }
            response.set_content("{}", "application/json");
        } else if (request.path == "/__fake/share" && request.method == "POST") {
            const auto body = Json::parse(request.body);
            Share share;
            share.blobFile = body.at("blob_file").get<std::string>();
            share.documentVersion = body.value("document_version", share.documentVersion);
            share.encryptionVersion = body.value("encryption_version", share.encryptionVersion);
            if (body.contains("encrypted_size_bytes"))
                share.encryptedSizeBytes = body["encrypted_size_bytes"].get<std::int64_t>();
            share.status = body.value("status", share.status);
            // Registering the same identifier again replaces the earlier share.
            shares_[body.at("share_id").get<std::string>()] = share;
            response.set_content("{}", "application/json");
        } else if (request.path == "/__fake/update" && request.method == "POST") {
            const auto body = Json::parse(request.body);
            updateFeed_ = body.at("feed").get<std::string>();
            // The archives belong to the feed sent with them; names from an earlier update stop
            // resolving.
            updateArchives_.clear();
            // Kept in a named variable because items() refers to its object, and a temporary would
            // be gone before the loop runs.
            const auto archives = body.value("archives", Json::object());
            for (const auto& [name, file] : archives.items()) {
                updateArchives_[name] = file.get<std::string>();
            }
            response.set_content("{}", "application/json");
        } else if (request.path == "/__fake/access-token" && request.method == "POST") {
            // Uses the same path as a sign-in, so the token carries the current user and the
            // configured lifetime.
            response.set_content(Json{{"access_token", issueAccessToken()}}.dump(), "application/json");
        } else if (request.path == "/__fake/reset" && request.method == "POST") {
            // Clears the log and the queued scripts and nothing else: user, tokens, receipts,
            // shares, jobs and backups carry over to the next test.
            log_.clear();
            scripts_.clear();
            response.set_content("{}", "application/json");
        } else {
            response.status = 404;
        }
    }

    // Picks a handler by method and path, with mutex_ already held by handle. What matches no line
    // ends in the 404 at the bottom.
    void serve(const httplib::Request& request, httplib::Response& response) {
        const auto& path = request.path;
        const auto& method = request.method;
        if (method == "GET" && path == "/oauth2/authorize") return authorize(request, response);
        if (method == "POST" && path == "/oauth2/token") return token(request, response);
        if (method == "GET" && path == "/oauth2/userInfo") return userInfo(request, response);
        if (method == "POST" && path == "/oauth2/revoke") return revoke(request, response);
        // The identity service has one address for its operations, so the header, not the path,
        // tells which one is meant.
        if (method == "POST" && path == "/" && request.has_header("X-Amz-Target"))
            return identityService(request, response);
        if (method == "POST" && (path == "/auth/legal/status" || path == "/auth/legal/accept"))
            return legal(request, response);
        if (method == "POST" && path == "/auth/legal/baa/status") return agreementStatus(request, response);
        if (method == "POST" && path == "/auth/legal/baa/accept") return agreementAccept(request, response);
        if (method == "POST" && path == "/auth/delete-account") return deleteAccount(request, response);
        if (method == "POST" && path == "/track") return analyticsIngestion(request, response);
        // The backup service checks methods itself and also receives requests without a valid
        // token, as an empty account, which it answers with 401.
        if (path.rfind(rizi::fakes::FakeBackupService::kPrefix, 0) == 0)
            return backup_.serve(request, response, bearerSubject(request));
        if (method == "POST" && path == "/v1/completion") return completion(request, response);
        if (method == "GET" && path == "/v1/weather/current") return currentWeather(request, response);
        if (method == "POST" && path == "/functions/v1/dedo-share-resolve") return resolveShare(request, response);
        if ((method == "POST" || method == "GET") && path.rfind(kInsightJobsPrefix, 0) == 0)
            return insightJob(request, response);
        // Until a feed is set the condition fails and the request falls through to the 404 below.
        if (method == "GET" && path == kUpdateFeedPath && updateFeed_) {
            return response.set_content(*updateFeed_, "application/json");
        }
        response.status = 404;
        response.set_content(R"({"message":"Not Found"})", "application/json");
    }

    void resolveShare(const httplib::Request& request, httplib::Response& response) {
        // Both credentials are needed: a live access token of the signed-in user and an "apikey"
        // header, whose value is not compared with anything.
        if (!bearerSubject(request) || request.get_header_value("apikey").empty()) {
            return reply(response, 401, {{"error", "unauthorized"}});
        }
        Json body;
        try {
            body = Json::parse(request.body);
        } catch (const std::exception&) {
            return reply(response, 400, {{"error", "bad request"}});
        }
        // The body must consist of "share_id" alone; one additional member is enough for a 400.
        if (!body.is_object() || body.size() != 1 || !body.contains("share_id") || !body["share_id"].is_string()) {
            return reply(response, 400, {{"error", "bad request"}});
        }
        const auto found = shares_.find(body["share_id"].get<std::string>());
        if (found == shares_.end()) return reply(response, 404, {{"error", "not found"}});
        const Share& share = found->second;
        if (share.status != 200) return reply(response, share.status, {{"error", "refused"}});
        // With an error code passed in, a missing blob file does not throw. file_size is evaluated
        // even when a size was configured, since value_or takes its argument ready made.
        std::error_code ignored;
        const auto size = share.encryptedSizeBytes.value_or(
            static_cast<std::int64_t>(std::filesystem::file_size(share.blobFile, ignored)));
        // The download address is built from the Host header, so it leads back to the port the
        // client used, including one picked by the system. The identifier is appended as
        // registered.
        reply(response, 200,
              {{"result",
                {{"download_url",
                  "https://" + request.get_header_value("Host") + std::string(kShareBlobsPrefix) + found->first},
                 {"document_version", share.documentVersion},
                 {"encryption_version", share.encryptionVersion},
                 {"encrypted_size_bytes", size}}}});
    }

    // Streams the blob file a piece at a time, outside the fake's lock: a blob may be hundreds of MiB.
    void serveShareBlob(const httplib::Request& request, httplib::Response& response) {
        std::string file;
        {
            // The lock covers just the lookup; the path is copied out before streaming. An unknown
            // share leaves it empty, which serveFile answers with 404.
            std::lock_guard lock(mutex_);
            const auto found = shares_.find(request.path.substr(kShareBlobsPrefix.size()));
            if (found != shares_.end()) file = found->second.blobFile;
        }
        serveFile(file, response);
    }

    void serveUpdateArchive(const httplib::Request& request, httplib::Response& response) {
        std::string file;
        {
            // Same pattern as for share blobs: copy the path under the lock, then stream without
            // it.
            std::lock_guard lock(mutex_);
            const auto found = updateArchives_.find(request.path.substr(kUpdateArchivesPrefix.size()));
            if (found != updateArchives_.end()) file = found->second;
        }
        serveFile(file, response);
    }

    // Answers 404 for an empty path or a file whose size cannot be read. Otherwise the content is
    // read in pieces while it is being sent.
    static void serveFile(const std::string& file, httplib::Response& response) {
        std::error_code failed;
        const auto size = file.empty() ? 0 : std::filesystem::file_size(file, failed);
        if (file.empty() || failed) {
            response.status = 404;
            return;
        }
        // The provider runs after this method has returned, so the lambda shares ownership of the
        // stream and keeps it open until the response is done.
        auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
        response.set_content_provider(size, "application/octet-stream",
                                      [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          // One call sends at most 1 MiB, and httplib calls again
                                          // with the next offset until the announced size is
                                          // reached. A file of 2.5 MiB takes three calls.
                                          std::vector<char> buffer(std::min<std::size_t>(length, 1 << 20));
                                          stream->seekg(static_cast<std::streamoff>(offset));
                                          stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                          // Returning false ends the transfer, either because the
                                          // file yielded no bytes or because the client stopped
                                          // accepting them.
                                          return stream->gcount() > 0 &&
                                                 sink.write(buffer.data(), static_cast<std::size_t>(stream->gcount()));
                                      });
    }

    static void reply(httplib::Response& response, int status, const Json& body) {
        response.status = status;
        response.set_content(body.dump(), "application/json");
    }

    // Decodes a URL-encoded form body with the parser httplib uses for query strings. It lives in
    // the library's detail namespace, which is internal, so check it when updating httplib.
    static httplib::Params form(const httplib::Request& request) {
        httplib::Params params;
        httplib::detail::parse_query_text(request.body, params);
        return params;
    }
    // A missing field reads as an empty string, so callers need no separate check for absence.
    static std::string param(const httplib::Params& params, const std::string& name) {
        const auto found = params.find(name);
        return found == params.end() ? std::string() : found->second;
    }

    // The user whose valid access token the request carries as a bearer token.
    std::optional<std::string> bearerSubject(const httplib::Request& request) const {
        // The scheme is matched with its exact capitals and one space; the token starts after
        // those 7 characters.
        const auto header = request.get_header_value("Authorization");
        if (header.rfind("Bearer ", 0) != 0) return std::nullopt;
        return subjectOf(header.substr(7));
    }
    // A token counts while it is known, unexpired and its account is not deleted. It is refused
    // from the second it expires: issued at 1000 with a lifetime of 60, it works through 1059.
    std::optional<std::string> subjectOf(const std::string& token) const {
        const auto found = accessTokens_.find(token);
        if (found == accessTokens_.end() || found->second.expiresAt <= nowSeconds()) return std::nullopt;
        if (deleted_.count(found->second.sub)) return std::nullopt;
        return found->second.sub;
    }
    // Tokens are opaque random text, valid solely through their entry in accessTokens_. Expired
    // entries stay in the map.
    std::string issueAccessToken() {
        const auto token = "access-" + randomHex(24);
        accessTokens_[token] = AccessToken{user_.sub, nowSeconds() + expiresIn_};
        return token;
    }
    // Builds a JWT from three base64url parts joined by dots: header, claims and an HMAC-SHA-256
    // over the first two.
    std::string idToken(const std::string& clientID, const std::string& nonce) const {
        const Json header = {{"alg", "HS256"}, {"typ", "JWT"}};
        Json claims = {
            {"iss", issuer_},     {"aud", clientID},   {"sub", user_.sub},    {"email", user_.email},
            {"name", user_.name}, {"token_use", "id"}, {"iat", nowSeconds()}, {"exp", nowSeconds() + expiresIn_}};
        // Present after a sign-in that sent one; the refresh grant passes an empty nonce, and the
        // claim is left out.
        if (!nonce.empty()) claims["nonce"] = nonce;
        // The signature covers the encoded text, so the JSON must not be serialised again
        // afterwards: a different spacing or order would no longer match it.
        const auto signingInput = base64url(header.dump()) + "." + base64url(claims.dump());
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int macLength = 0;
        const std::string key = "fake-identity-provider";
        HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac, &macLength);
        // The length is passed along because the mac may contain zero bytes and fills 32 bytes of
        // the larger buffer.
        return signingInput + "." + base64url({reinterpret_cast<char*>(mac), macLength});
    }

    void authorize(const httplib::Request& request, httplib::Response& response) {
        const auto get = [&](const char* name) { return request.get_param_value(name); };
        // A missing parameter reads as empty and is refused. Only the code flow with an S256
        // challenge is supported.
        if (get("response_type") != "code" || get("client_id").empty() || get("redirect_uri").empty() ||
            get("state").empty() || get("code_challenge").empty() || get("code_challenge_method") != "S256") {
            reply(response, 400, {{"error", "invalid_request"}});
            return;
        }
        // There is no login page: a well-formed request is redirected at once with a code for the
        // current user.
        const auto code = randomHex(16);
        codes_[code] = PendingCode{get("client_id"), get("redirect_uri"), get("code_challenge"), get("nonce")};
        // The state is the client's own text and is encoded to survive the trip. The address is
        // followed by "?", so it is expected to have no query of its own.
        const auto location =
            get("redirect_uri") + "?code=" + code + "&state=" + httplib::detail::encode_query_param(get("state"));
        response.set_redirect(location, 302);
    }

    void token(const httplib::Request& request, httplib::Response& response) {
        const auto params = form(request);
        const auto grant = param(params, "grant_type");
        if (grant == "authorization_code") {
            const auto found = codes_.find(param(params, "code"));
            if (found == codes_.end()) {
                reply(response, 400, {{"error", "invalid_grant"}});
                return;
            }
            // Copied before the erase, which destroys the entry that found points to.
            const PendingCode pending = found->second;
            codes_.erase(found);  // single use, whatever happens next
            // The client proves it started the sign-in by sending the verifier: its SHA-256 in
            // base64url must equal the stored challenge. Client and redirect address must match
            // those sent to authorize.
            const bool matches = pending.clientID == param(params, "client_id") &&
                                 pending.redirectURI == param(params, "redirect_uri") &&
                                 base64url(sha256(param(params, "code_verifier"))) == pending.challenge;
            if (!matches) {
                reply(response, 400, {{"error", "invalid_grant"}});
                return;
            }
            const auto refresh = "refresh-" + randomHex(24);
            refreshTokens_.insert(refresh);
            reply(response, 200,
                  {{"id_token", idToken(pending.clientID, pending.nonce)},
                   {"access_token", issueAccessToken()},
                   {"refresh_token", refresh},
                   {"expires_in", expiresIn_},
                   {"token_type", "Bearer"}});
        } else if (grant == "refresh_token") {
            // Refresh tokens are not tied to a user, so deletion is checked against the one
            // currently signed in.
            if (!refreshTokens_.count(param(params, "refresh_token")) || deleted_.count(user_.sub)) {
                reply(response, 400, {{"error", "invalid_grant"}});
                return;
            }
            // No new refresh token is issued and the old one is not removed, so the client goes on
            // using it.
            reply(response, 200,
                  {{"id_token", idToken(param(params, "client_id"), "")},
                   {"access_token", issueAccessToken()},
                   {"expires_in", expiresIn_},
                   {"token_type", "Bearer"}});
        } else {
            reply(response, 400, {{"error", "unsupported_grant_type"}});
        }
    }

    // The token only decides whether to answer; the details are those of the user currently
    // configured.
    void userInfo(const httplib::Request& request, httplib::Response& response) {
        const auto subject = bearerSubject(request);
        if (!subject) {
            reply(response, 401, {{"error", "invalid_token"}});
            return;
        }
        reply(response, 200,
              {{"sub", user_.sub}, {"email", user_.email}, {"name", user_.name}, {"username", "google_1"}});
    }

    // Answers 200 for unknown tokens too. Access tokens are not affected and keep working until
    // they expire.
    void revoke(const httplib::Request& request, httplib::Response& response) {
        refreshTokens_.erase(param(form(request), "token"));
        response.status = 200;
    }

    // Errors are answered with status 400 and named in "__type", so clients must read the body to
    // tell them apart.
    void identityService(const httplib::Request& request, httplib::Response& response) {
        const auto target = request.get_header_value("X-Amz-Target");
        const auto body = Json::parse(request.body, nullptr, false);
        const Json notAuthorized = {{"__type", "NotAuthorizedException"}, {"message", "Invalid token."}};
        // The content type must match exactly; an appended charset is enough for a refusal. The
        // is_object check also protects the lookups in the branches below.
        if (request.get_header_value("Content-Type") != "application/x-amz-json-1.1" || !body.is_object()) {
            reply(response, 400, {{"__type", "SerializationException"}});
        } else if (target == "AWSCognitoIdentityProviderService.GetUser") {
            // This operation carries the access token in the body, not in the Authorization
            // header.
            if (!subjectOf(body.value("AccessToken", ""))) return reply(response, 400, notAuthorized);
            reply(response, 200,
                  {{"Username", "google_1"},
                   {"UserAttributes", Json::array({{{"Name", "sub"}, {"Value", user_.sub}},
                                                   {{"Name", "email"}, {"Value", user_.email}},
                                                   {{"Name", "name"}, {"Value", user_.name}}})}});
        } else if (target == "AWSCognitoIdentityProviderService.InitiateAuth") {
            const auto refresh =
                body.contains("AuthParameters") ? body["AuthParameters"].value("REFRESH_TOKEN", "") : "";
            // An absent flow or refresh token reads as empty text and is refused like a wrong one.
            if (body.value("AuthFlow", "") != "REFRESH_TOKEN_AUTH" || !refreshTokens_.count(refresh)) {
                return reply(response, 400, notAuthorized);
            }
            // Hands out an access token alone, without an ID token or a new refresh token.
            reply(response, 200,
                  {{"AuthenticationResult",
                    {{"AccessToken", issueAccessToken()}, {"ExpiresIn", expiresIn_}, {"TokenType", "Bearer"}}}});
        } else {
            reply(response, 400, {{"__type", "UnknownOperationException"}});
        }
    }

    void legal(const httplib::Request& request, httplib::Response& response) {
        if (!bearerSubject(request)) return reply(response, 401, {{"message", "Unauthorized"}});
        const auto body = Json::parse(request.body, nullptr, false);
        // The two versions must be present, but their values are not compared with anything.
        if (!body.is_object() || !body.contains("terms_version") || !body.contains("privacy_version")) {
            return reply(response, 400, {{"message", "Bad Request"}});
        }
        // Cleared before the answer is built, so accepting reports that nothing is required any
        // more. The flags belong to the service, not to an account, and return when a state
        // request sets them.
        if (request.path == "/auth/legal/accept") termsRequired_ = privacyRequired_ = false;
        reply(response, 200,
              {{"terms_of_use_required", termsRequired_}, {"privacy_policy_required", privacyRequired_}});
    }

    void agreementStatus(const httplib::Request& request, httplib::Response& response) {
        const auto subject = bearerSubject(request);
        if (!subject) return reply(response, 401, {{"message", "Unauthorized"}});
        // Any JSON object will do, even an empty one; its members are not read.
        if (!Json::parse(request.body, nullptr, false).is_object())
            return reply(response, 400, {{"message", "Bad Request"}});
        const auto found = agreementReceipts_.find(*subject);
        // The hash is computed from the present text on each call, so it follows a state request
        // that changes the agreement. The receipt shown may be for an earlier version.
        reply(response, 200,
              {{"version", agreementVersion_},
               {"document_hash", hex(sha256(agreementText_))},
               {"receipt", found == agreementReceipts_.end() ? Json(nullptr) : found->second.receipt}});
    }

    void agreementAccept(const httplib::Request& request, httplib::Response& response) {
        const auto subject = bearerSubject(request);
        if (!subject) return reply(response, 401, {{"message", "Unauthorized"}});
        const auto body = Json::parse(request.body, nullptr, false);
        static const std::set<std::string> kTextMembers = {"version",     "document_hash", "practice_name",
                                                           "signer_name", "request_id",    "app_version"};
        // Seven members are expected: the six texts and "agreed", which must be true. The exact
        // count combined with the presence checks rules out unknown members.
        bool valid = body.is_object() && body.size() == kTextMembers.size() + 1 && body.contains("agreed") &&
                     body["agreed"].is_boolean() && body["agreed"].get<bool>();
        // The tests run left to right and stop at the first failure, which matters because reading
        // a missing member of a const object is undefined.
        for (const auto& name : kTextMembers) valid = valid && body.contains(name) && body[name].is_string();
        if (valid) {
            const auto requestID = body["request_id"].get<std::string>();
            // Checks length and alphabet, not where the dashes stand. Uppercase digits are
            // refused.
            valid = requestID.size() == 36 && requestID.find_first_not_of("0123456789abcdef-") == std::string::npos;
        }
        if (!valid) return reply(response, 400, {{"message", "Bad Request"}});
        const auto hash = hex(sha256(agreementText_));
        // The client must name the version and hash now in force, so accepting a text that has
        // since changed ends in 409.
        if (body["version"] != agreementVersion_ || body["document_hash"] != hash)
            return reply(response, 409, {{"message", "Conflict"}});
        const auto requestID = body["request_id"].get<std::string>();
        // An account without a receipt gets an empty entry here. Its request identifier is empty
        // and so differs from a valid one, which has 36 characters, and a receipt is issued below.
        auto& kept = agreementReceipts_[*subject];
        // Repeating a request identifier returns the kept receipt with its original time. A
        // different identifier issues a new receipt, which replaces the previous one, as one is
        // kept per account.
        if (kept.requestID != requestID) {
            const auto id = randomHex(16);
            // Cuts 32 random digits into groups of 8, 4, 4, 4 and 12, which gives 36 characters
            // with the dashes.
            std::string receiptID = id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" +
                                    id.substr(16, 4) + "-" + id.substr(20, 12);
            std::transform(receiptID.begin(), receiptID.end(), receiptID.begin(), ::toupper);
            kept = {requestID,
                    {{"account_id", *subject},
                     {"receipt_id", receiptID},
                     {"version", agreementVersion_},
                     {"document_hash", hash},
                     {"document_text", agreementText_},
                     {"signer_name", body["signer_name"]},
                     {"practice_name", body["practice_name"]},
                     {"app_version", body["app_version"]},
                     {"accepted_at", isoNow()}}};
        }
        reply(response, 200, {{"receipt", kept.receipt}});
    }

    static std::string isoNow() {
        const std::time_t now = Clock::to_time_t(Clock::now());
        std::tm utc{};
        // Fills a local structure, unlike gmtime, whose shared buffer another thread could
        // overwrite. The text takes 20 characters and a terminating zero, well within the buffer.
        gmtime_r(&now, &utc);
        char text[32];
        std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
        return text;
    }

    void deleteAccount(const httplib::Request& request, httplib::Response& response) {
        const auto subject = bearerSubject(request);
        if (!subject) return reply(response, 401, {{"reason", "Unauthorized"}});
        // Marks the account instead of removing its data. From now on subjectOf refuses its access
        // tokens, and the refresh grant of the token endpoint fails while this user is signed in.
        // No request takes the mark back.
        deleted_.insert(*subject);
        reply(response, 200, {{"success", true}});
    }

    // The product-analytics service: a JSON array of events, each with its project token.
    // The weather provider's current weather: a clear, lightly clouded day observed now, for a
    // position given as "latitude" and "longitude" (400 without both); tests script rain.
    static void currentWeather(const httplib::Request& request, httplib::Response& response) {
        if (!request.has_param("latitude") || !request.has_param("longitude"))
            return reply(response, 400, {{"message", "latitude and longitude are required"}});
        constexpr double kReferenceDateOffset = 978307200;  // 2001-01-01 in Unix seconds
        // Seconds with a fraction, counted from the reference date: Unix time 978307260 becomes
        // 60.
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
                           kReferenceDateOffset;
        reply(response, 200, {{"condition", "mostlyClear"}, {"cloudCover", 0.2}, {"isDaylight", true}, {"date", now}});
    }

    static void analyticsIngestion(const httplib::Request& request, httplib::Response& response) {
        const auto events = Json::parse(request.body, nullptr, false);
        // Malformed JSON is a discarded value and not an array, so it is refused. An empty array
        // passes, because all_of holds for an empty range.
        const bool valid = events.is_array() && std::all_of(events.begin(), events.end(), [](const Json& event) {
                               return event.is_object() && event.contains("event") && event.contains("properties") &&
                                      event["properties"].contains("token");
                           });
        response.status = valid ? 200 : 400;
        // The outcome is given twice, in the status and as "1" or "0" in a plain text body.
        response.set_content(valid ? "1" : "0", "text/plain");
    }

    // The language-model service: any bearer token is accepted; the body must be a JSON object
    // naming its completion type, and the answer carries the configured output.
    static constexpr std::string_view kInsightJobsPrefix = "/v1/insight-jobs/";

    static bool hasBearerToken(const httplib::Request& request) {
        const auto header = request.get_header_value("Authorization");
        // The scheme with its space has 7 characters, so "Bearer " without a token is refused.
        return header.rfind("Bearer ", 0) == 0 && header.size() > 7;
    }
    // These errors nest a code and a message under "error", unlike the plain text value the
    // identity endpoints put there.
    static void errorEnvelope(httplib::Response& response, int status, const std::string& code,
                              const std::string& message) {
        reply(response, status, {{"error", {{"code", code}, {"message", message}}}});
    }
    // Malformed JSON, a non-object and a missing or non-text type give the same empty result,
    // which callers answer with 400.
    static std::optional<std::string> completionType(const httplib::Request& request) {
        const auto body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("completion_type") || !body["completion_type"].is_string())
            return std::nullopt;
        return body["completion_type"].get<std::string>();
    }
    // A card's output may depend on its format: "custom_insight_card.checklist" is looked up
    // before "custom_insight_card".
    static std::string outputKey(const httplib::Request& request, const std::string& type) {
        // Falls back to the plain type when the insight or its format is missing or has another
        // JSON type.
        const auto body = Json::parse(request.body, nullptr, false);
        if (body.is_object() && body.contains("insight") && body["insight"].is_object() &&
            body["insight"].contains("format") && body["insight"]["format"].is_string()) {
            return type + "." + body["insight"]["format"].get<std::string>();
        }
        return type;
    }
    // Looks for an output under the detailed key, then under the type, then takes the general one.
    // With an entry for "custom_insight_card" alone, a checklist card gets that entry. An entry
    // that is not text also leads to the general output.
    Json completionAnswer(const std::string& type, const std::string& key) const {
        const auto& chosen = completionOutputs_.contains(key) ? key : type;
        const auto output = completionOutputs_.contains(chosen) && completionOutputs_.at(chosen).is_string()
                                ? completionOutputs_.at(chosen).get<std::string>()
                                : completionOutput_;
        return {{"request_id", "req-" + randomHex(8)},
                {"model", completionModel_},
                {"completion_type", type},
                {"output", output},
                {"usage", {{"input_tokens", 120}, {"output_tokens", 40}}}};
    }

    // Unless a run sets its own answer, a speaker decision answers exactly the predicates the
    // request asks, however many speakers the separation found: a run's probability for a named
    // predicate, otherwise 0.5, so an unnamed speaker keeps its "Speaker N" label.
    Json undecidedSpeakers(const httplib::Request& request) const {
        const auto body = Json::parse(request.body, nullptr, false);
        // Stays 0 when the request has no such list, and the answer then contains an empty list of
        // predicates.
        std::size_t count = 0;
        if (body.is_object() && body.contains("speakers") && body["speakers"].is_object() &&
            body["speakers"].contains("speakers") && body["speakers"]["speakers"].is_array()) {
            count = body["speakers"]["speakers"].size();
        }
        Json answers = Json::array();
        for (std::size_t index = 0; index < count; ++index) {
            // Two predicates are answered for each speaker, so two speakers give four, from
            // "speaker_0_therapist" to "speaker_1_client".
            for (const char* role : {"therapist", "client"}) {
                const auto name = "speaker_" + std::to_string(index) + "_" + role;
                const auto given = speakerProbabilities_.find(name);
                const double probability =
                    given != speakerProbabilities_.end() && given->is_number() ? given->get<double>() : 0.5;
                answers.push_back({{"type", "predicate"}, {"name", name}, {"probability", probability}});
            }
        }
        // Borrows the common envelope and replaces the output. The output is JSON carried as text,
        // hence the dump.
        auto answer = completionAnswer("speaker_decision", "speaker_decision");
        answer["output"] = Json{{"answers", answers}}.dump();
        return answer;
    }

    // Unless a run sets its own answer, a fact analysis proposes the first few words of the first
    // line it was sent as a fact, citing that line, with the catalogue's first emoji.
    Json proposedFacts(const httplib::Request& request) const {
        const auto body = Json::parse(request.body, nullptr, false);
        Json additions = Json::array();
        // A pointer avoids a copy and can stand for a missing member, which must not be read from
        // a const object.
        const auto* facts = body.is_object() && body.contains("facts") ? &body["facts"] : nullptr;
        // Both the transcript and the emoji catalogue need a first entry; without them the answer
        // proposes nothing.
        if (facts != nullptr && facts->is_object() && facts->contains("session") &&
            (*facts)["session"].contains("transcript") && (*facts)["session"]["transcript"].is_array() &&
            !(*facts)["session"]["transcript"].empty() && facts->contains("emojiCatalog") &&
            (*facts)["emojiCatalog"].is_array() && !(*facts)["emojiCatalog"].empty()) {
            const auto& line = (*facts)["session"]["transcript"][0];
            std::string text;
            std::size_t words = 0;
            for (const char c : line.value("text", std::string())) {
                if (c == ' ' && ++words == 5) break;
                if (c != '.' && c != ',' && c != '!' && c != '?') text += c;
            }
            // A line that is empty or holds just punctuation yields no fact.
            if (!text.empty()) {
                additions.push_back({{"text", text},
                                     {"emojiID", (*facts)["emojiCatalog"][0].value("id", std::string())},
                                     {"reason", "Mentioned in the session."},
                                     {"sourceSegmentID", line.value("segmentId", std::string())}});
            }
        }
        auto answer = completionAnswer("client_facts", "client_facts");
        answer["output"] = Json{{"additions", additions}, {"removals", Json::array()}}.dump();
        return answer;
    }

    Json chosenEmoji(const httplib::Request& request) const {
        const auto body = Json::parse(request.body, nullptr, false);
        // Stays empty when the request has no usable catalogue; the answer is then still 200, with
        // an empty "emojiID".
        std::string id;
        if (body.is_object() && body.contains("factEmoji") && body["factEmoji"].contains("emojiCatalog") &&
            body["factEmoji"]["emojiCatalog"].is_array() && !body["factEmoji"]["emojiCatalog"].empty()) {
            id = body["factEmoji"]["emojiCatalog"][0].value("id", std::string());
        }
        auto answer = completionAnswer("manual_fact_emoji", "manual_fact_emoji");
        answer["output"] = Json{{"emojiID", id}}.dump();
        return answer;
    }

    void completion(const httplib::Request& request, httplib::Response& response) {
        if (!hasBearerToken(request))
            return errorEnvelope(response, 401, "UNAUTHORIZED", "A bearer token is required.");
        const auto type = completionType(request);
        if (!type) return errorEnvelope(response, 400, "INVALID_REQUEST", "The body must name its completion type.");
        // The general output does not reach these three types. To override one, a run must name it
        // under "outputs".
        if (*type == "speaker_decision" && !completionOutputs_.contains(*type)) {
            return reply(response, 200, undecidedSpeakers(request));
        }
        if (*type == "client_facts" && !completionOutputs_.contains(*type)) {
            return reply(response, 200, proposedFacts(request));
        }
        if (*type == "manual_fact_emoji" && !completionOutputs_.contains(*type)) {
            return reply(response, 200, chosenEmoji(request));
        }
        // Other types are answered from the configured outputs, without further checks of the
        // request.
        reply(response, 200, completionAnswer(*type, outputKey(request, *type)));
    }

    // POST submits (a known job is not submitted twice), GET polls; a job stays running for the
    // configured number of polls and then answers like a completion.
    void insightJob(const httplib::Request& request, httplib::Response& response) {
        if (!hasBearerToken(request))
            return errorEnvelope(response, 401, "UNAUTHORIZED", "A bearer token is required.");
        const auto id = request.path.substr(kInsightJobsPrefix.size());
        // The identifier is the rest of the path and must be a single segment.
        if (id.empty() || id.find('/') != std::string::npos) {
            return errorEnvelope(response, 404, "JOB_NOT_FOUND", "No such insight job.");
        }
        auto found = insightJobs_.find(id);
        if (request.method == "POST") {
            const auto type = completionType(request);
            if (!type)
                return errorEnvelope(response, 400, "INVALID_REQUEST", "The body must name its completion type.");
            // A repeated submission falls through and gets the job's present state, and the type
            // sent the first time stays in force.
            if (found == insightJobs_.end()) {
                // The insertion goes through the map, not through found, which still points at the
                // end; the method returns without using it again.
                insightJobs_[id] = InsightJob{*type, outputKey(request, *type)};
                return reply(response, 202, {{"job_id", id}, {"state", "queued"}});
            }
        } else {
            if (found == insightJobs_.end()) {
                return errorEnvelope(response, 404, "JOB_NOT_FOUND", "No such insight job.");
            }
            // With the default of 1, the first GET raises polls to 1 and reports running, and the
            // second raises it to 2 and finishes. With 0 the first GET finishes the job. Repeated
            // submissions do not count as polls.
            if (!found->second.result && ++found->second.polls > runningPolls_) {
                // The answer is stored, so later polls return the same request identifier and
                // output even if the configuration changes meanwhile.
                found->second.result = completionAnswer(found->second.completionType, found->second.outputKey);
            }
        }
        if (found->second.result) return reply(response, 200, *found->second.result);
        reply(response, 202, {{"job_id", id}, {"state", "running"}});
    }

    std::string issuer_;
    // Guards the members below, apart from started_, which is constant, and inFlight_, which is
    // atomic.
    std::mutex mutex_;
    Json::array_t log_;
    std::deque<Scripted> scripts_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    // Atomic because handle changes it without holding the lock.
    std::atomic<int> inFlight_{0};
    User user_;
    bool termsRequired_ = true;
    bool privacyRequired_ = true;
    std::int64_t expiresIn_ = 3600;
    std::map<std::string, PendingCode> codes_;
    std::map<std::string, AccessToken> accessTokens_;
    // Holds the tokens alone, without a user or an expiry; a token is valid as long as it is in
    // the set.
    std::set<std::string> refreshTokens_;
    std::set<std::string> deleted_;
    std::string completionOutput_ = "{}";
    std::string completionModel_ = "fake-model-1";
    Json completionOutputs_ = Json::object();
    Json speakerProbabilities_ = Json::object();
    int runningPolls_ = 1;
    std::map<std::string, InsightJob> insightJobs_;
    struct AgreementReceipt {
        std::string requestID;
        Json receipt;
    };
    std::string agreementText_;
    std::string agreementVersion_ = "2026-10-08.1";
    // Keyed by account, so each account has at most one receipt, kept in memory for the length of
    // the run.
    std::map<std::string, AgreementReceipt> agreementReceipts_;
    rizi::fakes::FakeBackupService backup_;
    std::map<std::string, Share> shares_;
    // Unset differs from empty: without a value the feed answers 404, while an empty text is
    // served as it is.
    std::optional<std::string> updateFeed_;
    std::map<std::string, std::string> updateArchives_;
};

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    // Reads the arguments as pairs of name and value. A last name without a value is ignored, and
    // a repeated option keeps its last value.
    for (int index = 1; index + 1 < argc; index += 2) options[argv[index]] = argv[index + 1];
    if (!options.count("--cert") || !options.count("--key") || !options.count("--issuer")) {
        std::cerr << "usage: rizi-fake-services --cert FILE --key FILE --issuer URL [--port-file FILE] [--port N] "
                     "[--baa-text FILE] [--backup-dir DIR]\n";
        return 2;
    }
    httplib::SSLServer server(options["--cert"].c_str(), options["--key"].c_str());
    // The constructor cannot report a bad certificate or key by itself, so it has to be asked
    // before going on.
    if (!server.is_valid()) {
        std::cerr << "rizi-fake-services: the certificate or key could not be loaded\n";
        return 1;
    }
    // Without the option the path comes from a macro, which the build must define.
    std::string agreementPath = options.count("--baa-text") ? options["--baa-text"] : std::string(RIZI_FAKE_BAA_TEXT);
    // A file that cannot be opened gives an empty agreement rather than an error at startup.
    std::ifstream agreementFile(agreementPath, std::ios::binary);
    const std::string agreementText((std::istreambuf_iterator<char>(agreementFile)), std::istreambuf_iterator<char>());
    // By default the backup lives beside the certificate, in the folder of the run that made it.
    const std::filesystem::path backupFolder = options.count("--backup-dir")
                                                   ? std::filesystem::path(options["--backup-dir"])
                                                   : std::filesystem::path(options["--cert"]).parent_path() / "backup";
    // The handler holds a reference to this object, so it must live until listen_after_bind
    // returns.
    FakeServices services(options["--issuer"], agreementText, backupFolder);
    const auto handler = [&services](const httplib::Request& request, httplib::Response& response) {
        services.handle(request, response);
    };
    // One pattern for each method sends requests to the same handler, which tells them apart
    // itself. This way unknown paths are logged and can be scripted too.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);

    int port = options.count("--port") ? std::stoi(options["--port"]) : 0;
    // Port 0 lets the system pick a free one, so several runs can go on side by side. A failed
    // bind yields -1 on both paths and is caught below.
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "rizi-fake-services: could not listen on 127.0.0.1\n";
        return 1;
    }
    // Written after binding, when the real port is known. The rename makes the complete file
    // appear at once, so a script waiting for it does not read half a number.
    if (options.count("--port-file")) {
        const auto temporary = options["--port-file"] + ".tmp";
        std::ofstream(temporary) << port << "\n";
        std::rename(temporary.c_str(), options["--port-file"].c_str());
    }
    // std::endl flushes the line, which matters when the output is a pipe and another program
    // waits for it before connecting.
    std::cout << "listening " << port << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
