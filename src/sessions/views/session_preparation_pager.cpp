/*
 * Keeps a session's page and its client's preparation page in one widget and slides or fades
 * between them under a floating toggle. showsPreparation_ holds the aim and slide_ the position, 0
 * for the session and 1 for the preparation. Button, list and workspace events meet in
 * setShowsPreparation, which starts the motion and starts or cancels the load, while placePages
 * turns the position into geometry. refresh reads the client's record again and picks board, error
 * or loading label. The load is a coroutine that reports back through error_, and the session page
 * exists only while it is needed.
 */
#include "sessions/views/session_preparation_pager.hpp"

#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

#include "model/folder.hpp"
#include "model/transcription_session.hpp"
#include "sessions/session_page_rules.hpp"
#include "sessions/views/preparation_toggle_button.hpp"
#include "sessions/views/session_detail.hpp"
#include "tile_board/views/up_next_board_view.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::sessions {

namespace {

using PagerStyle = PreparationPagerStyle;

// Rounds by adding a half and cutting off the fraction, so 7.4 gives 7 and 7.5 gives 8. This works
// for values of zero or more, because the cast cuts towards zero.
int pagerPoints(double value) {
    return static_cast<int>(value + 0.5);
}

ui_kit::Animation pagerMotion(bool fades) {
    return fades ? ui_kit::Animation::easeOut(PagerStyle::kReducedFade)
                 : ui_kit::Animation::spring(PagerStyle::kSpringResponse, PagerStyle::kSpringDamping);
}

// The record's cards as titled sections of plain text. Model output is never read as markup.
QWidget* makePreparationBoard(const model::UpNextRecord& record, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setAccessibleName(QStringLiteral("Next session preparation"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent yet because setWidget below hands it to the scroll area, which then owns it
    // along with the labels.
    auto* host = new QWidget();
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pagerPoints(PagerStyle::kPageSpacing));
    for (const auto& card : record.cards) {
        auto* title = new QLabel(QString::fromStdString(card.snapshot.title), host);
        title->setTextFormat(Qt::PlainText);
        title->setFont(ui_kit::systemFont(15.0, QFont::DemiBold));
        layout->addWidget(title);
        // A card without content still gets its title, with an empty body under it.
        const std::string text = card.content ? card.content->plainText() : std::string();
        auto* body = new QLabel(QString::fromStdString(text), host);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(body);
    }
    // Takes up the spare height, so that a few short cards stay together at the top.
    layout->addStretch(1);
    scroll->setWidget(host);
    return scroll;
}

}  // namespace

// The seen values start from the workspace's present state, so the first notification is not
// mistaken for a change. The error box, toggle and watch must exist before refresh() runs, since
// it writes to them, and ensureSessionPage() needs the toggle to raise it. The visibility callback
// is also told the starting state.
SessionPreparationPager::SessionPreparationPager(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations,
                                                 std::shared_ptr<model::TranscriptionSession> session,
                                                 std::shared_ptr<model::Folder> clientRecord,
                                                 std::optional<Uuid> latestSessionID, bool showsPreparation,
                                                 std::function<void(bool)> preparationVisibilityChanged,
                                                 QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      animations_(animations),
      session_(std::move(session)),
      clientRecord_(std::move(clientRecord)),
      latestSessionID_(latestSessionID),
      visibilityChanged_(std::move(preparationVisibilityChanged)),
      showsPreparation_(showsPreparation),
      seenNavigationRequest_(workspace.selection().recordingNavigationRequest()),
      seenSelection_(workspace.selection().selectedSessionID()),
      slide_(animations, showsPreparation ? 1.0 : 0.0, [this] { placePages(); }) {
    // client() and canShowPreparation() dereference the session without a check.
    RIZI_EXPECTS(session_ != nullptr);

    preparationPage_ = new QWidget(this);
    auto* layout = new QVBoxLayout(preparationPage_);
    layout->setContentsMargins(pagerPoints(PagerStyle::kPageHorizontalPadding),
                               pagerPoints(PagerStyle::kPageTopPadding),
                               pagerPoints(PagerStyle::kPageHorizontalPadding), 0);
    layout->setSpacing(pagerPoints(PagerStyle::kPageSpacing));
    // An empty strip at the top of the page. The toggle lies over the pages and belongs to no
    // layout, so without this the board would start underneath it.
    auto* clearance = new QWidget(preparationPage_);
    clearance->setFixedHeight(pagerPoints(PagerStyle::kToggleClearance));
    ui_kit::makeDecoration(*clearance);
    layout->addWidget(clearance);
    // Holds the error box, the loading label and, once there is a record, the board. Hidden
    // widgets take no room in a layout, so the visible one gets the space.
    boardSlot_ = new QVBoxLayout();
    boardSlot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(boardSlot_, 1);

    errorBox_ = new QWidget(preparationPage_);
    auto* errorLayout = new QVBoxLayout(errorBox_);
    errorLayout->setSpacing(pagerPoints(PagerStyle::kErrorSpacing));
    errorLayout->addStretch(1);
    errorLabel_ = new QLabel(errorBox_);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLayout->addWidget(errorLabel_);
    auto* retry = new QPushButton(QStringLiteral("Try again"), errorBox_);
    connect(retry, &QAbstractButton::clicked, this, [this] { retryPreparation(); });
    retry_ = retry;
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    boardSlot_->addWidget(errorBox_);

    loading_ = new QLabel(QStringLiteral("Loading preparation…"), preparationPage_);
    loading_->setAlignment(Qt::AlignCenter);
    boardSlot_->addWidget(loading_);

    // The page takes ownership of the effect. It stays disabled except during a fade, so a resting
    // or sliding page is painted directly.
    preparationFade_ = new QGraphicsOpacityEffect(preparationPage_);
    preparationFade_->setEnabled(false);
    preparationPage_->setGraphicsEffect(preparationFade_);

    toggle_ = new PreparationToggleButton(animations_, showsPreparation_, forwardTitle(), this);
    connect(toggle_, &QAbstractButton::clicked, this, [this] { togglePreparation(); });

    sessionsWatch_ = workspace_.sessionsChanged().connect([this] { workspaceChanged(); });
    clientWatch_ = std::make_unique<model::RecordWatch>(animations_.executor(), [this] { refresh(); });
    setColorScheme(scheme_);
    if (!showsPreparation_) ensureSessionPage();
    refresh();
    placePages();
    if (showsPreparation_) startLoad();
    if (visibilityChanged_) visibilityChanged_(showsPreparation_);
}

SessionPreparationPager::~SessionPreparationPager() {
    // The load unwinds at its next step on the main executor, touching nothing of the pager.
    load_.cancel();
}

// Worked out on each call from the current session, so a new session needs no separate client
// update. The result can be null, and callers check for that.
std::shared_ptr<model::Folder> SessionPreparationPager::client() const {
    return preparationClient(*session_, clientRecord_);
}

bool SessionPreparationPager::canShowPreparation() const {
    const auto folder = client();
    // The namespace is needed: inside this method the plain name would find the method itself and
    // hide the free function.
    return sessions::canShowPreparation(*session_, folder.get(), clientRecord_ != nullptr, animations_.clock().now());
}

// The title depends on two ids, either of which may be empty: the recording's client, when
// something is being recorded in a folder, and the pager's own client.
QString SessionPreparationPager::forwardTitle() const {
    std::optional<Uuid> recordingClient;
    if (const auto recording = workspace_.recordingProgress().recording()) {
        if (const auto folder = recording->folder()) recordingClient = folder->id();
    }
    std::optional<Uuid> pagerClient;
    if (const auto folder = client()) pagerClient = folder->id();
    return QString::fromUtf8(preparationForwardTitle(recordingClient, pagerClient));
}

// The same id keeps the page and hands it the new object. Another id deletes the page, and it is
// rebuilt at once only if it is the aim or still part of a running slide. Otherwise
// ensureSessionPage() builds it later from the stored session_.
void SessionPreparationPager::setSession(std::shared_ptr<model::TranscriptionSession> session) {
    RIZI_EXPECTS(session != nullptr);
    const bool another = session->id() != session_->id();
    session_ = std::move(session);
    if (another && sessionPage_ != nullptr) {
        delete sessionPage_;
        sessionPage_ = nullptr;
        // The effect belonged to the deleted page and went with it, so this pointer must be
        // cleared too.
        sessionFade_ = nullptr;
        if (!showsPreparation_ || slide_.isAnimating()) ensureSessionPage();
    } else if (sessionPage_ != nullptr) {
        sessionPage_->setSession(session_);
    }
    refresh();
    placePages();
}

void SessionPreparationPager::setLatestSessionID(std::optional<Uuid> id) {
    latestSessionID_ = id;
}

// Only a change in the number counts, not its size: 4 after 4 does nothing, 5 after 4 turns to the
// session page.
void SessionPreparationPager::setSelectionRequest(int request) {
    if (request == selectionRequest_) return;
    selectionRequest_ = request;
    // A session was picked in the client's list, even the one already selected.
    setShowsPreparation(false);
}

// The scheme is also stored, because session pages and tile boards made later take it from
// scheme_. The cast gives null for the plain text board, which is then skipped.
void SessionPreparationPager::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    if (sessionPage_ != nullptr) sessionPage_->setColorScheme(scheme);
    if (auto* tiles = qobject_cast<tile_board::UpNextBoardView*>(board_))
        tiles->board().setSurfaceSetting({.scheme = scheme});
    QPalette palette = errorLabel_->palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme)));
    errorLabel_->setPalette(palette);
}

