#include "morvane_records/import/import_rows.h"

#include <QHash>
#include <cmath>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_records/import/import_error.h"
#include "morvane_records/record_values.h"
#include "morvane_records/value_parsing.h"

namespace morvane {

namespace {

bool isTrueText(const QString& lower) {
    return lower == QStringLiteral("yes") || lower == QStringLiteral("true") || lower == QStringLiteral("1") ||
           lower == QStringLiteral("y");
}

// The records of referenced tables by lower-cased title, first record in table order winning; built once per
// table and run, so that a large import does not walk the referenced table for every row.
class TitleLookup {
public:
    explicit TitleLookup(AppController& owner) : controller(owner) {}

    std::optional<QString> find(const QString& tableKey, const QString& title) {
        auto& titles = lookupFor(tableKey);
        const auto found = titles.constFind(title.toLower());
        if (found == titles.constEnd()) return std::nullopt;
        return *found;
    }

    // A record stored by this run becomes a candidate of later rows when its table is itself referenced.
    void added(const Record& record) {
        const auto table = byTable.find(record.tableKey);
        if (table == byTable.end()) return;
        const QString title = recordTitle(controller, &record).toLower();
        if (!table->contains(title)) table->insert(title, record.id);
    }

private:
    QHash<QString, QString>& lookupFor(const QString& tableKey) {
        auto existing = byTable.find(tableKey);
        if (existing != byTable.end()) return *existing;
        QHash<QString, QString> titles;
        controller.database.table(tableKey).forEach([&](const Record& record) {
            const QString title = recordTitle(controller, &record).toLower();
            if (!titles.contains(title)) titles.insert(title, record.id);
        });
        return *byTable.insert(tableKey, std::move(titles));
    }

    AppController& controller;
    QHash<QString, QHash<QString, QString>> byTable;
};

// The value a non-empty cell gives the field, or nothing to leave the field as it was.
std::optional<Value> convertCell(const FieldDefinition& field, const QString& cell, TitleLookup& titles) {
    switch (field.type) {
    case FieldType::number:
    case FieldType::money:
    case FieldType::percent: {
        const double number = parseImportNumber(cell);
        return Value(std::isnan(number) ? 0.0 : number);
    }
    case FieldType::date: {
        const std::optional<QDate> date = parseImportDate(DateOrder::automatic, cell);
        if (!date) return std::nullopt;
        return Value(toUtf8(isoDateText(*date)));
    }
    case FieldType::ref: {
        if (!field.referenceTable) return std::nullopt;
        const std::optional<QString> id = titles.find(*field.referenceTable, cell);
        if (!id) return std::nullopt;
        return Value(toUtf8(*id));
    }
    case FieldType::toggle:
        return Value(isTrueText(cell.toLower()));
    case FieldType::text:
    case FieldType::multiline:
    case FieldType::choice:
    case FieldType::phone:
    case FieldType::email:
        break;
    }
    return Value(toUtf8(cell));
}

} // namespace

std::optional<QString> headerForField(const FieldDefinition& field, const QStringList& headerKeys) {
    const QString byLabel = normaliseHeaderKey(field.label);
    const QString byKey = normaliseHeaderKey(field.key);
    for (const QString& key : headerKeys) {
        const QString form = normaliseHeaderKey(key);
        if (form == byLabel || form == byKey) return key;
    }
    return std::nullopt;
}

QCoro::Task<ImportOutcome> importRows(AppController& controller, const TableDefinition& table, ImportTable rows) {
    struct Mapped {
        const FieldDefinition* field;
        int column;
    };
    std::vector<Mapped> columns;
    for (const FieldDefinition& field : table.fields)
        if (const auto key = headerForField(field, rows.headerKeys)) columns.push_back({&field, rows.columnOf(*key)});

    ImportOutcome outcome;
    TitleLookup titles(controller);
    RecordDatabase& database = controller.database;
    const QString skipped = translateText(QStringLiteral("Skipped a row with a missing required value."));
    // Numbers as nextNumber would allot them one after another; nothing is allotted before the size is known.
    const std::int64_t firstNumber = table.numberPrefix ? database.peekNextNumber(table.key, *table.numberPrefix) : 0;
    std::vector<Record> stored;
    for (const ImportRow& row : rows.rows) {
        Record record = controller.newRecord(table);
        for (const Mapped& mapped : columns) {
            const QString cell = row.cell(mapped.column).trimmed();
            if (cell.isEmpty()) continue;
            if (std::optional<Value> value = convertCell(*mapped.field, cell, titles))
                record.values[toUtf8(mapped.field->key)] = std::move(*value);
        }
        bool missing = false;
        for (const FieldDefinition& field : table.fields)
            if (field.required && recordText(record, field.key).isEmpty()) {
                missing = true;
                break;
            }
        if (missing) {
            outcome.rowMessages.append(skipped);
            continue;
        }
        if (table.numberPrefix)
            record.values["number"] =
                toUtf8(recordNumberText(*table.numberPrefix, firstNumber + std::int64_t(stored.size())));
        titles.added(record);
        stored.push_back(std::move(record));
    }

    // A table the store could not write would keep the records in memory only, lost at the next start.
    if (!stored.empty() && controller.tableDocumentBytes(table.key, stored) > DocumentStore::maxDocumentBytes)
        throw UserError(AppController::tooLargeMessage(table.pluralTitle));

    if (table.numberPrefix && !stored.empty()) {
        database.setCounter(table.key, firstNumber + std::int64_t(stored.size()) - 1);
        database.changed.add(countersDocumentName);
    }
    for (Record& record : stored)
        database.table(table.key).put(std::move(record));
    if (!stored.empty()) database.changed.add(table.key);
    outcome.stored = int(stored.size());
    co_await controller.saveChangedDocuments();
    co_return outcome;
}

QCoro::Task<void> runImportAction(AppController& controller, const TableDefinition& table, ShowMessage showMessage) {
    // The callback is held from the start, so the outcome reaches the message bar even if the screen is rebuilt
    // while the dialog is open.
    const ShowMessage show = std::move(showMessage);
    QString text;
    try {
        std::optional<PickedFile> picked = co_await pickImportFile();
        if (!picked) co_return;
        ImportTable rows = ImportFileReader(picked->bytes, picked->name);
        picked.reset();
        const ImportOutcome outcome = co_await importRows(controller, table, std::move(rows));
        text = translateWithTitle(QStringLiteral("Imported {n} {what}."), table.pluralTitle,
                                  {{QStringLiteral("n"), outcome.stored}});
        QStringList distinct;
        for (const QString& message : outcome.rowMessages)
            if (!distinct.contains(message)) distinct.append(message);
        for (const QString& message : distinct)
            text += u' ' + translateText(message);
    } catch (const std::exception& error) {
        text = failureText(error);
    }
    if (show) show(text);
}

} // namespace morvane
