/*
 * Remembers in the user defaults which job identifier belongs to a job key, so that an equal
 * request can find its job again, even after a relaunch. Each public operation runs its `...Now`
 * counterpart on one serial queue, which makes every read, check and write of an entry a single
 * step. jobID hands out the stored or a new identifier; markCompleted and remove then need that
 * same identifier to change the entry. tokenAccountIdentity stands apart and touches no stored
 * state.
 */
#include "completion/insight_job_handles.hpp"

#include <vector>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/json.hpp"
#include "base/uuid.hpp"

namespace rizi::completion {

namespace {

// The stored object, or nothing when the entry is absent or is not a JSON object.
std::optional<json::Json> jobHandlesRead(const store::UserDefaults& defaults, const std::string& entryKey) {
    const auto text = defaults.string(entryKey);
    if (!text) return std::nullopt;
    auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(*parsed);
}

bool jobHandlesHoldsID(const json::Json& entry, const std::string& jobID) {
    const auto id = entry.find("id");
    return id != entry.end() && id->is_string() && id->get_ref<const std::string&>() == jobID;
}

// An unfinished job is reusable for any generation until it expires. A completed one is reusable
// only for the generation stored with it: stored "g1" matches "g1", but neither "g2" nor a call
// without a generation.
bool jobHandlesReusable(const json::Json& entry, double nowUnixSeconds, const std::optional<std::string>& generation) {
    const auto id = entry.find("id");
    const auto created = entry.find("created");
    if (id == entry.end() || !id->is_string() || created == entry.end() || !created->is_number()) return false;
    // Text that does not parse as a UUID counts as no handle, so jobIDNow replaces the entry.
    if (!Uuid::parse(id->get_ref<const std::string&>())) return false;
    // An entry whose age equals the lifetime exactly has already expired.
    if (!(nowUnixSeconds - created->get<double>() < InsightJobHandles::kHandleLifetimeSeconds)) return false;
    const auto completed = entry.find("completed");
    if (completed == entry.end() || !completed->is_boolean() || !completed->get<bool>()) return true;
    const auto stored = entry.find("generation");
    if (stored != entry.end() && stored->is_string()) {
        return generation && *generation == stored->get_ref<const std::string&>();
    }
    return !generation;
}

}  // namespace

InsightJobHandles::InsightJobHandles(store::UserDefaults& defaults, const Clock& clock)
    : defaults_(defaults),
      clock_(clock),
      queue_(std::make_unique<SerialQueue>("com.varnel.zudovadudod.insight-jobs")) {}

std::string InsightJobHandles::defaultsKey(std::string_view jobKey) {
    return "rerurud.insightJob." + std::string(jobKey);
}

Task<std::string> InsightJobHandles::jobID(std::string key, std::optional<std::string> generation) {
    // The captured references point into this coroutine's frame, which stays alive while it is
    // suspended on the queue. Two simultaneous calls with one key and generation get the same
    // identifier, because the second reads what the first wrote.
    auto work = [this, &key, &generation] { return jobIDNow(key, generation); };
    co_return co_await runOn(*queue_, std::move(work));
}

Task<void> InsightJobHandles::markCompleted(std::string key, std::string jobID, std::optional<std::string> generation) {
    auto work = [this, &key, &jobID, &generation] { markCompletedNow(key, jobID, generation); };
    co_await runOn(*queue_, std::move(work));
}

Task<void> InsightJobHandles::remove(std::string key, std::string jobID) {
    auto work = [this, &key, &jobID] { removeNow(key, jobID); };
    co_await runOn(*queue_, std::move(work));
}

std::string InsightJobHandles::jobIDNow(const std::string& key, const std::optional<std::string>& generation) {
    const auto entryKey = defaultsKey(key);
    const double now = clock_.now().unixSeconds();
    if (const auto entry = jobHandlesRead(defaults_, entryKey); entry && jobHandlesReusable(*entry, now, generation)) {
        // Indexing the const entry is valid only because jobHandlesReusable has confirmed that
        // "id" exists and is text.
        return (*entry)["id"].get<std::string>();
    }
    // Overwrites whatever was under the key; a late markCompleted or remove for the earlier job
    // then no longer matches.
    auto id = Uuid::random().toLowerString();
    json::Json entry = json::Json::object();
    entry["id"] = id;
    entry["created"] = now;
    defaults_.setString(entryKey, json::dumpCompact(entry).value());
    return id;
}

void InsightJobHandles::markCompletedNow(const std::string& key, const std::string& jobID,
                                         const std::optional<std::string>& generation) {
    // With no generation to compare later, a delivered job is forgotten, and the next equal
    // request starts a new one.
    if (!generation) {
        removeNow(key, jobID);
        return;
    }
    const auto entryKey = defaultsKey(key);
    auto entry = jobHandlesRead(defaults_, entryKey);
    // The entry may have passed to a newer job meanwhile; marking it would make that unfinished
    // job look delivered.
    if (!entry || !jobHandlesHoldsID(*entry, jobID)) return;
    (*entry)["completed"] = true;
    (*entry)["generation"] = *generation;
    // A generation that is not UTF-8 cannot be written; the handle then stays as it was and the
    // next call starts a new job rather than reusing a finished one.
    if (auto text = json::dumpCompact(*entry)) defaults_.setString(entryKey, std::move(*text));
}

void InsightJobHandles::removeNow(const std::string& key, const std::string& jobID) {
    const auto entryKey = defaultsKey(key);
    const auto entry = jobHandlesRead(defaults_, entryKey);
    if (entry && jobHandlesHoldsID(*entry, jobID)) defaults_.remove(entryKey);
}

// Gives the "sub" claim when the token has three non-empty parts and the middle one decodes to a
// JSON object with a textual "sub". Otherwise it gives the hex SHA-256 of the whole token, so a
// different token then means a different identity.
std::string tokenAccountIdentity(std::string_view token) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= token.size()) {
        const auto dot = token.find('.', start);
        const auto end = dot == std::string_view::npos ? token.size() : dot;
        // Empty pieces are dropped, so "a..b.c" also counts as three.
        if (end > start) pieces.push_back(token.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (pieces.size() == 3) {
        std::string payload(pieces[1]);
        // The payload uses the URL-safe Base64 alphabet without padding; it is mapped to the
        // standard one and filled up to a multiple of four, so 10 characters get two "=".
        for (char& c : payload) {
            if (c == '-') c = '+';
            if (c == '_') c = '/';
        }
        while (payload.size() % 4 != 0) payload += '=';
        if (const auto bytes = encoding::base64Decode(payload)) {
            const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            if (const auto claims = json::parse(text); claims && claims->is_object()) {
                const auto subject = claims->find("sub");
                if (subject != claims->end() && subject->is_string()) return subject->get<std::string>();
            }
        }
    }
    return encoding::hexEncode(crypto::sha256(token));
}

}  // namespace rizi::completion