void SessionPreparationPager::togglePreparation() {
    workspace_.sessionActions().playInterfaceSound(showsPreparation_ ? ui_kit::InterfaceSounds::Effect::back
                                                                     : ui_kit::InterfaceSounds::Effect::recordOpen);
    // Fixed before the selection is touched, because changing it can run workspaceChanged() and
    // flip showsPreparation_. Going back from the preparation, shows is false. If the selection
    // has already set showsPreparation_ to false, negating it afterwards would give true and turn
    // the page back again.
    const bool shows = !showsPreparation_;
    if (clientRecord_) {
        if (showsPreparation_) {
            workspace_.selection().setSelectedSessionID(
                preparationReturnTarget(returnSessionID_, *clientRecord_, latestSessionID_));
        } else {
            // Remembered so that the way back can return to this session.
            returnSessionID_ = workspace_.selection().selectedSessionID();
        }
    }
    // The selection's own reaction may already have moved the page; the toggle's aim stands.
    setShowsPreparation(shows);
}

void SessionPreparationPager::retryPreparation() {
    attempt_ = Uuid::random();
    startLoad();
}

// Returning early when nothing changes lets several events ask for the same page without
// restarting the slide, the load or the callback.
void SessionPreparationPager::setShowsPreparation(bool shows) {
    if (shows == showsPreparation_) return;
    showsPreparation_ = shows;
    if (!shows) {
        load_.cancel();
        // Made before the slide starts, since the page may have been deleted when the preparation
        // last came to rest.
        ensureSessionPage();
    }
    // Read once per change of page and set before animate(), because placePages() uses it for
    // every frame of the motion.
    fades_ = ui_kit::reduceMotion();
    slide_.animate(shows ? 1.0 : 0.0, pagerMotion(fades_));
    refresh();
    placePages();
    if (shows) startLoad();
    if (visibilityChanged_) visibilityChanged_(shows);
}

