/*
 * Builds a page with a session list on the left and the shown session on the right, and keeps it
 * current. Each refresh reads the state, hands the list its rows and selection, then makes,
 * updates or drops the detail widgets, and place gives them their geometry afterwards. Either the
 * client's list or the dated list exists, and this also decides how long a pager is kept. The
 * widgets that come and go are held in pointers that must turn null when the widget is deleted, as
 * QPointer does, because the code tests them right after a delete.
 */
#include "sessions/views/sessions_view.hpp"

#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "clients/client_names.hpp"
#include "facts_board/views/client_facts_view.hpp"
#include "model/folder.hpp"
#include "model/transcription_session.hpp"
#include "room/views/room_pieces.hpp"
#include "sessions/session_list.hpp"
#include "sessions/views/client_session_list.hpp"
#include "sessions/views/dated_session_list.hpp"
#include "sessions/views/new_session_action.hpp"
#include "sessions/views/rename_session_sheet.hpp"
#include "sessions/views/session_preparation_pager.hpp"
#include "sessions/views/session_row_delegate.hpp"
#include "sessions/views/session_swipe_navigation_view.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::sessions {
namespace {

using Measures = SessionsPageMeasures;

// Widget geometry takes whole pixels. Halves round away from zero, so 12.5 becomes 13; code that
// must meet at the same edge should round the same terms in the same way.
int sessionsPagePoints(double points) {
    return static_cast<int>(std::lround(points));
}

// The name's blue, as links are drawn: deep enough on the light warm wall and light enough on
// the dark one to read at 4.5:1 (the desktop's own link blues read at 2.9:1 and 3.6:1 there).
QColor sessionsClientNameColor(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? QColor(110, 170, 255) : QColor(0, 80, 180);
}

constexpr double kUnavailableGlyphSize = 40.0;
constexpr double kUnavailableTextSize = 17.0;
constexpr double kUnavailableSpacing = 12.0;

}  // namespace

// ---- The "nothing to show" view ----------------------------------------------------------------

SessionsUnavailableView::SessionsUnavailableView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QString());
}

void SessionsUnavailableView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    update();
}

// Takes ownership of the new button and deletes the old one. The check for the same pointer
// matters: without it the button just passed in would be deleted. Null removes the button.
void SessionsUnavailableView::setAction(NewSessionAction* action) {
    if (action == action_) return;
    delete action_.data();
    action_ = action;
    if (action_) {
        action_->setParent(this);
        // setParent hides a widget, so it has to be shown again.
        action_->show();
    }
    // A new button changes the height of the stack without any resize, so the layout is run by
    // hand. The handler ignores its argument, which is why null will do.
    resizeEvent(nullptr);
    update();
}

NewSessionAction* SessionsUnavailableView::action() const {
    return action_.data();
}

void SessionsUnavailableView::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

// Centres the whole stack of glyph, text line and optional button, and returns the glyph's place
// at its top. With a height of 300, a 20-point line and a 30-point button the total is 40 + 12 +
// 20 + 42 = 114, so the glyph starts at 93; without the button the total is 72 and it starts at
// 114.
QRectF SessionsUnavailableView::glyphRect() const {
    const double textHeight = QFontMetricsF(ui_kit::systemFont(kUnavailableTextSize, QFont::DemiBold)).height();
    const double actionHeight = action_ ? action_->sizeHint().height() + kUnavailableSpacing : 0.0;
    const double total = kUnavailableGlyphSize + kUnavailableSpacing + textHeight + actionHeight;
    const double top = (height() - total) / 2;
    return {(width() - kUnavailableGlyphSize) / 2, top, kUnavailableGlyphSize, kUnavailableGlyphSize};
}

