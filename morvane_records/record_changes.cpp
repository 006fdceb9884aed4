/*
 * Creates, saves and deletes records, and guards the references between them. Changes go into the
 * database in memory first; saveRecord and deleteRecord then await the saving of the changed
 * documents, while insertRecord leaves that to its caller. Both make their checks before they
 * store or remove anything, so a refusal leaves the stored records as they were.
 */
#include "morvane_records/record_changes.h"

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_records/record_values.h"

namespace morvane {

namespace {
// A record without a number takes the table's next one; a number already given stays.
void numberIfUnnumbered(RecordDatabase& database, Record& record, const QString& prefix) {
    const QString numberKey = QStringLiteral("number");
    // The text is not trimmed here, so a number made of blanks counts as given.
    if (recordText(record, numberKey).isEmpty())
        record.values[toUtf8(numberKey)] = toUtf8(database.nextNumber(record.tableKey, prefix));
}
} // namespace

Record insertRecord(RecordDatabase& database, const QString& tableKey, const Json& values,
                    const std::optional<QString>& numberPrefix) {
    Record record;
    record.tableKey = tableKey;
    record.id = database.newRecordId();
    // Anything but a JSON object is replaced by an empty one, so that the number can be stored
    // under its key.
    record.values = values.is_object() ? values : Json::object();
    if (numberPrefix) numberIfUnnumbered(database, record, *numberPrefix);
    database.putRecord(record);
    return record;
}

QCoro::Task<Record> saveRecord(AppController& controller, Record& record) {
    const TableDefinition& table = tableByKey(controller.definition, record.tableKey);
    // Numbering runs before the required check, so a required number field is already filled when
    // the loop reaches it.
    if (controller.isNewRecord(record) && table.numberPrefix)
        numberIfUnnumbered(controller.database, record, *table.numberPrefix);
    for (const FieldDefinition& field : table.fields) {
        // Blanks alone count as empty, but 0 and false have the text forms "0" and "false" and so
        // count as filled in. The first empty required field ends the save.
        if (!field.required || !recordText(record, field.key).trimmed().isEmpty()) continue;
        throw UserError(translateText(QStringLiteral("{field} is required."),
                                      {{QStringLiteral("field"), toUtf8(translateText(field.label))}}));
    }
    controller.database.putRecord(record);
    co_await controller.saveChangedDocuments();
    // A copy: the record is the caller's, and a plain `co_return record` may move out of it.
    co_return Record(record);
}

std::vector<ReferencePair> referencingRecords(AppController& controller, const Record& record) {
    std::vector<ReferencePair> pairs;
    // Reference fields hold the id of the record they refer to, so the search compares them with
    // this value.
    const Value id(toUtf8(record.id));
    for (const TableDefinition& table : controller.definition.tables) {
        for (const FieldDefinition& field : table.fields) {
            if (field.type != FieldType::ref || field.referenceTable != record.tableKey) continue;
            for (Record& referring : recordsWhere(controller.database, table.key, field.key, id))
                pairs.push_back({&table, field.key, std::move(referring)});
        }
    }
    // Each pair owns a copy of its record but only points to its table, so the pairs must not
    // outlive the definition.
    return pairs;
}

bool isBlockingReference(AppController&, const Record& deleted, const ReferencePair& pair) {
    // Records of a table whose parent field refers to the deleted record's table are its children and go with it.
    const std::optional<QString>& parent = pair.table->parentField;
    if (!parent) return true;
    const FieldDefinition* field = fieldByKey(*pair.table, *parent);
    // A parent field that the table does not define makes the reference blocking: the deletion is
    // refused rather than taking the record along.
    return !field || field->referenceTable != deleted.tableKey;
}

QCoro::Task<void> deleteRecord(AppController& controller, Record record) {
    const std::vector<ReferencePair> pairs = referencingRecords(controller, record);
    // These pointers go into pairs, which is const and so never moves its elements.
    std::vector<const ReferencePair*> blocking;
    for (const ReferencePair& pair : pairs)
        if (isBlockingReference(controller, record, pair)) blocking.push_back(&pair);
    if (!blocking.empty()) {
        const ReferencePair& first = *blocking.front();
        throw UserError(translateWithTitle(
            QStringLiteral("This record is used by {n} other records ({what} {name}). Delete or change those first."),
            first.table->singularTitle,
            {{QStringLiteral("n"), Json(blocking.size())},
             {QStringLiteral("name"), toUtf8(recordTitle(controller, &first.record))}}));
    }
    // Only children are left here. The pairs hold copies, so removing from the tables does not
    // disturb this loop.
    for (const ReferencePair& pair : pairs) {
        controller.database.table(pair.table->key).remove(pair.record.id);
        // The removal above goes straight to the table, so the table is marked as changed here,
        // before the save.
        controller.database.changed.add(pair.table->key);
    }
    controller.database.removeRecord(record);
    co_await controller.saveChangedDocuments();
}

} // namespace morvane
