/*
 * Builds the settings screen: a scrolling column of sections on glass panels over a painted room,
 * and two further pages that slide in over it. buildMainPage() runs once in the constructor and
 * picks the sections from the account and lock state of that moment; render() then follows the
 * changed signals of workspace, vault and settings, hiding sections and refreshing controls
 * without building new ones. Look settings are stored and handed on to the widgets, and to a
 * further page when it opens. Deletion passes from a confirming dialog through startDeletion() to
 * the workspace. installSettingsPage() ties such a screen to the library view's signals.
 */
#include "app/views/settings_screen.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/views/library_view.hpp"
#include "app/views/session_layout_settings.hpp"
#include "card_library/views/insight_library_view.hpp"
#include "legal/views/legal_links.hpp"
#include "platform/app_info.hpp"
#include "room/views/settings_room_background.hpp"
#include "settings/views/permanent_deletion_confirmation.hpp"
#include "settings/views/settings_focus_dismissal.hpp"
#include "settings/views/therapist_profile_settings.hpp"
#include "settings/views/transcript_retention_setting.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/views/vault_settings.hpp"

namespace rizi::app {
namespace {

constexpr int kSectionSpacing = 24;
constexpr int kTitleSpacing = 10;
constexpr int kPanelPadding = 16;
constexpr int kColumnPadding = 24;
constexpr int kStandaloneTop = 72;
constexpr int kBottomPadding = 96;
// A full-screen window with the sidebar hidden keeps the column clear of the window's controls.
constexpr int kFullScreenLeading = 40;
// Until the screen has been seen beside the sidebar, a hidden sidebar leaves the room here.
constexpr double kCollapsedSidebarOrigin = 228;
// The deletion's warning panel; the glass faces take their shapes from the room's painters.
constexpr double kPanelRadius = 16;
// A page's slide, as the library's record pages move; a fade when motion is reduced.
constexpr double kPageResponse = 0.35;
constexpr double kPageDamping = 1.0;
constexpr double kReducedPageSeconds = 0.15;

// A glass face over the settings room: a section's panel or the scrolling column's sheet, which
// has no face of its own in the dark scheme. The glass frosts the room as it lies behind the face
// at the moment of painting, so a panel scrolled up the column shows the wallpaper it is over.
class GlassSurface : public QWidget {
public:
    enum class Kind { panel, column };
    using RoomUnder = std::function<QImage(const QWidget& face)>;
    GlassSurface(Kind kind, RoomUnder roomUnder, QWidget* parent)
        : QWidget(parent), kind_(kind), roomUnder_(std::move(roomUnder)) {}
    void setLook(ui_kit::ColorScheme scheme, bool solid) {
        scheme_ = scheme;
        solid_ = solid;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Of the four pairs of kind and scheme, two are frosted: a dark panel and a light column.
        // A solid look frosts neither. In the other cases the room is not asked for its picture
        // and the painters get a null pointer, as they do when the picture comes back empty.
        const bool panel = kind_ == Kind::panel;
        // Only frosted faces need the room: the light panels are a faint shade, solid ones a fill.
        const bool frosted =
            !solid_ && (panel ? scheme_ == ui_kit::ColorScheme::dark : scheme_ == ui_kit::ColorScheme::light);
        const QImage under = frosted && roomUnder_ ? roomUnder_(*this) : QImage();
        QPainter painter(this);
        const QRectF bounds(rect());
        if (panel) {
            room::paintSettingsGlassSurface(painter, bounds, scheme_, solid_, under.isNull() ? nullptr : &under);
        } else {
            room::paintSettingsViewportSurface(painter, bounds, scheme_, solid_, under.isNull() ? nullptr : &under);
        }
    }

private:
    Kind kind_;
    RoomUnder roomUnder_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool solid_ = false;
};

// One section's panel: its content padded on a glass face.
class SettingsPanel final : public GlassSurface {
public:
    SettingsPanel(QWidget* content, RoomUnder roomUnder, QWidget* parent)
        : GlassSurface(Kind::panel, std::move(roomUnder), parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
        content->setParent(this);
        layout->addWidget(content);
    }
};

// The permanent deletion's red panel.
class WarningPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half pixel inset keeps the one pixel outline inside the widget: at a width of 100
        // its centre runs from 0.5 to 99.5. The conversions to int cut the alphas, 30.6 to 30 for
        // the fill and 76.5 to 76 for the line.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
        painter.fillPath(shape, QColor(255, 0, 0, static_cast<int>(0.12 * 255)));
        painter.setPen(QPen(QColor(255, 0, 0, static_cast<int>(0.30 * 255)), 1));
        painter.drawPath(shape);
    }
};

QFont headlineFont(const QWidget& widget) {
    auto font = widget.font();
    font.setWeight(QFont::DemiBold);
    font.setPointSizeF(font.pointSizeF() + 1);
    return font;
}

