#pragma once

#include <QDialog>

#include <qcoro/qcorotask.h>

#include "morvane_core/record.h"

class QPushButton;

namespace morvane {

class AppController;

// "Delete this {what}?" with "{name} will be removed from this device. This cannot be undone.", "Cancel" and
// "Delete". Cancel has the keyboard at first, so Enter alone deletes nothing.
class DeleteConfirmation : public QDialog {
    Q_OBJECT
public:
    DeleteConfirmation(const QString& title, const QString& text, QWidget* parent = nullptr);
    QPushButton* cancelButton() const { return cancel; }
    QPushButton* deleteButton() const { return remove; }

private:
    QPushButton* cancel = nullptr;
    QPushButton* remove = nullptr;
};

// Asks, then deletes the record and closes the detail page that `detailScreen` belongs to. A record still in
// use is refused with the UserError's message in the page's message bar, after the dialog has closed. A write
// that fails after the record left memory shows its text there too, and the page shows "Deleted". Nothing
// shows or closes once the page is gone.
QCoro::Task<void> confirmAndDeleteRecord(QWidget* detailScreen, AppController& controller, Record record);

} // namespace morvane
