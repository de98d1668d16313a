#pragma once

// The settings screen: its sections stacked in a fixed order in a narrow scrolling column,
// each shown only while it applies (signed in, notebook unlocked), and two pages it slides to,
// the default session layout and the card library. In the library it is the settings
// section; over a locked notebook or without an account it stands alone ("standalone"), where
// only the software updates, the account, the legal links and the data deletion show.
//
// The sections: "Software Updates", "Account" (e-mail and "Sign Out"), "Your Practice" (profile,
// backup), "Security and Privacy" (the notebook's protection and "Lock Now"), "Appearance"
// (and the weather window), "Sound Effects", "Microphone", "Sessions and Cards" (the two
// pages), "Transcripts" (retention), "Legal and Compliance" and "Delete data": local deletion
// after a confirmation, and permanent deletion after the typed phrase.
//
// Parts the screen does not make itself come as factories and actions (each may be missing,
// and the screen then leaves its part out): the software update section and its check, the
// backup settings, the practice's legal settings, the weather window's settings and the
// default facts prompt's editor.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/workspace.hpp"
#include "audio/audio_input_discovery.hpp"
#include "base/task_handle.hpp"
#include "model/preferences_store.hpp"
#include "settings/settings_manager.hpp"
#include "settings/views/permanent_deletion_confirmation.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "vault/vault_controller.hpp"

class QAbstractButton;
class QComboBox;
class QCheckBox;
class QLabel;

class QScrollArea;
namespace rizi::room {
class SettingsRoomBackground;
}
class QStackedWidget;
class QVBoxLayout;

namespace rizi::app {

class SessionLayoutSettings;

inline constexpr std::string_view kUpdatesNotConfiguredText = "Updates are not configured for this build.";
inline constexpr std::string_view kDeletionBlockedText =
    "Finish any session or notebook operation before deleting data.";

class SettingsScreen final : public QWidget {
    Q_OBJECT
public:
    using WidgetFactory = std::function<QWidget*(QWidget* parent)>;
    struct Parts {
        Workspace* workspace = nullptr;
        vault::VaultController* vault = nullptr;
        settings::SettingsManager* settings = nullptr;
        model::PreferencesStore* preferences = nullptr;  // the notebook's encrypted preferences
        ui_kit::AnimationClock* animations = nullptr;
        Executor* main = nullptr;
        const SoftwareUpdateServicing* updates = nullptr;
        bool standalone = false;
        // The signed-in user's e-mail address; empty when unknown.
        std::function<std::string()> signedInEmail;
        // The computer's microphones, asked once when the screen appears over an open notebook.
        std::function<Task<std::vector<audio::AudioInput>>()> audioInputs;
        // Silences every interface sound playing or pending.
        std::function<void()> stopAllSounds;
        // The software update section's content (none, or nullptr: the version line and the
        // check, enabled only while `updates` is available and `checkForUpdates` is given).
        WidgetFactory makeSoftwareUpdateSettings;
        std::function<void()> checkForUpdates;
        WidgetFactory makeBackupSettings;
        WidgetFactory makePracticeLegalSettings;
        WidgetFactory makeWeatherSettings;
        std::function<void(QWidget& host, const std::optional<std::string>& owner)> editFactsPrompt;
    };