QFont captionFont(const QWidget& widget) {
    auto font = widget.font();
    // One point smaller than the widget's font but no less than 8: 10 becomes 9, and 8 stays 8.
    font.setPointSizeF(std::max(8.0, font.pointSizeF() - 1));
    return font;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// The content of one of the two page rows: a title (and caption), then a chevron; the whole row
// is the button.
QPushButton* pageRow(const QString& title, const QString& caption, std::vector<QLabel*>& primary,
                     std::vector<QLabel*>& secondary, QWidget* parent) {
    // The labels lie on the button as children and let mouse events through, so a click on the
    // text counts as a click on the button. The caller's two lists receive them, primary for the
    // title and secondary for caption and chevron, so that applyColors() can colour them later.
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(4, 4, 4, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLabel = new QLabel(title, button);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    primary.push_back(titleLabel);
    texts->addWidget(titleLabel);
    if (!caption.isEmpty()) {
        auto* captionLabel = new QLabel(caption, button);
        captionLabel->setFont(captionFont(*captionLabel));
        captionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        captionLabel->setWordWrap(true);
        secondary.push_back(captionLabel);
        texts->addWidget(captionLabel);
    }
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(QStringLiteral("\u203A"), button);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    secondary.push_back(chevron);
    row->addWidget(chevron);
    // A push button takes its size from its own text, which is empty here, and not from a layout
    // inside it; without this minimum the row could be cut to less than its labels need.
    button->setMinimumHeight(row->sizeHint().height());
    return button;
}

void setTextColor(QLabel& label, ui_kit::Rgba color) {
    auto colors = label.palette();
    colors.setColor(QPalette::WindowText, ui_kit::toQColor(color));
    label.setPalette(colors);
}

// Runs the deletion through the workspace; a failure's sentence becomes the workspace's error.
// It keeps nothing of the screen, which may go while it runs.
Task<void> runDeletion(Workspace& workspace, bool signsOut, bool permanently) {
    // The workspace is held by reference across the suspension, so it has to outlive the deletion.
    // Success reports nothing from here.
    auto deleted = co_await workspace.account().deleteLocalData(signsOut, permanently);
    if (!deleted) workspace.setError(deleted.error());
}

}  // namespace

SettingsScreen::SettingsScreen(Parts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("settingsScreen"));
    setAccessibleName(QStringLiteral("Settings"));
    // Fixed for the life of the screen: the sections and both further pages are made for this
    // account, while account() gives the current one.
    builtFor_ = account();
    pages_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    // The widgets have to exist before applyColors() and render() run, since both work on pointers
    // and lists filled here.
    buildMainPage();
    watches_.push_back(parts_.workspace->changed.connect([this] { render(); }));
    watches_.push_back(parts_.vault->changed.connect([this] { render(); }));
    watches_.push_back(parts_.settings->changed.connect([this] { render(); }));
    applyColors();
    render();
}

SettingsScreen::~SettingsScreen() {
    // A change signalled during destruction would otherwise call render() on a screen half gone.
    // The audio task holds a bare pointer to the screen, so it is cancelled here too.
    for (auto& watch : watches_) watch.disconnect();
    if (audioTask_.isValid()) audioTask_.cancel();
    if (localDeletion_) localDeletion_->deleteLater();
    if (permanentDeletion_) permanentDeletion_->deleteLater();
}

std::optional<std::string> SettingsScreen::account() const {
    return parts_.workspace->currentAccountID();
}

bool SettingsScreen::isUnlocked() const {
    return parts_.vault->phase() == vault::VaultController::Phase::unlocked;
}

int SettingsScreen::columnWidth(double pageWidth, double roomScale) {
    const double byRoom = std::max(roomScale * 620, 390.0);
    // The result lies between 390 and 620. At room scale 1 a page of 1000 gives 520, one of 600 is
    // raised from 312 to 390 and one of 1400 is cut from 728 to 620. At scale 0.5 the room's
    // share, 310, is raised to 390 and sets the width however wide the page is.
    const double byPage = std::min(std::max(pageWidth * 0.52, 390.0), 620.0);
    return static_cast<int>(std::min(byRoom, byPage));
}

// Each content widget gets a panel of its own under one heading. The section is remembered with
// its shows function, which render() and shownSectionTitles() ask again at each call, so it must
// stay valid for as long as the screen; the panels and the heading are listed for applyColors().
QWidget* SettingsScreen::addSection(const QString& title, std::vector<QWidget*> panels, std::function<bool()> shows) {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kTitleSpacing);
    auto* heading = new QLabel(title, section);
    heading->setFont(headlineFont(*heading));
    heading->setAccessibleName(title);
    primaryTexts_.push_back(heading);
    column->addWidget(heading);
    for (auto* content : panels) {
        auto* panel = new SettingsPanel(content, roomUnder(), section);
        panels_.push_back(panel);
        column->addWidget(panel);
    }
    sections_->addWidget(section);
    shownSections_.push_back({section, title.toStdString(), std::move(shows)});
    return section;
}

