#pragma once

#include <qcoro/qcorotask.h>

class QDialog;
class QWidget;

namespace morvane {

// Close the dialog that `context` lies in with the result true (its yes button) or false (its no button).
void closeDialogYes(QWidget* context);
void closeDialogNo(QWidget* context);

// Sizes a dialog to what its content needs at the width it opens with. A window takes no height-for-width of its
// own: sized by its size hint, a dialog with wrapped texts came out too short (its last line cut) or, when its
// minimum width is above its hint, with a strip of empty space along its bottom.
void fitDialogToContent(QDialog* dialog);

// Shows `dialog` modal to its window and waits for it to close: true when it closed with closeDialogYes (or
// was accepted), false when it closed otherwise (Escape, its close button). It opens fitted to its content and is
// deleted afterwards.
QCoro::Task<bool> awaitDialog(QDialog* dialog);

} // namespace morvane
