// rizi-gallery --out DIR [--scale F]: renders each interface kit component and screen state to a
// PNG file, offscreen (no display needed), so the look can be reviewed without running the
// program. With a scale below 1 (0.5, say) the pictures are made smaller, for documents.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QToolBar>

#include "account/views/login_controls.hpp"
#include "account/views/login_mascot.hpp"
#include "account/views/login_view.hpp"
#include "account/views/sign_in_backdrop.hpp"
#include "app/library_screens.hpp"
#include "app/notebook_seed.hpp"
#include "app/root_state.hpp"
#include "app/views/recording_controls.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/json.hpp"
#include "base/work_limiter.hpp"
#include "card_library/views/insight_empty_cells.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "clients/client_names.hpp"
#include "common/headless_workspace.hpp"
#include "common/screen_window.hpp"
#include "common/tool_main.hpp"
#include "legal/views/legal_agreement_view.hpp"
#include "legal/views/legal_document_paper.hpp"
#include "legal/views/legal_paper_preview.hpp"
#include "legal/views/legal_style.hpp"
#include "model/folder.hpp"
#include "model/transcription_session.hpp"
#include "model/up_next_record.hpp"
#include "sessions/views/sessions_view.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/up_next_board_view.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/views/copy_text_button.hpp"
#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/full_screen_sidebar_toggle.hpp"
#include "ui_kit/views/library_search_field.hpp"
#include "ui_kit/views/markdown_text.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "vault/views/presence_sheet.hpp"
#include "vault/views/unlock_window_effects.hpp"
#include "vault/views/vault_card.hpp"
#include "vault/views/vault_door_overlay.hpp"
#include "vault/views/vault_settings.hpp"
#include "vault/views/vault_view.hpp"