// The signal also arrives for other changes, so both values are compared with the last ones seen.
// Each is stored before the page turns, so a nested notification finds nothing new.
void SessionPreparationPager::workspaceChanged() {
    const auto navigation = workspace_.selection().recordingNavigationRequest();
    const auto selection = workspace_.selection().selectedSessionID();
    if (navigation != seenNavigationRequest_) {
        seenNavigationRequest_ = navigation;
        // Asked to show the recording while it is the selected session (or neither exists).
        const auto recording = workspace_.recordingProgress().recording();
        const std::optional<Uuid> recordingID = recording ? std::optional<Uuid>(recording->id()) : std::nullopt;
        if (selection == recordingID) setShowsPreparation(false);
    }
    if (selection != seenSelection_) {
        seenSelection_ = selection;
        // With a client record, an empty selection means the preparation and a chosen session
        // means its page. This comes after the navigation check, so it decides when both have
        // changed.
        if (clientRecord_) setShowsPreparation(!selection.has_value());
    }
    refresh();
}

void SessionPreparationPager::refresh() {
    // A preparation card written into the client's record reaches the board this way.
    using Property = model::Folder::Property;
    // The client may differ from the one at the last refresh, so the watch is set up again from
    // the start.
    clientWatch_->clear();
    clientWatch_->watch(client(), {Property::upNextData, Property::memberships});
    const bool offered = canShowPreparation();
    toggle_->setForwardTitle(forwardTitle());
    toggle_->setShowsPreparation(showsPreparation_);
    // Stays visible while the preparation is shown, even if it is no longer offered, because the
    // button is the way back.
    toggle_->setVisible(offered || showsPreparation_);
    if (sessionPage_ != nullptr)
        sessionPage_->setHeaderTrailingInset(offered ? SessionPageMeasures::kToggleHeaderInset : 0.0);
    refreshPreparationPage();
    placeToggle();
}

