#include "app/views/practice_settings_page.hpp"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "account/cognito_configuration.hpp"
#include "account/cognito_sign_in.hpp"
#include "app/views/library_view.hpp"
#include "backup/views/notebook_backup_settings.hpp"
#include "base/http_client.hpp"
#include "card_library/views/insight_library_view.hpp"
#include "legal/views/practice_legal_pdf.hpp"
#include "legal/views/practice_legal_settings.hpp"
#include "platform/app_info.hpp"
#include "settings/views/settings_focus_dismissal.hpp"
#include "settings/views/therapist_profile_settings.hpp"
#include "ui_kit/views/document_action_style.hpp"

namespace rizi::app {
namespace {

constexpr int kPageMargin = 32;
constexpr int kSectionSpacing = 28;
constexpr int kPageWidth = 620;

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    auto font = title->font();
    font.setPointSizeF(font.pointSizeF() + 3);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

// The account's card library in place of the settings, until its back button returns to them.
void openCardLibrary(QStackedWidget& pages, LibraryView& shownIn, ui_kit::AnimationClock& animations,
                     model::PreferencesStore& preferences, const std::optional<std::string>& owner) {
    auto* library = new card_library::InsightLibraryView(
        owner, preferences, animations,
        [&pages] {
            // The page goes once the click that led here has ended; the next visit builds a new one.
            auto* shown = pages.currentWidget();
            pages.setCurrentIndex(0);
            if (shown != pages.widget(0)) shown->deleteLater();
        },
        &pages);
    library->setColorScheme(shownIn.colorScheme());
    QObject::connect(&shownIn, &LibraryView::colorSchemeChanged, library,
                     &card_library::InsightLibraryView::setColorScheme);
    library->setReduceTransparency(shownIn.reduceTransparency());
    QObject::connect(&shownIn, &LibraryView::reduceTransparencyChanged, library,
                     &card_library::InsightLibraryView::setReduceTransparency);
    pages.addWidget(library);
    pages.setCurrentWidget(library);
    library->addCardButton().setFocus(Qt::OtherFocusReason);
}

// "Insight Cards" with the button that opens the card library over the settings in `pages`.
void addCardLibrarySection(QVBoxLayout& column, QStackedWidget& pages, LibraryView& shownIn,
                           ui_kit::AnimationClock& animations, model::PreferencesStore& preferences,
                           std::shared_ptr<PracticeLegalAccountLink> link) {
    auto* page = column.parentWidget();
    column.addWidget(sectionTitle(QStringLiteral("Insight Cards"), page));
    auto* open = new ui_kit::DocumentActionButton(animations, QStringLiteral("Card Library"), false, page);
    open->setColorScheme(shownIn.colorScheme());
    QObject::connect(&shownIn, &LibraryView::colorSchemeChanged, open, &ui_kit::DocumentActionButton::setColorScheme);
    column.addWidget(open, 0, Qt::AlignLeft);
    QObject::connect(open, &QAbstractButton::clicked, &pages,
                     [&pages, &shownIn, &animations, &preferences, link = std::move(link)] {
                         openCardLibrary(pages, shownIn, animations, preferences, link->signedInAccountID());
                     });
}

}  // namespace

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
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes.toStdString();
}

QWidget* makePracticeLegalSettings(Executor& main, ui_kit::AnimationClock& animations,
                                   model::PreferencesStore& preferences, account::AuthenticationService& authentication,
                                   bool onboarding, std::function<void()> onExistingAcceptance, QWidget* parent) {
    auto link = std::make_shared<PracticeLegalAccountLink>(authentication);
    legal::PracticeLegalSettings::Parts parts;
    parts.main = &main;
    parts.animations = &animations;
    parts.preferences = &preferences;
    parts.resources = practiceLegalResource;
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

void installPracticeSettingsPage(LibraryView& library, Executor& main, ui_kit::AnimationClock& animations,
                                 model::PreferencesStore& preferences, account::AuthenticationService& authentication,
                                 backup::NotebookBackupCoordinator* backup, Clock* clock) {
    library.setPageFactory(LibraryView::Destination::settings, [&main, &animations, &preferences, &authentication,
                                                                backup, clock](LibraryView& shownIn) {
        auto scroll = std::make_unique<QScrollArea>();
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
        column->setSpacing(kSectionSpacing);
        page->setMaximumWidth(kPageWidth + 2 * kPageMargin);
        new settings::SettingsFocusDismissal(*page);

        column->addWidget(sectionTitle(QStringLiteral("Therapist Profile"), page));
        auto* profile = new settings::TherapistProfileSettings(preferences, page);
        // The form's labels follow the library's colour scheme.
        profile->fields()->setColorScheme(shownIn.colorScheme());
        QObject::connect(&shownIn, &LibraryView::colorSchemeChanged, profile->fields(),
                         &settings::TherapistProfileFields::setColorScheme);
        column->addWidget(profile);

        if (backup != nullptr && clock != nullptr) {
            column->addWidget(sectionTitle(QStringLiteral("Backup"), page));
            column->addWidget(new backup::NotebookBackupSettings(
                *backup, [clock] { return clock->now(); }, page));
        }
        column->addWidget(sectionTitle(QStringLiteral("Legal"), page));
        column->addWidget(makePracticeLegalSettings(main, animations, preferences, authentication, false, {}, page));
        auto link = std::make_shared<PracticeLegalAccountLink>(authentication);
        auto pages = std::make_unique<QStackedWidget>();
        addCardLibrarySection(*column, *pages, shownIn, animations, preferences, link);
        column->addStretch(1);
        scroll->setWidget(page);
        pages->insertWidget(0, scroll.release());
        return std::unique_ptr<QWidget>(std::move(pages));
    });
}

}  // namespace rizi::app
