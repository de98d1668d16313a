#pragma once

#include <string>
#include <vector>

#include "account/cognito_sign_in.hpp"
#include "base/url.hpp"

namespace rizi::account::testing {

// Records the pages the sign-in asked the browser to open.
class RecordingPresenter final : public SignInPresenter {
public:
    bool hasWindow() const override { return window; }
    bool openInBrowser(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    bool window = true;
    std::vector<std::string> opened;
};

inline std::string queryValue(const std::string& address, const std::string& name) {
    for (const auto& [key, value] : url::queryItems(url::parse(address)->query.value_or(""))) {
        if (key == name) return value;
    }
    return {};
}

}  // namespace rizi::account::testing
