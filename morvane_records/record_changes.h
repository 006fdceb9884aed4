#pragma once

#include <QString>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"
#include "morvane_core/record.h"
#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"

namespace morvane {

class AppController;

// A record that refers to another through one of its reference fields, and the table it belongs to.
struct ReferencePair {
    const TableDefinition* table = nullptr;
    QString fieldKey;
    Record record;
};

// Puts a new record into the table and marks it changed. With a prefix, a record without a number gets the
// table's next one. Applies no defaults, checks nothing, saves nothing: the caller saves afterwards.
Record insertRecord(RecordDatabase& database, const QString& tableKey, const Json& values,
                    const std::optional<QString>& numberPrefix = std::nullopt);

// Stores a record that a form has filled in: a new record of a numbered table without a number gets the next
// one first (and keeps it even when it is refused), a required field left empty is refused with "{field} is
// required.", then the record is stored and the changed documents are saved. `record` must outlive the task;
// the number it is given stays with it.
QCoro::Task<Record> saveRecord(AppController& controller, Record& record);

// Every record that refers to `record`: by table in definition order, by reference field in field order, by
// record in table order. A record that refers through two fields is listed twice.
std::vector<ReferencePair> referencingRecords(AppController& controller, const Record& record);
// False only for the record's own children: the records of a table whose parent field refers to the deleted
// record's table. Those go with the record.
bool isBlockingReference(AppController& controller, const Record& deleted, const ReferencePair& pair);
// Removes the record and its children and saves; refused with a UserError while any other record refers to it.
QCoro::Task<void> deleteRecord(AppController& controller, Record record);

} // namespace morvane
