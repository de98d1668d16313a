#pragma once

// The hosted identity provider's settings for this application and the rules they must keep.

#include <string>

#include "account/auth_error.hpp"
#include "base/result.hpp"

namespace rizi::account {

inline constexpr std::string_view kRedirectURL = "com.varnel.zudovadudod://oauth/callback";

// The region-bound names the settings are checked against.
struct CognitoRegion {
    std::string name;  // "us-east-1"

    [[nodiscard]] std::string hostedDomainSuffix() const { return ".auth." + name + ".amazoncognito.com"; }
    [[nodiscard]] std::string issuerHost() const { return "cognito-idp." + name + ".amazonaws.com"; }
    [[nodiscard]] std::string serviceEndpoint() const { return "https://" + issuerHost() + "/"; }
    [[nodiscard]] std::string gatewaySuffix() const { return ".execute-api." + name + ".amazonaws.com"; }
};

struct CognitoConfiguration {
    std::string domain;
    std::string issuer;
    std::string clientID;
    std::string redirectURL;
    CognitoRegion region;

    bool operator==(const CognitoConfiguration&) const = default;

    // An https hosted domain of the region with no path, an issuer of the region's user pools,
    // a real client identifier and the application's redirect address; otherwise "AWS sign-in
    // is not configured yet.".
    [[nodiscard]] Result<void, AuthError> validated() const;

    // The build's values, checked.
    [[nodiscard]] static Result<CognitoConfiguration, AuthError> standard();
};

// The account service's origin of this build and whether it is one the program may call.
[[nodiscard]] std::string accountGatewayOrigin();
[[nodiscard]] bool isUsableGatewayOrigin(std::string_view origin, const CognitoRegion& region);
[[nodiscard]] CognitoRegion buildRegion();

}  // namespace rizi::account
