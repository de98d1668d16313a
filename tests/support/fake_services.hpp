#pragma once

// The fake services program, started for one test: a throw-away CA, the server on a free
// loopback port, and client options that trust that CA and send every host there. The
// script, state and log calls talk to the fake's control endpoints.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/http_client.hpp"
#include "support/temp_dir.hpp"

namespace rizi::testing {

struct ScriptedAnswer {
    std::string method = "GET";
    std::string path;
    int status = 200;
    std::string body;
    int delayMs = 0;
    int times = 1;
    std::map<std::string, std::string> headers;
    bool pathPrefix = false;  // answers every path that begins with `path`
};

class FakeServices final {
public:
    // The issuer the fake writes into its ID tokens: the build's own.
    static std::string issuer();

    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::filesystem::path caFile() const { return folder_.path() / "ca.pem"; }
    // Trusts the test CA and connects every host to the fake.
    [[nodiscard]] http::ClientOptions clientOptions() const;

    void script(const ScriptedAnswer& answer);
    void setState(const nlohmann::ordered_json& state);
    // Every request received, oldest first (control requests excluded), each with "arrived_ms"
    // (since the fake started) and "in_flight" (requests in flight at its arrival, itself included).
    // Registers a shared session's blob with the backend fake ({"share_id", "blob_file", ...}).
    void addShare(const nlohmann::ordered_json& share);
    // Sets the update feed's text and the archives it may name (file name -> file), served at
    // /updates/feed.json and /updates/archives/<name> on any host.
    void setUpdateFeed(const std::string& feed, const std::map<std::string, std::filesystem::path>& archives);
    // A fresh access token of the signed-in user, as the sign-in would hand it out.
    [[nodiscard]] std::string accessToken();
    [[nodiscard]] nlohmann::ordered_json log();
    void resetLog();
    // What a browser does with the sign-in address: asks for it and reads where the page
    // sends it back (the redirect address with code and state); empty when it refused.
    [[nodiscard]] std::string followAuthorize(const std::string& address);

private:
    std::string control(const std::string& method, const std::string& path, const std::string& body);

    TempDir folder_;
    pid_t process_ = -1;
    int port_ = 0;
};

}  // namespace rizi::testing
