#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>

#include "morvane_core/document_store.h"
#include "morvane_core/document_texts.h"
#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"

// Reading a backup file into a new database, and the bounds of what a restore can take.
namespace morvane {

// The largest backup file a restore reads: no table can hold more than one document may, so a backup past it
// could never be stored.
constexpr qint64 maxBackupBytes = DocumentStore::maxDocumentBytes;
// What a restore may take at its peak, the records it builds, the file and the documents' texts together.
constexpr qint64 restoreMemoryBudget = qint64(1) << 30;

// Whether a backup of this many bytes, records and values in its records (the sum of backupValueCount over the
// records' values) can be restored within the bounds above.
bool backupFitsRestore(qint64 bytes, qint64 records, qint64 values);
// A value and all the values inside it.
qint64 backupValueCount(const Json& value);

// "The backup is too large to restore ..." with the bounds, translated; `saving` for the "Save backup" side.
QString backupTooLargeMessage(bool saving);

// A file refused for what it is. Its message is translated, so it is made on the thread that shows it.
struct RefusedBackup : std::exception {
    enum class Reason { notABackup, tooLarge };
    explicit RefusedBackup(Reason why) : reason(why) {}
    const char* what() const noexcept override { return "the file cannot be restored"; }
    QString message(const AppDefinition& definition) const;
    Reason reason;
};

struct ReadBackup {
    RecordDatabase database; // every table of the definition, the settings and counters, all marked changed
    DocumentTexts texts;     // the texts of the table documents, already made
};

// Parses the UTF-8 bytes of a backup of `definition` straight into records, without a whole tree of the file
// beside them; for any thread. New ids are made at `nowMicros`. Raises UserError for bytes that are not UTF-8 or
// a counter that is no number, RefusedBackup for a file that is not a backup of this application or one too
// large to restore, and Json::parse_error for text that is not JSON or is nested too deep. Whether each table
// fits one document is for the writing to check.
ReadBackup readBackup(QByteArray bytes, const AppDefinition& definition, std::int64_t nowMicros);

} // namespace morvane
