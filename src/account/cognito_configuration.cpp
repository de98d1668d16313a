/*
 * Takes the identity provider settings fixed at build time and refuses them unless they fit
 * together. The region is the anchor: the hosted domain, the issuer and the gateway origin are
 * compared with names derived from it. Each failed check gives the same "not configured" error, so
 * the caller learns that the settings are unusable but not which one.
 */
#include "account/cognito_configuration.hpp"

#include "base/url.hpp"
#include "platform/build_configuration.hpp"

namespace rizi::account {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

AuthError notConfigured() {
    return AuthError::missingConfiguration(std::string(kNotConfiguredText));
}

}  // namespace

Result<void, AuthError> CognitoConfiguration::validated() const {
    const auto domainURL = url::parse(domain);
    // A lone "/" counts as no path.
    if (!domainURL || domainURL->scheme != "https" || domainURL->user || domainURL->password || domainURL->port ||
        domainURL->query || domainURL->fragment || (domainURL->path != "/" && !domainURL->path.empty()) ||
        !endsWith(domainURL->host, region.hostedDomainSuffix())) {
        return fail(notConfigured());
    }
    const auto issuerURL = url::parse(issuer);
    // For region "us-east-1" the host must be exactly "cognito-idp.us-east-1.amazonaws.com" and
    // the path must begin with "/us-east-1_", the start of a user pool identifier.
    if (!issuerURL || issuerURL->scheme != "https" || issuerURL->host != region.issuerHost() ||
        !issuerURL->path.starts_with("/" + region.name + "_")) {
        return fail(notConfigured());
    }
    // An identifier with "REPLACE" anywhere in it counts as not filled in.
    if (clientID.empty() || clientID.find("REPLACE") != std::string::npos) return fail(notConfigured());
    if (redirectURL != kRedirectURL) return fail(notConfigured());
    return {};
}

CognitoRegion buildRegion() {
    return CognitoRegion{platform::build::kCognitoRegion};
}

Result<CognitoConfiguration, AuthError> CognitoConfiguration::standard() {
    CognitoConfiguration configuration{platform::build::kCognitoDomain, platform::build::kCognitoIssuer,
                                       platform::build::kCognitoClientId, std::string(kRedirectURL), buildRegion()};
    if (!url::parse(configuration.domain) || !url::parse(configuration.issuer)) return fail(notConfigured());
    if (auto valid = configuration.validated(); !valid) return fail(valid.error());
    return configuration;
}

std::string accountGatewayOrigin() {
    return platform::build::kAccountGatewayOrigin;
}

bool isUsableGatewayOrigin(std::string_view origin, const CognitoRegion& region) {
    const auto parsed = url::parse(origin);
    return parsed && parsed->scheme == "https" && endsWith(parsed->host, region.gatewaySuffix());
}

}  // namespace rizi::account
