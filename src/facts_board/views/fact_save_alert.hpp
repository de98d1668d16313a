#pragma once

// "Couldn’t Save Fact", the alert of the board and of the fact editor: one "OK", the message as
// plain text ("Please try again." when it is empty), opened over the window and never run in a
// loop of its own. A second failure while it shows only changes its message.

#include <QPointer>

#include <functional>
#include <string>

class QMessageBox;
class QObject;
class QWidget;

namespace rizi::facts_board {

// Opens `alert` (made over `window` when there is none, named `name`) with `message`;
// `dismissed` runs once it closes, while `owner` lives.
void openFactSaveAlert(QPointer<QMessageBox>& alert, QWidget* window, const char* name, const std::string& message,
                       QObject* owner, std::function<void()> dismissed);

}  // namespace rizi::facts_board
