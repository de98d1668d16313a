#pragma once

// In a development build, the client options that send the services' hosts to the fake
// services started by scripts/run: their CA file (RIZI_DEV_TRUSTED_CA) and their loopback
// port (RIZI_DEV_SERVICES_PORT), and the browser that follows their sign-in page
// (RIZI_DEV_BROWSER). A release build has none of this.

#include <optional>
#include <string>

#include "base/http_client.hpp"

namespace rizi::platform {

[[nodiscard]] std::optional<http::ClientOptions> developmentClientOptions();
// The program that opens sign-in pages instead of xdg-open (RIZI_DEV_BROWSER).
[[nodiscard]] std::optional<std::string> developmentBrowser();
// Where the window's published state is written after every change, for end-to-end runs to
// read (RIZI_DEV_STATE_FILE).
[[nodiscard]] std::optional<std::string> developmentStateFile();
// A file of clients and finished sessions written into an opened notebook that has no sessions
// yet (RIZI_DEV_SEED_SESSIONS), so a run can exercise the session pages before sessions can be
// recorded there.
[[nodiscard]] std::optional<std::string> developmentSeedSessions();

}  // namespace rizi::platform
