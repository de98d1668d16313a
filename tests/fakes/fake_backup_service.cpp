/*
 * Answers notebook backup requests from an in-memory map of accounts, mirrored to one JSON file,
 * with object bytes kept as separate files. A request enters through serve, which checks account,
 * device and body before it picks a handler. A backup runs prepare, then a PUT for the missing
 * objects, then commit, tied together by the pending upload under the client's identifier. A
 * change of device runs challenge, then activate. Handlers that change a notebook save it before
 * they answer, so load can resume from the same state after a restart. Nothing here locks, so the
 * caller must keep calls from overlapping.
 */
#include "fake_backup_service.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>

namespace rizi::fakes {
namespace {

using Json = nlohmann::ordered_json;

// Wall clock time is needed because preparedAt is written to disk and compared again after a
// restart, where a steady clock's value would mean nothing.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives 64 lowercase digits, the form isName accepts and putObject compares with. The byte 0xA7
// becomes "a7": the high half indexes 10, the low half 7.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : digest) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// Returns nullopt for empty text, a length that is not a multiple of four, or characters the
// decoder rejects.
std::optional<std::string> fromBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as decoded zero bytes, so they are cut off here. A
    // 32-byte key arrives as 44 characters with one "=": 33 decoded bytes less 1 gives 32.
    std::size_t padding = 0;
    for (auto at = text.rbegin(); at != text.rend() && *at == '='; ++at) ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

// A key of the wrong length yields no EVP_PKEY and counts as a failed check. Ed25519 does its own
// hashing, hence the null digest and the one-shot verify call. The result is compared with 1
// because OpenSSL reports errors with other values, negative ones included.
bool ed25519Verifies(const std::string& publicKey, const std::string& message, const std::string& signature) {
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size());
    if (key == nullptr) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool verified =
        context != nullptr && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return verified;
}

// Cuts the digits from a SHA-256 of the random bytes: 16 bytes give 32 characters. The digest has
// 64 digits, so asking for more than 32 bytes would not lengthen the result.
std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
    return sha256Hex(raw).substr(0, bytes * 2);
}

// The whole text must match, so an accepted name has no slash or dot and stays a single file name
// when objectPath appends it.
bool isName(const std::string& text) {
    static const std::regex kName("[0-9a-f]{64}");
    return std::regex_match(text, kName);
}
// Accepts lowercase identifiers in groups of 8-4-4-4-12; uppercase digits are refused.
bool isUpload(const std::string& text) {
    static const std::regex kUpload("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return std::regex_match(text, kUpload);
}

std::string isoNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void answer(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}
void refuse(httplib::Response& response, int status, const std::string& code) {
    answer(response, status, {{"error", code}});
}

// Parsing with exceptions off turns malformed text into a discarded value, so callers can answer
// 400 for bad JSON, an empty body or a non-object alike.
std::optional<Json> objectBody(const httplib::Request& request) {
    auto body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
}

}  // namespace

// The folders are created first because save writes into folder_ without checking that it exists.
FakeBackupService::FakeBackupService(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_ / "objects");
    load();
}

// A setting left out of the request keeps its present value. The lifetime and the two fault
// settings are not part of the saved file, so a restart brings back their defaults.
void FakeBackupService::setState(const Json& state) {
    uploadLifetime_ = state.value("upload_lifetime_s", uploadLifetime_);
    dropCommitAnswers_ = state.value("drop_commit_answers", dropCommitAnswers_);
    corruptObjects_ = state.value("corrupt_objects", corruptObjects_);
    if (state.value("expire_uploads", false)) {
        for (auto& [account, notebook] : notebooks_) notebook.uploads.clear();
    }
    if (state.value("forget", false)) {
        notebooks_.clear();
        // The object files must go too: prepare looks for files on disk and would otherwise report
        // objects of a forgotten notebook as present.
        std::filesystem::remove_all(folder_ / "objects");
        std::filesystem::create_directories(folder_ / "objects");
    }
    save();
}