// A record needs both a client and a completed session; without either, the page falls back to the
// error or the loading label.
void SessionPreparationPager::refreshPreparationPage() {
    // The board whenever the client has a current record, even while a load runs or failed.
    std::optional<model::UpNextRecord> record;
    const auto folder = client();
    const auto source = folder ? folder->latestCompletedSession() : nullptr;
    if (source) record = folder->currentUpNextRecord();
    auto* tiles = qobject_cast<tile_board::UpNextBoardView*>(board_);
    // The tile board keeps its own state while its record changes; it is made afresh only for
    // another record or source session.
    if (tiles != nullptr && record && tiles->source().recordID == record->id && tiles->source().session == source) {
        shownRecord_ = record;
        tiles->refresh();
    } else if (record != shownRecord_) {
        // Covers the first record, a changed one and one that has gone, which leaves no board. The
        // plain text board has no update in place, so a change to its record rebuilds it.
        delete board_;
        board_ = nullptr;
        shownRecord_ = record;
        if (record) {
            board_ = makeUpNextBoard(folder, *record, source);
            boardSlot_->addWidget(board_);
        }
    }
    errorLabel_->setText(QString::fromStdString(error_.value_or(std::string())));
    // Neither this box nor the loading label shows while there is a record, so a failed refresh
    // leaves the board in view. Without a record, error_ alone decides between them.
    errorBox_->setVisible(!record && error_.has_value());
    loading_->setVisible(!record && !error_.has_value());
}

QWidget* SessionPreparationPager::makeUpNextBoard(const std::shared_ptr<model::Folder>& folder,
                                                  const model::UpNextRecord& record,
                                                  const std::shared_ptr<model::TranscriptionSession>& source) {
    auto* preferences = workspace_.preferences();
    // Without preferences the tile board cannot be built, so the cards appear as plain text.
    if (preferences == nullptr) return makePreparationBoard(record, preparationPage_);
    // Works from the source the board passes in, not from the record it was built with. Without a
    // main context it does nothing.
    auto retry = [this](const tile_board::UpNextBoardSource& shown, const std::string& /*tileID*/) {
        // The record's unanswered cards are generated together, whichever tile asked.
        if (auto* context = workspace_.notebookSessions().mainContext())
            workspace_.cards().generateUpNextCards(shown.client, shown.recordID, shown.session, *context);
    };
    auto* view = new tile_board::UpNextBoardView(folder, record.id, source, workspace_.notebookSessions().mainContext(),
                                                 *preferences, animations_, std::move(retry), preparationPage_);
    view->board().setSurfaceSetting({.scheme = scheme_});
    return view;
}

// Does nothing if the page exists. It sets no geometry, so callers follow it with placePages().
void SessionPreparationPager::ensureSessionPage() {
    if (sessionPage_ != nullptr) return;
    const double inset = canShowPreparation() ? SessionPageMeasures::kToggleHeaderInset : 0.0;
    sessionPage_ = new SessionDetail(workspace_, animations_, session_, inset, this);
    sessionPage_->setColorScheme(scheme_);
    sessionFade_ = new QGraphicsOpacityEffect(sessionPage_);
    sessionFade_->setEnabled(false);
    sessionPage_->setGraphicsEffect(sessionFade_);
    // A child added to a parent that is already visible stays hidden until it is shown.
    sessionPage_->show();
    // A new child is stacked above its siblings and would cover the toggle.
    toggle_->raise();
}

