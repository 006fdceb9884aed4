#include "morvane_core/ui/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <qcoro/qcorosignal.h>

#include "morvane_core/file_dialog_folder.h"
#include "morvane_core/translation.h"
#include "morvane_core/worker_thread.h"
#include "morvane_records/schema.h"

namespace morvane {

namespace {

// Shows the dialog and gives the chosen path, or nothing when the user cancels or the dialog goes away.
QCoro::Task<std::optional<QString>> choosePath(QFileDialog* dialog) {
    QPointer<QFileDialog> guard(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    if (!guard) co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    // Gone at once rather than later: a dialog still waiting to be deleted could be the active window that the
    // next dialog takes as its parent, and would take that dialog with it.
    delete dialog;
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) co_return std::nullopt;
    co_return chosen.front();
}

} // namespace

QCoro::Task<std::optional<PickedFileSource>> QtFileDialogs::openFile(QStringList extensions) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QString(), fileDialogFolder());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& extension : extensions)
            patterns << QStringLiteral("*.") + extension;
        dialog->setNameFilter(patterns.join(u' '));
    }
    const std::optional<QString> path = co_await choosePath(dialog);
    if (!path) co_return std::nullopt;

    PickedFileSource source;
    source.name = QFileInfo(*path).fileName();
    const QString file = *path;
    source.size = [file]() -> QCoro::Task<std::optional<qint64>> {
        const QFileInfo info(file);
        if (!info.exists()) co_return std::nullopt;
        co_return info.size();
    };
    source.readAll = [file]() -> QCoro::Task<QByteArray> {
        // Off the window's thread: a backup may take a hundred megabytes. Only locals are used after the wait.
        std::function<std::optional<QByteArray>()> read = [file]() -> std::optional<QByteArray> {
            QFile input(file);
            if (!input.open(QIODevice::ReadOnly)) return std::nullopt;
            return input.readAll();
        };
        QCoro::Task<std::optional<QByteArray>> reading = onWorkerThread(std::move(read));
        std::optional<QByteArray> bytes = co_await std::move(reading);
        if (!bytes) throw UserError(translateText(QStringLiteral("The file could not be read.")));
        co_return std::move(*bytes);
    };
    co_return source;
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString suggestedName, QByteArray bytes) {
    auto* dialog =
        new QFileDialog(QApplication::activeWindow(), QString(), QDir(fileDialogFolder()).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const std::optional<QString> path = co_await choosePath(dialog);
    if (!path) co_return std::nullopt;

    // Written aside and renamed into place, so a failed write leaves an existing file as it was.
    QSaveFile output(*path);
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit())
        throw UserError(translateText(QStringLiteral("The file could not be saved.")));
    co_return *path;
}

} // namespace morvane