void SessionsUnavailableView::resizeEvent(QResizeEvent* /*event*/) {
    if (!action_) return;
    const QRectF glyph = glyphRect();
    const double textHeight = QFontMetricsF(ui_kit::systemFont(kUnavailableTextSize, QFont::DemiBold)).height();
    const QSize size = action_->sizeHint();
    // Follows the same stack as glyphRect and must change with it. In the example there the glyph
    // ends at 133, so the button starts at 133 + 12 + 20 + 12 = 177 and ends at 207, which is 93 +
    // 114.
    const double top = glyph.bottom() + kUnavailableSpacing + textHeight + kUnavailableSpacing;
    action_->setGeometry(sessionsPagePoints((width() - size.width()) / 2.0), sessionsPagePoints(top), size.width(),
                         size.height());
}

void SessionsUnavailableView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = ui_kit::toQColor(ui_kit::secondaryForeground(scheme_));
    const QRectF glyph = glyphRect();
    // The waveform is 6 points shorter at both top and bottom than its 40-point square, so it
    // draws 28 points high while the layout still counts 40.
    painter.fillPath(sessionWaveformPath(glyph.adjusted(0, 6, 0, -6), 4.0), secondary);
    const QFont font = ui_kit::systemFont(kUnavailableTextSize, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
    const QRectF line(0, glyph.bottom() + kUnavailableSpacing, width(), QFontMetricsF(font).height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, text_);
}

// ---- The client header --------------------------------------------------------------------------

SessionsClientHeader::SessionsClientHeader(QWidget* parent) : QWidget(parent) {
    auto* button = new QPushButton(this);
    button->setFlat(true);
    button_ = button;
    button_->setCursor(Qt::PointingHandCursor);
    button_->setToolTip(QStringLiteral("Open client record"));
    button_->setFont(ui_kit::systemFont(Measures::kClientNameFontSize, QFont::DemiBold));
    button_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    setFixedHeight(sessionsPagePoints(Measures::kHeaderBandHeight));
}

// Centres the button in the room to the right of the leading padding. With a width of 500, a
// padding of 20 and a 100-wide button, the room is 480 and the button starts at 20 + 190 = 210. A
// name wider than the room starts at the padding and is cut to the room. The result depends on the
// current width, so it has to be called again after a resize.
void SessionsClientHeader::setName(const QString& name) {
    button_->setText(name);
    const QSize size = button_->sizeHint();
    const int leading = sessionsPagePoints(Measures::kHeaderLeadingPadding);
    const int room = std::max(0, width() - leading);
    button_->setGeometry(leading + std::max(0, (room - size.width()) / 2), (height() - size.height()) / 2,
                         std::min(size.width(), room), size.height());
}

// ---- The page ----------------------------------------------------------------------------------

