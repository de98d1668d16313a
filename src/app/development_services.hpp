#pragma once

// In a development build, the client options that send the services' hosts to the fake
// services started by scripts/run: their CA file (RIZI_DEV_TRUSTED_CA) and their loopback
// port (RIZI_DEV_SERVICES_PORT), and the browser that follows their sign-in page
// (RIZI_DEV_BROWSER). A release build has none of this.

#include <optional>
#include <string>

#include "base/http_client.hpp"

namespace rizi::app {

[[nodiscard]] std::optional<http::ClientOptions> developmentClientOptions();
// The program that opens sign-in pages instead of xdg-open (RIZI_DEV_BROWSER).
[[nodiscard]] std::optional<std::string> developmentBrowser();

}  // namespace rizi::app
