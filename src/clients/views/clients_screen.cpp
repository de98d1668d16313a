/*
 * Shows the clients list and the open client's record as two pages over one room background, and
 * moves between them. A change in state_ or in the watched record runs refresh(), which updates
 * the list, builds or updates the record page and then lays everything out. pageProgress_ runs
 * from 0 (list) to 1 (record), and placePages() turns it into positions or opacities. On the way
 * back the record page lives on until the progress rests at 0. The layout works from
 * leadingOffset_ and roomWindowOrigin_, so measureLeadingOffset() has to run before place()
 * whenever the screen may have moved in its window.
 */
#include "clients/views/clients_screen.hpp"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "clients/clients_workspace.hpp"
#include "clients/folder_library.hpp"
#include "clients/views/client_list_card.hpp"
#include "clients/views/client_record_header.hpp"
#include "model/folder.hpp"
#include "model/transcription_session.hpp"
#include "room/views/client_navigation_background.hpp"
#include "ui_kit/button_styles.hpp"
#include "ui_kit/views/client_detail_room_values.hpp"
#include "ui_kit/views/library_search_field.hpp"
#include "ui_kit/views/name_sheet.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"

namespace rizi::clients {
namespace {

using ScreenStyle = ClientsScreenStyle;

// The motion setting is asked at each call, so a change to it counts from the next page change on.
ui_kit::Animation clientsScreenPageAnimation() {
    return ui_kit::reduceMotion() ? ui_kit::Animation::easeOut(ScreenStyle::reducedPageSeconds)
                                  : ui_kit::Animation::spring(ScreenStyle::pageResponse, ScreenStyle::pageDamping);
}

}  // namespace

// --- "New Client" --------------------------------------------------------------------------------

NewClientButton::NewClientButton(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("New Client"));
    setAccessibleName(QStringLiteral("New Client"));
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key only; a click on the button leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

// Called from newClientOpacity_'s callback, so the fade goes through here rather than through a
// graphics effect.
void NewClientButton::setOpacity(double opacity) {
    opacity_ = opacity;
    // Invisible, it takes no clicks either.
    setAttribute(Qt::WA_TransparentForMouseEvents, opacity <= 0.0);
    update();
}

QSize NewClientButton::sizeHint() const {
    // The label's frame is the 116 points; the capsule's padding goes around it.
    const ui_kit::SidebarActionButtonStyle style{.compact = false};
    // The style adds its padding to the width given; both sides are then rounded up, so that a
    // fraction of a point never cuts the capsule's edge.
    const QSizeF size = style.size(ScreenStyle::newClientButtonWidth);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void NewClientButton::paintEvent(QPaintEvent* /*event*/) {
    if (opacity_ <= 0.0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    // Has to be the same non-compact style as in sizeHint(), or the capsule would not fit the size
    // asked for there.
    const ui_kit::SidebarActionButtonStyle style{.compact = false};
    const QFont font = style.font(this->font());
    style.paint(painter, style.bounds(QRectF(rect())), palette().color(QPalette::Highlight), isDown(),
                [&](QPainter& label, const QRectF& area) {
                    label.setFont(font);
                    ui_kit::paintPlusLabel(label, area, text());
                });
}

// --- The screen ----------------------------------------------------------------------------------

ClientsScreen::ClientsScreen(ClientsWorkspace& workspace, ui_kit::AnimationClock& animations, ClientRecordParts parts,
                             QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      animations_(animations),
      parts_(std::move(parts)),
      state_(workspace, animations.clock(), animations.executor()),
      background_(new room::ClientNavigationBackground(animations, this)),
      list_(new QWidget(this)),
      search_(new ui_kit::LibrarySearchField(QStringLiteral("Search clients"), list_)),
      newClient_(new NewClientButton(list_)),
      card_(new ClientListCard(list_)),
      newClientSheet_(new ui_kit::NameSheet(
          *this, {QStringLiteral("New Client"), QStringLiteral("Client name"), QStringLiteral("Create")})),
      pageProgress_(animations, 0.0,
                    [this] {
                        // The page is dropped only once the way back is over, since it has to stay
                        // visible while it leaves. The check on selectedClient() keeps it when a
                        // client has been opened again in the meantime.
                        placePages();
                        if (!pageProgress_.isAnimating() && pageProgress_.value() <= 0.0 && !state_.selectedClient()) {
                            dropRecord();
                        }
                    }),
      newClientOpacity_(animations, 1.0, [this] { newClient_->setOpacity(newClientOpacity_.value()); }) {
    setObjectName(QStringLiteral("clientsScreen"));
    background_->setWeather(workspace.roomWeather());
    background_->setRoomChoices(workspace.roomChoices());
    background_->setWindowFrames(workspace.roomWindowFrames());
    connect(search_, &ui_kit::LibrarySearchField::textChanged, this,
            [this](const QString& text) { state_.setSearch(text.toStdString()); });
    connect(newClient_, &QAbstractButton::clicked, this, [this] { newClientSheet_->present(QString()); });
    connect(newClientSheet_, &ui_kit::NameSheet::saved, this,
            [this](const QString& name) { state_.submitNewClient(name.toStdString()); });
    connect(card_, &ClientListCard::clientClicked, this, [this](const Uuid& id) { state_.openClient(id); });
    // exec() blocks until the menu closes, and the menu is destroyed when this handler returns.
    connect(card_, &ClientListCard::contextMenuRequested, this, [this](const Uuid& id, const QPoint& at) {
        auto menu = makeRowMenu(id);
        menu->exec(at);
    });
    stateChanged_ = state_.changed.connect([this] { refresh(); });
    // Has to exist before the first refresh(), because refreshRecord() clears it without a check.
    recordWatch_ = std::make_unique<model::RecordWatch>(animations.executor(), [this] { refresh(); });

    // A record already selected shows at once, without sliding in.
    if (state_.selectedClient()) {
        // Set before refresh(), so that refreshRecord() finds the target already at 1 and starts
        // no animation.
        pageProgress_.set(1.0);
        background_->setShowsRecord(true, false);
    }
    refresh();
}

ClientsScreen::~ClientsScreen() {
    // Members are destroyed in reverse order, recordWatch_ before state_. Without this, a late
    // change from state_ could run refresh() on members that are already gone.
    stateChanged_.disconnect();
}

// The caller owns the menu. Whether the client can be deleted is asked once, here, so the menu
// should be made anew each time it is shown. The action keeps its own copy of the id, as the
// reference may not outlive this call.
std::unique_ptr<QMenu> ClientsScreen::makeRowMenu(const Uuid& clientID) {
    auto menu = std::make_unique<QMenu>();
    QAction* remove = menu->addAction(QStringLiteral("Delete Client"));
    remove->setEnabled(workspace_.folderLibrary().canDeleteClient(clientID));
    connect(remove, &QAction::triggered, this, [this, clientID] { state_.deleteClient(clientID); });
    return menu;
}

void ClientsScreen::setColorScheme(ui_kit::ColorScheme scheme) {
    // Kept as well as passed on, because a record page built later takes its scheme from here.
    scheme_ = scheme;
    background_->setColorScheme(scheme);
    search_->setColorScheme(scheme);
    card_->setColorScheme(scheme);
    if (record_.back) record_.back->setColorScheme(scheme);
    if (record_.title) record_.title->setColorScheme(scheme);
    update();
}

void ClientsScreen::setReduceTransparency(bool reduce) {
    // Kept for buildRecord(), which applies it to the next record page.
    reduceTransparency_ = reduce;
    card_->setReduceTransparency(reduce);
    if (record_.page) ui_kit::setRoomReducesTransparency(*record_.page, reduce);
}

void ClientsScreen::setSidebarCollapsed(bool collapsed) {
    if (sidebarCollapsed_ == collapsed) return;
    sidebarCollapsed_ = collapsed;
    // Hiding or showing the sidebar can change where the room starts, so the offset is measured
    // before place() uses it.
    measureLeadingOffset();
    place();
}

// The toolbar's height only matters while the sidebar is collapsed outside full screen; see
// topInset().
void ClientsScreen::setWindowPresentation(bool isFullScreen, double toolbarHeight) {
    fullScreen_ = isFullScreen;
    toolbarHeight_ = toolbarHeight;
    place();
}

void ClientsScreen::setRoomScale(double scale) {
    roomScale_ = scale;
    background_->setRoomScale(scale);
    place();
}

// Layout comes last: placeRecord() needs the page that refreshRecord() may just have built, and
// the size of a "New Session" button that may have come or gone.
void ClientsScreen::refresh() {
    refreshList();
    refreshRecord();
    place();
}

void ClientsScreen::refreshList() {
    card_->show(state_.rows(), state_.emptyState());
    const double opacity = state_.isOpeningClient() ? 0.0 : 1.0;
    // Refreshes come often; comparing with the target, not the current value, keeps a running fade
    // from being started again.
    if (newClientOpacity_.target() != opacity) {
        newClientOpacity_.animate(opacity, ui_kit::Animation::easeOut(ScreenStyle::newClientFadeSeconds));
    }
}

void ClientsScreen::refreshRecord() {
    // The watch is aimed afresh each time because the set of sessions can change. A change in
    // memberships triggers a refresh, which then watches the sessions the client has by now.
    const auto client = state_.selectedClient();
    // A preparation, a session or a name that a service writes into the record shows this way.
    recordWatch_->clear();
    if (client) {
        using Property = model::Folder::Property;
        using SessionProperty = model::TranscriptionSession::Property;
        recordWatch_->watch(client, {Property::name, Property::upNextData, Property::memberships});
        for (const auto& session : client->sessions()) {
            recordWatch_->watch(session,
                                {SessionProperty::isActive, SessionProperty::transcriptionProcessingStateRawValue});
        }
    }
    background_->setShowsRecord(client != nullptr);
    // With no page yet, clientID is empty and so differs from any id. A client reopened while its
    // page is still sliding out keeps that page; another client's page is replaced at the current
    // progress.
    if (client && record_.clientID != client->id()) {
        dropRecord();
        buildRecord(client);
    }
    const double target = client ? 1.0 : 0.0;
    // Only a change of direction starts an animation; other refreshes during a slide leave it
    // running.
    if (pageProgress_.target() != target) {
        if (client && !record_.page.isNull()) record_.page->show();
        pageProgress_.animate(target, clientsScreenPageAnimation());
    }
    // On the way back the page gets no more updates and leaves with the content it last had.
    if (!client || record_.page.isNull()) return;

    record_.title->setHidesClientNames(state_.hidesClientNames());
    record_.title->refresh();
    if (record_.sessions && parts_.setDetailBottomInset) {
        parts_.setDetailBottomInset(*record_.sessions, state_.detailBottomInset());
    }
    // "New Session" comes and goes with what the record offers.
    const bool offers = parts_.newSessionAction && state_.offersNewSession(*client);
    // Both must hold: a maker was handed in and the state offers a session for this client.
    if (!offers && record_.newSession) {
        delete record_.newSession;
        record_.newSession = nullptr;
    } else if (offers && !record_.newSession) {
        // Ownership passes to headerTrailing in the next line. A widget given a new parent in Qt
        // stays hidden until shown, hence the explicit show().
        record_.newSession = parts_.newSessionAction(client->id()).release();
        record_.newSession->setParent(record_.headerTrailing);
        record_.newSession->show();
    }
}

// Everything made here is a child of the page, so deleting the page in dropRecord() frees it all.
// A part without a maker leaves a null pointer, which the layout skips.
void ClientsScreen::buildRecord(const std::shared_ptr<model::Folder>& client) {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("clientRecordPage"));
    // Everything on the page stands in the client's room, in front of its plant.
    ui_kit::setHasClientDetailPlant(*page, true);
    ui_kit::setRoomReducesTransparency(*page, reduceTransparency_);
    record_.page = page;
    record_.clientID = client->id();
    record_.back = new ClientBackButton(animations_, page);
    record_.back->setColorScheme(scheme_);
    connect(record_.back, &QAbstractButton::clicked, this, [this] { state_.returnToList(); });
    // The sheet host is the screen, not the page, so the rename sheet covers the whole screen and
    // is not owned by the page.
    record_.title = new ClientRecordTitle(
        workspace_.folderLibrary(), client, animations_,
        [this](std::string sentence) { workspace_.clientActions().showError(std::move(sentence)); }, *this, page);
    record_.title->setColorScheme(scheme_);
    record_.headerTrailing = new QWidget(page);
    if (parts_.factsBoard) {
        record_.facts = parts_.factsBoard(client).release();
        record_.facts->setParent(page);
    }
    if (parts_.sessionsPage) {
        record_.sessions = parts_.sessionsPage(client, state_.detailBottomInset()).release();
        record_.sessions->setParent(page);
    }
    background_->lower();
    // Also shows the children made above, which is why none of them is shown on its own.
    page->show();
}

// Deleting the page also deletes its children and its opacity effect, so the plain pointers to
// them are reset in the same step. Does no harm when there is no page.
void ClientsScreen::dropRecord() {
    if (record_.page) delete record_.page.data();
    recordFade_ = nullptr;
    record_ = RecordPage{};
}

// Room below the toolbar, needed only when the sidebar is collapsed outside full screen. A toolbar
// of 52 gives 40; one of 12 or less gives 0.
double ClientsScreen::topInset() const {
    if (sidebarCollapsed_ && !fullScreen_) return std::max(0.0, toolbarHeight_ - 12.0);
    return 0.0;
}

double ClientsScreen::headerLeadingInset() const {
    return sidebarCollapsed_ && fullScreen_ ? ScreenStyle::fullScreenHeaderInset : 0.0;
}

// The latched origin wins. Until there is one, a collapsed sidebar gives the fixed 228 and a shown
// one the offset measured last.
double ClientsScreen::roomOrigin() const {
    if (roomWindowOrigin_) return *roomWindowOrigin_;
    return sidebarCollapsed_ ? ScreenStyle::collapsedSidebarOrigin : leadingOffset_;
}

// Far enough to clear both the screen's right edge and the whole room scene. With an offset and
// origin of 228, a width of 1000 and scale 1 it is max(1228, 1708) = 1708; at a width of 1800 the
// screen decides, with 2028.
double ClientsScreen::travel() const {
    return std::max(leadingOffset_ + width(), roomOrigin() + ScreenStyle::roomSceneWidth * roomScale_);
}

// The room keeps its place in the window: its origin is latched the first time the screen is
// measured beside a shown sidebar, and hiding the sidebar later does not move it.
void ClientsScreen::measureLeadingOffset() {
    // As a window of its own the screen has no offset. An x of 0 is never latched, so a
    // measurement taken before the screen stands beside the sidebar does not fix the origin.
    const QWidget* top = window();
    const double x = top && top != this ? mapTo(top, QPoint(0, 0)).x() : 0.0;
    leadingOffset_ = std::max(0.0, x);
    if (!roomWindowOrigin_ && !sidebarCollapsed_ && x > 0) roomWindowOrigin_ = x;
}

void ClientsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    measureLeadingOffset();
    place();
}

// A move keeps the size but changes the offset in the window, and with it the background's
// geometry and the travel.
void ClientsScreen::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    measureLeadingOffset();
    place();
}

// Moving an ancestor sends this widget no move event, so the offset is measured again on showing.
void ClientsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    measureLeadingOffset();
    place();
}