SessionsView::SessionsView(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations,
                           std::shared_ptr<model::Folder> client, double detailBottomInset, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      animations_(animations),
      state_(workspace, std::move(client)),
      detailBottomInset_(detailBottomInset),
      listHost_(new QWidget(this)),
      detailHost_(new QWidget(this)),
      header_(new SessionsClientHeader(detailHost_)),
      rename_(new RenameSessionSheet(*this)) {
    setObjectName(QStringLiteral("sessionsPage"));
    const SessionRowMenu actions = [this](QMenu& menu, const Uuid& id) { fillSessionActions(menu, id); };
    // Just one of the two lists is made here; the rest of the class tests both pointers and talks
    // to the one that exists.
    if (state_.isClientPage()) {
        clientList_ = new ClientSessionList(LocalCalendar::current(), {}, listHost_);
        clientList_->setSessionActions(actions);
        connect(clientList_, &ClientSessionList::selectionRequested, this,
                [this](const Uuid& id) { state_.selectSession(id); });
    } else {
        datedList_ =
            new DatedSessionList(animations_.clock(), animations_.executor(), LocalCalendar::current(), {}, listHost_);
        datedList_->setSessionActions(actions);
        connect(datedList_, &DatedSessionList::selectionRequested, this,
                [this](const Uuid& id) { state_.selectSession(id); });
    }
    header_->hide();
    connect(&header_->button(), &QAbstractButton::clicked, this, [this] { showClientRecord(); });
    connect(rename_, &RenameSessionSheet::saved, this, [this](const QString& name) {
        state_.setRenamedSession(name.toStdString());
        state_.saveRename();
    });
    // Attached to the detail side only, so a swipe over the list scrolls the list and does not
    // step between sessions.
    swipe_ = new SessionSwipeNavigation(animations_, state_, *detailHost_);
    changed_ = workspace_.sessionsChanged().connect([this] { refresh(); });
    // The watch has to exist before the first refresh below, which clears and refills it.
    rowsWatch_ = std::make_unique<model::RecordWatch>(animations_.executor(), [this] { refresh(); });
    refresh();
}

SessionsView::~SessionsView() {
    // Cuts the workspace's signal first, so that a change published during destruction cannot call
    // refresh on a half-destroyed page.
    changed_.disconnect();
}

SessionPreparationPager* SessionsView::pager() const {
    return pager_.data();
}

// isVisibleTo asks whether the view would show once the page does, so the answer is right even
// before the page is on screen.
SessionsUnavailableView* SessionsView::unavailableView() const {
    return unavailable_ && unavailable_->isVisibleTo(this) ? unavailable_.data() : nullptr;
}

QAbstractButton* SessionsView::clientHeaderButton() const {
    return header_->isVisibleTo(this) ? &header_->button() : nullptr;
}

facts_board::ClientFactsView* SessionsView::factsBoard() const {
    return facts_.data();
}

// The value is kept as well as passed on, because a facts board made later for another client
// starts from it.
void SessionsView::setSidebarCollapsed(bool collapsed) {
    sidebarCollapsed_ = collapsed;
    if (facts_) facts_->setSidebarCollapsed(collapsed);
}

void SessionsView::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    if (clientList_ != nullptr) clientList_->setColorScheme(scheme);
    if (datedList_ != nullptr) datedList_->setColorScheme(scheme);
    if (pager_) pager_->setColorScheme(scheme);
    if (facts_) facts_->setColorScheme(scheme);
    if (unavailable_) unavailable_->setColorScheme(scheme);
    QPalette palette = header_->button().palette();
    palette.setColor(QPalette::ButtonText, sessionsClientNameColor(scheme));
    header_->button().setPalette(palette);
    update();
}

// Searches only the sessions of the last refresh. An id that has since left the visible list, or
// was never in it, gives null, and callers treat that as nothing to show or do.
std::shared_ptr<model::TranscriptionSession> SessionsView::sessionWithID(const Uuid& id) const {
    const auto found =
        std::find_if(visible_.begin(), visible_.end(), [&](const auto& session) { return session->id() == id; });
    return found != visible_.end() ? *found : nullptr;
}

// Brings the whole page in line with the workspace; it runs for workspace changes and for changes
// to a watched session. A call that arrives while another is running is dropped, not queued.
void SessionsView::refresh() {
    // A pager tells its visibility while it is made and the workspace may publish meanwhile.
    if (refreshing_) return;
    refreshing_ = true;
    // The state settles its selection before anything is read from it, as the rows, the selection
    // and the detail below all depend on it.
    state_.selectionMayHaveChanged();
    visible_ = state_.visibleSessions();
    // A renamed, finished or moved session redraws its row, whoever wrote it.
    using Property = model::TranscriptionSession::Property;
    // The watches are rebuilt each time, so sessions that left the list no longer cause refreshes
    // and new ones do.
    rowsWatch_->clear();
    for (const auto& session : visible_) {
        rowsWatch_->watch(
            session, {Property::customName, Property::createdDate, Property::isActive, Property::folderMemberships});
    }
    auto items = state_.listItems(visible_);
    // Unchanged rows are not handed over again. The copy is kept for the next comparison before
    // the items are moved away; the two moves below cannot both happen, since only one list
    // exists.
    if (items != listedItems_) {
        listedItems_ = items;
        if (clientList_ != nullptr) clientList_->setItems(std::move(items));
        if (datedList_ != nullptr) datedList_->setItems(std::move(items));
    }
    // Passed on at every refresh, even when the rows are the same, because the selection can move
    // without a row changing.
    const auto selection = state_.listSelection();
    const auto target = state_.recordingScrollTarget(visible_);
    if (clientList_ != nullptr) {
        clientList_->setSelection(selection);
        clientList_->setActiveScrollTarget(target);
    }
    if (datedList_ != nullptr) {
        datedList_->setSelection(selection);
        datedList_->setActiveScrollTarget(target);
    }
    refreshDetail(visible_);
    refreshing_ = false;
    // Runs last, because the widgets made or dropped above, and the header's visibility, decide
    // the layout.
    place();
}