void SettingsScreen::buildMainPage() {
    mainPage_ = new QWidget;
    auto* page = new QHBoxLayout(mainPage_);
    const int vertical = parts_.standalone ? 0 : kColumnPadding;
    page->setContentsMargins(kColumnPadding, vertical, kColumnPadding, vertical);
    // The room is not in the page's layout. placeRoom() sets its geometry by hand, and the event
    // filter calls that when the page changes size; lower() puts it behind the column.
    room_ = new room::SettingsRoomBackground(mainPage_);
    room_->lower();
    mainPage_->installEventFilter(this);
    viewport_ = new GlassSurface(GlassSurface::Kind::column, roomUnder(), mainPage_);
    auto* surface = new QVBoxLayout(viewport_);
    surface->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(viewport_);
    scroll_->setObjectName(QStringLiteral("settingsColumn"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control, each scrolled into view; the column itself is no stop.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea#settingsColumn { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    surface->addWidget(scroll_);
    page->addWidget(viewport_, 0, Qt::AlignLeft);
    page->addStretch(1);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsSections"));
    new settings::SettingsFocusDismissal(*content);
    sections_ = new QVBoxLayout(content);
    sections_->setSpacing(kSectionSpacing);
    sections_->setContentsMargins(kColumnPadding, parts_.standalone ? kStandaloneTop : kColumnPadding, kColumnPadding,
                                  kBottomPadding);

    auto& workspace = *parts_.workspace;
    // owner and unlocked are readings of this moment and decide which sections are built. The
    // functions below read the current state at each call and decide which of the built ones are
    // shown. Signing out or locking hides sections; a screen built while locked does not gain the
    // unlocked ones later.
    const auto owner = builtFor_;
    const bool unlocked = isUnlocked();
    const auto always = [] { return true; };
    const auto signedIn = [this] { return account().has_value(); };
    const auto whenUnlocked = [this] { return isUnlocked(); };

    // 1. Software Updates.
    // The updater's own section when there is one; else the version and the check.
    QWidget* updates = parts_.makeSoftwareUpdateSettings ? parts_.makeSoftwareUpdateSettings(nullptr) : nullptr;
    // The factory may be absent or return null; both lead to this plain row.
    if (updates == nullptr) {
        updates = new QWidget;
        auto* column = new QVBoxLayout(updates);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* row = new QHBoxLayout;
        auto* version =
            new QLabel(QStringLiteral("Version ") + QString::fromStdString(platform::AppInfo::version()), updates);
        primaryTexts_.push_back(version);
        row->addWidget(version);
        row->addStretch(1);
        auto* check = new QPushButton(QStringLiteral("Check for Updates"), updates);
        check->setObjectName(QStringLiteral("checkForUpdatesButton"));
        // Both the updater and the function to call are needed; with either missing the button is
        // disabled and a status line is added under the row.
        const bool available = parts_.updates != nullptr && static_cast<bool>(parts_.checkForUpdates);
        check->setEnabled(available);
        connect(check, &QPushButton::clicked, this, [this] {
            if (parts_.checkForUpdates) parts_.checkForUpdates();
        });
        row->addWidget(check);
        column->addLayout(row);
        if (!available) {
            auto* status = new QLabel(QString::fromUtf8(kUpdatesNotConfiguredText.data(),
                                                        static_cast<qsizetype>(kUpdatesNotConfiguredText.size())),
                                      updates);
            status->setFont(captionFont(*status));
            status->setWordWrap(true);
            secondaryTexts_.push_back(status);
            column->addWidget(status);
        }
    }
    addSection(QStringLiteral("Software Updates"), {updates}, always);

    // 2. Account.
    if (owner) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        email_ = new QLabel(row);
        email_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        primaryTexts_.push_back(email_);
        line->addWidget(email_, 1);
        auto* signOut = new QPushButton(QStringLiteral("Sign Out"), row);
        signOut->setObjectName(QStringLiteral("settingsSignOutButton"));
        connect(signOut, &QPushButton::clicked, this,
                [this] { running_.push_back(spawn(*parts_.main, parts_.workspace->signOut())); });
        signOut_ = signOut;
        line->addWidget(signOut);
        addSection(QStringLiteral("Account"), {row}, signedIn);
    }

    // With the vault locked at construction none of this is built, and no widgets are made for
    // appearance_, sound_, microphone_, sessionLayout_ and insightCards_. render() tests the first
    // three for that reason.
    if (unlocked) {
        // 3. Your Practice.
        std::vector<QWidget*> practice;
        auto* profile = new settings::TherapistProfileSettings(*parts_.preferences);
        practice.push_back(profile);
        if (parts_.makeBackupSettings) {
            if (auto* backup = parts_.makeBackupSettings(nullptr)) practice.push_back(backup);
        }
        addSection(QStringLiteral("Your Practice"), practice, whenUnlocked);

        // 4. Security and Privacy.
        auto* vaultSettings = new vault::VaultSettings(
            *parts_.vault, [&workspace] { workspace.notebook().lockNotebook(); }, *parts_.animations);
        addSection(QStringLiteral("Security and Privacy"), {vaultSettings}, whenUnlocked);

        // 5. Appearance.
        appearance_ = new QComboBox;
        appearance_->setAccessibleName(QStringLiteral("Appearance"));
        appearance_->addItem(QStringLiteral("System"), static_cast<int>(settings::AppAppearance::system));
        appearance_->addItem(QStringLiteral("Light"), static_cast<int>(settings::AppAppearance::light));
        appearance_->addItem(QStringLiteral("Dark"), static_cast<int>(settings::AppAppearance::dark));
        // activated is sent for the user's choice and not when render() sets the index, so showing
        // a setting does not write it back.
        connect(appearance_, &QComboBox::activated, this, [this](int index) {
            parts_.settings->setAppearance(static_cast<settings::AppAppearance>(appearance_->itemData(index).toInt()));
        });
        auto* appearanceRow = new QWidget;
        auto* appearanceLine = new QHBoxLayout(appearanceRow);
        appearanceLine->setContentsMargins(0, 0, 0, 0);
        appearanceLine->addWidget(appearance_);
        appearanceLine->addStretch(1);
        std::vector<QWidget*> looks{appearanceRow};
        if (parts_.makeWeatherSettings) {
            if (auto* weather = parts_.makeWeatherSettings(nullptr)) looks.push_back(weather);
        }
        addSection(QStringLiteral("Appearance"), looks, whenUnlocked);

        // 6. Sound Effects.
        sound_ = new QCheckBox(QStringLiteral("Sound Effects"));
        connect(sound_, &QCheckBox::toggled, this, [this](bool on) {
            // toggled is also sent when render() changes the box. The setting already has the new
            // value then, so this test ends the call, and sounds are stopped just for a switch
            // made by hand here.
            if (on == parts_.settings->soundEnabled()) return;
            parts_.settings->setSoundEnabled(on);
            if (!on && parts_.stopAllSounds) parts_.stopAllSounds();
        });
        addSection(QStringLiteral("Sound Effects"), {sound_}, whenUnlocked);

        // 7. Microphone.
        microphone_ = new QComboBox;
        microphone_->setAccessibleName(QStringLiteral("Microphone"));
        connect(microphone_, &QComboBox::activated, this, [this](int index) {
            parts_.settings->setPreferredAudioInputUID(microphone_->itemData(index).toString().toStdString());
        });
        auto* microphoneRow = new QWidget;
        auto* microphoneLine = new QHBoxLayout(microphoneRow);
        microphoneLine->setContentsMargins(0, 0, 0, 0);
        microphoneLine->addWidget(microphone_, 1);
        showAudioInputs();
        addSection(QStringLiteral("Microphone"), {microphoneRow}, whenUnlocked);

        // 8. Sessions and Cards.
        auto* pagesPanel = new QWidget;
        auto* pagesColumn = new QVBoxLayout(pagesPanel);
        pagesColumn->setContentsMargins(0, 0, 0, 0);
        pagesColumn->setSpacing(14);
        sessionLayout_ = pageRow(QStringLiteral("Session layout"),
                                 QStringLiteral("Arrange cards, tint headers, and change default prompts"),
                                 primaryTexts_, secondaryTexts_, pagesPanel);
        connect(sessionLayout_, &QAbstractButton::clicked, this, [this] { openLayoutEditor(); });
        pagesColumn->addWidget(sessionLayout_);
        pagesColumn->addWidget(divider(pagesPanel));
        insightCards_ = pageRow(QStringLiteral("Insight Cards"), {}, primaryTexts_, secondaryTexts_, pagesPanel);
        connect(insightCards_, &QAbstractButton::clicked, this, [this] { openCardLibrary(); });
        pagesColumn->addWidget(insightCards_);
        addSection(QStringLiteral("Sessions and Cards"), {pagesPanel}, whenUnlocked);

        // 9. Transcripts.
        addSection(QStringLiteral("Transcripts"),
                   {new settings::TranscriptRetentionSetting(owner, *parts_.preferences)}, whenUnlocked);
    }

    // 10. Legal and Compliance.
    auto* legal = new QWidget;
    auto* legalColumn = new QVBoxLayout(legal);
    legalColumn->setContentsMargins(0, 0, 0, 0);
    legalColumn->setSpacing(20);
    // The divider is added together with the practice part, so the links have no line above them
    // when that part is missing.
    if (unlocked && parts_.makePracticeLegalSettings) {
        if (auto* practice = parts_.makePracticeLegalSettings(legal)) {
            legalColumn->addWidget(practice);
            legalColumn->addWidget(divider(legal));
        }
    }
    auto* links = new legal::LegalLinks(*parts_.animations, true, legal);
    links->setSheetHost(this);
    legalColumn->addWidget(links, 0, Qt::AlignLeft);
    addSection(QStringLiteral("Legal and Compliance"), {legal}, always);

    // 11. Delete data.
    if (owner) {
        // This section lies on the room without a glass panel, so it goes round addSection() and
        // is entered in shownSections_ by hand.
        auto* deletion = buildDeletionSection();
        sections_->addWidget(deletion);
        shownSections_.push_back({deletion, "Delete data", signedIn});
    }
    sections_->addStretch(1);
    // setWidget() turns the content's background filling on, so turning it off has to come after
    // this call.
    scroll_->setWidget(content);
    // The column shows the room through its glass; the scroll area would fill it with the window
    // colour.
    content->setAutoFillBackground(false);
    pages_->addWidget(mainPage_);
}

QWidget* SettingsScreen::buildDeletionSection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("deleteDataSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Delete data"), section);
    title->setFont(headlineFont(*title));
    primaryTexts_.push_back(title);
    column->addWidget(title);
    auto* explanation = new QLabel(QStringLiteral("Remove this computer\u2019s notebook and private key. Your account "
                                                  "and server backup stay available."),
                                   section);
    explanation->setWordWrap(true);
    // This text and deletionBlocked_ stand on the bare room and go into roomTexts_, which
    // applyColors() gives the primary ink in the dark scheme and the secondary in the light one.
    // Texts inside the warning panel are primary in both.
    roomTexts_.push_back(explanation);
    column->addWidget(explanation);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    deleteLocal_ = new QPushButton(QStringLiteral("Delete local data"), section);
    deleteLocalAndSignOut_ = new QPushButton(QStringLiteral("Delete local data and log out"), section);
    connect(deleteLocal_, &QAbstractButton::clicked, this, [this] { askLocalDeletion(false); });
    connect(deleteLocalAndSignOut_, &QAbstractButton::clicked, this, [this] { askLocalDeletion(true); });
    buttons->addWidget(deleteLocal_, 0, Qt::AlignLeft);
    buttons->addWidget(deleteLocalAndSignOut_, 0, Qt::AlignLeft);
    column->addLayout(buttons);

    auto* warning = new WarningPanel(section);
    auto* warningColumn = new QVBoxLayout(warning);
    warningColumn->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    warningColumn->setSpacing(10);
    auto* warningTitle = new QLabel(QStringLiteral("\u26A0 Permanent deletion"), warning);
    warningTitle->setFont(headlineFont(*warningTitle));
    primaryTexts_.push_back(warningTitle);
    warningColumn->addWidget(warningTitle);
    auto* warningText = new QLabel(QStringLiteral("Delete your account and notebook, including the server backup. "
                                                  "This cannot be undone."),
                                   warning);
    warningText->setWordWrap(true);
    primaryTexts_.push_back(warningText);
    warningColumn->addWidget(warningText);
    deleteWithoutRecovery_ = new QPushButton(QStringLiteral("Delete without recovery"), warning);
    deleteWithoutRecovery_->setObjectName(QStringLiteral("settingsDeleteWithoutRecovery"));
    connect(deleteWithoutRecovery_, &QAbstractButton::clicked, this, [this] { askPermanentDeletion(); });
    warningColumn->addWidget(deleteWithoutRecovery_, 0, Qt::AlignLeft);
    column->addWidget(warning);

    deletionBlocked_ = new QLabel(
        QString::fromUtf8(kDeletionBlockedText.data(), static_cast<qsizetype>(kDeletionBlockedText.size())), section);
    deletionBlocked_->setFont(captionFont(*deletionBlocked_));
    deletionBlocked_->setWordWrap(true);
    roomTexts_.push_back(deletionBlocked_);
    column->addWidget(deletionBlocked_);
    return section;
}

