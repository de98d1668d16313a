/*
 * Builds the library window's view: a sidebar of three destinations beside a detail column that
 * holds one page at a time. Clicks write only to the workspace's navigation state; its change
 * signal posts a single refresh, which compares the stored section with the shown one and swaps
 * the page if they differ. A new page shows loading text until a short wait marks its section
 * ready, then gets its screen from the factory installed for that destination, or a placeholder.
 * Two animated values drive the geometry, one for the sidebar's reveal and one for page changes,
 * and both end in the same placement code.
 */
#include "app/views/library_view.hpp"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/views/library_sidebar_buttons.hpp"
#include "app/views/library_view_parts.hpp"
#include "clients/views/clients_screen.hpp"
#include "facts_board/views/client_facts_view.hpp"
#include "sessions/views/new_session_action.hpp"
#include "sessions/views/sessions_view.hpp"
#include "ui_kit/views/full_screen_sidebar_toggle.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::app {

using Destination = LibraryView::Destination;
using ui_kit::Animation;

namespace {

constexpr std::string_view kNavigationSound = "recordOpen";
constexpr std::array kDestinations{Destination::clients, Destination::sessions, Destination::settings};

// The enum's value is the index into both the sidebar rows and the page factories, so the
// enumerators, the rows' order in the sidebar's constructor and the factory slots must stay in
// step.
std::size_t indexOf(Destination destination) {
    return static_cast<std::size_t>(destination);
}

}  // namespace

// An unknown section falls back to the clients page, so a section name that was stored but is not
// recognised still opens something.
Destination libraryDestination(std::string_view section) {
    if (section == kSessionsSection) return Destination::sessions;
    if (section == kSettingsSection) return Destination::settings;
    return Destination::clients;
}

// The inverse of libraryDestination for the three known sections. An unknown section does not
// survive the round trip: it becomes Destination::clients and comes back as kClientsSection.
std::string_view librarySection(Destination destination) {
    switch (destination) {
        case Destination::sessions:
            return kSessionsSection;
        case Destination::settings:
            return kSettingsSection;
        case Destination::clients:
            break;
    }
    return kClientsSection;
}

// Goes through the destination rather than the raw name, so an unknown section gets the title of
// the page it actually shows, "Clients".
QString libraryNavigationTitle(std::string_view section) {
    switch (libraryDestination(section)) {
        case Destination::sessions:
            return QStringLiteral("Sessions");
        case Destination::settings:
            return QStringLiteral("Settings");
        case Destination::clients:
            break;
    }
    return QStringLiteral("Clients");
}

// ---- The sidebar -------------------------------------------------------------------------------

class LibraryView::Sidebar final : public QWidget {
public:
    // The rows are created in the order indexOf expects: clients, sessions, settings. The child
    // widgets belong to this widget through Qt's parent link, which is why the members are plain
    // pointers.
    Sidebar(model::PreferencesStore& preferences, ui_kit::AnimationClock& clock, QWidget* parent)
        : QWidget(parent),
          topToggle(new ui_kit::FullScreenSidebarToggle(this)),
          rows{new LibrarySidebarRow(LibraryGlyph::people, QStringLiteral("Clients"), this),
               new LibrarySidebarRow(LibraryGlyph::waveform, QStringLiteral("Sessions"), this),
               new LibrarySidebarRow(LibraryGlyph::gear, QStringLiteral("Settings"), this)},
          names(new ClientNameVisibilityButton(preferences, clock, this)),
          lock(new NotebookLockButton(clock, this)) {
        setObjectName(QStringLiteral("librarySidebar"));
        rows[indexOf(Destination::settings)]->setToolTip(QStringLiteral("Settings (Ctrl+,)"));
        // This toggle sits inside the sidebar and slides away with it, so it keeps the open state;
        // the library view has a second toggle for the collapsed state.
        topToggle->setCollapsed(false);
        topToggle->setSharesClientHeader(false);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(topToggle);
        auto* list = new QVBoxLayout;
        const int inset = static_cast<int>(LibraryViewStyle::sidebarListInset);
        list->setContentsMargins(inset, inset, inset, inset);
        list->setSpacing(0);
        for (auto* row : rows) list->addWidget(row);
        column->addLayout(list);
        // The stretch takes the spare height, which keeps the rows at the top and the two buttons
        // at the foot.
        column->addStretch(1);
        auto* foot = new QVBoxLayout;
        const int padding = static_cast<int>(LibraryViewStyle::footHorizontalPadding);
        foot->setContentsMargins(padding, 0, padding, static_cast<int>(LibraryViewStyle::footBottomPadding));
        foot->setSpacing(static_cast<int>(LibraryViewStyle::footSpacing));
        foot->addWidget(names);
        foot->addWidget(lock);
        column->addLayout(foot);
    }