void SessionsView::refreshDetail(const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible) {
    if (state_.isClientPage()) {
        refreshClientDetail(visible);
    } else {
        refreshAllSessionsDetail(visible);
    }
}

// With no sessions the list and the detail give way to one notice over the whole page. Otherwise
// the selected session is shown, or the first in the list when nothing is selected or the selected
// one is not visible. The front of the list is also passed on as the latest session, so this
// relies on the order of visibleSessions.
void SessionsView::refreshClientDetail(const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible) {
    wholePageUnavailable_ = visible.empty();
    listHost_->setVisible(!wholePageUnavailable_);
    header_->hide();
    if (wholePageUnavailable_) {
        dropPager();
        // A new session is not offered while one is being recorded or is still finishing.
        const bool offersStart =
            !workspace_.recordingProgress().recording() && !workspace_.recordingProgress().isFinishingRecording();
        showUnavailable(*this, false, offersStart);
        return;
    }
    hideUnavailable();
    const auto selected = workspace_.selection().selectedSessionID();
    auto shown = selected ? sessionWithID(*selected) : nullptr;
    if (!shown) shown = visible.front();
    const Uuid latest = visible.front()->id();
    if (!pager_) {
        // The pager belongs to the client: made once, told of each session it shows.
        pager_ = new SessionPreparationPager(
            workspace_, animations_, shown, state_.client(), latest, !workspace_.selection().selectedSessionID(),
            [this](bool shows) {
                state_.setClientShowsPreparation(shows);
                // The state has just learned what the pager shows, and that can change which row
                // counts as selected. Only the selection is updated here: this may be called while
                // the pager is being made inside a refresh, when a nested refresh would be
                // dropped.
                const auto selection = state_.listSelection();
                if (clientList_ != nullptr) clientList_->setSelection(selection);
            },
            detailHost_);
        pager_->setColorScheme(scheme_);
        pager_->setSelectionRequest(state_.clientSessionSelectionRequest());
        pager_->show();
    } else {
        pager_->setSession(shown);
        pager_->setLatestSessionID(latest);
        pager_->setSelectionRequest(state_.clientSessionSelectionRequest());
    }
}

// Shows the displayed session with its client's name and facts above it. If there is no such
// session among the visible ones, the pager, board and header all go and a notice fills the detail
// side, while the list stays. A session without a folder keeps its pager but has neither header
// nor board.
void SessionsView::refreshAllSessionsDetail(const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible) {
    const auto displayed = state_.displayedSessionID();
    const auto shown = displayed ? sessionWithID(*displayed) : nullptr;
    if (!shown) {
        dropPager();
        dropFacts();
        header_->hide();
        showUnavailable(*detailHost_, !visible.empty(), false);
        return;
    }
    hideUnavailable();
    if (const auto client = shown->folder()) {
        header_->setName(
            QString::fromStdString(clients::clientDisplayName(client->name(), workspace_.hidesClientNames())));
        header_->show();
        // Another client gets a fresh board; the same client keeps its board (and its scroll).
        if (!facts_ || facts_->client() != client) {
            dropFacts();
            facts_ = new facts_board::ClientFactsView(
                client, animations_, workspace_.factsAnalysis(), detailHost_,
                facts_board::FactsDecoding{&workspace_.decodingExecutor(), &workspace_.decodingLimiter()});
            facts_->setColorScheme(scheme_);
            facts_->setSidebarCollapsed(sidebarCollapsed_);
            facts_->setPlayInterfaceSound(
                [this](auto effect) { workspace_.sessionActions().playInterfaceSound(effect); });
            facts_->show();
            // The board's height decides where the pager starts, so a change in it needs a new
            // layout and not a full refresh.
            factsHeight_ = facts_->heightChanged().connect([this] { place(); });
        }
    } else {
        header_->hide();
        dropFacts();
    }
    // Here the pager belongs to the session: another session gets a fresh one.
    if (!pager_ || pagerSession_ != shown->id()) {
        // dropPager also clears pagerSession_, so the id is stored again only after the new pager
        // is made.
        dropPager();
        pager_ = new SessionPreparationPager(
            workspace_, animations_, shown, nullptr, std::nullopt, false, [](bool) {}, detailHost_);
        pager_->setColorScheme(scheme_);
        pager_->show();
        pagerSession_ = shown->id();
    } else {
        pager_->setSession(shown);
    }
}

