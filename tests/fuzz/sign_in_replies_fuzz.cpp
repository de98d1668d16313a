// The identity provider's replies: the token reply's members and its ID token's claims, the
// userInfo reply and the service interface's GetUser reply, each read from the input as a body.
// The input is also taken as an ID token itself ("header.payload.signature").

#include "account/provider_replies.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace rizi;
using namespace rizi::account;

const CognitoConfiguration& configuration() {
    static const CognitoConfiguration value{.domain = "https://fuzz.auth.us-east-1.amazoncognito.com",
                                            .issuer = "https://cognito-idp.us-east-1.amazonaws.com/us-east-1_Fuzz",
                                            .clientID = "fuzz-client",
                                            .redirectURL = "com.varnel.zudovadudod://oauth/callback",
                                            .region = CognitoRegion{"us-east-1"}};
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(fuzz::asText(data, size));
    const Date now = Date::fromReferenceSeconds(800'000'000.0);
    static_cast<void>(replies::idTokenMatches(body, configuration(), "fuzz-nonce", now));

    const auto object = replies::objectIn(body);
    if (!object) return 0;
    static_cast<void>(replies::textMember(*object, "error"));
    static_cast<void>(replies::nonEmptyText(*object, "access_token"));
    static_cast<void>(replies::positiveNumber(*object, "expires_in"));
    if (const auto idToken = replies::nonEmptyText(*object, "id_token")) {
        static_cast<void>(replies::idTokenMatches(*idToken, configuration(), "fuzz-nonce", now));
    }
    if (const auto user = replies::userFromUserInfo(*object, now, std::string("google"))) {
        fuzz::require(Uuid::parse(user->id).has_value(), "a userInfo user has a UUID subject");
    }
    static_cast<void>(replies::userFromServiceReply(*object, now));
    return 0;
}