// Cancels the previous load before anything else, so a newer load replaces an older one and a call
// while the session page is the aim merely stops it.
void SessionPreparationPager::startLoad() {
    load_.cancel();
    if (!showsPreparation_) return;
    load_ = spawn(animations_.executor(), loadPreparation());
}

Task<void> SessionPreparationPager::loadPreparation() {
    // A shared pointer held by the coroutine, so the folder outlives the wait even if the pager
    // moves to another client.
    const auto folder = client();
    auto* context = workspace_.notebookSessions().mainContext();
    if (!folder || context == nullptr) co_return;
    // Cleared and redrawn before the wait, so that a retry replaces the old error with the loading
    // label when there is no board.
    error_.reset();
    refreshPreparationPage();
    // Fetched before the wait and kept in the coroutine, so the handler below can ask about
    // cancellation without touching the pager, which may be gone by then.
    const auto task = co_await currentTaskContext();
    std::optional<std::string> error;
    try {
        const auto outcome = co_await workspace_.cards().refreshUpNext(folder, *context);
        error = preparationLoadError(outcome);
    } catch (const CancelledError&) {
        // Passed on ahead of the general handler, so that giving up a load is not shown as a
        // failure.
        throw;
    } catch (const std::exception& failure) {
        // A failure that arrives after the load was given up is stale: a newer state stands.
        if (task.token.isCancelled()) co_return;
        error = preparationFailureMessage(failure.what());
    }
    error_ = std::move(error);
    refreshPreparationPage();
}

int SessionPreparationPager::leastHeight() const {
    return sessionPage_ != nullptr ? sessionPage_->leastHeight() : 0;
}

// The pages lie side by side and move together. With a width of 800 and a progress of 0.25, the
// session page stands at -200 and the preparation at 600. In a fade both stay at 0, with opacities
// of 0.75 and 0.25.
void SessionPreparationPager::placePages() {
    const int w = width();
    const int h = height();
    const double progress = slide_.value();
    // Reaching an end value is not enough: a motion still running at 1.0 has not arrived, and its
    // pages must stay.
    const bool settled = !slide_.isAnimating();
    if (settled && progress >= 1.0 && sessionPage_ != nullptr) {
        // The session page has left; coming back makes a fresh one.
        delete sessionPage_;
        sessionPage_ = nullptr;
        sessionFade_ = nullptr;
    }
    const bool sessionOnScreen = sessionPage_ != nullptr && !(settled && progress >= 1.0);
    // Unlike the session page, this one is only hidden at rest, so its board and labels survive.
    const bool preparationOnScreen = !(settled && progress <= 0.0);
    if (sessionPage_ != nullptr) {
        const int x = fades_ ? 0 : static_cast<int>(-w * progress);
        sessionPage_->setGeometry(x, 0, w, h);
        sessionPage_->setVisible(sessionOnScreen);
        // A disabled effect ignores its opacity, so the value set below matters only during a
        // fade.
        sessionFade_->setEnabled(fades_ && !settled);
        sessionFade_->setOpacity(1.0 - progress);
    }
    // Both casts cut towards zero, so rounding can make the pages overlap by a pixel but leaves no
    // gap. With a width of 801 and a progress of 0.25, the session page ends at 601 and this one
    // starts at 600.
    const int x = fades_ ? 0 : static_cast<int>(w * (1.0 - progress));
    preparationPage_->setGeometry(x, 0, w, h);
    preparationPage_->setVisible(preparationOnScreen);
    preparationFade_->setEnabled(fades_ && !settled);
    preparationFade_->setOpacity(progress);
    placeToggle();
}

// Anchored to the right edge: a title that makes the button 30 wider moves its left side 30 to the
// left. That is why refresh() calls this after changing the title.
void SessionPreparationPager::placeToggle() {
    const QSize size = toggle_->sizeHint();
    toggle_->setGeometry(width() - pagerPoints(PagerStyle::kToggleTrailingPadding) - size.width(),
                         pagerPoints(PagerStyle::kToggleTopPadding), size.width(), size.height());
    toggle_->raise();
}

// The pages are placed by hand and not by a layout, so a new size must be passed on to them here.
void SessionPreparationPager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePages();
}

}  // namespace rizi::sessions
