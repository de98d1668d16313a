#pragma once

// The program's main window over the headless workspace, moved through the screens a newcomer
// meets: sign-in, the notebook to set up, the library of the open notebook, a session's page (and
// its transcript expanded for reading), a client's page on the next session's preparation, the
// clients list, a client's record with a session, and the notebook locked again (locked by hand,
// so it does not unlock by itself). Each screen is shown in a window built afresh, as the
// program builds it (tools/common/screen_window.*), over a small seeded notebook.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "account/views/login_controls.hpp"
#include "account/views/login_view.hpp"
#include "account/views/sign_in_backdrop.hpp"
#include "app/library_screens.hpp"
#include "app/navigation.hpp"
#include "app/notebook_seed.hpp"
#include "clients/views/client_record_header.hpp"
#include "clients/views/clients_screen.hpp"
#include "common/screen_window.hpp"
#include "model/folder.hpp"
#include "sessions/views/new_session_action.hpp"
#include "sessions/views/preparation_toggle_button.hpp"
#include "sessions/views/session_detail.hpp"
#include "sessions/views/transcript_search_bar.hpp"
#include "support/event_wait.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_header.hpp"
#include "tile_board/views/transcript_pill.hpp"
#include "ui_kit/views/library_search_field.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "vault/vault_controller.hpp"

namespace rizi::app::testing {

enum class Screen {
    signIn,
    notebookSetup,
    library,
    sessionPage,
    expandedBoard,
    preparationPager,
    clients,
    clientRecord,
    locked
};

inline std::string describe(const QRect& rect) {
    std::ostringstream out;
    out << rect.width() << "x" << rect.height() << " at " << rect.x() << "," << rect.y();
    return out.str();
}

// What of `widget` shows in its window: its rectangle cut by every widget it lies in.
inline QRect shownPart(const QWidget& widget) {
    const QWidget& window = *widget.window();
    QRect shown(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* around = widget.parentWidget(); around != nullptr; around = around->parentWidget()) {
        shown &= QRect(around->mapTo(&window, QPoint(0, 0)), around->size());
        if (around == &window) break;
    }
    return shown;
}

inline std::string nameOf(Screen screen) {
    switch (screen) {
        case Screen::signIn:
            return "sign-in";
        case Screen::notebookSetup:
            return "notebook-setup";
        case Screen::library:
            return "library";
        case Screen::sessionPage:
            return "session-page";
        case Screen::expandedBoard:
            return "expanded-board";
        case Screen::preparationPager:
            return "preparation-pager";
        case Screen::clients:
            return "clients";
        case Screen::clientRecord:
            return "client-record";
        case Screen::locked:
            return "locked";
    }
    return {};
}

struct SeededNotebook {
    std::shared_ptr<model::TranscriptionSession> session;  // the client's latest
    std::shared_ptr<model::Folder> client;
};

// A client with two finished sessions, the titles long enough to be cut on a small window, and
// another without sessions, written into the open notebook; the latest session is shown as the
// program prepares a finished transcript on its card chain. Empty on a failure, which it reports.
inline SeededNotebook seedWindowNotebook(tools::HeadlessWorkspace& headless) {
    static constexpr char kSeed[] = R"({"clients": [
      {"name": "Mary Ann Smith-Whitaker", "sessions": [
        {"title": "Sleep, work worries and the long drive home", "minutesAgo": 4320, "lines": [
          ["Speaker 1", "I rewrote my résumé again last night, and then I could not sleep at all."],
          ["Speaker 2", "What made you start it over?"],
          ["Speaker 1", "It never sounds like me. I want it to sound like someone who is sure."],
          ["Speaker 2", "Sure of what, would you say?"], ["Speaker 1", "That I deserve the job, I think."],
          ["Speaker 2", "And when you read it the next morning?"], ["Speaker 1", "I start again from the top."],
          ["Speaker 2", "What happens to your sleep on those nights?"], ["Speaker 1", "Four hours, maybe five."],
          ["Speaker 2", "Let us look at one evening together."], ["Speaker 1", "Tuesday was the worst one."],
          ["Speaker 2", "What did Tuesday look like?"], ["Speaker 1", "Work until eight, the drive, then the résumé."],
          ["Speaker 2", "Where does the drive fit in?"], ["Speaker 1", "That is where the worrying starts."],
          ["Speaker 2", "What would a small change there be?"], ["Speaker 1", "A podcast, maybe, or silence."]]},
        {"title": "Intake", "minutesAgo": 4400, "lines": [["Speaker 1", "I found it hard to come here."]]}]},
      {"name": "Robin Hale", "sessions": []}]})";
    SeededNotebook seeded;
    auto* context = headless.storage->mainContext();
    const auto description = json::parse(kSeed);
    if (context == nullptr || !description) {
        ADD_FAILURE() << "no open notebook to seed";
        return seeded;
    }
    if (auto written = seedNotebook(*context, headless.account.userID.value_or(""), *description, headless.clock.now());
        !written) {
        ADD_FAILURE() << written.error();
        return seeded;
    }
    headless.workspace->notebook().reloadSessions();
    headless.library->reload();
    headless.settle();
    for (const auto& each : headless.workspace->notebook().allSessions())
        if (each->displayTitle().starts_with("Sleep")) seeded.session = each;
    if (seeded.session == nullptr) {
        ADD_FAILURE() << "the seeded session is not in the notebook";
        return seeded;
    }
    seeded.session->storePreparedPresentation(seeded.session->transcriptItems(), seeded.session->transcriptItems(),
                                              seeded.session->analysisSourceStamp());
    seeded.client = seeded.session->folder();
    return seeded;
}