void ClientsScreen::place() {
    const double origin = roomOrigin();
    // The room reaches under the sidebar; what lies left of the screen is clipped away.
    const double overflow = sidebarCollapsed_ ? 0.0 : leadingOffset_;
    background_->setGeometry(int(-overflow), 0, int(width() + overflow), height());
    // Holds the room still in the window. With the origin latched at 228 and the sidebar then
    // hidden, the offset drops to 0 and the room is drawn 228 further right inside the screen.
    background_->setHorizontalOffset(origin - leadingOffset_);
    background_->setTravel(travel());
    background_->setLeadingOverflow(overflow);
    background_->lower();
    const double top = topInset() + ScreenStyle::contentSpacing;
    placeList(top, headerLeadingInset());
    placeRecord(top, headerLeadingInset());
    // Comes last, as the functions above give the pages their size and contents but not their
    // horizontal position.
    placePages();
}

void ClientsScreen::placeList(double top, double leadingInset) {
    const double w = width();
    // Always between 390 and 620, the smaller of a width that follows the room's scale and one
    // that follows the screen. At scale 1 and a width of 1000 it is min(620, 520) = 520; at scale
    // 0.5 it is 390. A screen narrower than that does not shrink it further.
    const double columnWidth =
        std::min(std::max(620.0 * roomScale_, 390.0), std::min(std::max(0.52 * w, 390.0), 620.0));
    const double left = ScreenStyle::pagePadding;
    // Keeps the card above the room's floor band: 104 + 20 = 124 at scale 1.
    const double bottom = ScreenStyle::floorBandHeight * roomScale_ + 20.0;
    list_->resize(size());
    const QSize buttonSize = newClient_->sizeHint();
    // The field takes what the button leaves, up to 280. With a button 140 wide, a column of 520
    // leaves 364, so 280 is used; a column of 390 leaves 234, or 186 with the full-screen inset of
    // 48.
    const double searchWidth =
        std::min(ScreenStyle::searchFieldMaximumWidth,
                 std::max(0.0, columnWidth - leadingInset - buttonSize.width() - ScreenStyle::headerRowSpacing));
    search_->setGeometry(int(left + leadingInset), int(top), int(searchWidth), int(ScreenStyle::headerRowHeight));
    newClient_->setGeometry(int(left + columnWidth - buttonSize.width()),
                            int(top + (ScreenStyle::headerRowHeight - buttonSize.height()) / 2.0), buttonSize.width(),
                            buttonSize.height());
    const double cardTop = top + ScreenStyle::headerRowHeight + ScreenStyle::contentSpacing;
    card_->setGeometry(int(left), int(cardTop), int(columnWidth), int(std::max(0.0, height() - bottom - cardTop)));
    // The column's parts take clicks; elsewhere they go through to the room's lamp, rug and window.
    // Each part keeps room around it for the keyboard's focus ring, which is drawn outside it.
    const int ringRoom = static_cast<int>(std::ceil(ui_kit::FocusRingMetrics{}.reach())) + 4;
    // A widget's mask clips drawing as well as clicks. It is in list_'s own coordinates, so it
    // travels with the list during a slide and only has to be rebuilt when the parts are laid out.
    QRegion parts;
    for (const QWidget* part :
         {static_cast<QWidget*>(search_), static_cast<QWidget*>(newClient_), static_cast<QWidget*>(card_)})
        parts += part->geometry().adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom);
    list_->setMask(parts);
}