void SettingsScreen::askLocalDeletion(bool signsOut) {
    // A second request while the dialog is open is dropped. finished clears the pointer at once,
    // ahead of the deferred deletion that WA_DeleteOnClose causes, so the next request gets a new
    // dialog.
    if (localDeletion_) return;
    const QString action =
        signsOut ? QStringLiteral("Delete local data and log out") : QStringLiteral("Delete local data");
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("localDeletionDialog"));
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(QStringLiteral("Delete data"));
    dialog->setText(QStringLiteral("Delete this computer\u2019s notebook and private key?"));
    dialog->setInformativeText(
        QStringLiteral("Only data already backed up can be restored, using your recovery PDF. Unsynced changes will "
                       "be lost. Your account and its server backup are kept. ") +
        (signsOut ? QStringLiteral("You\u2019ll be signed out.") : QStringLiteral("You\u2019ll stay signed in.")));
    auto* destroy = dialog->addButton(action, QMessageBox::DestructiveRole);
    destroy->setObjectName(QStringLiteral("confirmLocalDeletion"));
    auto* cancel = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // In the freshly opened dialog Enter and Escape both lead to Cancel, so deleting takes a
    // deliberate move to the other button.
    dialog->setDefaultButton(qobject_cast<QPushButton*>(cancel));
    dialog->setEscapeButton(cancel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(destroy, &QAbstractButton::clicked, this, [this, signsOut] { startDeletion(signsOut, false); });
    connect(dialog, &QDialog::finished, this, [this] { localDeletion_ = nullptr; });
    localDeletion_ = dialog;
    dialog->open();
}