    // Stores the scheme as well as passing it on, because paintEvent reads it for the background
    // and the divider.
    void setColorScheme(ui_kit::ColorScheme value) {
        scheme = value;
        topToggle->setColorScheme(value);
        for (auto* row : rows) row->setColorScheme(value);
        names->setColorScheme(value);
        lock->setColorScheme(value);
        update();
    }

    ui_kit::FullScreenSidebarToggle* topToggle;
    std::array<LibrarySidebarRow*, 3> rows;
    ClientNameVisibilityButton* names;
    NotebookLockButton* lock;
    ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme)));
        // The divider is one unit wide and lies inside the sidebar's right edge, so it travels
        // with the sidebar as it slides.
        painter.fillRect(
            QRectF(width() - 1, 0, 1, height()),
            ui_kit::toQColor(ui_kit::primaryForeground(scheme).withOpacity(LibraryViewStyle::dividerOpacity)));
    }
};

// ---- The detail column -------------------------------------------------------------------------

namespace {

// Holds the pages; while a page leaves, it draws the leaving page's last picture beneath them.
class PageArea final : public QWidget {
public:
    explicit PageArea(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("libraryPageArea")); }

    // Keeps the pointer without copying the picture. The caller must keep the pixmap alive until
    // it passes another pointer or null; here it is the library view's own leavingPage_ member.
    void showLeaving(const QPixmap* picture, double offset, double opacity) {
        leaving_ = picture;
        offset_ = offset;
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        // Nothing is drawn when no page is leaving or when the fade has reached zero, so the
        // workspace background shows through.
        if (leaving_ == nullptr || leaving_->isNull() || opacity_ <= 0.0) return;
        QPainter painter(this);
        painter.setOpacity(std::min(opacity_, 1.0));
        painter.drawPixmap(QPointF(offset_, 0), *leaving_);
    }

private:
    const QPixmap* leaving_ = nullptr;
    double offset_ = 0;
    double opacity_ = 0;
};

}  // namespace

class LibraryView::Detail final : public QWidget {
public:
    explicit Detail(QWidget* parent)
        : QWidget(parent), background(new ui_kit::WorkspaceBackground(this)), pageArea(new PageArea(this)) {
        setObjectName(QStringLiteral("libraryDetail"));
    }

    // Places the children at once, since a changed inset alone does not cause a resize event.
    void setTopInset(double inset) {
        topInset = inset;
        place();
    }

    ui_kit::WorkspaceBackground* background;
    PageArea* pageArea;
    double topInset = 0;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    // The background fills the whole column, while the page area starts below the inset. With a
    // height of 600 and an inset of 52 the pages get 548; an inset larger than the column gives a
    // height of zero, not a negative one.
    void place() {
        background->setGeometry(rect());
        const int inset = static_cast<int>(std::lround(topInset));
        pageArea->setGeometry(0, inset, width(), std::max(0, height() - inset));
    }
};

// One section's page: its loading text until the section is ready, then its screen.
class LibraryView::Page final : public QWidget {
public:
    // The layout has no margins, so whichever widget is the content fills the page.
    Page(Destination destination, QWidget* parent) : QWidget(parent), destination(destination) {
        setObjectName(QStringLiteral("libraryPage"));
        auto* fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->setSpacing(0);
    }

