#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "morvane_core/worker_thread.h"
#include "morvane_records/import/import_file.h"
#include "morvane_records/import/import_table.h"
#include "morvane_records/schema.h"

// Turns the rows of an import file into new records of a table.
namespace morvane {

class AppController;

struct ImportOutcome {
    int stored = 0;
    QStringList rowMessages; // in row order, repeats kept
    bool cancelled = false;  // then nothing was stored
};

// The header key whose normalised form is that of the field's label or key; the first such column wins.
std::optional<QString> headerForField(const FieldDefinition& field, const QStringList& headerKeys);

// Stores one new record per row that has every required value, then saves the changed documents once. Fails
// with a UserError naming the table and the limit, before anything is stored or numbered, when the table's
// document would grow past what the store can write; a failed save fails with its SaveError, the records then
// staying in memory and changed.
// The rows are turned into records over several turns of the event loop, reporting to `progress`; once it is
// cancelled, nothing is stored and the outcome says so.
QCoro::Task<ImportOutcome> importRows(AppController& controller, const TableDefinition& table, ImportTable rows,
                                      std::shared_ptr<WorkProgress> progress = nullptr);

// The list screen's "Import from CSV or Excel": file choice, reading on a worker thread (shown by `showLongWork`),
// import (shown the same way while the rows are stored) and the outcome in the message bar. A cancelled reading
// or storing stores and shows nothing.
QCoro::Task<void> runImportAction(AppController& controller, const TableDefinition& table, ShowMessage showMessage,
                                  ShowLongWork showLongWork = {});

} // namespace morvane
