#pragma once

// The clients section's screen: the list page (search, "New Client", the card of clients) and
// the record page of the open client (back button, title with rename, "New Session", the facts
// board and the client's sessions), in front of one room that slides from the list's part to
// the record's. Opening a client slides the list out to the left and the record in from the
// right; going back reverses it; with motion reduced the pages cross-fade.
//
// The record page's facts board, sessions page and "New Session" button belong to layers above
// this one: whoever shows the screen hands in how to make them.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "base/uuid.hpp"
#include "clients/clients_screen_state.hpp"
#include "model/record_watch.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

class QGraphicsOpacityEffect;
class QMenu;

namespace rizi::model {
class Folder;
}

namespace rizi::ui_kit {
class LibrarySearchField;
class NameSheet;
}  // namespace rizi::ui_kit

namespace rizi::room {
class ClientNavigationBackground;
}

namespace rizi::clients {

class ClientsWorkspace;
class ClientListCard;
class ClientBackButton;
class ClientRecordTitle;

struct ClientsScreenStyle {
    static constexpr double contentSpacing = 24;
    static constexpr double pagePadding = 24;
    static constexpr double headerRowHeight = 38;
    static constexpr double searchFieldMaximumWidth = 280;
    static constexpr double newClientButtonWidth = 116;
    static constexpr double headerRowSpacing = 16;
    static constexpr double titleSidePadding = 164;
    static constexpr double collapsedSidebarOrigin = 228;  // the room's origin before one is measured
    static constexpr double roomSceneWidth = 1480;
    static constexpr double floorBandHeight = 104;
    static constexpr double fullScreenHeaderInset = 48;  // room for the sidebar toggle
    // Pages: a spring, or a fade with motion reduced.
    static constexpr double pageResponse = 0.35;
    static constexpr double pageDamping = 1.0;
    static constexpr double reducedPageSeconds = 0.15;
    static constexpr double newClientFadeSeconds = 0.06;
};

// How the record page makes what belongs to layers above it.
struct ClientRecordParts {
    std::function<std::unique_ptr<QWidget>(const std::shared_ptr<model::Folder>& client)> factsBoard;
    std::function<std::unique_ptr<QWidget>(const std::shared_ptr<model::Folder>& client, double detailBottomInset)>
        sessionsPage;
    std::function<void(QWidget& sessionsPage, double detailBottomInset)> setDetailBottomInset;
    std::function<std::unique_ptr<QWidget>(const Uuid& clientID)> newSessionAction;
};

// "New Client": a plus and the words on the sidebar's action capsule. It fades out while a
// client is being opened or is open.
class NewClientButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit NewClientButton(QWidget* parent = nullptr);
    void setOpacity(double opacity);
    [[nodiscard]] double opacity() const { return opacity_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_ = 1;
};

class ClientsScreen final : public QWidget {
    Q_OBJECT
public:
    ClientsScreen(ClientsWorkspace& workspace, ui_kit::AnimationClock& animations, ClientRecordParts parts,
                  QWidget* parent = nullptr);
    ~ClientsScreen() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduce);
    void setSidebarCollapsed(bool collapsed);
    // Full screen, and the height of the window's toolbar outside it.
    void setWindowPresentation(bool isFullScreen, double toolbarHeight);
    void setRoomScale(double scale);

    [[nodiscard]] ClientsScreenState& state() { return state_; }
    [[nodiscard]] ui_kit::LibrarySearchField& searchField() const { return *search_; }
    [[nodiscard]] NewClientButton& newClientButton() const { return *newClient_; }
    [[nodiscard]] ClientListCard& listCard() const { return *card_; }
    [[nodiscard]] ui_kit::NameSheet& newClientSheet() const { return *newClientSheet_; }
    // The record page's pieces, while one shows.
    [[nodiscard]] QWidget* recordPage() const { return record_.page; }
    [[nodiscard]] ClientRecordTitle* recordTitle() const { return record_.title; }
    [[nodiscard]] ClientBackButton* backButton() const { return record_.back; }
    [[nodiscard]] QWidget* newSessionAction() const { return record_.newSession; }
    [[nodiscard]] QWidget* sessionsPage() const { return record_.sessions; }
    // 0: the list shows; 1: the record.
    [[nodiscard]] double pageProgress() const { return pageProgress_.value(); }
    [[nodiscard]] double roomOrigin() const;
    // A row's context menu ("Delete Client", unavailable while one of its sessions is busy).
    [[nodiscard]] std::unique_ptr<QMenu> makeRowMenu(const Uuid& clientID);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct RecordPage {
        QPointer<QWidget> page;
        std::optional<Uuid> clientID;
        ClientBackButton* back = nullptr;
        ClientRecordTitle* title = nullptr;
        QWidget* headerTrailing = nullptr;  // holds "New Session"
        QWidget* newSession = nullptr;
        std::optional<Uuid> newSessionClient;
        QWidget* facts = nullptr;
        QWidget* sessions = nullptr;
    };

    void refresh();
    void refreshList();
    void refreshRecord();
    void buildRecord(const std::shared_ptr<model::Folder>& client);
    void dropRecord();
    void place();
    void placeList(double top, double leadingInset);
    void placeRecord(double top, double leadingInset);
    void placePages();
    void measureLeadingOffset();
    [[nodiscard]] double topInset() const;
    [[nodiscard]] double headerLeadingInset() const;
    [[nodiscard]] double travel() const;

    ClientsWorkspace& workspace_;
    ui_kit::AnimationClock& animations_;
    ClientRecordParts parts_;
    ClientsScreenState state_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
    bool sidebarCollapsed_ = false;
    bool fullScreen_ = false;
    double toolbarHeight_ = 0;
    double roomScale_ = 1;
    double leadingOffset_ = 0;  // from the window content's leading edge
    std::optional<double> roomWindowOrigin_;

    room::ClientNavigationBackground* background_;
    QWidget* list_;
    ui_kit::LibrarySearchField* search_;
    NewClientButton* newClient_;
    ClientListCard* card_;
    ui_kit::NameSheet* newClientSheet_;
    RecordPage record_;
    QGraphicsOpacityEffect* listFade_ = nullptr;
    QGraphicsOpacityEffect* recordFade_ = nullptr;
    ui_kit::AnimatedValue pageProgress_;
    ui_kit::AnimatedValue newClientOpacity_;
    Connection stateChanged_;
    // The open client's record and its sessions, as the record page shows them; aimed again at
    // every refresh.
    std::unique_ptr<model::RecordWatch> recordWatch_;
};

}  // namespace rizi::clients
