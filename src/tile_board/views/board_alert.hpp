#pragma once

// The board's alert: one message box at a time, titled by the board's mode, shown until
// dismissed with "OK"; a later message replaces the shown one.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "base/task.hpp"
#include "model/up_next_record.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/up_next_board_source.hpp"

class QMessageBox;
class QWidget;

namespace rizi::model {
class ModelContext;
}

namespace rizi::tile_board {

// The title of the board's error alert: "Couldn’t update preparation" on a preparation board,
// "Couldn’t update transcript" otherwise.
[[nodiscard]] QString tileBoardErrorTitle(TileBoardMode mode);

class BoardAlert final : public QObject {
    Q_OBJECT
public:
    // The alert opens as a window-modal sheet of `board`.
    BoardAlert(QWidget& board, TileBoardMode mode);
    ~BoardAlert() override;

    void show(const std::string& message);
    // The message shown; none once the alert went, however it went.
    [[nodiscard]] const std::optional<std::string>& message() const { return message_; }
    [[nodiscard]] QMessageBox* dialog() const;

private:
    QWidget& board_;
    TileBoardMode mode_;
    std::optional<std::string> message_;
    QPointer<QMessageBox> dialog_;
};

// Stores a change of a preparation board's record: a failure goes to the alert, a success to
// `stored`. Neither runs once the alert has gone: it goes with its board.
Task<void> storeUpNextChange(QPointer<BoardAlert> alert, UpNextBoardSource source, model::ModelContext* context,
                             std::function<void(model::UpNextRecord&)> change, std::function<void()> stored);

}  // namespace rizi::tile_board