// The library's screens over the headless workspace, handed out as the program hands them.
struct HeadlessLibraryScreens {
    explicit HeadlessLibraryScreens(tools::HeadlessWorkspace& headless)
        : screens{*headless.workspace,
                  {.cards = &headless.insights,
                   .folderLibrary = headless.library.get(),
                   .preferences = &headless.preferences,
                   .decoding = &headless.main,
                   .decodingLimiter = &decodingLimiter}} {}

    WorkLimiter decodingLimiter{2};
    LibraryScreens screens;
};

class ScreenWindowRig {
public:
    // In the order a workspace can be moved through them.
    static constexpr Screen kScreens[] = {Screen::signIn,      Screen::notebookSetup, Screen::library,
                                          Screen::sessionPage, Screen::expandedBoard, Screen::preparationPager,
                                          Screen::clients,     Screen::clientRecord,  Screen::locked};

    ~ScreenWindowRig() {
        window.reset();
        root.reset();
        headless.settle();
        QApplication::setPalette(ui_kit::desktopPalette());
    }

    // Moves the workspace on to `screen`; the screens come in the order of `kScreens`.
    void arrange(Screen screen) {
        window.reset();
        switch (screen) {
            case Screen::signIn:
                break;
            case Screen::notebookSetup:
                headless.account.set("window-account");
                break;
            case Screen::library:
                ASSERT_TRUE(headless.signInAndOpen("window-account"));
                seed();
                break;
            case Screen::sessionPage:
            case Screen::expandedBoard:
                navigation().setSection(std::string(kSessionsSection));
                navigation().setSelectedClassID(std::nullopt);
                navigation().setSelectedSessionID(session->id());
                break;
            case Screen::preparationPager:
                (void)client->prepareUpNextRecord(client->latestCompletedSession());
                navigation().setSection(std::string(kClientsSection));
                navigation().setSelectedSessionID(std::nullopt);
                navigation().setSelectedClassID(client->id());
                break;
            case Screen::clients:
                navigation().setSection(std::string(kClientsSection));
                navigation().setSelectedSessionID(std::nullopt);
                navigation().setSelectedClassID(std::nullopt);
                break;
            case Screen::clientRecord:
                navigation().setSection(std::string(kClientsSection));
                navigation().setSelectedClassID(client->id());
                navigation().setSelectedSessionID(session->id());
                break;
            case Screen::locked:
                // Locked with no window, so no doors close over one, and wholly locked before a
                // window shows it (a lock still under way would end in the notebook opening again).
                root.reset();
                headless.workspace->notebook().lockNotebook();
                ASSERT_TRUE(rizi::testing::waitUntil([&] {
                    headless.settle();
                    return headless.vault->phase() != vault::VaultController::Phase::unlocked;
                }));
                break;
        }
        shown_ = screen;
        root.reset();
        root = std::make_unique<RootState>(*headless.workspace, *headless.vault, *headless.storage, headless.clock,
                                           headless.main);
        if (screen == Screen::locked) {
            // Locked in this window: there and back through the locked settings.
            root->pressToolbarItem();
            headless.workspace->navigation().setShowsLockedSettings(false);
        }
        headless.settle();
    }

    // The window of the arranged screen in `scheme`, placed on its screen and shown.
    MainWindow& show(ui_kit::ColorScheme scheme) {
        window.reset();
        // The library's own screens over the seeded notebook; the first screens as a newcomer
        // meets them, with the library's placeholders.
        const bool libraryScreens = shown_ != Screen::signIn && shown_ != Screen::notebookSetup &&
                                    shown_ != Screen::library && shown_ != Screen::locked;
        LibraryScreens* parts = libraryScreens ? &library.screens : nullptr;
        window = tools::makeScreenWindow({headless, *root, animation, signIn, roomPictures, parts, parts}, scheme);
        window->placeOnScreen();
        window->show();
        settle();
        if (shown_ == Screen::expandedBoard) {
            tile_board::SessionTileBoard* board = this->board();
            EXPECT_NE(board, nullptr);
            if (board != nullptr) board->expand("transcript");
            // Until the swap has come to rest and the expanded tile shows its content.
            for (int round = 0; round < 10; ++round) {
                settle();
                if (board == nullptr ||
                    (!board->expansion().isTransitioning() && !board->expansion().hiddenContentID()))
                    break;
            }
        }
        return *window;
    }

