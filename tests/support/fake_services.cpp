/*
 * Runs a helper HTTPS server as a child process and talks to it over loopback. The constructor
 * makes the certificates, forks, and returns only once the child has printed its port, so later
 * calls can rely on port_. Scripting, state, share, feed, token and log calls are JSON exchanges
 * through control(), which throws on anything but a 200. followAuthorize() sends its own request
 * because it expects a redirect.
 */
#include "support/fake_services.hpp"

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "base/url.hpp"
#include "platform/build_configuration.hpp"
#include "support/shell.hpp"

namespace rizi::testing {

// The build's own settings, read from the generated header so that the runtime's tests need no
// more of the core than the runtime.
std::string FakeServices::issuer() {
    return platform::build::kCognitoIssuer;
}

FakeServices::FakeServices() {
    // ca.pem, server.pem and server.key are later looked for in this folder, so the command must
    // finish before the server starts.
    const std::string command = shellQuoted(RIZI_MAKE_TEST_CA) + " " + shellQuoted(folder_.path().string()) + " " +
                                shellQuoted(platform::build::kCognitoRegion);
    if (runShell(command).exitCode != 0) throw std::runtime_error("the test CA could not be made");

    int output[2];
    if (::pipe(output) != 0) throw std::runtime_error("pipe failed");
    // These strings are built before the fork, so the child allocates nothing between fork and
    // exec.
    const std::string cert = (folder_.path() / "server.pem").string();
    const std::string key = (folder_.path() / "server.key").string();
    const std::string issuerText = issuer();
    process_ = ::fork();
    if (process_ == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        ::execl(RIZI_FAKE_SERVICES, RIZI_FAKE_SERVICES, "--cert", cert.c_str(), "--key", key.c_str(), "--issuer",
                issuerText.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(output[1]);
    // The fake says "listening <port>" once it accepts connections.
    FILE* stream = ::fdopen(output[0], "r");
    // The read blocks until a newline or the end of the pipe; "listening 40123" sets port_ to
    // 40123.
    char line[64] = {};
    const bool ready = stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr &&
                       std::sscanf(line, "listening %d", &port_) == 1;
    if (stream != nullptr) std::fclose(stream);
    // A constructor that throws gets no destructor call, so the child is killed and reaped here;
    // folder_, already built, still removes itself.
    if (!ready) {
        ::kill(process_, SIGKILL);
        ::waitpid(process_, nullptr, 0);
        throw std::runtime_error("the fake services did not start");
    }
}

FakeServices::~FakeServices() {
    // Waiting here means the server has exited before folder_, destroyed after this body, deletes
    // its certificates.
    if (process_ > 0) {
        ::kill(process_, SIGTERM);
        ::waitpid(process_, nullptr, 0);
    }
}

http::ClientOptions FakeServices::clientOptions() const {
    http::ClientOptions options;
    options.trustedCAFile = caFile().string();
    options.connectTo = {"::127.0.0.1:" + std::to_string(port_)};
    return options;
}

std::string FakeServices::control(const std::string& method, const std::string& path, const std::string& body) {
    httplib::SSLClient client("127.0.0.1", port_);
    client.set_ca_cert_path(caFile().c_str());
    client.enable_server_certificate_verification(true);
    // Any method but GET goes out as a POST, and a GET drops the body.
    auto result = method == "GET" ? client.Get(path.c_str()) : client.Post(path.c_str(), body, "application/json");
    if (!result || result->status != 200) throw std::runtime_error("the fake services did not answer " + path);
    return result->body;
}

void FakeServices::script(const ScriptedAnswer& answer) {
    const nlohmann::ordered_json body = {{"method", answer.method},    {"path", answer.path},
                                         {"status", answer.status},    {"body", answer.body},
                                         {"delay_ms", answer.delayMs}, {"times", answer.times},
                                         {"headers", answer.headers},  {"path_prefix", answer.pathPrefix}};
    control("POST", "/__fake/script", body.dump());
}

void FakeServices::setState(const nlohmann::ordered_json& state) {
    control("POST", "/__fake/state", state.dump());
}

void FakeServices::addShare(const nlohmann::ordered_json& share) {
    control("POST", "/__fake/share", share.dump());
}

void FakeServices::setUpdateFeed(const std::string& feed,
                                 const std::map<std::string, std::filesystem::path>& archives) {
    // Starting from an empty object keeps the "archives" key present when the map is empty; file
    // paths are sent, not contents.
    nlohmann::ordered_json body{{"feed", feed}, {"archives", nlohmann::ordered_json::object()}};
    for (const auto& [name, file] : archives) body["archives"][name] = file.string();
    control("POST", "/__fake/update", body.dump());
}

std::string FakeServices::accessToken() {
    return nlohmann::ordered_json::parse(control("POST", "/__fake/access-token", "{}")).at("access_token");
}

nlohmann::ordered_json FakeServices::log() {
    return nlohmann::ordered_json::parse(control("GET", "/__fake/log", ""));
}

std::string FakeServices::followAuthorize(const std::string& address) {
    const auto parsed = url::parse(address);
    if (!parsed) throw std::runtime_error("not an address: " + address);
    httplib::SSLClient client("127.0.0.1", port_);
    client.set_ca_cert_path(caFile().c_str());
    client.enable_server_certificate_verification(true);
    const std::string target = parsed->path + (parsed->query ? "?" + *parsed->query : "");
    // The connection goes to loopback while Host keeps the name from the address. httplib does not
    // follow redirects by default, so the 302 itself arrives here.
    auto result = client.Get(target.c_str(), httplib::Headers{{"Host", parsed->host}});
    // A failed connection also gives an empty string, whereas an address that cannot be parsed
    // throws.
    if (!result || result->status != 302) return {};
    return result->get_header_value("Location");
}

void FakeServices::resetLog() {
    control("POST", "/__fake/reset", "{}");
}

}  // namespace rizi::testing