    explicit SettingsScreen(Parts parts, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    void setRoomScale(double scale);
    void setReduceTransparency(bool reduce);
    // Where the library's sidebar stands: the room keeps its place in the window when it hides.
    void setSidebarCollapsed(bool collapsed);
    void setFullScreen(bool fullScreen);

    // "layout", "cards" or "settings".
    [[nodiscard]] std::string pageIdentity() const;
    void openLayoutEditor();
    void openCardLibrary();
    void showMainPage();

    // The titles of the sections that show now, in order.
    [[nodiscard]] std::vector<std::string> shownSectionTitles() const;
    // The column's width for a page of `pageWidth` at room scale `roomScale`.
    [[nodiscard]] static int columnWidth(double pageWidth, double roomScale);

    [[nodiscard]] QAbstractButton* signOutButton() const { return signOut_; }
    [[nodiscard]] QComboBox* microphonePicker() const { return microphone_; }
    [[nodiscard]] QAbstractButton& deleteLocalButton() const { return *deleteLocal_; }
    [[nodiscard]] QAbstractButton& deleteLocalAndSignOutButton() const { return *deleteLocalAndSignOut_; }
    [[nodiscard]] QAbstractButton& deleteWithoutRecoveryButton() const { return *deleteWithoutRecovery_; }
    [[nodiscard]] QLabel& deletionBlockedCaption() const { return *deletionBlocked_; }
    [[nodiscard]] QMessageBox* localDeletionDialog() const { return localDeletion_.data(); }
    [[nodiscard]] settings::PermanentDeletionConfirmation* permanentDeletion() const {
        return permanentDeletion_.data();
    }
    [[nodiscard]] SessionLayoutSettings* layoutEditor() const;
    // The room the main page stands in.
    [[nodiscard]] room::SettingsRoomBackground& roomBackground() const { return *room_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Section {
        QWidget* widget = nullptr;
        std::string title;
        std::function<bool()> shows;
    };
    void buildMainPage();
    QWidget* addSection(const QString& title, std::vector<QWidget*> panels, std::function<bool()> shows);
    QWidget* buildDeletionSection();
    void askLocalDeletion(bool signsOut);
    void askPermanentDeletion();
    void startDeletion(bool signsOut, bool permanently);
    void loadAudioInputs();
    void showAudioInputs();
    void render();
    void applyColors();
    void placeColumn();
    void placeRoom();
    void measureLeadingOffset();
    [[nodiscard]] double roomOrigin() const;
    // The room as it lies under a glass face of the main page.
    [[nodiscard]] std::function<QImage(const QWidget&)> roomUnder();
    // Shows `page` in the stack, slid in from the trailing edge (`forward`) or the leading one,
    // or faded in when motion is reduced.
    void enterPage(QWidget* page, bool forward);
    void placeEnteringPage();
    [[nodiscard]] bool isUnlocked() const;
    [[nodiscard]] std::optional<std::string> account() const;

    Parts parts_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    double roomScale_ = 1;
    bool reduceTransparency_ = false;
    std::optional<std::string> builtFor_;  // the account the screen was built for
    QStackedWidget* pages_ = nullptr;
    QWidget* mainPage_ = nullptr;
    room::SettingsRoomBackground* room_ = nullptr;
    QWidget* viewport_ = nullptr;  // the column's surface
    // How far the screen stands right of the window's leading edge, and the room's origin as
    // first measured beside a shown sidebar.
    double leadingOffset_ = 0;
    std::optional<double> roomWindowOrigin_;
    bool sidebarCollapsed_ = false;
    bool fullScreen_ = false;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* sections_ = nullptr;
    std::vector<Section> shownSections_;
    std::vector<QWidget*> panels_;  // the sections' glass panels
    std::vector<QLabel*> primaryTexts_;
    std::vector<QLabel*> secondaryTexts_;
    std::vector<QLabel*> roomTexts_;  // secondary texts that stand on the room, not on a panel
    QLabel* email_ = nullptr;
    QAbstractButton* signOut_ = nullptr;
    QComboBox* appearance_ = nullptr;
    QCheckBox* sound_ = nullptr;
    QComboBox* microphone_ = nullptr;
    std::vector<audio::AudioInput> audioInputs_;
    TaskHandle<void> audioTask_;
    QAbstractButton* sessionLayout_ = nullptr;
    QAbstractButton* insightCards_ = nullptr;
    QAbstractButton* deleteLocal_ = nullptr;
    QAbstractButton* deleteLocalAndSignOut_ = nullptr;
    QAbstractButton* deleteWithoutRecovery_ = nullptr;
    QLabel* deletionBlocked_ = nullptr;
    QPointer<QMessageBox> localDeletion_;
    QPointer<settings::PermanentDeletionConfirmation> permanentDeletion_;
    std::optional<std::string> deletionAccountID_;
    QPointer<QWidget> subPage_;
    QPointer<QWidget> entering_;  // the page sliding or fading in
    double pageTravel_ = 0;
    bool pageFades_ = false;
    std::unique_ptr<ui_kit::AnimatedValue> pageProgress_;  // 0 as the move starts, 1 at rest
    std::vector<TaskHandle<void>> running_;                // sign-out and deletions; they run on past the screen
    std::vector<Connection> watches_;
};

class LibraryView;

// Builds the screen: standalone over a locked notebook or without an account, else for the
// library's settings section.
using SettingsScreenFactory = std::function<SettingsScreen*(bool standalone, QWidget* parent)>;

// The library's settings section shows the screen; it follows the library's colour scheme,
// Reduce Transparency and room scale.
void installSettingsPage(LibraryView& library, SettingsScreenFactory make);

}  // namespace rizi::app