    // The pointer is recorded after replaceContent, which clears both content pointers; setting it
    // earlier would lose it and delete the new indicator.
    void showLoading(ui_kit::AnimationClock& clock, const QString& text, ui_kit::ColorScheme scheme) {
        auto indicator = std::make_unique<LibraryLoadingIndicator>(clock, text);
        indicator->setColorScheme(scheme);
        auto* shown = indicator.get();
        replaceContent(std::move(indicator));
        loading = shown;
    }

    // Takes ownership of the screen. As in showLoading, the member is set only after the old
    // content is gone.
    void showScreen(std::unique_ptr<QWidget> built) {
        auto* shown = built.get();
        replaceContent(std::move(built));
        screen = shown;
    }

    // Only the loading indicator is told here; screens follow the library's colorSchemeChanged
    // signal through connections made when they are built.
    void setColorScheme(ui_kit::ColorScheme scheme) {
        if (loading != nullptr) loading->setColorScheme(scheme);
    }

    const Destination destination;
    LibraryLoadingIndicator* loading = nullptr;  // the content, one of the two
    QWidget* screen = nullptr;

private:
    // Keeps the rule that at most one of screen and loading is set. Each pointer is cleared before
    // its widget is destroyed, so code that runs during the destruction does not find a dangling
    // pointer.
    void replaceContent(std::unique_ptr<QWidget> content) {
        delete std::exchange(screen, nullptr);
        delete std::exchange(loading, nullptr);
        content->setParent(this);
        layout()->addWidget(content.get());
        // The page became the widget's parent above, so releasing the unique_ptr hands the
        // deletion over to Qt. The explicit show is needed because a child added to an already
        // visible parent stays hidden.
        content.release()->show();
    }
};

// ---- The library ---------------------------------------------------------------------------------