void ClientsScreen::placeRecord(double top, double leadingInset) {
    if (record_.page.isNull()) return;
    record_.page->resize(size());
    const double w = width();
    const double left = ScreenStyle::pagePadding;
    const double right = w - ScreenStyle::pagePadding;
    const double row = ScreenStyle::headerRowHeight;
    record_.back->setGeometry(int(left + leadingInset), int(top), int(row), int(row));
    // Without the button the trailing holder shrinks to nothing at the right padding.
    const QSize trailing = record_.newSession ? record_.newSession->sizeHint() : QSize(0, 0);
    record_.headerTrailing->setGeometry(int(right - trailing.width()), int(top + (row - trailing.height()) / 2.0),
                                        trailing.width(), trailing.height());
    if (record_.newSession) record_.newSession->setGeometry(0, 0, trailing.width(), trailing.height());
    // The title is centred over the row, clear of the buttons on either side.
    const double titleRoom = std::max(0.0, w - 2.0 * ScreenStyle::titleSidePadding);
    // At a width of 1000 the title has 1000 - 328 = 672. A title wanting 200 stands at 400; one
    // wanting 900 gets 672 and starts at 164.
    const double titleWidth = std::min(titleRoom, double(record_.title->sizeHint().width()));
    const double titleHeight = record_.title->sizeHint().height();
    record_.title->setGeometry(int((w - titleWidth) / 2.0), int(top + (row - titleHeight) / 2.0), int(titleWidth),
                               int(titleHeight));
    double y = top + row + ScreenStyle::contentSpacing;
    if (record_.facts) {
        // A board whose height depends on its width is asked for the height at the width it gets;
        // the sessions below start from the result.
        const int factsHeight = record_.facts->hasHeightForWidth() ? record_.facts->heightForWidth(int(right - left))
                                                                   : record_.facts->sizeHint().height();
        record_.facts->setGeometry(int(left), int(y), int(right - left), factsHeight);
        y += factsHeight + ScreenStyle::contentSpacing;
    }
    if (record_.sessions) {
        // The sessions get the rest of the page down to its bottom edge, and zero height when the
        // page is too short.
        record_.sessions->setGeometry(int(left), int(y), int(right - left), int(std::max(0.0, height() - y)));
    }
    // The centre line of the room's floor band along the page's bottom, in window coordinates.
    const double bottom = record_.page->mapTo(window(), QPointF(0, record_.page->height())).y();
    // Half a scaled band above the page's bottom: a bottom at 800 gives 748 at scale 1 and 722 at
    // scale 1.5. Only the y is used, so the page's sideways shift during a slide does not matter.
    ui_kit::setTranscriptFooterCenterY(*record_.page, bottom - ScreenStyle::floorBandHeight / 2 * roomScale_);
}

