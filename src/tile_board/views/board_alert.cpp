/*
 * Shows the board's errors in one reusable message box and runs record changes whose failures end
 * up there. The box deletes itself on closing, which empties the guarded pointer, so a later
 * message builds a new one. While a box is still there, only its text is replaced.
 */
#include "tile_board/views/board_alert.hpp"

#include <QMessageBox>
#include <QWidget>

namespace rizi::tile_board {

QString tileBoardErrorTitle(TileBoardMode mode) {
    return mode == TileBoardMode::upNext ? QStringLiteral("Couldn’t update preparation")
                                         : QStringLiteral("Couldn’t update transcript");
}

BoardAlert::BoardAlert(QWidget& board, TileBoardMode mode) : board_(board), mode_(mode) {}

BoardAlert::~BoardAlert() = default;

void BoardAlert::show(const std::string& message) {
    message_ = message;
    if (!dialog_) {
        dialog_ =
            new QMessageBox(QMessageBox::NoIcon, tileBoardErrorTitle(mode_), QString(), QMessageBox::NoButton, &board_);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        // However the alert goes, the message goes with it.
        connect(dialog_, &QMessageBox::finished, this, [this] { message_.reset(); });
    }
    // Runs for a new box and an open one alike, which is how a second message replaces the first.
    dialog_->setText(QString::fromStdString(message));
    dialog_->open();
}

QMessageBox* BoardAlert::dialog() const {
    return dialog_.data();
}

Task<void> storeUpNextChange(QPointer<BoardAlert> alert, UpNextBoardSource source, model::ModelContext* context,
                             std::function<void(model::UpNextRecord&)> change, std::function<void()> stored) {
    auto updated = co_await source.updateRecord(context, change);
    // The alert may go while the save is awaited. `stored` can refer to the board, so it must not
    // run after that.
    if (!alert) co_return;
    if (!updated) {
        alert->show(updated.error().description);
        co_return;
    }
    stored();
}

}  // namespace rizi::tile_board
