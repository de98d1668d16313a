#pragma once

// The program: the composition root. It builds the service graph (app/views/service_graph.*),
// the main window with the root view, the menus (application_menus.*), the tray item
// (tray_item.*) and the quit flow (quit_flow.*), which answers every request to quit through the
// quit guard (a running recording is finished and saved first, a session that is starting or
// saving blocks quitting, and pending writes are saved before the process ends).

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>

namespace rizi::account {
class SignInBackdrop;
}  // namespace rizi::account

namespace rizi::app {

class SettingsScreen;

class Workspace;

class Application final : public QObject {
    Q_OBJECT
public:
    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    // Shows the window; once its first frame is on the screen, reads the stored sign-in and hands
    // over the addresses the program was started with.
    void start(const QStringList& openedAddresses);
    // An address the desktop opened with the program (a sign-in redirect or a shared session).
    void openAddress(const QString& address);
    // Brings the main window forward (a second start, the tray's "Open Rizi Divirur").
    void showMainWindow();
    // Every way of quitting comes here; the process ends only when the guard allows it.
    void requestQuit();
    // The system ends the session (logout, shutdown) or the terminal goes: nobody is there to
    // answer a question, so a running recording is finished and saved, then the program ends.
    void endForSystem();
    // The last moments before the process ends: the notebook key is dropped.
    void willTerminate();

    [[nodiscard]] Workspace& workspace();
    // The installed update to start once the program has ended (its quit went through).
    [[nodiscard]] std::optional<std::filesystem::path> relaunchProgram() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void applyAppearance();
    // With start-up moments asked for: reports when the sign-in room's picture first shows.
    void reportRoomPicture(account::SignInBackdrop& wall, account::SignInBackdrop& floor);
    // The settings screen over the program's services: standalone over a locked notebook or
    // without an account, else the library's settings section.
    [[nodiscard]] SettingsScreen* makeSettingsScreen(bool standalone, QWidget* host);
    void buildMenus();
    void buildTray();
    void buildQuitFlow();
    void updateCommands();

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace rizi::app