void SettingsScreen::askPermanentDeletion() {
    if (permanentDeletion_) return;
    // The account is noted before the sheet opens. render() closes the sheet when the current
    // account differs from it, and the confirmation compares once more, so an agreement given for
    // one account is not carried over to another.
    deletionAccountID_ = account();
    auto* sheet = new settings::PermanentDeletionConfirmation(
        settings::PermanentDeletionConfirmation::kRequiredPhrase,
        [this] { return parts_.workspace->account().canDeleteLocalData(); },
        [this] {
            // The sheet was opened for another account, or deletion stopped being possible.
            if (deletionAccountID_ != account() || !parts_.workspace->account().canDeleteLocalData()) return;
            // The tests come before the sheet is closed because closing a dialog sends finished,
            // whose handler clears deletionAccountID_. The deletion then starts without needing
            // the sheet.
            if (permanentDeletion_) permanentDeletion_->close();
            startDeletion(true, true);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Closed is gone at once, even before its deferred deletion: the next request opens afresh.
    connect(sheet, &QDialog::finished, this, [this] {
        deletionAccountID_.reset();
        permanentDeletion_ = nullptr;
    });
    permanentDeletion_ = sheet;
    sheet->open();
}

void SettingsScreen::startDeletion(bool signsOut, bool permanently) {
    running_.push_back(spawn(*parts_.main, runDeletion(*parts_.workspace, signsOut, permanently)));
}

void SettingsScreen::loadAudioInputs() {
    // A valid task means that the list has been asked for, whether the fetch is still under way or
    // done, so one finished fetch serves the life of the screen. hideEvent() empties audioTask_
    // when it cancels a fetch, and that opens the way for the next showEvent().
    if (!parts_.audioInputs || !isUnlocked() || audioTask_.isValid()) return;
    // The lambda captures nothing: a coroutine's captures live in the lambda object, which is gone
    // after this statement, while parameters are copied into the coroutine's frame. The screen
    // pointer stays good because the destructor cancels the task.
    audioTask_ = spawn(*parts_.main, [](SettingsScreen* screen, auto list) -> Task<void> {
        auto inputs = co_await list();
        // A cancelled task ends above; the screen is still here.
        screen->audioInputs_ = std::move(inputs);
        screen->showAudioInputs();
    }(this, parts_.audioInputs));
}

void SettingsScreen::showAudioInputs() {
    if (microphone_ == nullptr) return;
    // Filling the box again drops its selection, so it is set anew below. A preferred device that
    // is not in the list gives -1 from findData(), and max() turns that into row 0, the system
    // default. The stored preference stays as it is, because setting the index does not send
    // activated.
    microphone_->clear();
    microphone_->addItem(QStringLiteral("System Default"), QString());
    for (const auto& input : audioInputs_) {
        microphone_->addItem(QString::fromStdString(input.name), QString::fromStdString(input.id));
    }
    const auto preferred = QString::fromStdString(parts_.settings->preferredAudioInputUID());
    microphone_->setCurrentIndex(std::max(0, microphone_->findData(preferred)));
}

// Runs at construction and after each change signalled by workspace, vault or settings, so it may
// run with nothing new to show. It sets values from the current state and relies on the pointer
// tests where a section was not built.
void SettingsScreen::render() {
    // The account the screen was built for has gone: the sheet opened for it closes.
    if (permanentDeletion_ && deletionAccountID_ != account()) {
        permanentDeletion_->close();
        permanentDeletion_ = nullptr;
    }
    // Sections are hidden rather than removed, so one that was built comes back when its condition
    // holds again.
    for (const auto& section : shownSections_) section.widget->setVisible(section.shows());
    auto& workspace = *parts_.workspace;
    auto& road = workspace.recordingRoad();
    const bool recording = road.recording() != nullptr;
    if (email_ != nullptr)
        email_->setText(parts_.signedInEmail ? QString::fromStdString(parts_.signedInEmail()) : QString());
    if (signOut_ != nullptr) {
        // Signing out is held back during a notebook deletion and while a recording is running or
        // being finished; the microphone box is disabled just while recording() is set.
        signOut_->setEnabled(!workspace.account().isDeletingNotebook() && !recording && !road.isFinishingRecording());
    }
    if (microphone_ != nullptr) {
        microphone_->setEnabled(!recording);
        const auto preferred = QString::fromStdString(parts_.settings->preferredAudioInputUID());
        const int index = microphone_->findData(preferred);
        // Unlike showAudioInputs(), this leaves the box alone when the preferred device is not
        // listed, for instance before the inputs have arrived.
        if (index >= 0 && index != microphone_->currentIndex()) microphone_->setCurrentIndex(index);
    }
    if (appearance_ != nullptr) {
        appearance_->setCurrentIndex(appearance_->findData(static_cast<int>(parts_.settings->appearance())));
    }
    if (sound_ != nullptr && sound_->isChecked() != parts_.settings->soundEnabled()) {
        sound_->setChecked(parts_.settings->soundEnabled());
    }
    // The deletion buttons and their notice are built together, so this one pointer stands for all
    // of them.
    if (deleteLocal_ != nullptr) {
        const bool canDelete = workspace.account().canDeleteLocalData();
        for (auto* button : {deleteLocal_, deleteLocalAndSignOut_, deleteWithoutRecovery_})
            button->setEnabled(canDelete);
        deletionBlocked_->setVisible(!canDelete);
        if (permanentDeletion_) permanentDeletion_->refresh();
    }
}

void SettingsScreen::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    applyColors();
    if (auto* layout = layoutEditor()) layout->setColorScheme(scheme);
    if (auto* library = qobject_cast<card_library::InsightLibraryView*>(subPage_.data()))
        library->setColorScheme(scheme);
}

void SettingsScreen::setRoomScale(double scale) {
    roomScale_ = scale;
    room_->setRoomScale(scale);
    if (auto* layout = layoutEditor()) layout->setRoomScale(scale);
    placeColumn();
}

void SettingsScreen::setReduceTransparency(bool reduce) {
    reduceTransparency_ = reduce;
    room_->setReduceTransparency(reduce);
    if (auto* layout = layoutEditor()) layout->setReduceTransparency(reduce);
    applyColors();
    if (auto* library = qobject_cast<card_library::InsightLibraryView*>(subPage_.data())) {
        library->setReduceTransparency(reduce);
    }
}

void SettingsScreen::setSidebarCollapsed(bool collapsed) {
    if (collapsed == sidebarCollapsed_) return;
    sidebarCollapsed_ = collapsed;
    // The sidebar's state enters the page's left margin through applyColors() and the room's
    // origin through placeRoom(), so both run.
    applyColors();
    placeRoom();
}

void SettingsScreen::setFullScreen(bool fullScreen) {
    if (fullScreen == fullScreen_) return;
    fullScreen_ = fullScreen;
    applyColors();
}

double SettingsScreen::roomOrigin() const {
    // The first answer that applies wins: 0 for a standalone screen, then the origin latched
    // beside a shown sidebar, then the fixed 228 while the sidebar is hidden, and last the offset
    // as last measured.
    if (parts_.standalone) return 0;
    if (roomWindowOrigin_) return *roomWindowOrigin_;
    return sidebarCollapsed_ ? kCollapsedSidebarOrigin : leadingOffset_;
}

// The room keeps its place in the window: its origin is latched the first time the screen is
// measured right of a shown sidebar, and hiding the sidebar later does not move it.
void SettingsScreen::measureLeadingOffset() {
    const QWidget* top = window();
    // A screen that is its own window has offset 0. With a sidebar of 240 shown, x is 240 and is
    // latched; when the sidebar goes and x falls to 0, leadingOffset_ follows, but
    // roomWindowOrigin_ stays at 240.
    const double x = top != nullptr && top != this ? mapTo(top, QPoint(0, 0)).x() : 0.0;
    leadingOffset_ = std::max(0.0, x);
    if (!roomWindowOrigin_ && !sidebarCollapsed_ && x > 0) roomWindowOrigin_ = x;
}

void SettingsScreen::placeRoom() {
    measureLeadingOffset();
    // The room reaches left of the page by the screen's offset in the window, so its furniture
    // stands where the window puts it; what lies beyond the page is clipped away with it.
    const int overflow = static_cast<int>(std::lround(leadingOffset_));
    // With an offset of 240 and a page of 800 by 600, the room starts at -240 and is 1040 wide, so
    // its right edge still meets the page's. This needs the fresh offset, which is why the
    // measuring comes first.
    room_->setGeometry(-overflow, 0, mainPage_->width() + overflow, mainPage_->height());
    room_->setLeadingOverflow(overflow);
    room_->setRoomOriginX(roomOrigin());
    room_->lower();
}

std::function<QImage(const QWidget&)> SettingsScreen::roomUnder() {
    return [this](const QWidget& face) {
        // The face's corner is turned into the room's coordinates: at (24, 24) on the page, with
        // the room at (-240, 0), it lies at (264, 24) in the room. Positions are read when a face
        // is painted, not when this function is handed out, so scrolling and moves of the room are
        // taken into account.
        const QPoint at = face.mapTo(mainPage_, QPoint(0, 0)) - room_->pos();
        return room_->pictureUnder(QRect(at, face.size()));
    };
}

void SettingsScreen::applyColors() {
    room_->setColorScheme(scheme_);
    static_cast<GlassSurface*>(viewport_)->setLook(scheme_, reduceTransparency_);
    // The panels are kept by hand: a class without its own meta-object would match every widget.
    for (auto* panel : panels_) static_cast<SettingsPanel*>(panel)->setLook(scheme_, reduceTransparency_);
    for (auto* label : primaryTexts_) setTextColor(*label, ui_kit::primaryForeground(scheme_));
    for (auto* label : secondaryTexts_) setTextColor(*label, ui_kit::secondaryForeground(scheme_));
    // The dark room is a middle grey: the secondary ink would not read on it.
    const bool dark = scheme_ == ui_kit::ColorScheme::dark;
    for (auto* label : roomTexts_) {
        setTextColor(*label, dark ? ui_kit::primaryForeground(scheme_) : ui_kit::secondaryForeground(scheme_));
    }
    // These sections may not have been built. findChildren() then returns an empty list, so no
    // pointer to them has to be kept or tested.
    for (auto* retention : findChildren<settings::TranscriptRetentionSetting*>()) retention->setColorScheme(scheme_);
    for (auto* vaultSettings : findChildren<vault::VaultSettings*>()) vaultSettings->setColorScheme(scheme_);
    for (auto* links : findChildren<legal::LegalLinks*>()) {
        links->setColorScheme(scheme_);
        links->setTint(ui_kit::secondaryForeground(scheme_));
    }
    for (auto* profile : findChildren<settings::TherapistProfileSettings*>()) {
        profile->fields()->setColorScheme(scheme_);
    }
    // The dark column has no face of its own; its top keeps clear of the toolbar's glow.
    if (!parts_.standalone) {
        const bool light = scheme_ == ui_kit::ColorScheme::light;
        auto margins = sections_->contentsMargins();
        // In the light scheme the column's sheet keeps 24 from the page's top and bottom, with 24
        // more inside it at the top. In the dark scheme the outer margin is 0 and the inner top
        // 48, so the first heading starts at the same height, 48, in both.
        margins.setTop(light ? kColumnPadding : 2 * kColumnPadding);
        sections_->setContentsMargins(margins);
        auto* page = static_cast<QHBoxLayout*>(mainPage_->layout());
        const int vertical = light ? kColumnPadding : 0;
        // In full screen with the sidebar hidden the left margin is 24 + 40 = 64; with either
        // condition missing it stays 24.
        const int leading = fullScreen_ && sidebarCollapsed_ ? kFullScreenLeading : 0;
        page->setContentsMargins(kColumnPadding + leading, vertical, kColumnPadding, vertical);
    }
}

void SettingsScreen::placeColumn() {
    viewport_->setFixedWidth(columnWidth(width(), roomScale_));
}

void SettingsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeColumn();
}

