#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "morvane_core/json.h"
#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"

namespace morvane {

class AppController;

QString recordText(const Record& record, const QString& fieldKey);
double recordNumber(const Record& record, const QString& fieldKey);
std::optional<QDate> recordDate(const Record& record, const QString& fieldKey);
std::optional<QDate> toDateOnly(const Json& value);
std::optional<QDate> toDateOnly(const QDate& value);
// The default text form of a value: texts as they are, numbers as their shortest form, booleans true/false,
// nothing as the empty text.
QString valueText(const Json& value);

const Record* findRecord(RecordDatabase& database, const QString& tableKey, const QString& id);
std::vector<Record> recordsWhere(RecordDatabase& database, const QString& tableKey, const QString& fieldKey,
                                 const Value& value);
const FieldDefinition* fieldByKey(const TableDefinition& table, const QString& fieldKey);
// Throws std::out_of_range for a key that names no table: a programming fault.
const TableDefinition& tableByKey(const AppDefinition& definition, const QString& tableKey);

QString recordTitle(AppController& controller, const Record* record);
// A table's title as a "{what}" of the screens' texts takes it: translated, then lower-cased.
QString lowerTitle(const QString& title);
QString fieldDisplayText(AppController& controller, const Record& record, const QString& fieldKey);

} // namespace morvane