LibraryView::LibraryView(Workspace& workspace, model::PreferencesStore& preferences, ui_kit::AnimationClock& clock,
                         QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      clock_(clock),
      sidebarReveal_(clock, 1.0, [this] { relayout(); }),
      pageProgress_(clock, 1.0,
                    [this] {
                        placePages();
                        // When the animation has settled, the leaving picture and the fade effect
                        // are dropped, so the page at rest is drawn without them.
                        if (!pageProgress_.isAnimating()) finishPageChange();
                    }),
      sidebar_(new Sidebar(preferences, clock, this)),
      detail_(new Detail(this)),
      splitHandle_(new LibrarySplitHandle([this](double width) { setSidebarWidth(width); }, this)),
      collapsedToggle_(new ui_kit::FullScreenSidebarToggle(this)),
      sidebarToggleAction_(new QAction(this)) {
    setObjectName(QStringLiteral("libraryView"));
    collapsedToggle_->setCollapsed(true);
    for (const auto destination : kDestinations) {
        connect(sidebar_->rows[indexOf(destination)], &QAbstractButton::clicked, this,
                [this, destination] { choose(destination); });
    }
    // The button only asks for the lock. Its locking look is set in refresh from the notebook's
    // own state.
    connect(sidebar_->lock, &NotebookLockButton::lock, this, [this] { workspace_.notebook().beginManualLock(); });
    connect(sidebar_->topToggle, &ui_kit::FullScreenSidebarToggle::toggle, this, &LibraryView::toggleSidebar);
    connect(collapsedToggle_, &ui_kit::FullScreenSidebarToggle::toggle, this, &LibraryView::toggleSidebar);
    connect(sidebarToggleAction_, &QAction::triggered, this, &LibraryView::toggleSidebar);
    workspaceChanged_ = workspace_.changed.connect([this] { scheduleRefresh(); });
    // The first page is built here directly, without waiting for the workspace to report a change.
    refresh();
}

// Ending the lifetime makes refreshes already posted to the executor return before they touch the
// view; cancelling the timer drops the pending readiness wait.
LibraryView::~LibraryView() {
    lifetime_.end();
    readiness_.cancel();
}

// The factory keeps references to the workspace and the clock and may run at any later page
// change, so both must outlive the library's use of it.
void installSessionsPage(LibraryView& library, sessions::SessionsWorkspace& sessions,
                         ui_kit::AnimationClock& animations) {
    library.setPageFactory(Destination::sessions, [&sessions, &animations](LibraryView& shownIn) {
        auto page = std::make_unique<sessions::AllSessionsView>(sessions, animations);
        page->setColorScheme(shownIn.colorScheme());
        // The page is the connection's context object, so Qt drops the connection when the page is
        // deleted and the raw pointer in the lambda is not used afterwards. The current scheme is
        // set first because the signal reports only later changes.
        QObject::connect(&shownIn, &LibraryView::colorSchemeChanged, page.get(),
                         [shown = page.get()](ui_kit::ColorScheme scheme) { shown->setColorScheme(scheme); });
        page->page().setSidebarCollapsed(shownIn.isSidebarCollapsed());
        QObject::connect(&shownIn, &LibraryView::sidebarCollapsedChanged, page.get(),
                         [shown = &page->page()](bool collapsed) { shown->setSidebarCollapsed(collapsed); });
        return std::unique_ptr<QWidget>(std::move(page));
    });
}

void installClientsPage(LibraryView& library, clients::ClientsWorkspace& clients, sessions::SessionsWorkspace& sessions,
                        ui_kit::AnimationClock& animations) {
    library.setPageFactory(Destination::clients, [&clients, &sessions, &animations](LibraryView& shownIn) {
        // Gives a widget the current scheme and keeps it following. The nested factories below
        // hold copies of this lambda, since they run after this function has returned; it refers
        // to the library view, which therefore has to outlive them.
        const auto followScheme = [&shownIn](auto* widget) {
            widget->setColorScheme(shownIn.colorScheme());
            QObject::connect(&shownIn, &LibraryView::colorSchemeChanged, widget,
                             [widget](ui_kit::ColorScheme scheme) { widget->setColorScheme(scheme); });
        };
        clients::ClientRecordParts parts;
        // Runs when the clients screen asks for a client's board, not when the screen is built, so
        // it reads the sidebar state and the scheme of that moment.
        parts.factsBoard = [followScheme, &animations, &sessions,
                            &shownIn](const std::shared_ptr<model::Folder>& client) {
            auto board = std::make_unique<facts_board::ClientFactsView>(
                client, animations, sessions.factsAnalysis(), nullptr,
                facts_board::FactsDecoding{&sessions.decodingExecutor(), &sessions.decodingLimiter()});
            board->setPlayInterfaceSound(
                [&sessions](auto effect) { sessions.sessionActions().playInterfaceSound(effect); });
            followScheme(board.get());
            // The chips hide while the sidebar folds or unfolds and reflow once, unseen.
            board->setSidebarCollapsed(shownIn.isSidebarCollapsed());
            QObject::connect(&shownIn, &LibraryView::sidebarCollapsedChanged, board.get(),
                             [shown = board.get()](bool collapsed) { shown->setSidebarCollapsed(collapsed); });
            return std::unique_ptr<QWidget>(std::move(board));
        };
        parts.sessionsPage = [&sessions, &animations, followScheme](const std::shared_ptr<model::Folder>& client,
                                                                    double detailBottomInset) {
            auto page = std::make_unique<sessions::SessionsView>(sessions, animations, client, detailBottomInset);
            followScheme(page.get());
            return std::unique_ptr<QWidget>(std::move(page));
        };
        parts.setDetailBottomInset = [](QWidget& page, double inset) {
            // The unchecked cast relies on the widget being one that sessionsPage above created;
            // if that factory returns another type, this has to change with it.
            static_cast<sessions::SessionsView&>(page).setDetailBottomInset(inset);
        };
        parts.newSessionAction = [&sessions, &animations](const Uuid& clientID) {
            return std::unique_ptr<QWidget>(
                std::make_unique<sessions::NewSessionAction>(sessions, animations, clientID));
        };
        auto screen = std::make_unique<clients::ClientsScreen>(clients, animations, std::move(parts));
        followScheme(screen.get());
        auto* shown = screen.get();
        // Sidebar state, window presentation and room scale each follow one pattern: set the
        // present value, then connect for changes. Without the first step a screen built later
        // would keep its defaults until the next change.
        shown->setSidebarCollapsed(shownIn.isSidebarCollapsed());
        shown->setWindowPresentation(shownIn.windowPresentation().isFullScreen,
                                     shownIn.windowPresentation().toolbarHeight);
        QObject::connect(&shownIn, &LibraryView::sidebarCollapsedChanged, shown,
                         [shown](bool collapsed) { shown->setSidebarCollapsed(collapsed); });
        shown->setRoomScale(shownIn.roomScale());
        QObject::connect(&shownIn, &LibraryView::roomScaleChanged, shown,
                         [shown](double scale) { shown->setRoomScale(scale); });
        QObject::connect(&shownIn, &LibraryView::windowPresentationChanged, shown,
                         [shown](const ui_kit::WindowPresentation& presentation) {
                             shown->setWindowPresentation(presentation.isFullScreen, presentation.toolbarHeight);
                         });
        return std::unique_ptr<QWidget>(std::move(screen));
    });
}

// A page that still shows its loading text is left alone; it picks up the new factory when its
// section becomes ready.
void LibraryView::setPageFactory(Destination destination, PageFactory factory) {
    factories_[indexOf(destination)] = std::move(factory);
    // A screen already built for that destination is built again by the new factory.
    if (page_ && page_->screen != nullptr && page_->destination == destination) {
        page_->showScreen(makeScreen(destination));
    }
}

// An equal presentation is ignored. Layout comes before the signal, so listeners find the columns
// already placed.
void LibraryView::setWindowPresentation(const ui_kit::WindowPresentation& presentation) {
    if (presentation_ == presentation) return;
    presentation_ = presentation;
    relayout();
    Q_EMIT windowPresentationChanged(presentation);
}

void LibraryView::setRoomScale(double scale) {
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || scale == roomScale_) return;
    roomScale_ = scale;
    Q_EMIT roomScaleChanged(scale);
}

