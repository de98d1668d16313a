/*
 * Signs a person in with Google through the system browser and trades the returned code for
 * tokens. `signIn` first turns away calls that cannot succeed, then holds the slot while `run`
 * begins a flow in it, opens the flow's address and waits for a code. `handleRedirect` and
 * `cancel` reach that waiting flow through the same slot. Only after the wait is the code posted
 * to the token endpoint. Failures come back as values, not exceptions, each with a kind that picks
 * its sentence.
 */
#include "account/google_sign_in.hpp"

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/json.hpp"
#include "platform/app_info.hpp"

namespace rizi::account {
namespace {

using Kind = GoogleSignInError::Kind;

// `failed` is the one kind whose message is shown; `description` takes the sentences of the others
// from fixed texts.
GoogleSignInError failed(std::string message) {
    return {Kind::failed, std::move(message)};
}

}  // namespace

// The clock, executor and presenter are kept as references, so they must outlive the service.
GoogleSignInService::GoogleSignInService(Settings settings, std::shared_ptr<http::Client> transport, Clock& clock,
                                         Executor& main, SignInPresenter& presenter)
    : settings_(std::move(settings)),
      transport_(std::move(transport)),
      clock_(clock),
      main_(main),
      presenter_(presenter) {}

// Splits at the dots, drops empty labels and joins the rest backwards: "12.apps.example" gives
// "example.apps.12:/oauth2callback", and "a..b" gives "b.a:/oauth2callback".
std::string GoogleSignInService::redirectURL(const std::string& clientID) {
    std::vector<std::string> labels;
    std::size_t start = 0;
    while (start <= clientID.size()) {
        const auto end = clientID.find('.', start);
        const auto label = clientID.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!label.empty()) labels.push_back(label);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string reversed;
    for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
        if (!reversed.empty()) reversed += '.';
        reversed += *label;
    }
    return reversed + ":/oauth2callback";
}

Task<Result<GoogleAuthTokens, GoogleSignInError>> GoogleSignInService::signIn() {
    if (const auto message =
            platform::AppEnvironment::validate(settings_.anonKey, settings_.clientID, settings_.serverClientID)) {
        co_return fail(failed(*message));
    }
    // The service has a single slot, so a second call must stop here, before `run` could begin
    // another flow over the waiting one.
    if (slot_.isActive()) co_return fail(failed("Google Sign-In is already in progress."));
    if (!presenter_.hasWindow()) co_return fail(GoogleSignInError{Kind::missingPresenter, {}});
    // Lives in this coroutine's frame until `run` has finished, on its error paths too.
    const auto held = slot_.hold();
    co_return co_await run();
}

Task<Result<GoogleAuthTokens, GoogleSignInError>> GoogleSignInService::run() {
    const std::string rawNonce = encoding::base64UrlEncode(crypto::randomBytes(32));
    // The hash is taken over the encoded text, not the 32 bytes. The browser request carries only
    // the hash; the raw nonce goes back with the tokens, so their receiver can hash it and
    // compare.
    const std::string nonce = encoding::hexEncode(crypto::sha256(rawNonce));
    const std::string redirect = redirectURL(settings_.clientID);
    auto& flow = slot_.begin(AuthorizationRequest{.authorizationEndpoint = settings_.authorizationEndpoint,
                                                  .clientID = settings_.clientID,
                                                  .redirectURL = redirect,
                                                  .scope = "openid email profile",
                                                  .nonce = nonce},
                             clock_, main_);
    // Copied before the wait because the exchange below needs it: under PKCE the verifier ties the
    // code to this request.
    const std::string verifier = flow.codeVerifier();
    if (!presenter_.openInBrowser(flow.authorizationAddress())) {
        co_return fail(failed("The web browser could not be opened."));
    }
    auto code = co_await flow.code();
    if (!code) {
        switch (code.error().failure) {
            case AuthorizationFlow::Failure::cancelled:
                co_return fail(GoogleSignInError{Kind::cancelled, {}});
            case AuthorizationFlow::Failure::providerError:
                co_return fail(failed("Google Sign-In failed (" + code.error().providerError + ")."));
            case AuthorizationFlow::Failure::noCode:
                co_return fail(GoogleSignInError{Kind::missingIDToken, {}});
        }
    }
    // OAuth requires the same redirect address here as in the authorization request, hence the
    // shared `redirect`.
    auto request = formRequest(settings_.tokenEndpoint, {{"grant_type", "authorization_code"},
                                                         {"code", *code},
                                                         {"redirect_uri", redirect},
                                                         {"client_id", settings_.clientID},
                                                         {"code_verifier", verifier},
                                                         {"audience", settings_.serverClientID}});
    auto response = co_await transport_->send(std::move(request));
    if (!response) co_return fail(failed(response.error().message));
    auto parsed = json::parse(response->body);
    // `parsed` is tested before it is dereferenced. A refused exchange and an unreadable body end
    // in the same sentence.
    if (response->status != 200 || !parsed || !parsed->is_object()) {
        co_return fail(failed("Google Sign-In could not complete the sign-in."));
    }
    // An absent member, one that is not text and an empty one all count as missing.
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = parsed->find(key);
        if (found == parsed->end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
        return found->get<std::string>();
    };
    const auto idToken = text("id_token");
    const auto accessToken = text("access_token");
    if (!idToken || !accessToken) co_return fail(GoogleSignInError{Kind::missingIDToken, {}});
    co_return GoogleAuthTokens{.rawNonce = rawNonce,
                               .idToken = *idToken,
                               .accessToken = *accessToken,
                               .displayName = std::nullopt,
                               .avatarURL = std::nullopt};
}

}  // namespace rizi::account