void SettingsScreen::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeRoom();
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    // The page is laid out by the stack, so its size can change apart from the screen's own resize
    // event; the room, outside the page's layout, has to follow it from here.
    if (watched == mainPage_ && event->type() == QEvent::Resize) placeRoom();
    return QWidget::eventFilter(watched, event);
}

void SettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The size and the place in the window may have changed while the screen was hidden, so both
    // are taken again when it appears.
    placeColumn();
    placeRoom();
    loadAudioInputs();
}

void SettingsScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The list is asked for while the screen shows; a later appearance asks again.
    if (audioTask_.isValid() && !audioTask_.isDone()) {
        audioTask_.cancel();
        // Emptied so that isValid() is false and loadAudioInputs() can start over. A finished task
        // is left in place.
        audioTask_ = {};
    }
}

std::string SettingsScreen::pageIdentity() const {
    // Both further pages set subPage_, so the layout page has to be told apart first; after that a
    // set pointer means the card library.
    if (layoutEditor() != nullptr) return "layout";
    if (subPage_) return "cards";
    return "settings";
}

SessionLayoutSettings* SettingsScreen::layoutEditor() const {
    return qobject_cast<SessionLayoutSettings*>(subPage_.data());
}

void SettingsScreen::openLayoutEditor() {
    if (subPage_) return;
    auto* page = new SessionLayoutSettings(
        builtFor_, *parts_.preferences, *parts_.animations,
        [this](ui_kit::InterfaceSounds::Effect effect) { parts_.workspace->playInterfaceSound(effect); },
        [this] { showMainPage(); }, parts_.editFactsPrompt, pages_);
    // The page takes the current look before it is added and shown, so it does not first appear
    // with its defaults; later changes reach it through this screen's setters.
    page->setColorScheme(scheme_);
    page->setRoomScale(roomScale_);
    page->setReduceTransparency(reduceTransparency_);
    subPage_ = page;
    pages_->addWidget(page);
    enterPage(page, true);
    page->backButton().setFocus(Qt::OtherFocusReason);
}