// Keeps one notice under the given host. A notice with another parent is deleted and made anew,
// while one already in place keeps its button, so repeated refreshes do not replace a button in
// use.
void SessionsView::showUnavailable(QWidget& host, bool hasVisibleSessions, bool withAction) {
    if (unavailable_ && unavailable_->parentWidget() != &host) delete unavailable_.data();
    if (!unavailable_) {
        unavailable_ = new SessionsUnavailableView(&host);
        unavailable_->setColorScheme(scheme_);
    }
    unavailable_->setText(QString::fromStdString(unavailableSessionText(hasVisibleSessions)));
    if (withAction && state_.client()) {
        if (!unavailable_->action()) {
            unavailable_->setAction(new NewSessionAction(workspace_, animations_, state_.client()->id()));
        }
    } else {
        unavailable_->setAction(nullptr);
    }
    unavailable_->show();
    // The host's other children may have been made later and would otherwise lie on top.
    unavailable_->raise();
}

void SessionsView::hideUnavailable() {
    // Deleting null does nothing, so this can be called when no notice is up.
    delete unavailable_.data();
}

void SessionsView::dropPager() {
    delete pager_.data();
    pagerSession_.reset();
}

void SessionsView::dropFacts() {
    // Disconnected first, so a height change from a board on its way out cannot start a layout.
    factsHeight_.disconnect();
    if (!facts_) return;
    // A decision's click may still be on the board's stack: it goes once the click returns.
    facts_->hide();
    facts_->deleteLater();
    // The board lives on until the event loop deletes it, but the page must already see none:
    // refreshAllSessionsDetail makes the next board only after this.
    facts_.clear();
}

void SessionsView::setDetailBottomInset(double inset) {
    if (detailBottomInset_ == inset) return;
    detailBottomInset_ = inset;
    place();
}

// Only the client's page follows the inset given by the caller; the page of all sessions uses a
// fixed one.
double SessionsView::bottomInset() const {
    return state_.isClientPage() ? detailBottomInset_ : Measures::kAllSessionsBottomInset;
}

