/*
 * Puts the practice's legal section together from the program's services.
 * makePracticeLegalSettings fills a Parts bundle with plain pointers, the reader for built-in
 * texts and a factory for the legal service, then hands it to the new widget. The service asks for
 * its token through PracticeLegalAccountLink, which passes each request on to the sign-in and
 * turns a sign-in error into a legal one.
 */
#include "app/views/practice_settings_page.hpp"

#include <QFile>

#include "account/cognito_configuration.hpp"
#include "account/cognito_sign_in.hpp"
#include "base/http_client.hpp"
#include "legal/views/practice_legal_pdf.hpp"
#include "legal/views/practice_legal_settings.hpp"
#include "platform/app_info.hpp"

namespace rizi::app {

Task<Result<std::string, legal::PracticeLegalError>> PracticeLegalAccountLink::accessToken() {
    auto token = co_await authentication_.validAccessToken();
    if (!token)
        co_return fail(
            legal::PracticeLegalError{account::describe(token.error()), legal::PracticeLegalError::Kind::passedOn});
    co_return std::move(token).value();
}

std::optional<std::string> PracticeLegalAccountLink::signedInAccountID() const {
    const auto& user = authentication_.currentUser();
    return user ? std::optional(user->id) : std::nullopt;
}

std::optional<std::string> practiceLegalResource(std::string_view name) {
    QFile file(QStringLiteral(":/legal/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
               QStringLiteral(".txt"));
    // A text that can't be opened gives nullopt, while an empty one gives an empty string. The
    // error is looked at again after readAll(), which returns only bytes and can't itself report a
    // failed read.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes.toStdString();
}

QWidget* makePracticeLegalSettings(Executor& main, ui_kit::AnimationClock& animations,
                                   model::PreferencesStore& preferences, account::AuthenticationService& authentication,
                                   bool onboarding, std::function<void()> onExistingAcceptance, QWidget* parent) {
    // Shared because the service factory below captures it: the link lives as long as any copy of
    // that factory, well past the return of this function.
    auto link = std::make_shared<PracticeLegalAccountLink>(authentication);
    legal::PracticeLegalSettings::Parts parts;
    parts.main = &main;
    parts.animations = &animations;
    parts.preferences = &preferences;
    parts.resources = practiceLegalResource;
    // Read once, here: empty when nobody is signed in, and not updated by a later sign-in.
    parts.ownerID = link->signedInAccountID();
    parts.makeService = [link](const std::string& owner) {
        return std::make_unique<legal::PracticeLegalService>(
            *link, owner,
            legal::PracticeLegalService::Configuration{.baseURL = account::accountGatewayOrigin(),
                                                       .gatewayDomainSuffix = std::string(kAccountGatewayDomainSuffix),
                                                       .appVersion = platform::AppInfo::version(),
                                                       .clientOptions = http::processClientOptions()});
    };
    parts.download = legal::practice_legal_pdf::download;
    parts.onboarding = onboarding;
    parts.onExistingAcceptance = std::move(onExistingAcceptance);
    return new legal::PracticeLegalSettings(std::move(parts), parent);
}

}  // namespace rizi::app