// Has no early return for an unchanged scheme, so each call passes the scheme on and emits the
// signal again.
void LibraryView::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    sidebar_->setColorScheme(scheme);
    collapsedToggle_->setColorScheme(scheme);
    // The toolbar's glyph is a picture drawn in the scheme's ink; a switch draws it again.
    sidebarToggleAction_->setIcon(ui_kit::sidebarGlyphIcon(scheme));
    detail_->background->setColorScheme(scheme);
    if (page_) page_->setColorScheme(scheme);
    Q_EMIT colorSchemeChanged(scheme);
}

// The background is told on each call, but the signal goes out only when the value changes.
void LibraryView::setReduceTransparency(bool reduce) {
    detail_->background->setReduceTransparency(reduce);
    if (reduce == reduceTransparency_) return;
    reduceTransparency_ = reduce;
    Q_EMIT reduceTransparencyChanged(reduce);
}

Destination LibraryView::selectedDestination() const {
    return libraryDestination(workspace_.navigation().section());
}

QString LibraryView::navigationTitle() const {
    return libraryNavigationTitle(workspace_.navigation().section());
}

QWidget* LibraryView::currentScreen() const {
    return page_ ? page_->screen : nullptr;
}

// Changes only the navigation state; the page follows through the workspace's change signal.
// Choosing the destination already shown plays no sound, except that "Clients" does so while a
// client record is open, because that click still leads somewhere.
void LibraryView::choose(Destination destination) {
    const std::string section = workspace_.navigation().section();
    if (destination == Destination::clients) {
        // Choosing "Clients" also leaves an open client record for the list.
        if (section != kClientsSection || workspace_.navigation().selectedClassID()) playNavigationSound();
        // The client is cleared and the section set as two separate changes; scheduleRefresh
        // gathers them, so the view does not draw the state in between.
        workspace_.navigation().setSelectedClassID(std::nullopt);
        workspace_.navigation().setSection(std::string(kClientsSection));
        return;
    }
    const std::string_view target = librarySection(destination);
    if (section != target) playNavigationSound();
    workspace_.navigation().setSection(std::string(target));
}

