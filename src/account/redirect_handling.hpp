#pragma once

// A sign-in that may be waiting for the browser's redirect; the workspace hands every address
// the program is opened with to each of them first.

#include <string>

namespace rizi::account {

class RedirectHandling {
public:
    virtual ~RedirectHandling() = default;
    // True when the address completed the waiting sign-in.
    [[nodiscard]] virtual bool handleRedirect(const std::string& address) = 0;
};

}  // namespace rizi::account
