#include "morvane_records/import/import_rows.h"

#include <QHash>
#include <chrono>
#include <cmath>
#include <limits>

#include <qcoro/qcorotimer.h>

#include "morvane_core/app_controller.h"
#include "morvane_core/document_texts.h"
#include "morvane_core/translation.h"
#include "morvane_records/import/import_error.h"
#include "morvane_records/record_values.h"
#include "morvane_records/value_parsing.h"

namespace morvane {

namespace {

// How long the rows are turned into records before the event loop runs again.
constexpr std::chrono::milliseconds importTurn(12);
// Fewer stored rows than this make their texts quickly enough within the save.
constexpr int importRowsPerTurn = 2000;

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

QCoro::Task<ImportOutcome> importRows(AppController& controller, const TableDefinition& table, ImportTable rows,
                                      std::shared_ptr<WorkProgress> progress) {
    struct Mapped {
        const FieldDefinition* field;
        int column;
    };
    std::vector<Mapped> columns;
    for (const FieldDefinition& field : table.fields)
        if (const auto key = headerForField(field, rows.headerKeys)) columns.push_back({&field, rows.columnOf(*key)});

    // The rows are turned into records over several turns of the event loop, with the window's progress dialog
    // shown; sync passes wait meanwhile. Should anything change the records or counters all the same (before the
    // dialog shows), the records are made again in one step against the database as it then stands.
    const std::shared_ptr<void> held = co_await controller.holdSyncWhileStoring();
    ImportOutcome outcome;
    RecordDatabase& database = controller.database;
    const QString skipped = translateText(QStringLiteral("Skipped a row with a missing required value."));
    const auto databaseState = [&] {
        std::vector<std::uint64_t> counts;
        for (const TableDefinition& each : controller.definition.tables)
            counts.push_back(database.table(each.key).mutationCount());
        counts.push_back(
            std::uint64_t(table.numberPrefix ? database.peekNextNumber(table.key, *table.numberPrefix) : 0));
        return counts;
    };
    const std::vector<std::uint64_t> stateAtStart = databaseState();
    std::optional<TitleLookup> titles(std::in_place, controller);
    // Numbers as nextNumber would allot them one after another; nothing is allotted before the size is known.
    std::int64_t firstNumber = table.numberPrefix ? database.peekNextNumber(table.key, *table.numberPrefix) : 0;
    std::vector<Record> stored;
    qint64 storedBytes = 0;
    const auto addRow = [&](const ImportRow& row) {
        Record record = controller.newRecord(table);
        for (const Mapped& mapped : columns) {
            const QString cell = row.cell(mapped.column).trimmed();
            if (cell.isEmpty()) continue;
            if (std::optional<Value> value = convertCell(*mapped.field, cell, *titles))
                record.values[toUtf8(mapped.field->key)] = std::move(*value);
        }
        for (const FieldDefinition& field : table.fields)
            if (field.required && recordText(record, field.key).isEmpty()) {
                outcome.rowMessages.append(skipped);
                return;
            }
        if (table.numberPrefix) {
            // The counter read from a document may stand so near the largest number that the rows would pass it.
            if (firstNumber > std::numeric_limits<std::int64_t>::max() - std::int64_t(stored.size()))
                refuseNumbersPastTheLargest(*table.numberPrefix);
            record.values["number"] =
                toUtf8(recordNumberText(*table.numberPrefix, firstNumber + std::int64_t(stored.size())));
        }
        titles->added(record);
        storedBytes += qint64(rowText(record).size());
        stored.push_back(std::move(record));
    };
    using Clock = std::chrono::steady_clock;
    auto turnStarted = Clock::now();
    const auto total = qint64(rows.rows.size());
    for (qint64 index = 0; index < total; ++index) {
        if (index % 64 == 0 && Clock::now() - turnStarted >= importTurn) {
            if (progress) {
                progress->report(index, total);
                if (progress->cancelled()) break;
            }
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            turnStarted = Clock::now();
        }
        addRow(rows.rows[std::size_t(index)]);
    }
    // Cancelled: nothing is stored, nothing numbered.
    if (progress && progress->cancelled()) {
        outcome = ImportOutcome();
        outcome.cancelled = true;
        co_return outcome;
    }
    if (databaseState() != stateAtStart) {
        outcome.rowMessages.clear();
        stored.clear();
        storedBytes = 0;
        titles.emplace(controller);
        firstNumber = table.numberPrefix ? database.peekNextNumber(table.key, *table.numberPrefix) : 0;
        for (const ImportRow& row : rows.rows)
            addRow(row);
    }

    // A table the store could not write would keep the records in memory only, lost at the next start.
    if (!stored.empty() &&
        controller.tableDocumentBytes(table.key, storedBytes, stored.size()) > DocumentStore::maxDocumentBytes)
        throw UserError(AppController::tooLargeMessage(table.pluralTitle));

    if (table.numberPrefix && !stored.empty()) {
        database.setCounter(table.key, firstNumber + (std::int64_t(stored.size()) - 1));
        database.changed.add(countersDocumentName);
    }
    TableMap& into = database.table(table.key);
    into.reserve(into.slotCount() + stored.size());
    for (Record& record : stored)
        into.put(std::move(record));
    if (!stored.empty()) database.changed.add(table.key);
    outcome.stored = int(stored.size());
    // The texts of the new rows a few blocks at a time, so that the save's snapshot has little left to do. The
    // records are stored by then: a change made meanwhile only has its block's text made again.
    bool prepared = outcome.stored < importRowsPerTurn;
    while (!prepared) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        prepared = controller.prepareDocumentText(table.key, 4 * sliceThreadLimit());
    }
    co_await controller.saveChangedDocuments();
    co_return outcome;
}

QCoro::Task<void> runImportAction(AppController& controller, const TableDefinition& table, ShowMessage showMessage,
                                  ShowLongWork showLongWork) {
    // The callback is held from the start, so the outcome reaches the message bar even if the screen is rebuilt
    // while the dialog is open.
    const ShowMessage show = std::move(showMessage);
    QString text;
    try {
        std::optional<PickedFile> picked = co_await pickImportFile();
        if (!picked) co_return;
        // Reading and parsing on a worker thread; the records are made here, in turns, once all is read.
        ImportTable rows;
        std::function<void()> read = [&rows, file = std::move(*picked)] {
            rows = ImportFileReader(file.bytes, file.name);
        };
        picked.reset();
        auto progress = std::make_shared<WorkProgress>();
        std::shared_ptr<void> shown =
            showLongWork ? showLongWork(translateText(QStringLiteral("Reading the file…")), progress) : nullptr;
        try {
            QCoro::Task<void> reading = runOnWorkerThread(std::move(read), progress);
            co_await std::move(reading);
        } catch (const WorkCancelled&) {
        }
        shown.reset();
        // Cancelled: nothing is stored and nothing is shown.
        if (progress->cancelled()) co_return;
        auto storing = std::make_shared<WorkProgress>();
        std::shared_ptr<void> storingShown =
            showLongWork ? showLongWork(translateText(QStringLiteral("Storing the records…")), storing) : nullptr;
        QCoro::Task<ImportOutcome> importing = importRows(controller, table, std::move(rows), storing);
        const ImportOutcome outcome = co_await std::move(importing);
        storingShown.reset();
        if (outcome.cancelled) co_return;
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