namespace {

using namespace rizi;
using ui_kit::ColorScheme;

// One picture: a name, a size and a way to build (and settle) what it shows.
struct Entry {
    // The picture's file name without ".png", which `render` adds. Names have to differ within a
    // run, or a later picture overwrites an earlier one; most entries drawn in both schemes end in
    // "-light" or "-dark" for that reason.
    std::string name;
    QSize size;
    // Called once, by `render`, which deletes the returned widget after the picture. It must
    // therefore return a new widget on the heap that nothing else owns.
    std::function<QWidget*()> build;
    std::function<void()> settle;  // after the widget is shown, before the picture is taken
    // The picture of the shown widget; by default its grab (a popup window is not in a grab).
    std::function<QPixmap(QWidget&)> take;
};

// One text with a heading, bold and emphasis, a nested list, a quote, a code block, a raw tag and
// a link. It is a raw string, so a closing parenthesis directly followed by a double quote would
// end it early.
constexpr char kSampleMarkdown[] = R"(# Session summary

The client described **better sleep** and *fewer* worries.

- Goals
  - Keep the evening routine
  - Walk twice a week
- Homework: a short journal

> "I felt calmer this week."

```
mood: 6/10
```

A raw <img src="x.png"> tag stays text, and [a link](https://example.org) opens in the browser.)";

// A practice document in the paper format: a title block, headings, a label line with a colon
// and a signature line.
constexpr char kSamplePracticeDocument[] =
    "Business Associate Agreement\nBetween the practice and Rizi Divirur\n\n"
    "This agreement sets out how notes and recordings the practice keeps in the notebook are "
    "protected, and what each party does when something goes wrong.\n\n"
    "1. Definitions\n\n"
    "Terms used here have the meaning the privacy regulations give them. Protected information means "
    "anything that identifies a client and is kept in the notebook.\n\n"
    "2. Safeguards\nEncryption at rest\nAccess only after unlocking\n\n"
    "The practice:\nkeeps its password to itself and locks the notebook when it steps away.\n\n"
    "______________________________\nSigned for the practice";

// A plain surface to put other pieces on: the loading border runs round it and the recording
// capsule lies over it. It holds nothing but its scheme, which is fixed when it is built.
class Card final : public QWidget {
public:
    explicit Card(ColorScheme scheme) : scheme_(scheme) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Painted one pixel in from each side with a corner radius of 18, so a 320 by 200 card
        // gets a surface of 318 by 198 starting at (1, 1). The loading border picture sets the
        // same radius and has to be changed along with it.
        ui_kit::paintContentSurface(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 18, scheme_);
    }

private:
    ColorScheme scheme_;
};

// A recording as the capsule sees it, frozen for a picture.
class GalleryRecordingSource final : public app::RecordingControlsSource {
public:
    // Besides `paused` the answers are fixed: a recording is under way, it is not finishing, its
    // own page is not showing and the notebook is open.
    explicit GalleryRecordingSource(bool paused) : paused_(paused) {}
    [[nodiscard]] std::optional<Uuid> recordedSessionID() const override { return id_; }
    [[nodiscard]] bool isRecordingPaused() const override { return paused_; }
    [[nodiscard]] bool isFinishingRecording() const override { return false; }
    [[nodiscard]] bool isShowingRecordingRoute() const override { return false; }
    [[nodiscard]] bool isNotebookOpen() const override { return true; }
    // Someone speaking in the room, the computer quiet.
    [[nodiscard]] audio::InputLevels inputLevels() const override { return {0.62F, 0.18F}; }
    // The three commands do nothing, so a capsule that calls them keeps showing the state it was
    // built with. A picture of another state needs another source, not a call on this one.
    void setRecordingPaused(bool) override {}
    void openRecordingRoute() override {}
    void stopRecording() override {}
    // Handed out because the interface asks for it. This class does not emit it, as its answers do
    // not change.
    [[nodiscard]] Signal<>& changed() override { return changed_; }

private:
    Uuid id_ = Uuid::random();
    bool paused_;
    Signal<> changed_;
};

// The sign-in room is painted on worker threads: the picture is taken once it has arrived.
void waitForRoomPictures(QWidget& widget) {
    // The search covers the widget's descendants at any depth, but not the widget itself. With no
    // backdrop in it `all_of` over an empty list is true, so the function returns at once, which
    // lets the window pictures call it whatever they show.
    const auto backdrops = widget.findChildren<account::SignInBackdrop*>();
    // Real time and not the gallery's fake clock, because the painting goes on in real threads.
    // After 30 seconds the wait ends without an error and the picture is taken as the widget then
    // looks.
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    const auto painted = [&] {
        return std::all_of(backdrops.begin(), backdrops.end(), [](auto* backdrop) { return backdrop->hasPicture(); });
    };
    while (!painted() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

double pictureScale = 1.0;  // --scale

// Takes one picture from start to end: build, size, show, activate, settle, grab, scale, save,
// delete. The result is false when the file could not be saved; the caller notes it and goes on
// with the next picture.
bool render(const Entry& entry, const QDir& out) {
    QWidget* widget = entry.build();
    widget->resize(entry.size);
    widget->show();
    // Active, as the program's window is while someone looks at it (some views pause otherwise).
    widget->activateWindow();
    // At most 100 rounds of events, so a platform that does not activate the window cannot hang
    // the tool. If it is still inactive by then, the picture is taken all the same.
    for (int turn = 0; turn < 100 && !widget->isActiveWindow(); ++turn) QApplication::processEvents();
    if (entry.settle) entry.settle();
    // One more round after the entry's own step, so that the layout and paint events this step
    // left in the queue are handled before the grab.
    QApplication::processEvents();
    const QString file = out.filePath(QString::fromStdString(entry.name) + QStringLiteral(".png"));
    QPixmap picture = entry.take ? entry.take(*widget) : widget->grab();
    // The limits are checked here because the scale comes straight from the command line. With 0.5
    // a window of 1100 by 720 is saved as 550 by 360.
    if (pictureScale > 0.0 && pictureScale < 1.0)
        picture = picture.scaled(picture.size() * pictureScale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const bool saved = picture.save(file, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", file.toLocal8Bit().constData());
    // Children go with the widget. Plain pointers to it that the entries keep in shared slots or
    // outer variables are dangling from here on, so a step that uses one must run inside this
    // function, before this line.
    delete widget;
    return saved;
}

// The notebook's lock screen by phase, over a workspace of its own: a first setup while the
// backup is asked and once it answered, the key waiting on this computer (in a window locked by
// hand, so it does not unlock by itself), the check after an unlock, a failed unlock, and the
// notebook-protection settings panel.
bool renderVaultScreens(ColorScheme scheme, const std::string& suffix, const QDir& out) {
    // Carried through the whole function. Each use puts `render` on the left of `&&`, so a picture
    // that failed earlier does not keep the later ones from being made.
    bool saved = true;
    tools::HeadlessWorkspace headless;
    ui_kit::AnimationClock animation(headless.clock, headless.main);
    std::unique_ptr<app::RootState> root;
    // Replaces the root state. The old one is destroyed first, so two of them do not exist over
    // the same workspace at once, and the new one has settled before a view is built on it.
    const auto newRoot = [&](bool lockedByHand) {
        root.reset();
        root = std::make_unique<app::RootState>(*headless.workspace, *headless.vault, *headless.storage, headless.clock,
                                                headless.main);
        if (lockedByHand) {
            root->pressToolbarItem();  // to the locked settings and back
            headless.workspace->navigation().setShowsLockedSettings(false);
        }
        headless.settle();
    };
    // The view does not exist until `render` calls the build step, so the two steps share a slot:
    // the first writes the pointer, the second reads it for `arrange`. An empty `arrange` leaves
    // the view as it was built.
    const auto screen = [&](const std::string& name, const std::function<void(vault::VaultView&)>& arrange) {
        auto view = std::make_shared<vault::VaultView*>(nullptr);
        saved = render({"screen-vault-" + name + suffix,
                        {1100, 720},
                        [&, view] {
                            *view = new vault::VaultView(*headless.workspace, *headless.vault, *root, animation,
                                                         headless.main);
                            (*view)->setColorScheme(scheme);
                            return static_cast<QWidget*>(*view);
                        },
                        [&, view] {
                            if (arrange) arrange(**view);
                        }},
                       out) &&
                saved;
        // Runs what the deleted view left on the executor, so that it does not spill into the next
        // picture.
        headless.settle();
    };
    // Moves the fake clock and then runs what fell due. The double is cast to the clock's own
    // unit: 0.75 becomes 750 milliseconds.
    const auto pass = [&](double seconds) {
        headless.clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
        headless.settle();
    };

    // An account is set but no notebook has been made for it, which is what brings up the first
    // setup.
    headless.account.set("gallery-account");
    headless.settle();
    newRoot(false);
    // Nothing settles between building this view and the grab, so the question to the backup is
    // still open. `render` handles Qt's events, not the workspace's executor. The next picture is
    // the same screen with the executor run, hence with the answer.
    screen("setup-checking", {});  // the backup has not answered yet
    screen("setup", [&](vault::VaultView&) { headless.settle(); });

    // The root goes before the workspace signs in and opens its notebook, and a new one is made
    // after the lock. If the notebook does not open, the remaining lock screen pictures are given
    // up.
    root.reset();
    if (!headless.signInAndOpen("gallery-account")) return false;
    // Locked and settled before the new root is made, so the root starts from a locked notebook
    // instead of seeing it close.
    headless.workspace->notebook().lockNotebook();
    headless.settle();
    newRoot(true);
    screen("locked", [&](vault::VaultView&) { headless.settle(); });
    screen("unlock-confirmed", [&](vault::VaultView& view) {
        view.model().unlock();
        headless.settle();
        // The check is animated on the fake clock, which stands still otherwise, so the frame is
        // the one 0.75 seconds after the unlock settled.
        pass(0.75);
    });

    root.reset();
    // The picture before this one unlocked the notebook, so it has to be locked again before
    // another unlock can be shown.
    headless.workspace->notebook().lockNotebook();
    headless.settle();
    newRoot(true);
    (void)headless.keychain->remove("root/gallery-account");
    // The key was taken out of the keychain on the line above, after the root had settled. The
    // unlock started here finds no key and ends in its failed state.
    screen("unlock-failed", [&](vault::VaultView& view) {
        view.model().unlock();
        headless.settle();
    });

    saved = render({"vault-settings" + suffix,
                    {480, 260},
                    [&] {
                        auto* panel = new vault::VaultSettings(
                            *headless.vault, [] {}, animation);
                        panel->setColorScheme(scheme);
                        ui_kit::applyWarmAppearance(*panel, scheme);
                        return static_cast<QWidget*>(panel);
                    },
                    {}},
                   out) &&
            saved;

    // The presence sheet over the window, as a refused password leaves it.
    QPointer<QMainWindow> window;
    // The prompt and its open question live outside the settle step because the grab comes after
    // that step returns. As locals of the step they would be destroyed before the picture is
    // taken.
    std::unique_ptr<vault::QtPresencePrompt> prompt;
    std::unique_ptr<vault::PasswordPrompt::Asking> asking;
    saved = render({"sheet-presence" + suffix,
                    {1100, 720},
                    [&] {
                        // `render` deletes this window, and the guarded pointer turns null when it
                        // does, so it is not left dangling for the rest of the function.
                        window = new QMainWindow();
                        ui_kit::applyWarmAppearance(*window, scheme);
                        return static_cast<QWidget*>(window.data());
                    },
                    [&] {
                        prompt = std::make_unique<vault::QtPresencePrompt>(animation, window.data());
                        prompt->setColorScheme(scheme);
                        asking = prompt->open({vault::PresenceReason::unlocking, "Dana Reyes"});
                        asking->refuse("Authentication failure");
                    }},
                   out) &&
            saved;
    // The question is dropped while the prompt that opened it is still there, and the root while
    // its workspace is. Keep this order if more is added here.
    asking.reset();
    root.reset();
    return saved;
}

// The fixture notebook of the session pictures: one client's sessions from three days ago only
// (so Today and Yesterday say "None"), another client without sessions.
constexpr char kGallerySessionsSeed[] = R"({"clients": [
  {"name": "Mary Ann Smith", "sessions": [
    {"title": "Work worries", "minutesAgo": 4320, "lines": [
      ["Speaker 1", "I rewrote my résumé again last night."],
      ["Speaker 2", "What made you start it over?"],
      ["Speaker 1", "It never sounds like me. I want it to sound like someone who is sure."]]},
    {"title": "Intake", "minutesAgo": 4400, "lines": [["Speaker 1", "I found it hard to come here."]]}]},
  {"name": "Robin Hale", "sessions": []}]})";

// The sessions section and a client's sessions page over the fixture notebook: the dated list
// with its empty days, a selected session's page with its transcript and find bar, and the
// pager's preparation while it loads, after a failed load, and with a preparation to show.
bool renderSessionScreens(tools::HeadlessWorkspace& headless, app::LibraryScreens& link,
                          ui_kit::AnimationClock& animation, const std::string& suffix, ColorScheme scheme,
                          const std::function<void(const std::string&, QSize)>& screen, const QDir& out) {
    // The context is there only while a notebook is open, so the caller must have signed in and
    // opened one. Without it the function returns false before it has drawn anything.
    auto* context = headless.storage->mainContext();
    const auto seed = json::parse(kGallerySessionsSeed);
    if (context == nullptr || !seed) return false;
    // The seed counts back from the fake clock's present. 4320 minutes are 3 times 24 times 60, so
    // "Work worries" lies exactly three days back and "Intake", at 4400, is 80 minutes older.
    if (auto seeded = app::seedNotebook(*context, "gallery-account", *seed, headless.clock.now()); !seeded) {
        std::fprintf(stderr, "the gallery's sessions were not written: %s\n", seeded.error().c_str());
        return false;
    }
    // The seed was written straight into the model context, so the notebook's own list has to be
    // read again before the new sessions can be looked up in it.
    headless.workspace->notebook().reloadSessions();
    headless.settle();
    const auto& sessions = headless.workspace->notebook().allSessions();
    // The session is found by its title as displayed, so the text here and the one in the seed
    // must be changed together. A mismatch ends the function with false.
    const auto found = std::find_if(sessions.begin(), sessions.end(),
                                    [](const auto& session) { return session->displayTitle() == "Work worries"; });
    if (found == sessions.end()) return false;
    // Copied out of the list right away. The iterator would not survive a later reload of the
    // sessions, while this handle is used down to the end of the function.
    const auto session = *found;
    // The program prepares a finished transcript on its card chain; here it is shown as written.
    session->storePreparedPresentation(session->transcriptItems(), session->transcriptItems(),
                                       session->analysisSourceStamp());
    const auto client = session->folder();

    auto& navigation = headless.workspace->navigation();
    // The section and the selection live in the workspace, not in a window. Each `screen` call
    // builds a new window that picks them up, so a choice made here lasts for the pictures below
    // until it is changed.
    navigation.setSection(std::string(app::kSessionsSection));
    screen("screen-sessions", {1100, 720});
    navigation.setSelectedSessionID(session->id());
    screen("screen-sessions-detail", {1100, 720});

    bool saved = true;
    // Draws a client's page. `before` changes the workspace and settles before the page exists, so
    // the page opens on the new state. With `settle` false the page is grabbed as it was built,
    // while it is still loading.
    const auto clientPage = [&](const std::string& name, bool settle, const std::function<void()>& before) {
        if (before) before();
        headless.settle();
        saved = render({name + suffix,
                        {1000, 640},
                        [&] {
                            auto* page = new sessions::SessionsView(link, animation, client, 24.0);
                            page->setColorScheme(scheme);
                            ui_kit::applyWarmAppearance(*page, scheme);
                            return static_cast<QWidget*>(page);
                        },
                        [&] {
                            if (!settle) return;
                            // The step of 100 milliseconds lets whatever the page put off for a
                            // moment fall due; the settle after it then runs that work.
                            headless.clock.advance(std::chrono::milliseconds(100));
                            headless.settle();
                        }},
                       out) &&
                saved;
        headless.settle();
    };
    // The session's tile board on its own: the default layout's cards over the finished session,
    // its transcript as the pill below the grid.
    tile_board::SessionTileBoard* board = nullptr;
    // Draws the tile board alone. The board is kept in the outer `board` so that the callers'
    // steps can reach it. Those steps run after the board has settled and before the grab, which
    // is the only time the pointer may be used.
    const auto tileBoard = [&](const std::string& name, const std::function<void()>& settle,
                               std::function<QPixmap(QWidget&)> take = {}) {
        saved = render({name + suffix,
                        {760, 420},
                        [&] {
                            tile_board::TileBoardState::Inputs inputs;
                            inputs.session = session;
                            inputs.context = context;
                            board = new tile_board::SessionTileBoard(std::move(inputs), headless.preferences, animation,
                                                                     {});
                            board->setSurfaceSetting({.scheme = scheme});
                            ui_kit::applyWarmAppearance(*board, scheme);
                            return static_cast<QWidget*>(board);
                        },
                        [&] {
                            headless.settle();
                            if (settle) settle();
                        },
                        std::move(take)},
                       out) &&
                saved;
        // `render` has deleted the board by now, so the pointer is cleared instead of being left
        // dangling.
        board = nullptr;
        headless.settle();
    };
    const auto pass = [&](double seconds) {
        headless.clock.advance(rizi::seconds(seconds));
        headless.settle();
    };
    tileBoard("tile-board", {});
    // The Clinical Note lifted by its body and carried down and to the right, never dropped (so
    // nothing is stored): the dashed cells, the settled landing rectangle, the lifted tile's
    // shadow over the others.
    tileBoard("tile-board-dragging", [&] {
        // Points are given in the grid's own coordinates and moved by the gutter on both axes to
        // become the board's: the press at (110, 110) lands at 110 plus the gutter each way.
        // `sendEvent` delivers at once, so the event can live on the stack.
        const auto send = [&](QEvent::Type type, QPointF grid) {
            const QPointF at = grid + QPointF(tile_board::SessionTileBoardGeometry::kGutter,
                                              tile_board::SessionTileBoardGeometry::kGutter);
            QMouseEvent event(type, at, board->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(board, &event);
        };
        send(QEvent::MouseButtonPress, {110, 110});
        // The tile is carried in steps, with a settle after each so that the board answers every
        // position. The first move goes 20 across and 15 down, 25 pixels in all; by the last the
        // tile is 190 to the right and 140 below where it was pressed.
        for (const QPointF point : {QPointF(130, 125), QPointF(180, 160), QPointF(240, 210), QPointF(300, 250)}) {
            send(QEvent::MouseMove, point);
            headless.settle();
        }
        pass(1.0);  // the landing rectangle's spring comes to rest
    });
    // The transcript expanded over the grid, past its three phases.
    tileBoard("tile-board-transcript-expanded", [&] {
        // The board settles before its clock moves, so the expansion has begun when the second
        // passes and the grab shows it at its end.
        board->expand("transcript");
        headless.settle();
        pass(1.0);
    });
    // A free cell's card picker open over the window.
    tileBoard("tile-board-card-picker", [&] {
        const auto& cells = board->freeCells().layer().inputs().cells;
        // The first free cell is as good as another here. With no free cell nothing opens; the
        // picture is still saved, the line below reports it on standard error, and the exit status
        // does not change.
        if (!cells.empty()) board->freeCells().layer().openPicker(cells.front().index);
        headless.settle();
        if (board->freeCells().layer().picker() == nullptr) std::fprintf(stderr, "the card picker did not open\n");
    });
    // A new card's "Edit Component" sheet over a window of the least size, a tint chosen.
    {
        // Guarded because `render` deletes the host after the picture, which turns this pointer
        // null.
        QPointer<QWidget> host;
        saved = render({"card-component-editor" + suffix,
                        {900, 640},
                        [&] {
                            host = new QWidget();
                            ui_kit::applyWarmAppearance(*host, scheme);
                            return host.data();
                        },
                        [&] {
                            auto* editor = new card_library::SessionComponentEditor(
                                *host, model::InsightTemplate::makeNew(), model::SessionHeaderTint::green, false, {});
                            // Presented from the settle step, when the host is already shown at
                            // its full 900 by 640, so the sheet is laid over the final size.
                            editor->present();
                        }},
                       out) &&
                saved;
        delete host.data();
    }
    // The session selected for the detail picture is still selected, since nothing in this
    // function has cleared it, so the client's page opens on that session.
    clientPage("sessions-client-page", true, {});
    // Nothing selected: the client's page opens on the next session's preparation.
    clientPage("sessions-pager-loading", false, [&] { navigation.setSelectedSessionID(std::nullopt); });
    // Relies on its place in the order: the selection was cleared for the picture before, and this
    // function first prepares a record for the next one. Put after that, it would no longer be a
    // client without a preparation.
    clientPage("sessions-pager-failed", true, {});
    clientPage("sessions-pager-preparation", true,
               [&] { (void)client->prepareUpNextRecord(client->latestCompletedSession()); });
    // The preparation's board on its own, its cards in their states: an answer, a stale and a
    // failed card with "Retry", one still being generated.
    saved = render({"up-next-board" + suffix,
                    {760, 420},
                    [&] {
                        const auto source = client->latestCompletedSession();
                        // Prepared again for the same source session as in the pager's picture.
                        // The check below expects one record after this, so a second one would
                        // leave the cards in their plain state.
                        const auto record = client->prepareUpNextRecord(source);
                        auto records = client->upNextRecords();
                        // The four states are set only if there is exactly one record with four
                        // cards, which also keeps the indexes 0 to 3 in range. The edit is made on
                        // a copy and takes effect when the list is handed back to the client.
                        if (records.size() == 1 && records[0].cards.size() == 4) {
                            auto& cards = records[0].cards;
                            cards[0].state = model::InsightJobState::ready;
                            cards[0].content = model::InsightContent{
                                .text = std::string("- Keep the sleep diary\n- Try the breathing exercise twice")};
                            cards[1].state = model::InsightJobState::stale;
                            cards[2].state = model::InsightJobState::failed;
                            cards[2].error = "The card service did not answer.";
                            cards[3].state = model::InsightJobState::generating;
                            (void)client->setUpNextRecords(records);
                        }
                        // If no record could be prepared, the view gets a random identifier in
                        // place of reading an empty result. The callback does nothing, as no card
                        // is generated for a picture.
                        auto* view = new tile_board::UpNextBoardView(
                            client, record ? record->id : Uuid::random(), source, context, headless.preferences,
                            animation, [](const tile_board::UpNextBoardSource&, const std::string&) {});
                        view->board().setSurfaceSetting({.scheme = scheme});
                        ui_kit::applyWarmAppearance(*view, scheme);
                        return static_cast<QWidget*>(view);
                    },
                    [&] { headless.settle(); }},
                   out) &&
            saved;

    // The clients screen over the same notebook: the list, the list with names hidden, a record.
    navigation.setSelectedSessionID(std::nullopt);
    navigation.setSection(std::string(app::kClientsSection));
    // The client library keeps a list of its own and has to be read again after the seed, as the
    // notebook's sessions were.
    headless.library->reload();
    screen("screen-clients", {1100, 720});
    headless.preferences.setBool(clients::kHideClientNamesKey, true);
    screen("screen-clients-initials", {1100, 720});
    // Put back at once: the pictures of this scheme share one set of preferences, and the client's
    // record below is meant to show the full name.
    headless.preferences.setBool(clients::kHideClientNamesKey, false);
    navigation.setSelectedClassID(client->id());
    navigation.setSelectedSessionID(session->id());
    screen("screen-client-record", {1100, 720});
    // Leaves the clients section on its list, which is what the caller's windows with the doors
    // and the reveal then show behind their effects.
    navigation.setSelectedClassID(std::nullopt);
    return saved;
}

// `argc` comes by reference because QApplication keeps a reference to it for as long as it lives;
// a copy in a parameter would only last for this call. Returns 0 when all was saved, 1 on a
// failure and 2 for wrong arguments.
int renderGallery(int& argc, char** argv) {
    QString outDir;
    // Stops one short of the end, so there is always a value to read after an option. With "--out
    // pics --scale 0.5" the options are met at 1 and 3 and index 4 is not visited. An option given
    // twice takes its last value.
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::string(argv[index]) == "--out") outDir = QString::fromLocal8Bit(argv[index + 1]);
        if (std::string(argv[index]) == "--scale") pictureScale = QString::fromLocal8Bit(argv[index + 1]).toDouble();
    }
    if (outDir.isEmpty()) {
        std::fprintf(stderr, "usage: rizi-gallery --out DIR [--scale F]\n");
        return 2;
    }
    // Must come before the application is built, since Qt picks its platform plugin then. Set
    // later it would have no effect, and the tool would ask for a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QDir out(outDir);
    // Makes the folder with any missing parents, and succeeds if it is already there.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", outDir.toLocal8Bit().constData());
        return 1;
    }