// The list leaves to the left and the record enters from the right by the room's travel; with
// motion reduced both stay in place and cross-fade.
void ClientsScreen::placePages() {
    // With a travel of 1708 and a progress of 0.25 the list stands at -427 and the record at 1281,
    // so the two always stay one travel apart.
    const double progress = pageProgress_.value();
    const bool fades = ui_kit::reduceMotion();
    const double shift = fades ? 0.0 : travel();
    list_->move(int(-shift * progress), 0);
    // Fully away, the list is hidden, so it takes neither clicks nor keyboard focus behind the
    // record.
    list_->setVisible(progress < 1.0);
    if (fades) {
        // The effect is made on first need and belongs to the widget. The motion setting is read
        // on each call, so switching it swaps between fading and sliding even halfway through.
        if (!listFade_) {
            listFade_ = new QGraphicsOpacityEffect(list_);
            list_->setGraphicsEffect(listFade_);
        }
        listFade_->setOpacity(1.0 - progress);
    } else if (listFade_) {
        list_->setGraphicsEffect(nullptr);  // deletes the effect
        listFade_ = nullptr;
    }
    if (record_.page.isNull()) return;
    record_.page->move(int(shift * (1.0 - progress)), 0);
    if (fades) {
        if (!recordFade_) {
            recordFade_ = new QGraphicsOpacityEffect(record_.page);
            record_.page->setGraphicsEffect(recordFade_);
        }
        recordFade_->setOpacity(progress);
    } else if (recordFade_) {
        // This deletes the effect, so the pointer has to be cleared with it; otherwise the next
        // fade would use a deleted object.
        record_.page->setGraphicsEffect(nullptr);
        recordFade_ = nullptr;
    }
}

}  // namespace rizi::clients
