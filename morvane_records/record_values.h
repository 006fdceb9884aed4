#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "morvane_core/formatting.h"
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
QString fieldDisplayText(AppController& controller, const Record& record, const QString& fieldKey);

// The keys of the tables whose record titles the display texts of `table` show, through its references and
// through titles that are references themselves, in the order they are reached (tables the definition lacks too).
std::vector<QString> referredTitleTables(const AppDefinition& definition, const TableDefinition& table);

// The title and field display texts of one table's records, as recordTitle and fieldDisplayText give them, with
// the tables, fields and money format looked up once: for going through many records. It only reads the
// database (the maps of the tables it looks titles up in are made when it is), so several threads may use one at
// once; it lasts while the database and the definition do not change.
class DisplayTexts {
public:
    DisplayTexts(AppController& controller, const TableDefinition& table);
    // Append the record's title, or the display text of the table's field at `fieldIndex`, to `out`.
    void appendTitle(QString& out, const Record& record) const;
    void appendField(QString& out, const Record& record, std::size_t fieldIndex) const;

private:
    struct TitleOf {
        const TableDefinition* table;
        const TableMap* records;
        const QString* key;           // none: the table has no title field
        const FieldDefinition* field; // of the key, unless that is the record's number
    };
    const TitleOf* titleOf(const QString& tableKey) const;
    void appendTitleOf(QString& out, const TitleOf* plan, const Record& record) const;
    void appendDisplayText(QString& out, const FieldDefinition* field, const QString& fieldKey,
                           const Record& record) const;

    AppController& controller;
    const TableDefinition& listed;
    MoneyFormatter money;
    std::vector<TitleOf> titles;
};

} // namespace morvane
