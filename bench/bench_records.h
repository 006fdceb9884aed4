#pragma once

#include <QString>

#include "brackwell/sales_fields.h"
#include "morvane_core/record_database.h"

// Puts a record straight into the database, numbered with `prefix` when one is given; gives its id.
inline QString putBenchRecord(morvane::RecordDatabase& db, const QString& table, morvane::Json values,
                              const QString& prefix = {}) {
    if (!prefix.isEmpty())
        values[morvane::toUtf8(brackwell::fields::number)] = morvane::toUtf8(db.nextNumber(table, prefix));
    morvane::Record record{table, db.newRecordId(), std::move(values)};
    db.putRecord(record);
    return record.id;
}
