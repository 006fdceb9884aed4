#pragma once

#include <qcoro/qcorotask.h>

class QDialog;
class QWidget;

namespace morvane {

// Close the dialog that `context` lies in with the result true (its yes button) or false (its no button).
void closeDialogYes(QWidget* context);
void closeDialogNo(QWidget* context);

// Shows `dialog` modal to its window and waits for it to close: true when it closed with closeDialogYes (or
// was accepted), false when it closed otherwise (Escape, its close button). The dialog is deleted afterwards.
QCoro::Task<bool> awaitDialog(QDialog* dialog);

} // namespace morvane