// The order of the checks decides which error a client sees: account first, then path, device,
// enrolment, active device and body.
void FakeBackupService::serve(const httplib::Request& request, httplib::Response& response,
                              const std::optional<std::string>& account) {
    if (!account) return refuse(response, 401, "NOT_AUTHORIZED");
    // The caller must have matched kPrefix already. "/v1/notebooks/status" leaves "status".
    const auto path = request.path.substr(kPrefix.size());
    const auto& method = request.method;
    // Creates an empty entry for an account seen for the first time. Its null record means not
    // enrolled, and save skips such entries.
    auto& notebook = notebooks_[*account];
    const bool exists = !notebook.record.is_null();
    if (method == "GET" && path == "status") return answer(response, 200, statusOf(notebook));

    std::string upload, name;
    // The rest has the form "<upload>/<name>", starting after the 8 characters of "objects/". A
    // further slash would fall into the name and fail isName.
    if (path.rfind("objects/", 0) == 0) {
        const auto rest = path.substr(8);
        const auto slash = rest.find('/');
        if (slash == std::string::npos) return refuse(response, 404, "NOT_FOUND");
        upload = rest.substr(0, slash);
        name = rest.substr(slash + 1);
        if (!isUpload(upload) || !isName(name)) return refuse(response, 404, "NOT_FOUND");
        if (method == "GET") return getObject(*account, notebook, upload, name, response);
    }
    // Everything else speaks for a device.
    const auto device = request.get_header_value("X-Notebook-Device");
    // A missing header reads as an empty string, so both cases get the same refusal.
    if (device.empty()) return refuse(response, 403, "DEVICE_REQUIRED");
    if (method == "POST" && path == "enroll") {
        auto body = objectBody(request);
        if (!body) return refuse(response, 400, "INVALID_REQUEST");
        return enroll(notebook, *body, device, response);
    }
    // Past this point the record is not null, which lets the handlers below read its epoch,
    // revision and envelope without checking.
    if (!exists) return refuse(response, 404, "NO_NOTEBOOK");
    // A new computer asks to take over with the notebook's key; the active one needs nothing.
    if (method == "POST" && path == "challenge") return challenge(notebook, response);
    if (method == "POST" && path == "activate") {
        auto body = objectBody(request);
        if (!body) return refuse(response, 400, "INVALID_REQUEST");
        return activate(notebook, *body, device, response);
    }
    // Challenge and activate must stay above this line, since a device that wants to take over is
    // not the active one yet.
    if (device != notebook.device) return refuse(response, 403, "DEVICE_REPLACED");
    // An object's body is raw bytes, so it has to be taken before the JSON check below.
    if (method == "PUT" && !upload.empty()) return putObject(*account, notebook, upload, name, request.body, response);
    auto body = objectBody(request);
    if (!body) return refuse(response, 400, "INVALID_REQUEST");
    if (method == "POST" && path == "recovery") {
        // Works as compare and swap: a client that last saw an older envelope sends a different
        // hash and gets 409 instead of overwriting the newer one.
        if (body->value("previous", "") != sha256Hex(notebook.record["envelope"].get<std::string>()) ||
            !(*body)["envelope"].is_string())
            return refuse(response, 409, "ENVELOPE_CHANGED");
        notebook.record["envelope"] = (*body)["envelope"];
        save();
        return answer(response, 200, Json::object());
    }
    if (method == "POST" && path == "prepare") return prepare(*account, notebook, *body, response);
    if (method == "POST" && path == "commit") return commit(*account, notebook, *body, response);
    refuse(response, 404, "NOT_FOUND");
}

void FakeBackupService::enroll(Notebook& notebook, const Json& body, const std::string& device,
                               httplib::Response& response) {
    // Enrolment cannot replace a notebook, even when the same device repeats the request.
    if (!notebook.record.is_null()) return refuse(response, 409, "ALREADY_ENROLLED");
    for (const char* key : {"notebook", "envelope", "publicKey"}) {
        if (!body.contains(key) || !body[key].is_string()) return refuse(response, 400, "INVALID_REQUEST");
    }
    // The first prepare must therefore send base 0, and the first challenge is issued for epoch 2.
    notebook.record = {{"notebook", body["notebook"]},
                       {"envelope", body["envelope"]},
                       {"publicKey", body["publicKey"]},
                       {"epoch", 1},
                       {"revision", 0}};
    notebook.device = device;
    save();
    answer(response, 200, statusOf(notebook));
}

// The epoch itself does not move here. Several challenges for the same next epoch can be open at
// once, and the first successful activate discards them all.
void FakeBackupService::challenge(Notebook& notebook, httplib::Response& response) {
    const auto epoch = notebook.record["epoch"].get<std::int64_t>() + 1;
    const auto text = randomHex(16);
    notebook.challenges[text] = epoch;
    save();
    answer(response, 200, {{"challenge", text}, {"epoch", epoch}});
}