    // Time stands still unless a picture steps it, so every run draws the same frames.
    ManualExecutor main;
    FakeClock clock;
    clock.drive(main);
    // Built from the clock and the executor above, so it is declared after them and destroyed
    // before them. The widgets that animate are given this one clock.
    ui_kit::AnimationClock animation(clock, main);
    // Moves time and runs what fell due. Time is not set back between entries, so each picture
    // counts from its own start; a step of 0 still runs waiting work.
    const auto step = [&](double seconds) {
        clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
        main.runUntilIdle();
    };

    account::SignInRoomPictures roomPictures;
    // Only recipes are collected here; the widgets are built one at a time in the loop that
    // renders them. By then the loops below have ended, so an entry must copy their variables.
    // References are fine only for what lives as long as this function, like `animation` and
    // `step`.
    std::vector<Entry> entries;
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string suffix = scheme == ColorScheme::light ? "-light" : "-dark";
        entries.push_back({"workspace-background" + suffix,
                           {480, 320},
                           [scheme] {
                               auto* background = new ui_kit::WorkspaceBackground();
                               background->setColorScheme(scheme);
                               return static_cast<QWidget*>(background);
                           },
                           {}});
        entries.push_back({"sidebar-toggle-expanded" + suffix,
                           {60, 48},
                           [scheme] {
                               auto* toggle = new ui_kit::FullScreenSidebarToggle();
                               toggle->setColorScheme(scheme);
                               toggle->setCollapsed(false);
                               return static_cast<QWidget*>(toggle);
                           },
                           {}});
        for (const bool prominent : {false, true}) {
            entries.push_back({std::string(prominent ? "document-action-prominent" : "document-action") + suffix,
                               {200, 60},
                               [&animation, scheme, prominent] {
                                   // The button is a child of this holder, so it is deleted when
                                   // `render` deletes the holder. The holder also leaves a margin
                                   // of 10 pixels before it.
                                   auto* holder = new QWidget();
                                   auto* button = new ui_kit::DocumentActionButton(
                                       animation, QStringLiteral("Download PDF"), prominent, holder);
                                   button->setColorScheme(scheme);
                                   button->move(10, 10);
                                   return holder;
                               },
                               {}});
        }
        entries.push_back({"search-field" + suffix,
                           {320, 60},
                           [scheme] {
                               auto* holder = new QWidget();
                               auto* field =
                                   new ui_kit::LibrarySearchField(QStringLiteral("Search the transcript"), holder);
                               field->setColorScheme(scheme);
                               // Placed at 10 with a width of 300 in a holder of 320, so 10 pixels
                               // stay free on either side; the height is the one the field asks
                               // for.
                               field->setGeometry(10, 10, 300, field->sizeHint().height());
                               return holder;
                           },
                           {}});
        // A practice document's card at rest and under the pointer, and its page.
        for (const bool hovered : {false, true}) {
            // A slot for the card, written by the build step and read by the settle step. Both
            // lambdas hold a copy of the shared pointer, which keeps the slot alive after this
            // turn of the loop.
            auto card = std::make_shared<legal::LegalPaperPreview*>(nullptr);
            entries.push_back({std::string(hovered ? "legal-paper-card-hovered" : "legal-paper-card") + suffix,
                               {400, 260},
                               [&animation, scheme, card] {
                                   auto* holder = new QWidget();
                                   ui_kit::applyWarmAppearance(*holder, scheme);
                                   *card = new legal::LegalPaperPreview(
                                       animation, QStringLiteral("Business Associate Agreement"),
                                       kSamplePracticeDocument, [] {}, holder);
                                   (*card)->setColorScheme(scheme);
                                   (*card)->setGeometry(20, 20, 360, 220);
                                   return holder;
                               },
                               [&step, card, hovered] {
                                   if (!hovered) return;
                                   // The middle of a card of 360 by 220, in the card's own
                                   // coordinates, since the event is sent to it directly and not
                                   // by way of the holder.
                                   const QPointF centre(180, 110);
                                   QEnterEvent enter(centre, centre, centre);
                                   QApplication::sendEvent(*card, &enter);
                                   // Without time passing the card would still look as it does at
                                   // rest; a second lets the hover effect run.
                                   step(1.0);
                               }});
        }
        entries.push_back({"legal-paper-page" + suffix,
                           {820, 900},
                           [scheme] {
                               auto* holder = new QWidget();
                               ui_kit::applyWarmAppearance(*holder, scheme);
                               auto* page = new legal::LegalDocumentPaper(kSamplePracticeDocument, holder);
                               // The page gets the height its text needs at this width. If that is
                               // more than the holder's 900 pixels the picture cuts it at the
                               // lower edge; if less, the background shows below it.
                               page->setGeometry(0, 0, 820, page->heightForWidth(820));
                               return holder;
                           },
                           {}});
        entries.push_back({"sidebar-toggle-collapsed" + suffix,
                           {60, 48},
                           [scheme] {
                               auto* toggle = new ui_kit::FullScreenSidebarToggle();
                               toggle->setColorScheme(scheme);
                               toggle->setCollapsed(true);
                               return static_cast<QWidget*>(toggle);
                           },
                           {}});
    }
    // The sign-in room, and its emblem over it: the still picture shown while motion is reduced,
    // then the first frame, the blink in the middle of the motion and a frame on the way back.
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string suffix = scheme == ColorScheme::light ? "-light" : "-dark";
        // Holds the room for the waiting step. The backdrop itself is not kept, because that step
        // finds it again among the room's children.
        auto room = std::make_shared<QWidget*>(nullptr);
        entries.push_back({"sign-in-backdrop" + suffix,
                           {1100, 720},
                           [scheme, &roomPictures, room] {
                               *room = new QWidget();
                               (new account::SignInBackdrop(*room, roomPictures))->setColorScheme(scheme);
                               return *room;
                           },
                           [room] { waitForRoomPictures(**room); }});
        // A negative time marks the still picture and is not used as a time. The others go into
        // the file name in hundredths of a second: 1.25 becomes "125cs". The cast cuts and does
        // not round, so choose times that come out whole.
        for (const double seconds : {-1.0, 0.0, 1.25, 3.5}) {
            const bool still = seconds < 0;
            const std::string name = still ? "still" : std::to_string(static_cast<int>(seconds * 100)) + "cs";
            entries.push_back({"sign-in-mascot-" + name + suffix,
                               {300, 260},
                               [&animation, scheme, still] {
                                   // This switch holds for the whole program, so each mascot entry
                                   // sets it, on or off, just before it builds its mascot. The
                                   // still entry must not be the last of the four, or the animated
                                   // pictures after it would be drawn without motion.
                                   ui_kit::setReduceMotion(still);
                                   auto* holder = new QWidget();
                                   ui_kit::applyWarmAppearance(*holder, scheme);
                                   auto* mascot = new account::LoginMascot(animation, holder);
                                   mascot->setColorScheme(scheme);
                                   mascot->move(20, 16);
                                   return holder;
                               },
                               [&step, seconds, still] {
                                   if (!still) step(seconds);
                               }});
        }
    }
    entries.push_back(
        {"wall-material", {480, 320}, [] { return static_cast<QWidget*>(new ui_kit::WallMaterialBackground()); }, {}});
    for (const double seconds : {0.0, 0.8, 1.6, 2.4}) {
        auto border = std::make_shared<ui_kit::CardLoadingBorder*>(nullptr);
        // The time is in tenths of a second, so 0.8 gives "8ds" and 2.4 gives "24ds".
        entries.push_back({"card-loading-border-" + std::to_string(static_cast<int>(seconds * 10)) + "ds",
                           {320, 200},
                           [&animation, border] {
                               auto* card = new Card(ColorScheme::light);
                               *border = new ui_kit::CardLoadingBorder(animation, *card);
                               (*border)->setCornerRadius(18);
                               (*border)->setColor(QColor(0x8a, 0x5a, 0x3c));
                               return static_cast<QWidget*>(card);
                           },
                           [&step, border, seconds] {
                               (*border)->setLoading(true);
                               // Loading was switched on just above, once the card was shown, so
                               // the frame is the one `seconds` after the border began to run.
                               step(seconds);
                           }});
    }
    for (const bool compact : {false, true}) {
        entries.push_back({compact ? "sidebar-action-compact" : "sidebar-action",
                           {200, 60},
                           [compact] {
                               auto* holder = new QWidget();
                               auto* button =
                                   new ui_kit::SidebarActionButton(QStringLiteral("New Session"), compact, holder);
                               button->move(10, 10);
                               return holder;
                           },
                           {}});
    }
    // The recording capsule over a page: in the window (recording, and paused with the way back)
    // and as the background panel shows it, with its grip and dismiss button.
    static GalleryRecordingSource recordingSource(false);
    // Static, so the plain pointers that the entries hold stay valid until those entries are
    // rendered. The light and the dark pictures share both sources.
    static GalleryRecordingSource pausedSource(true);
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string suffix = scheme == ColorScheme::light ? "-light" : "-dark";
        struct Variant {
            std::string name;
            app::RecordingControlsSource* source;
            bool showsReturn;
            bool panel;
        };
        // The list lasts only as long as this loop, which is why the lambda copies its variant.
        // Only the panel's variant sets both flags.
        for (const auto& variant : {Variant{"recording-controls", &recordingSource, false, false},
                                    Variant{"recording-controls-paused", &pausedSource, true, false},
                                    Variant{"recording-panel", &recordingSource, true, true}}) {
            entries.push_back({variant.name + suffix,
                               {440, 130},
                               [scheme, variant] {
                                   auto* card = new Card(scheme);
                                   app::RecordingControls::Options options{.showsReturn = variant.showsReturn};
                                   // Giving a callback is what asks for the panel's form of the
                                   // capsule. It can be empty, as nobody presses the button.
                                   if (variant.panel) options.dismissFloatingPanel = [] {};
                                   auto* controls = new app::RecordingControls(*variant.source, options, card);
                                   controls->setColorScheme(scheme);
                                   // Centres the capsule by its own size, which it must already
                                   // have at this point: one of 300 by 50 would go to (70, 40).
                                   controls->move((440 - controls->width()) / 2, (130 - controls->height()) / 2);
                                   return static_cast<QWidget*>(card);
                               },
                               {}});
        }
    }
    entries.push_back({"copy-button",
                       {120, 40},
                       [&animation] {
                           return static_cast<QWidget*>(new ui_kit::CopyTextButton(animation, QStringLiteral("Text"),
                                                                                   QStringLiteral("summary"), true));
                       },
                       {}});
    entries.push_back({"markdown-text",
                       {520, 520},
                       [] {
                           auto* page = new QWidget();
                           auto* layout = new QVBoxLayout(page);
                           layout->addWidget(new ui_kit::MarkdownText(kSampleMarkdown, page));
                           // Takes up the spare height, so the text stays at the top and is not
                           // spread over the 520 pixels.
                           layout->addStretch(1);
                           return page;
                       },
                       {}});

    // The sign-in screen's states, each over an authentication service of its own.
    std::vector<std::shared_ptr<tools::SignInRig>> rigs;
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string suffix = scheme == ColorScheme::light ? "-light" : "-dark";
        using Arrange = std::function<void(tools::SignInRig&, account::LoginView&)>;
        // Each state is a name and what has to be done to a fresh view to reach it. "checking"
        // needs no step, as it comes from the stored session its rig is given. "connecting" is one
        // click, which stays under way because the provider does not answer.
        const std::pair<std::string, Arrange> states[] = {
            {"checking", {}},
            {"connecting", [](tools::SignInRig&, account::LoginView& view) { view.providerButton().click(); }},
            {"error",
             [](tools::SignInRig& rig, account::LoginView& view) {
                 // Set before the click, so that the sign-in started by the click is one that
                 // fails.
                 rig.provider->fails = true;
                 view.providerButton().click();
             }},
            {"agreement",
             [](tools::SignInRig&, account::LoginView& view) { view.model().setRequiresLegalAgreement(true); }},
            {"agreement-error",
             [](tools::SignInRig&, account::LoginView& view) {
                 // The agreement has to be required before its button is pressed; the press is
                 // what leads on to the error.
                 view.model().setRequiresLegalAgreement(true);
                 view.agreement().acceptButton().click();
             }},
        };
        for (const auto& [state, arrange] : states) {
            auto rig = std::make_shared<tools::SignInRig>(clock, main, state == "checking");
            // Held here as well as in the entries, so the services outlive both the views and the
            // entries, and are let go at a known point after the rendering.
            rigs.push_back(rig);
            auto screen = std::make_shared<account::LoginView*>(nullptr);
            entries.push_back({"screen-sign-in-" + state + suffix,
                               {1100, 720},
                               [&, rig, screen, scheme] {
                                   auto* window = new QMainWindow();
                                   window->addToolBar(QStringLiteral("Toolbar"));
                                   *screen = new account::LoginView(*rig->service, main, animation, window);
                                   (*screen)->setColorScheme(scheme);
                                   (*screen)->setCancelBrowserSignIn([] {});
                                   ui_kit::applyWarmAppearance(*window, scheme);
                                   // The window takes ownership of the view here, so `render`
                                   // frees both by deleting the window.
                                   window->setCentralWidget(*screen);
                                   return static_cast<QWidget*>(window);
                               },
                               [&, rig, screen, arrange] {
                                   // The step runs first and the executor after it, so what a
                                   // click started has gone as far as it can when the picture is
                                   // taken.
                                   if (arrange) arrange(*rig, **screen);
                                   main.runUntilIdle();
                               }});
        }
        entries.push_back({"legal-agreement-saving" + suffix,
                           legal::LegalStyle::kPanelSize,
                           [&animation, scheme] {
                               auto* agreement = new legal::LegalAgreementView(animation);
                               agreement->setColorScheme(scheme);
                               agreement->setLoading(true);
                               return static_cast<QWidget*>(agreement);
                           },
                           {}});
    }

    bool allSaved = true;
    // `render` stands to the left of `&&`, so one failed picture does not stop the rest; it only
    // turns the exit status into 1.
    for (const auto& entry : entries) allSaved = render(entry, out) && allSaved;
    // Clears up in order: work left by the deleted widgets runs while the services still exist,
    // then the entries and the services go, and a last run takes what their end put on the
    // executor.
    main.runUntilIdle();
    entries.clear();
    rigs.clear();
    main.runUntilIdle();

    // Screens, over a workspace of their own: signed in with no notebook yet, the library, the
    // notebook locked again, and the settings of a locked notebook.
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string suffix = scheme == ColorScheme::light ? "-light" : "-dark";
        // A new workspace for each scheme, so the dark pictures start signed out again. The
        // objects below are built on it and must stay declared after it, so that they are
        // destroyed first.
        tools::HeadlessWorkspace headless;
        ui_kit::AnimationClock screenAnimation(headless.clock, headless.main);
        tools::SignInRig signIn(headless.clock, headless.main);
        app::RootState root(*headless.workspace, *headless.vault, *headless.storage, headless.clock, headless.main);
        WorkLimiter decodingLimiter(2);
        app::LibraryScreens sessionsLink(*headless.workspace, {
                                                                  .cards = &headless.insights,
                                                                  .folderLibrary = headless.library.get(),
                                                                  .preferences = &headless.preferences,
                                                                  .decoding = &headless.main,
                                                                  .decodingLimiter = &decodingLimiter,
                                                              });
        // One object is passed twice because it serves both as the sessions workspace and as the
        // clients workspace. The parts hold references and pointers, so everything named here has
        // to outlive each window made from them.
        const tools::ScreenWindowParts parts{headless,     root,          screenAnimation, signIn,
                                             roomPictures, &sessionsLink, &sessionsLink};
        // `release` gives the window up to `render`, which deletes it.
        const auto mainWindow = [&] { return static_cast<QWidget*>(tools::makeScreenWindow(parts, scheme).release()); };
        // Draws the main window for the state the workspace is in at the call. It settles first,
        // so that a change made on the line before has been taken in before the window is built,
        // and again afterwards to finish what the deleted window left.
        const auto screen = [&](const std::string& name, QSize size = {1100, 720}) {
            headless.settle();
            QWidget* window = nullptr;
            allSaved = render({name + suffix, size, [&] { return window = mainWindow(); },
                               [&] {
                                   // Past the beat after which a chosen section's screen is built.
                                   headless.clock.advance(std::chrono::milliseconds(100));
                                   headless.settle();
                                   waitForRoomPictures(*window);
                               }},
                              out) &&
                       allSaved;
            headless.settle();
        };
        screen("screen-sign-in");
        // The window as it opens on a 1280x800 screen (the documents show it).
        screen("screen-sign-in-1280x800", {1280, 697});
        // The settings without an account, reached from the sign-in's toolbar.
        headless.workspace->navigation().setShowsLockedSettings(true);
        screen("screen-settings-signed-out-1280x800", {1280, 697});
        // Put back, or the setup and library windows that follow would open on the settings.
        headless.workspace->navigation().setShowsLockedSettings(false);
        headless.account.set("gallery-account");
        screen("screen-notebook-setup");
        if (!headless.signInAndOpen("gallery-account")) {
            std::fprintf(stderr, "the gallery's notebook did not open\n");
            // Ends the whole gallery, the other scheme included, since nearly all that follows
            // needs an open notebook. Pictures already written stay.
            return 1;
        }
        screen("screen-library");
        screen("screen-library-1280x800", {1280, 697});
        headless.workspace->navigation().setSection(std::string(app::kSettingsSection));
        screen("screen-settings-unlocked-1280x800", {1280, 697});
        headless.workspace->navigation().setSection(std::string(app::kClientsSection));
        allSaved =
            renderSessionScreens(headless, sessionsLink, screenAnimation, suffix, scheme, screen, out) && allSaved;
        // The window's effects over the open notebook: the closing doors half way and shut with
        // the lock, and the unlock reveal's hole half grown.
        const auto overWindow = [&](const std::string& name, const std::function<void(QWidget & rootView)>& effect) {
            headless.settle();
            QWidget* window = nullptr;
            allSaved = render({name + suffix,
                               {1100, 720},
                               [&] { return window = mainWindow(); },
                               [&] {
                                   headless.clock.advance(std::chrono::milliseconds(100));
                                   headless.settle();
                                   effect(*static_cast<QMainWindow*>(window)->centralWidget());
                               }},
                              out) &&
                       allSaved;
            headless.settle();
        };
        const auto pass = [&](double seconds) {
            headless.clock.advance(rizi::seconds(seconds));
            headless.settle();
        };
        overWindow("doors-half-closed", [&](QWidget& rootView) {
            auto* doors = new vault::VaultDoorWindowOverlay(screenAnimation, rootView);
            // Two updates are needed: the first puts the doors up open, the second asks them to
            // close, and the change between the two starts the motion. 0.425 seconds catch them
            // half way; the next picture lets 0.9 pass to have them shut.
            doors->update({.active = true}, scheme);
            doors->update({.active = true, .closed = true}, scheme);
            pass(0.425);
        });
        overWindow("doors-closed-lock", [&](QWidget& rootView) {
            auto* doors = new vault::VaultDoorWindowOverlay(screenAnimation, rootView);
            doors->update({.active = true}, scheme);
            doors->update({.active = true, .closed = true}, scheme);
            pass(0.9);
            // The lock is asked for only after the doors have shut, and then gets 0.6 seconds of
            // its own to appear.
            doors->update({.active = true, .closed = true, .showsLock = true}, scheme);
            pass(0.6);
        });
        overWindow("reveal-mid-way", [&](QWidget& rootView) {
            auto* effects = new vault::UnlockWindowEffects(screenAnimation, rootView);
            const QSizeF card = vault::measuredCardSize();
            vault::UnlockRevealState reveal{{card.width(), card.height()}, false, false, scheme};
            // The first update sets the state before the reveal, with the hole at the card's
            // measured size. The second differs only in `revealing`, which starts the growth, and
            // 0.3 seconds later it is caught on the way.
            effects->update(false, reveal);
            reveal.revealing = true;
            effects->update(false, reveal);
            pass(0.3);
        });
        // Comes after the pictures that need an open notebook. What was read from it above must
        // not be used from here on.
        headless.workspace->notebook().lockNotebook();
        headless.settle();
        screen("screen-notebook-locked");
        // Left switched on, because the last pictures of this workspace want it. The lock screen
        // pictures below are not touched by it, as they make a workspace of their own.
        headless.workspace->navigation().setShowsLockedSettings(true);
        screen("screen-locked-settings");
        screen("screen-settings-locked-1280x800", {1280, 697});
        allSaved = renderVaultScreens(scheme, suffix, out) && allSaved;
    }
    return allSaved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The lambda captures by reference, so the `argc` that reaches QApplication is the one of
    // `main` and outlives it. An exception from any picture ends the run with one line and status
    // 1.
    return rizi::tools::runTool("rizi-gallery", [&] { return renderGallery(argc, argv); });
}
