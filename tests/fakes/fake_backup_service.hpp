#pragma once

// The notebook backup service of the fake account gateway, under "/v1/notebooks/". One
// notebook per signed-in account, kept on disk (a restarted fake finds it again):
// "<folder>/notebooks.json" and the objects in "<folder>/objects/<account>/<name>".
//
// - status: {"exists": false} or the notebook (notebook, envelope, publicKey, epoch, revision,
//   current). Every other call needs the device header; once enrolled, a device other than
//   the notebook's active one gets 403.
// - enroll records notebook, envelope and public key, the sender becomes the active device
//   (409 when the account already has a notebook); recovery replaces the envelope when
//   "previous" is the hex SHA-256 of the one held (409 otherwise).
// - prepare records an upload ("base" must be the revision, 409 otherwise) and answers the
//   objects the account lacks; a PUT stores an object of a known upload whose SHA-256 is its
//   name; commit makes the upload current at the next revision. A prepared upload expires
//   after its lifetime: PUT and commit then answer 409 {"error":"UPLOAD_EXPIRED"}.
// - challenge (any device) hands out a challenge for the next epoch; activate takes it back with
//   the Ed25519 signature of "rizi-notebook-activation/v1/<notebook>/<challenge>/<epoch>/<hex
//   SHA-256 of the device token>" under the notebook's public key, makes the sender the active
//   device and the epoch current. A challenge serves once and only for its epoch (409 after
//   another activation); a wrong signature is 403. The replaced device then gets 403 everywhere.
// - Faults set through POST /__fake/state {"backup": {...}}: "upload_lifetime_s" (default one
//   day), "expire_uploads": true (every prepared upload is gone at once),
//   "drop_commit_answers": n (the next n commits are made but answered 502),
//   "corrupt_objects": true/false (downloads come back with their first byte flipped),
//   "forget": true (every notebook and object is dropped). 5xx answers come from scripts.

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace rizi::fakes {

class FakeBackupService final {
public:
    static constexpr std::string_view kPrefix = "/v1/notebooks/";

    explicit FakeBackupService(std::filesystem::path folder);

    // Called with the fake's lock held; `account` is the bearer token's user, if valid.
    void serve(const httplib::Request& request, httplib::Response& response, const std::optional<std::string>& account);
    void setState(const nlohmann::ordered_json& state);

private:
    struct Upload {
        std::string manifest;
        std::vector<std::string> objects;
        std::int64_t preparedAt = 0;
    };
    struct Notebook {
        nlohmann::ordered_json record;  // notebook, envelope, publicKey, epoch, revision, current
        std::string device;             // the active device's token
        std::map<std::string, Upload> uploads;
        std::map<std::string, std::int64_t> challenges;  // challenge to the epoch it was issued for
    };

    void enroll(Notebook& notebook, const nlohmann::ordered_json& body, const std::string& device,
                httplib::Response& response);
    void prepare(const std::string& account, Notebook& notebook, const nlohmann::ordered_json& body,
                 httplib::Response& response);
    void putObject(const std::string& account, Notebook& notebook, const std::string& upload, const std::string& name,
                   const std::string& bytes, httplib::Response& response);
    void getObject(const std::string& account, const Notebook& notebook, const std::string& upload,
                   const std::string& name, httplib::Response& response) const;
    void challenge(Notebook& notebook, httplib::Response& response);
    void activate(Notebook& notebook, const nlohmann::ordered_json& body, const std::string& device,
                  httplib::Response& response);
    void commit(const std::string& account, Notebook& notebook, const nlohmann::ordered_json& body,
                httplib::Response& response);
    [[nodiscard]] bool isLive(const Upload& upload) const;
    [[nodiscard]] nlohmann::ordered_json statusOf(const Notebook& notebook) const;
    [[nodiscard]] std::filesystem::path objectPath(const std::string& account, const std::string& name) const;
    void load();
    void save() const;

    std::filesystem::path folder_;
    std::map<std::string, Notebook> notebooks_;
    std::int64_t uploadLifetime_ = 86'400;
    int dropCommitAnswers_ = 0;
    bool corruptObjects_ = false;
};

}  // namespace rizi::fakes
