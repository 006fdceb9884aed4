#include "morvane_core/ui/dialogs.h"

#include <QDialog>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace morvane {

namespace {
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

QCoro::Task<bool> awaitDialog(QDialog* dialog) {
    QPointer<QDialog> guard(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard) co_return false;
    delete dialog;
    co_return result == QDialog::Accepted;
}

} // namespace morvane
