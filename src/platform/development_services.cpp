/*
 * Reads development overrides from environment variables at each call, and compiles to functions
 * that return nothing when RIZI_DEVELOPMENT_SERVICES is off. For the browser and the two file
 * paths, a variable set to empty text counts as unset.
 */
#include "platform/development_services.hpp"

#include "platform/build_configuration.hpp"

#if RIZI_DEVELOPMENT_SERVICES
#include <cstdlib>
#include <string>
#endif

namespace rizi::platform {

std::optional<http::ClientOptions> developmentClientOptions() {
#if RIZI_DEVELOPMENT_SERVICES
    const char* ca = std::getenv("RIZI_DEV_TRUSTED_CA");
    const char* port = std::getenv("RIZI_DEV_SERVICES_PORT");
    // Both variables are required; one alone leaves the client with no overrides.
    if (ca == nullptr || port == nullptr) return std::nullopt;
    const std::string portText(port);
    // The port is pasted into the rule below as text, so "80a" or an empty value gives no options.
    if (portText.empty() || portText.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    http::ClientOptions options;
    options.trustedCAFile = ca;
    options.connectTo = {"::127.0.0.1:" + portText};
    return options;
#else
    return std::nullopt;
#endif
}

std::optional<std::string> developmentBrowser() {
#if RIZI_DEVELOPMENT_SERVICES
    const char* browser = std::getenv("RIZI_DEV_BROWSER");
    if (browser == nullptr || *browser == '\0') return std::nullopt;
    return std::string(browser);
#else
    return std::nullopt;
#endif
}

std::optional<std::string> developmentStateFile() {
#if RIZI_DEVELOPMENT_SERVICES
    const char* file = std::getenv("RIZI_DEV_STATE_FILE");
    if (file == nullptr || *file == '\0') return std::nullopt;
    return std::string(file);
#else
    return std::nullopt;
#endif
}

std::optional<std::string> developmentSeedSessions() {
#if RIZI_DEVELOPMENT_SERVICES
    const char* file = std::getenv("RIZI_DEV_SEED_SESSIONS");
    if (file == nullptr || *file == '\0') return std::nullopt;
    return std::string(file);
#else
    return std::nullopt;
#endif
}

}  // namespace rizi::platform