// Silent unless a player has been set and the workspace allows interface sounds.
void LibraryView::playNavigationSound() {
    if (playSound_ && workspace_.interfaceSoundsAllowed()) playSound_(kNavigationSound);
}

// The workspace tells about each field as it is set; the view draws the state they settle in
// together, once, on the next turn of the main executor.
void LibraryView::scheduleRefresh() {
    // One posted refresh covers all changes made before it runs: three fields set in a row lead to
    // one refresh.
    if (refreshPending_) return;
    refreshPending_ = true;
    clock_.executor().post([this, alive = lifetime_.watch()] {
        // Must come before any member is touched, since the view may have been destroyed while the
        // task waited.
        if (!alive()) return;
        // Cleared before the refresh, so a change made during it can schedule another one rather
        // than being lost.
        refreshPending_ = false;
        refresh();
    });
}

// Brings the whole view in line with the workspace and can be repeated at will: the page is
// replaced only if there is none or the section's name changed. The new page and its wait come
// first, because refreshPageContent then decides what that page shows.
void LibraryView::refresh() {
    const std::string section = workspace_.navigation().section();
    if (!page_ || section != shownSection_) {
        changePage(section);
        restartReadiness();
    }
    const Destination selected = libraryDestination(section);
    for (const auto destination : kDestinations) {
        sidebar_->rows[indexOf(destination)]->setSelected(destination == selected);
    }
    sidebar_->lock->setIsLocking(workspace_.notebook().isClosingNotebook());
    setWindowTitle(navigationTitle());
    refreshPageContent();
    relayout();
}

// ---- Pages ---------------------------------------------------------------------------------------

void LibraryView::changePage(const std::string& section) {
    // Ends a change still under way, so a quick second change starts from the resting page and
    // leavingPage_ is empty unless this change fills it.
    finishPageChange();
    shownSection_ = section;
    const auto transition = workspace_.navigation().state().recordPageTransition;
    const double width = detail_->pageArea->width();
    // The first page, a change without a transition and an area with no width yet all swap at
    // once, with no animation.
    if (page_ && transition && width > 0) {
        // The picture has to be taken before the old page is deleted below.
        leavingPage_ = page_->grab();
        // Opening a client brings the new page in from the right, the other transition from the
        // left. In an area 800 wide the travel is 800 or -800, and it stays fixed for this change
        // even if the window is resized.
        pageTravel_ = *transition == RecordPageTransition::openClient ? width : -width;
        pageFades_ = ui_kit::reduceMotion();
        pageProgress_.set(0.0);
        pageProgress_.animate(
            1.0, pageFades_ ? Animation::easeOut(LibraryViewStyle::reducedPageSeconds)
                            : Animation::spring(LibraryViewStyle::pageResponse, LibraryViewStyle::pageDamping));
    }
    delete page_.data();
    page_ = new Page(libraryDestination(section), detail_->pageArea);
    // pageFades_ may still hold the value of an earlier change, so it counts only when there is a
    // leaving picture.
    if (!leavingPage_.isNull() && pageFades_) page_->setGraphicsEffect(new QGraphicsOpacityEffect(page_));
    page_->show();
}

// Runs both when the animation settles and before a new change begins, so it has to cope with
// there being no page. The picture is cleared first because pageMotion takes a null picture to
// mean that nothing is moving.
void LibraryView::finishPageChange() {
    leavingPage_ = QPixmap();
    pageProgress_.set(1.0);
    // Qt deletes the installed effect when it is replaced by null.
    if (page_) page_->setGraphicsEffect(nullptr);
    placePages();
}