// Sets the geometry of everything on the page from left to right and then, in the detail, from top
// to bottom. detailTop is the running edge: the header and the board each push it down, and the
// pager gets what is left. Sizes that could turn negative on a tiny page are held at zero.
void SessionsView::place() {
    const int inset = sessionsPagePoints(bottomInset());
    if (wholePageUnavailable_) {
        if (unavailable_) unavailable_->setGeometry(rect());
        detailHost_->hide();
        update();
        return;
    }
    detailHost_->show();
    const int listWidth = this->listWidth();
    const int columnWidth = listWidth + sessionsPagePoints(Measures::kListTrailingPadding);
    const int top =
        sessionsPagePoints(Measures::kListTopPadding - (datedList_ != nullptr ? Measures::kDatedListRaise : 0));
    listHost_->setGeometry(0, top, listWidth, std::max(0, height() - top));
    // The list is the host's direct child and fills it; the list's own inner widgets are left
    // alone.
    for (auto* list : listHost_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        list->setGeometry(listHost_->rect());
    }
    // The extra pixel is the divider that paintEvent draws at columnWidth.
    const int detailLeft = columnWidth + 1;
    // On a page that is too narrow the detail keeps its least width and runs past the right edge.
    const int detailWidth = std::max(sessionsPagePoints(Measures::kDetailMinimumWidth), width() - detailLeft);
    detailHost_->setGeometry(detailLeft, 0, detailWidth, std::max(0, height() - inset));
    int detailTop = 0;
    if (header_->isVisibleTo(this)) {
        header_->setGeometry(0, 0, detailHost_->width(), header_->height());
        // The same text is set again just to centre the name in the header's new width.
        header_->setName(header_->button().text());
        detailTop = header_->height() + sessionsPagePoints(Measures::kHeaderSpacing);
    }
    if (facts_) {
        // The facts scroll, the session does not: on a low page the board gives up rows (down to
        // one) before the session's page goes below its least height. A page too low for even
        // that leaves the facts to the client's record.
        const int side = sessionsPagePoints(Measures::kHeaderLeadingPadding);
        const int factsWidth = std::max(0, detailHost_->width() - 2 * side);
        const int spacing = sessionsPagePoints(Measures::kFactsSpacing);
        // The session page's header rows depend on its width (a narrow one puts the title under
        // the toggle): the pager takes its width first.
        if (pager_) pager_->resize(detailHost_->width(), pager_->height());
        const int pagerLeast = pager_ ? pager_->leastHeight() : 0;
        // With a detail 800 high, detailTop at 50, spacing of 10 and a pager that needs 400, the
        // room is 340. A board that wants 500 and needs at least 100 gets 340, and the pager
        // starts at 400 with exactly its 400. Had the room been 80, the board would be hidden and
        // the pager would start at 50.
        const int room = detailHost_->height() - detailTop - spacing - pagerLeast;
        const int natural = facts_->heightForWidth(factsWidth);
        // A board with little in it may be shorter than its usual least height; it then needs only
        // its natural height to be shown.
        const int least = std::min(facts_->leastHeightForWidth(factsWidth), natural);
        facts_->setVisible(room >= least);
        if (room >= least) {
            facts_->setGeometry(side, detailTop, factsWidth, std::min(room, natural));
            detailTop += facts_->height() + spacing;
        }
    }
    const QRect below(0, detailTop, detailHost_->width(), std::max(0, detailHost_->height() - detailTop));
    if (pager_) pager_->setGeometry(below);
    if (unavailable_) unavailable_->setGeometry(detailHost_->rect());
    update();
}

int SessionsView::listWidth() const {
    // On a page too narrow for both, the list gives up width down to its least before the detail
    // goes below its own least width (and out of the window).
    const int full = sessionsPagePoints(Measures::kListWidth);
    // The final 1 is the divider. With a least detail width of 500, a padding of 10 and a list
    // between 200 and 300, a page of 760 leaves 249 for the list, one of 900 leaves 389 and is
    // capped at 300, and one of 600 leaves 89 and is raised to 200. The clamp needs the least
    // width to be no greater than the full one.
    const int spare = width() - sessionsPagePoints(Measures::kDetailMinimumWidth + Measures::kListTrailingPadding) - 1;
    return std::clamp(spare, sessionsPagePoints(Measures::kListMinimumWidth), full);
}

void SessionsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SessionsView::paintEvent(QPaintEvent* /*event*/) {
    if (wholePageUnavailable_) return;
    // The divider between the list column and the detail.
    QPainter painter(this);
    // Has to match columnWidth in place, where the detail starts one pixel further right.
    const int x = listWidth() + sessionsPagePoints(Measures::kListTrailingPadding);
    const int bottom = height() - sessionsPagePoints(bottomInset());
    painter.fillRect(QRect(x, 0, 1, std::max(0, bottom)),
                     ui_kit::toQColor(ui_kit::secondaryForeground(scheme_).withOpacity(Measures::kDividerOpacity)));
}