void FakeBackupService::activate(Notebook& notebook, const Json& body, const std::string& device,
                                 httplib::Response& response) {
    if (!body.contains("challenge") || !body["challenge"].is_string() || !body.contains("epoch") ||
        !body["epoch"].is_number_integer() || !body.contains("signature") || !body["signature"].is_string())
        return refuse(response, 400, "INVALID_REQUEST");
    const std::string text = body["challenge"];
    const auto epoch = body["epoch"].get<std::int64_t>();
    const auto found = notebook.challenges.find(text);
    // The challenge must be known, sent with the epoch it was issued for, and that epoch must
    // still be the next one. At epoch 3 only a challenge for 4 passes.
    if (found == notebook.challenges.end() || found->second != epoch ||
        epoch != notebook.record["epoch"].get<std::int64_t>() + 1)
        return refuse(response, 409, "CHALLENGE_STALE");
    const auto publicKey = fromBase64(notebook.record["publicKey"].get<std::string>());
    const auto signature = fromBase64(body["signature"].get<std::string>());
    // The client must sign exactly these bytes. Including the device hash ties the signature to
    // the sender, so it cannot activate another device.
    const std::string message = "rizi-notebook-activation/v1/" + notebook.record["notebook"].get<std::string>() + "/" +
                                text + "/" + std::to_string(epoch) + "/" + sha256Hex(device);
    // A refusal leaves the challenge in place, so the client can try again with a correct
    // signature.
    if (!publicKey || !signature || !ed25519Verifies(*publicKey, message, *signature))
        return refuse(response, 403, "SIGNATURE_INVALID");
    notebook.challenges.clear();
    notebook.record["epoch"] = epoch;
    notebook.device = device;
    save();
    answer(response, 200, statusOf(notebook));
}

void FakeBackupService::prepare(const std::string& account, Notebook& notebook, const Json& body,
                                httplib::Response& response) {
    if (!body.contains("id") || !body["id"].is_string() || !isUpload(body["id"]) || !body.contains("base") ||
        !body["base"].is_number_integer() || !body.contains("manifest") || !body["manifest"].is_string() ||
        !body.contains("objects") || !body["objects"].is_array())
        return refuse(response, 400, "INVALID_REQUEST");
    Upload upload{body["manifest"], {}, nowSeconds()};
    for (const auto& object : body["objects"]) {
        if (!object.is_string() || !isName(object)) return refuse(response, 400, "INVALID_REQUEST");
        upload.objects.push_back(object);
    }
    // The manifest is itself an object of the upload. Being in the list also proves it has the
    // form isName demands.
    if (std::find(upload.objects.begin(), upload.objects.end(), upload.manifest) == upload.objects.end())
        return refuse(response, 400, "INVALID_REQUEST");
    const std::string id = body["id"];
    const auto& current = notebook.record["current"];
    // A client that lost the answer to its commit learns here that it succeeded. This must precede
    // the base check, because that commit has already moved the revision on.
    if (!current.is_null() && current["id"] == id)
        return answer(response, 200, {{"committed", true}, {"missing", Json::array()}});
    if (body["base"].get<std::int64_t>() != notebook.record["revision"].get<std::int64_t>())
        return refuse(response, 409, "BASE_MOVED");
    Json missing = Json::array();
    // Objects stored for earlier backups of the account count as present, so a client sends just
    // what is new.
    for (const auto& object : upload.objects) {
        if (!std::filesystem::exists(objectPath(account, object))) missing.push_back(object);
    }
    // Preparing the same identifier again replaces the pending upload and restarts its lifetime.
    notebook.uploads[id] = std::move(upload);
    save();
    answer(response, 200, {{"committed", false}, {"missing", missing}});
}