// Derives both pages' positions from the single progress value. With reduced motion they
// cross-fade in place: at 0.25 the new page has opacity 0.25 and the old one 0.75.
LibraryView::PageMotion LibraryView::pageMotion() const {
    if (leavingPage_.isNull()) return {};
    const double progress = pageProgress_.value();
    if (pageFades_) {
        // Opacity has to stay between 0 and 1; the slide below is not clamped, so a spring may
        // carry the pages slightly past their goal.
        const double shown = std::clamp(progress, 0.0, 1.0);
        return {0.0, shown, 0.0, 1.0 - shown, true};
    }
    // Both pages move by the same amount and stay edge to edge. With a travel of 800 and progress
    // 0.25 the new page is at 600 and the old one at -200.
    return {pageTravel_ * (1.0 - progress), 1.0, -pageTravel_ * progress, 1.0, true};
}

// Also runs from relayout, so a page at rest is resized with its area and a moving one keeps its
// place in the animation.
void LibraryView::placePages() {
    auto* area = detail_->pageArea;
    const auto motion = pageMotion();
    if (page_) {
        page_->setGeometry(static_cast<int>(std::lround(motion.enteringOffset)), 0, area->width(), area->height());
        // The effect exists only during a fade; a sliding page has none and skips this.
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(page_->graphicsEffect())) {
            fade->setOpacity(motion.enteringOpacity);
        }
    }
    // Hands over the address of the member picture, or null once there is none, so the area does
    // not keep drawing a picture that has been dropped.
    area->showLeaving(motion.hasLeavingPage ? &leavingPage_ : nullptr, motion.leavingOffset, motion.leavingOpacity);
}

// readySection_ is left as it is. Going from clients to sessions and back before sessions became
// ready finds clients still marked ready, and its screen is built without loading text.
void LibraryView::restartReadiness() {
    // A newer section cancels the wait of the one before, so a stale wait never marks its
    // section ready.
    readiness_.cancel();
    std::string remembered = workspace_.navigation().section();
    readiness_ = Timer::oneShot(clock_.clock(), LibraryViewStyle::readinessDelay, clock_.executor(),
                                [this, alive = lifetime_.watch(), remembered = std::move(remembered)] {
                                    // Cancelling is backed by a second check: the section may have
                                    // changed while its refresh is still waiting to run, and then
                                    // the timer must not mark the old one ready.
                                    if (!alive() || workspace_.navigation().section() != remembered) return;
                                    readySection_ = remembered;
                                    refresh();
                                });
}

// Chooses between the loading text and the screen, and builds either only if it is not already
// shown, so repeated refreshes keep the existing screen and its state.
void LibraryView::refreshPageContent() {
    if (!page_) return;
    const auto& navigation = workspace_.navigation().state();
    // A record transition counts as ready, so a page that slides or fades in brings its real
    // screen and not the loading text.
    const bool ready = readySection_ == navigation.section || navigation.recordPageTransition.has_value();
    if (ready && page_->screen == nullptr) {
        page_->showScreen(makeScreen(page_->destination));
    } else if (!ready && page_->loading == nullptr) {
        page_->showLoading(clock_, QStringLiteral("Loading ") + navigationTitle().toLower() + QStringLiteral("…"),
                           scheme_);
    }
}

// The placeholder stands in both when no factory is installed and when the factory returns null,
// so the caller gets a widget either way.
std::unique_ptr<QWidget> LibraryView::makeScreen(Destination destination) {
    if (const auto& factory = factories_[indexOf(destination)]) {
        if (auto built = factory(*this)) return built;
    }
    auto placeholder =
        std::make_unique<LibraryPlaceholderScreen>(libraryNavigationTitle(librarySection(destination)), scheme_);
    connect(this, &LibraryView::colorSchemeChanged, placeholder.get(), &LibraryPlaceholderScreen::setColorScheme);
    return placeholder;
}

// ---- Columns ---------------------------------------------------------------------------------------

void LibraryView::toggleSidebar() {
    columnVisibility_ = isSidebarCollapsed() ? ColumnVisibility::all : ColumnVisibility::detailOnly;
    sidebarReveal_.animate(isSidebarCollapsed() ? 0.0 : 1.0, ui_kit::reduceMotion()
                                                                 ? Animation::none()
                                                                 : Animation::spring(LibraryViewStyle::sidebarResponse,
                                                                                     LibraryViewStyle::sidebarDamping));
    // The handle, the toggles and the action's text depend on the state itself, so they are
    // updated now and not left to the next animation step.
    relayout();
    Q_EMIT sidebarCollapsedChanged(isSidebarCollapsed());
}