void SettingsScreen::openCardLibrary() {
    if (subPage_) return;
    auto* library = new card_library::InsightLibraryView(
        builtFor_, *parts_.preferences, *parts_.animations, [this] { showMainPage(); }, pages_);
    library->setColorScheme(scheme_);
    library->setReduceTransparency(reduceTransparency_);
    subPage_ = library;
    pages_->addWidget(library);
    enterPage(library, true);
    library->addCardButton().setFocus(Qt::OtherFocusReason);
}

void SettingsScreen::showMainPage() {
    QWidget* leaving = subPage_.data();
    // Asked before subPage_ is cleared, because layoutEditor() looks at that pointer. The answer
    // decides which row gets the focus back.
    const bool fromLayout = layoutEditor() != nullptr;
    subPage_ = nullptr;
    // The main page becomes current before the old one is taken out of the stack, so the stack
    // does not have to pick a page by itself.
    enterPage(mainPage_, false);
    // The page goes once the click that led here has ended; the next visit builds a new one.
    if (leaving != nullptr) {
        pages_->removeWidget(leaving);
        leaving->deleteLater();
    }
    QAbstractButton* origin = fromLayout ? sessionLayout_ : insightCards_;
    if (origin != nullptr) origin->setFocus(Qt::OtherFocusReason);
}

