/*
 * Closes, sizes and awaits dialogs. The closing helpers end a dialog with a result code, and its
 * finished signal then resumes awaitDialog, which reads that code and deletes the dialog.
 */
#include "morvane_core/ui/dialogs.h"

#include <QDialog>
#include <QLayout>
#include <QPointer>
#include <algorithm>
#include <qcoro/qcorosignal.h>

namespace morvane {

namespace {
// The search starts at the context itself, so a dialog can pass itself; a null context gives null,
// and the closing helpers then do nothing.
QDialog* dialogOf(QWidget* context) {
    for (QWidget* w = context; w; w = w->parentWidget())
        if (auto* dialog = qobject_cast<QDialog*>(w)) return dialog;
    return nullptr;
}
} // namespace

void closeDialogYes(QWidget* context) {
    if (QDialog* dialog = dialogOf(context)) dialog->done(QDialog::Accepted);
}

void closeDialogNo(QWidget* context) {
    if (QDialog* dialog = dialogOf(context)) dialog->done(QDialog::Rejected);
}

void fitDialogToContent(QDialog* dialog) {
    QLayout* layout = dialog->layout();
    if (!layout) return;
    dialog->ensurePolished();
    layout->activate();
    // Width is settled first because the height of wrapped text depends on it: a hint of 300 with
    // a minimum of 400 is measured at 400.
    const int width = std::clamp(dialog->sizeHint().width(), dialog->minimumWidth(), dialog->maximumWidth());
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : dialog->sizeHint().height();
    dialog->resize(width, std::clamp(height, dialog->minimumHeight(), dialog->maximumHeight()));
}

QCoro::Task<bool> awaitDialog(QDialog* dialog) {
    QPointer<QDialog> guard(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    fitDialogToContent(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    // A parent window takes its dialogs with it when destroyed; the guard is then null and nothing
    // is left to delete.
    if (!guard) co_return false;
    delete dialog;
    co_return result == QDialog::Accepted;
}

} // namespace morvane
