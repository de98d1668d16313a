/*
 * Shows a failed save in a single message box, which the caller's pointer tracks: while it is set,
 * a further failure only changes the text.
 */
#include "facts_board/views/fact_save_alert.hpp"

#include <QMessageBox>

#include "facts_board/fact_review_saving.hpp"

namespace rizi::facts_board {

void openFactSaveAlert(QPointer<QMessageBox>& alert, QWidget* window, const char* name, const std::string& message,
                       QObject* owner, std::function<void()> dismissed) {
    if (!alert) {
        alert =
            new QMessageBox(QMessageBox::Warning,
                            QString::fromUtf8(kSaveAlertTitle.data(), static_cast<qsizetype>(kSaveAlertTitle.size())),
                            QString(), QMessageBox::Ok, window);
        alert->setObjectName(QString::fromLatin1(name));
        alert->setTextFormat(Qt::PlainText);
        alert->setWindowModality(Qt::WindowModal);
        // Deletion on close clears the QPointer, so the next failure builds a new box.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // Connected once per box, so a later call's `dismissed` is ignored while the box exists.
        QObject::connect(alert, &QDialog::finished, owner, std::move(dismissed));
    }
    alert->setText(QString::fromStdString(message.empty() ? std::string(kSaveAlertFallback) : message));
    alert->open();
}

}  // namespace rizi::facts_board
