// rizi-tile-board-window --state FILE: a finished session's tile board alone in a real window
// titled "Tile board" (900 × 600), over preferences in memory, for the end-to-end drag test
// under a private X display. After every stored change it writes FILE (JSON, replaced whole):
// "layout", the stored layout's text, "stored", its tiles as read back, and "tiles", each tile's frame in window
// coordinates [x, y, width, height], so a script knows where to press and what was stored.

#include <QApplication>
#include <QSaveFile>
#include <QToolButton>

#include <cstdio>
#include <memory>
#include <string>

#include "app/views/qt_main_executor.hpp"
#include "base/clock.hpp"
#include "base/json.hpp"
#include "common/tool_main.hpp"
#include "model/preferences_store.hpp"
#include "model/session_tile_layout.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/session_tile_header.hpp"
#include "ui_kit/animation.hpp"

namespace {

using namespace rizi;

// The tiles and their stored layout as the script reads them.
void writeBoardState(const tile_board::SessionTileBoard& board, model::PreferencesStore& preferences,
                     const std::string& key, const QString& path) {
    json::Json state;
    const auto stored = preferences.stringForKey(key).value_or("");
    state["layout"] = stored;
    // The stored tiles as read back: [id, column, row, columns, rows].
    state["stored"] = json::Json::array();
    for (const auto& tile : model::SessionTileLayout::decode(stored).tiles) {
        state["stored"].push_back({tile.id, tile.column, tile.row, tile.columnSpan, tile.rowSpan});
    }
    state["tiles"] = json::Json::object();
    state["menus"] = json::Json::object();
    for (const auto* body : board.tileBodies()) {
        const auto frame = body->geometry();
        state["tiles"][body->tile().id] = {frame.x(), frame.y(), frame.width(), frame.height()};
        // Where the tile's options button is, in the window.
        const auto& options = body->header().optionsButton();
        const auto centre = options.mapTo(&board, options.rect().center());
        state["menus"][body->tile().id] = {centre.x(), centre.y()};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    const auto text = state.dump();
    file.write(text.data(), static_cast<qint64>(text.size()));
    (void)file.commit();
}

int showBoard(int& argc, char** argv) {
    QString statePath;
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::string(argv[index]) == "--state") statePath = QString::fromLocal8Bit(argv[index + 1]);
    }
    if (statePath.isEmpty()) {
        std::fprintf(stderr, "usage: rizi-tile-board-window --state FILE\n");
        return 2;
    }
    QApplication application(argc, argv);
    app::QtMainExecutor main;
    SystemClock clock;
    ui_kit::AnimationClock animations(clock, main);
    model::InMemoryPreferencesStore preferences;

    auto session = std::make_shared<model::TranscriptionSession>();
    session->setId(Uuid::random());
    session->setOwnerUserID(std::string("account-1"));
    session->setIsActive(false);
    session->setTranscriptionProcessingStateRawValue("completed");
    // The three cards side by side, the bottom row free.
    using Layout = model::SessionTileLayout;
    auto layout = Layout::standardLayout(Layout::defaultHeaderTints()).detachingTranscript();
    layout.tiles = {{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 0, 1, 1}, {"actionItems", 2, 0, 1, 1}};
    const auto key = model::SessionTileLayout::sessionStorageKey(session->id(), session->ownerUserID());
    if (!layout.store(preferences, key)) return 1;

    tile_board::SessionTileBoard board({session, nullptr, std::nullopt, false}, preferences, animations, {});
    board.setWindowTitle(QStringLiteral("Tile board"));
    board.resize(900, 600);
    const auto write = [&] { writeBoardState(board, preferences, key, statePath); };
    const auto watch = preferences.observeChanges([&] {
        // After the board has placed its tiles for the change.
        QMetaObject::invokeMethod(&board, write, Qt::QueuedConnection);
    });
    board.show();
    // Undo and redo answer while the focus is in the board.
    board.setFocus();
    QMetaObject::invokeMethod(&board, write, Qt::QueuedConnection);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    return rizi::tools::runTool("rizi-tile-board-window", [&] { return showBoard(argc, argv); });
}