void SettingsScreen::enterPage(QWidget* page, bool forward) {
    // A move still under way ends where it was going.
    if (entering_) entering_->setGraphicsEffect(nullptr);
    pages_->setCurrentWidget(page);
    entering_ = page;
    if (parts_.animations == nullptr) return;
    pageFades_ = ui_kit::reduceMotion();
    // A page entering forward comes from the right, one going back from the left: with a stack 900
    // wide the travel is 900 or -900.
    pageTravel_ = forward ? pages_->width() : -pages_->width();
    if (pageFades_) page->setGraphicsEffect(new QGraphicsOpacityEffect(page));
    // The animated value is made once and then used for each move; its callback places whichever
    // page is in entering_ at the time.
    if (!pageProgress_) {
        pageProgress_ =
            std::make_unique<ui_kit::AnimatedValue>(*parts_.animations, 1.0, [this] { placeEnteringPage(); });
    }
    // Set back to 0 and placed at once, so that the page is not seen at its final position before
    // the first step of the animation.
    pageProgress_->set(0.0);
    placeEnteringPage();
    pageProgress_->animate(1.0, pageFades_ ? ui_kit::Animation::easeOut(kReducedPageSeconds)
                                           : ui_kit::Animation::spring(kPageResponse, kPageDamping));
}

void SettingsScreen::placeEnteringPage() {
    if (!entering_ || !pageProgress_) return;
    // A slide's offset shrinks with progress: from a travel of 900, progress 0.25 leaves 675 and 1
    // leaves 0. The clamp keeps the page from running past its place and the opacity in range. A
    // fade holds the offset at 0 and drops its effect at the end.
    const double progress = std::clamp(pageProgress_->value(), 0.0, 1.0);
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(entering_->graphicsEffect())) {
        fade->setOpacity(progress);
        if (progress >= 1.0) entering_->setGraphicsEffect(nullptr);
    }
    const int offset = pageFades_ ? 0 : static_cast<int>(std::lround(pageTravel_ * (1.0 - progress)));
    entering_->move(offset, 0);
}

std::vector<std::string> SettingsScreen::shownSectionTitles() const {
    std::vector<std::string> titles;
    for (const auto& section : shownSections_) {
        // The conditions are asked afresh instead of the widgets, whose visibility would be false
        // for the whole list while the screen itself is hidden. Titles come in the order in which
        // the sections were built.
        if (section.shows()) titles.push_back(section.title);
    }
    return titles;
}

void installSettingsPage(LibraryView& library, SettingsScreenFactory make) {
    library.setPageFactory(LibraryView::Destination::settings, [make = std::move(make)](LibraryView& shownIn) {
        std::unique_ptr<SettingsScreen> screen(make(false, nullptr));
        // Current values are applied by hand because a signal does not repeat a change that is
        // already past; the connections bring the later ones. The screen is the receiver or
        // context of each connection, so they end when it is deleted.
        screen->setColorScheme(shownIn.colorScheme());
        screen->setReduceTransparency(shownIn.reduceTransparency());
        screen->setRoomScale(shownIn.roomScale());
        QObject::connect(&shownIn, &LibraryView::colorSchemeChanged, screen.get(), &SettingsScreen::setColorScheme);
        QObject::connect(&shownIn, &LibraryView::reduceTransparencyChanged, screen.get(),
                         &SettingsScreen::setReduceTransparency);
        QObject::connect(&shownIn, &LibraryView::roomScaleChanged, screen.get(), &SettingsScreen::setRoomScale);
        screen->setSidebarCollapsed(shownIn.isSidebarCollapsed());
        QObject::connect(&shownIn, &LibraryView::sidebarCollapsedChanged, screen.get(),
                         &SettingsScreen::setSidebarCollapsed);
        screen->setFullScreen(shownIn.windowPresentation().isFullScreen);
        QObject::connect(&shownIn, &LibraryView::windowPresentationChanged, screen.get(),
                         [shown = screen.get()](const ui_kit::WindowPresentation& presentation) {
                             shown->setFullScreen(presentation.isFullScreen);
                         });
        return std::unique_ptr<QWidget>(std::move(screen));
    });
}

}  // namespace rizi::app