void FakeBackupService::putObject(const std::string& account, Notebook& notebook, const std::string& upload,
                                  const std::string& name, const std::string& bytes, httplib::Response& response) {
    const auto found = notebook.uploads.find(upload);
    if (found == notebook.uploads.end() || !isLive(found->second)) return refuse(response, 409, "UPLOAD_EXPIRED");
    const auto& objects = found->second.objects;
    if (std::find(objects.begin(), objects.end(), name) == objects.end()) return refuse(response, 400, "NOT_IN_UPLOAD");
    if (sha256Hex(bytes) != name) return refuse(response, 400, "DIGEST_MISMATCH");
    const auto path = objectPath(account, name);
    std::filesystem::create_directories(path.parent_path());
    // Prepare and commit test only that the file exists, so it gets its final name once written.
    // The unnamed stream closes at the end of its statement, before the rename.
    const auto temporary = path.string() + ".part";
    std::ofstream(temporary, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::rename(temporary, path);
    answer(response, 200, Json::object());
}

void FakeBackupService::getObject(const std::string& account, const Notebook& notebook, const std::string& upload,
                                  const std::string& name, httplib::Response& response) const {
    const auto& current = notebook.record.is_null() ? Json() : notebook.record["current"];
    // The name must belong to the committed upload or to a pending one under the given identifier.
    // The lifetime of a pending upload is not checked for reading.
    bool known = false;
    if (!current.is_null() && current["id"] == upload) {
        const auto& objects = current["objects"];
        known = std::find(objects.begin(), objects.end(), name) != objects.end();
    } else if (const auto found = notebook.uploads.find(upload); found != notebook.uploads.end()) {
        known =
            std::find(found->second.objects.begin(), found->second.objects.end(), name) != found->second.objects.end();
    }
    std::ifstream file(objectPath(account, name), std::ios::binary);
    if (!known || !file) return refuse(response, 404, "NOT_FOUND");
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Flips the lowest bit of the copy in memory, so 0x61 is sent as 0x60 while the file keeps its
    // content.
    if (corruptObjects_ && !bytes.empty()) bytes[0] = static_cast<char>(bytes[0] ^ 0x01);
    response.status = 200;
    response.set_content(bytes, "application/octet-stream");
}

void FakeBackupService::commit(const std::string& account, Notebook& notebook, const Json& body,
                               httplib::Response& response) {
    if (!body.contains("id") || !body["id"].is_string()) return refuse(response, 400, "INVALID_REQUEST");
    const std::string id = body["id"];
    const auto& current = notebook.record["current"];
    // Repeating a commit that went through answers 200 again without raising the revision.
    if (!current.is_null() && current["id"] == id) return answer(response, 200, statusOf(notebook));
    const auto found = notebook.uploads.find(id);
    if (found == notebook.uploads.end() || !isLive(found->second)) return refuse(response, 409, "UPLOAD_EXPIRED");
    for (const auto& object : found->second.objects) {
        if (!std::filesystem::exists(objectPath(account, object))) return refuse(response, 409, "OBJECTS_MISSING");
    }
    notebook.record["revision"] = notebook.record["revision"].get<std::int64_t>() + 1;
    notebook.record["current"] = {
        {"id", id}, {"manifest", found->second.manifest}, {"objects", found->second.objects}, {"committed", isoNow()}};
    // The entry is erased after its manifest and objects were copied into the record, as found is
    // invalid from here on.
    notebook.uploads.erase(found);
    save();
    // Comes after save on purpose of the setting: the commit stands while the client sees 502, and
    // its retry meets the check for the current identifier above.
    if (dropCommitAnswers_ > 0) {
        --dropCommitAnswers_;
        return refuse(response, 502, "BAD_GATEWAY");
    }
    answer(response, 200, statusOf(notebook));
}

// The comparison is strict, so a lifetime of 0 makes an upload expire at once. With 86400 it is
// live through second 86399.
bool FakeBackupService::isLive(const Upload& upload) const {
    return nowSeconds() - upload.preparedAt < uploadLifetime_;
}

// Copies the record's members beside "exists". The device token, pending uploads and challenges
// live outside the record and so are not revealed.
Json FakeBackupService::statusOf(const Notebook& notebook) const {
    if (notebook.record.is_null()) return {{"exists", false}};
    Json status = {{"exists", true}};
    for (const auto& [key, value] : notebook.record.items()) status[key] = value;
    return status;
}

std::filesystem::path FakeBackupService::objectPath(const std::string& account, const std::string& name) const {
    // The account is the identity provider's subject, a UUID: safe as a folder name.
    return folder_ / "objects" / account / name;
}

// A missing or unparsable file leaves the service empty. The reads below rely on the members save
// writes; "challenges" alone may be absent.
void FakeBackupService::load() {
    std::ifstream file(folder_ / "notebooks.json");
    if (!file) return;
    const auto stored = Json::parse(file, nullptr, false);
    if (!stored.is_object()) return;
    for (const auto& [account, entry] : stored.items()) {
        auto& notebook = notebooks_[account];
        notebook.record = entry["record"];
        notebook.device = entry.value("device", "");
        for (const auto& [id, upload] : entry["uploads"].items()) {
            notebook.uploads[id] = {upload["manifest"], upload["objects"], upload["preparedAt"]};
        }
        if (entry.contains("challenges"))
            notebook.challenges = entry["challenges"].get<std::map<std::string, std::int64_t>>();
    }
}

// Rewrites the whole map, then renames the finished file into place, so a reader finds the old or
// the new text rather than a partial one.
void FakeBackupService::save() const {
    Json stored = Json::object();
    for (const auto& [account, notebook] : notebooks_) {
        if (notebook.record.is_null()) continue;
        Json uploads = Json::object();
        for (const auto& [id, upload] : notebook.uploads) {
            uploads[id] = {
                {"manifest", upload.manifest}, {"objects", upload.objects}, {"preparedAt", upload.preparedAt}};
        }
        stored[account] = {{"record", notebook.record},
                           {"device", notebook.device},
                           {"uploads", uploads},
                           {"challenges", notebook.challenges}};
    }
    const auto temporary = folder_ / "notebooks.json.part";
    std::ofstream(temporary) << stored.dump();
    std::filesystem::rename(temporary, folder_ / "notebooks.json");
}

}  // namespace rizi::fakes