// Fills a row's menu; for a session that is no longer visible it adds nothing. The actions hold
// the session itself, so it stays alive until the choice is made even if a refresh drops it from
// the list meanwhile.
void SessionsView::fillSessionActions(QMenu& menu, const Uuid& id) {
    const auto session = sessionWithID(id);
    if (!session) return;
    QPointer<SessionsView> page(this);
    menu.addAction(QStringLiteral("Rename"), this, [page, session] {
        if (page) page->beginRename(session);
    });
    auto* remove = menu.addAction(QStringLiteral("Delete"), this, [page, session] {
        if (page) page->deleteSession(session);
    });
    remove->setEnabled(workspace_.sessionActions().canDeleteSession(*session));
}

// While the sheet is open a second request is ignored, as it would otherwise change the session in
// the state under the name being typed. The state is set first because the sheet's opening text is
// read from it.
void SessionsView::beginRename(const std::shared_ptr<model::TranscriptionSession>& session) {
    if (!session || rename_->isPresented()) return;
    state_.beginRename(session);
    rename_->present(QString::fromStdString(state_.renamedSession()));
}

// Checks again what the menu checked when it was filled, since the answer may have changed before
// the click.
void SessionsView::deleteSession(const std::shared_ptr<model::TranscriptionSession>& session) {
    // Without an open notebook there is nothing to delete from; the workspace asks nothing more.
    if (!session || workspace_.notebookSessions().mainContext() == nullptr ||
        !workspace_.sessionActions().canDeleteSession(*session))
        return;
    workspace_.sessionActions().requestSessionDeletion(session);
}

// Looks the session up afresh at the click. If it or its client is gone, nothing opens and no
// sound plays.
void SessionsView::showClientRecord() {
    const auto displayed = state_.displayedSessionID();
    const auto session = displayed ? sessionWithID(*displayed) : nullptr;
    const auto client = session ? session->folder() : nullptr;
    if (!client) return;
    workspace_.sessionActions().playInterfaceSound(ui_kit::InterfaceSounds::Effect::recordOpen);
    workspace_.selection().openClientRecord(client->id(), session->id());
}

// ---- The page of all sessions ------------------------------------------------------------------

namespace {

constexpr double kSessionsRoomPadding = 24.0;
constexpr double kSessionsRoomFloorDepth = 104.0;  // 0.115 of the 980-point scene, at its largest
constexpr double kSessionsRoomBaseboardHeight = 92.0;

}  // namespace

AllSessionsView::AllSessionsView(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations, QWidget* parent)
    : QWidget(parent), page_(new SessionsView(workspace, animations, nullptr, 0.0, this)) {
    setObjectName(QStringLiteral("allSessionsPage"));
}

void AllSessionsView::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    page_->setColorScheme(scheme);
    update();
}

void AllSessionsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int padding = sessionsPagePoints(kSessionsRoomPadding);
    // Padding is left at the left, top and right but not below: in a view of 1000 by 800 the page
    // starts at 24, 24 and measures 952 by 776, reaching the bottom edge.
    page_->setGeometry(padding, padding, std::max(0, width() - 2 * padding), std::max(0, height() - padding));
}

void AllSessionsView::paintEvent(QPaintEvent* /*event*/) {
    // The room behind the page: its floor along the bottom and the baseboard above it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    room::RoomSolidFloor floor;
    floor.paint(painter, QRectF(0, h - kSessionsRoomFloorDepth, w, kSessionsRoomFloorDepth), scheme_);
    room::RoomBaseboard baseboard;
    // Both bands are measured up from the bottom edge and meet without a gap: in a view 900 high
    // the floor runs from 796 to 900 and the baseboard from 704 to 796.
    baseboard.paint(
        painter, QRectF(0, h - kSessionsRoomFloorDepth - kSessionsRoomBaseboardHeight, w, kSessionsRoomBaseboardHeight),
        scheme_);
}

}  // namespace rizi::sessions
