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

// The "Save backup" action; shows nothing afterwards.
QCoro::Task<void> runBackupAction(AppController& controller);
// True when the user chose a place and the bytes were written there.
QCoro::Task<bool> saveBackupBytes(QString suggestedName, QByteArray bytes);

// Builds a complete new database from the text, writes all its documents (all or none, also across a crash) and
// only then puts it in place of the old one. Raises Json::parse_error for text that is not JSON (or nested too
// deep), UserError when it is not a backup of this application, holds a counter that is no number or a table
// too large to store; a failed write leaves the database and the documents as they were.
QCoro::Task<void> restoreBackup(AppController& controller, QString text);
// The "Restore backup" action: file choice, strict UTF-8, restore, and the outcome in the message bar.
QCoro::Task<void> runRestoreAction(AppController& controller, ShowMessage showMessage);

} // namespace morvane
