#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "morvane_records/import/import_file.h"

// The whole business as one JSON file, and bringing such a file back.
namespace morvane {

class AppController;

// "<slug>-backup-<yyyy-MM-dd>.json" with today's local date.
QString backupFileName(AppController& controller);
// format, version, settings, counters and every table of the definition, compact, in that order.
QString buildBackupDocument(AppController& controller);
// The same as UTF-8 bytes.
QByteArray backupBytes(AppController& controller);

// The "Save backup" action; shows nothing afterwards. Refuses, before the dialog, a backup that a restore could
// not take back (UserError).
QCoro::Task<void> runBackupAction(AppController& controller);
// True when the user chose a place and the bytes were written there.
QCoro::Task<bool> saveBackupBytes(QString suggestedName, QByteArray bytes);

// Builds a complete new database from the UTF-8 bytes of a backup file on a worker thread, writes all its
// documents (all or none, also across a crash) and only then puts it in place of the old one. Raises
// Json::parse_error for text that is not JSON (or nested too deep), UserError when it is not UTF-8 or not a
// backup of this application, holds a counter that is no number, is too large to restore (backup_reader.h) or
// holds a table too large to store; a failed write leaves the database and the documents as they were.
QCoro::Task<void> restoreBackupBytes(AppController& controller, QByteArray bytes);
// The same for the text of a file.
QCoro::Task<void> restoreBackup(AppController& controller, QString text);
// The restore's file choice: a JSON file, refused before it is read when it is larger than a restore can take.
QCoro::Task<std::optional<PickedFile>> pickBackupFile();
// The "Restore backup" action: file choice, strict UTF-8, restore, and the outcome in the message bar.
QCoro::Task<void> runRestoreAction(AppController& controller, ShowMessage showMessage);

} // namespace morvane