    // The shown session's board.
    [[nodiscard]] tile_board::SessionTileBoard* board() const {
        for (auto* board : window->findChildren<tile_board::SessionTileBoard*>())
            if (board->isVisible()) return board;
        return nullptr;
    }

    Navigation& navigation() { return headless.workspace->navigation(); }

    void resize(QSize size) {
        window->resize(size);
        settle();
    }

    // Posted work, the store's, the library's first beat and the layouts.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            headless.clock.advance(std::chrono::milliseconds(100));
            headless.settle();
            QApplication::processEvents();
        }
    }

    // The window as it shows now, once the sign-in room's picture has arrived, as a PNG file
    // under "test-pictures/window" in the build folder for review.
    void keepPicture(const std::string& name) {
        const auto backdrops = window->findChildren<account::SignInBackdrop*>();
        EXPECT_TRUE(rizi::testing::waitUntil([&] {
            return std::all_of(backdrops.begin(), backdrops.end(), [](auto* layer) { return layer->hasPicture(); });
        }));
        QDir folder(QStringLiteral(RIZI_TEST_PICTURES_DIR "/window"));
        EXPECT_TRUE(folder.mkpath(QStringLiteral(".")));
        EXPECT_TRUE(window->grab().save(folder.filePath(QString::fromStdString(name) + QStringLiteral(".png"))));
    }

    void seed() {
        seeded = seedWindowNotebook(headless);
        session = seeded.session;
        client = seeded.client;
        ASSERT_NE(session, nullptr);
    }

    // The controls that do what the screen is for (the ones showing, where the window's effects
    // hold a copy of the card).
    [[nodiscard]] std::vector<QWidget*> primaryControls(Screen screen) const {
        std::vector<QWidget*> controls;
        const auto add = [&](QWidget* control) {
            if (control != nullptr && control->isVisible()) controls.push_back(control);
        };
        const auto byName = [&](const char* name) {
            for (auto* button : window->findChildren<QAbstractButton*>(QString::fromLatin1(name))) add(button);
        };
        const auto ofClass = [&]<typename T>(T*) {
            for (auto* widget : window->findChildren<T*>()) add(widget);
        };
        switch (screen) {
            case Screen::signIn: {
                auto* view = window->findChild<account::LoginView*>();
                if (view != nullptr) add(&view->providerButton());
                break;
            }
            case Screen::notebookSetup:
                byName("vaultPrimaryButton");
                break;
            case Screen::locked:
                byName("vaultUnlockButton");
                break;
            case Screen::library:
                byName("notebookLockButton");
                break;
            case Screen::sessionPage:
                for (auto* detail : window->findChildren<sessions::SessionDetail*>()) add(&detail->titleButton());
                ofClass(static_cast<tile_board::SessionTileHeader*>(nullptr));
                ofClass(static_cast<tile_board::TranscriptPill*>(nullptr));
                break;
            case Screen::expandedBoard:
                ofClass(static_cast<sessions::TranscriptSearchBar*>(nullptr));
                ofClass(static_cast<tile_board::SessionTileHeader*>(nullptr));
                break;
            case Screen::preparationPager:
                ofClass(static_cast<clients::ClientBackButton*>(nullptr));
                ofClass(static_cast<sessions::PreparationToggleButton*>(nullptr));
                ofClass(static_cast<tile_board::SessionTileHeader*>(nullptr));
                break;
            case Screen::clients:
                ofClass(static_cast<clients::NewClientButton*>(nullptr));
                ofClass(static_cast<ui_kit::LibrarySearchField*>(nullptr));
                break;
            case Screen::clientRecord:
                ofClass(static_cast<clients::ClientBackButton*>(nullptr));
                ofClass(static_cast<sessions::PreparationToggleButton*>(nullptr));
                ofClass(static_cast<sessions::NewSessionButton*>(nullptr));
                ofClass(static_cast<tile_board::SessionTileHeader*>(nullptr));
                break;
        }
        return controls;
    }

    tools::HeadlessWorkspace headless;
    ui_kit::AnimationClock animation{headless.clock, headless.main};
    tools::SignInRig signIn{headless.clock, headless.main};
    account::SignInRoomPictures roomPictures;
    HeadlessLibraryScreens library{headless};
    SeededNotebook seeded;
    std::shared_ptr<model::TranscriptionSession> session;
    std::shared_ptr<model::Folder> client;
    std::unique_ptr<RootState> root;
    std::unique_ptr<MainWindow> window;

private:
    Screen shown_ = Screen::signIn;
};

}  // namespace rizi::app::testing