// Called with the width the split handle asks for; a drag beyond either limit stops at that limit.
void LibraryView::setSidebarWidth(double width) {
    sidebarWidth_ = std::clamp(width, LibraryViewStyle::sidebarMinimumWidth, LibraryViewStyle::sidebarMaximumWidth);
    relayout();
}

// Only a full-screen window needs an inset, and only where the page does not start at the top
// itself: clients never gets one, sessions only while the sidebar is collapsed, settings in both
// cases. With a toolbar height of 52, sessions gets 0 beside the open sidebar and 52 without it.
double LibraryView::detailTopInset() const {
    const std::string& section = workspace_.navigation().section();
    if (libraryDestination(section) == Destination::clients) return 0;
    if (section == kSessionsSection && !isSidebarCollapsed()) return 0;
    return presentation_.isFullScreen ? presentation_.toolbarHeight : 0;
}

void LibraryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Places the columns from the current state and reveal and can run at any time. It serves resizes,
// animation steps and state changes alike, so visibility rules belong here and not in the callers.
void LibraryView::relayout() {
    // The spring may overshoot; clamping keeps the sidebar from coming away from the left edge.
    const double reveal = std::clamp(sidebarReveal_.value(), 0.0, 1.0);
    const int sidebarWidth = static_cast<int>(std::lround(sidebarWidth_));
    const int shown = static_cast<int>(std::lround(sidebarWidth_ * reveal));
    // The sidebar keeps its full width and slides, so its contents do not reflow. At a width of
    // 240 and a reveal of 0.5 it sits at -120 and the detail column starts at 120.
    sidebar_->setGeometry(shown - sidebarWidth, 0, sidebarWidth, height());
    // Stays visible until a closing sidebar is fully out of sight, and is visible from the first
    // step of opening, when the shown width is still 0.
    sidebar_->setVisible(shown > 0 || !isSidebarCollapsed());
    sidebar_->topToggle->setWindowPresentation(presentation_);
    sidebar_->topToggle->setVisible(presentation_.isFullScreen);
    detail_->setGeometry(shown, 0, std::max(0, width() - shown), height());
    detail_->setTopInset(detailTopInset());

    const int handle = LibraryViewStyle::splitHandleWidth;
    // The handle is centred on the border between the columns and overlaps both, so it has to be
    // raised above them.
    splitHandle_->setGeometry(shown - handle / 2, 0, handle, height());
    // Dragging is offered only when the sidebar is fully out; during the slide the border is not
    // at the stored width.
    splitHandle_->setVisible(!isSidebarCollapsed() && reveal >= 1.0);
    splitHandle_->raise();

    collapsedToggle_->setWindowPresentation(presentation_);
    collapsedToggle_->setSharesClientHeader(selectedDestination() == Destination::clients);
    collapsedToggle_->setGeometry(0, 0, collapsedToggle_->minimumWidth(), collapsedToggle_->height());
    // One toggle serves each state: the sidebar's own in full screen when open, this one in full
    // screen when collapsed, and the toolbar action in a window.
    collapsedToggle_->setVisible(presentation_.isFullScreen && isSidebarCollapsed());
    collapsedToggle_->raise();

    sidebarToggleAction_->setText(isSidebarCollapsed() ? QStringLiteral("Show Sidebar")
                                                       : QStringLiteral("Hide Sidebar"));
    sidebarToggleAction_->setToolTip(sidebarToggleAction_->text());
    sidebarToggleAction_->setIcon(ui_kit::sidebarGlyphIcon(scheme_));
    sidebarToggleAction_->setVisible(!presentation_.isFullScreen);
    // The page area may have changed size above, so the page is fitted to it last.
    placePages();
}

}  // namespace rizi::app
