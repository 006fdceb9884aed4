/*
 * Saves the whole database as one JSON text and brings such a text back. Saving reads the
 * controller on the calling thread, checks the result against the limits of a restore, and only
 * then opens the file dialog. Restoring hands the raw bytes to readBackup on a worker thread and,
 * once that has finished, passes the new database and its document texts to the controller's
 * replaceDatabase. The old database is left alone until that last step, so a refused or malformed
 * file changes nothing.
 */
#include "morvane_records/backup.h"

#include <QPointer>
#include <optional>

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_core/worker_thread.h"
#include "morvane_records/backup_reader.h"

namespace morvane {

namespace {

// Must give the same text as the function of this name in backup_reader.cpp: readBackup compares
// the file's format member with it, and any difference gets new backups refused as notABackup.
QString backupFormat(const AppDefinition& definition) {
    return QStringLiteral("morvane-") + definition.slug + QStringLiteral("-backup");
}

// Walks the definition's tables, as backupBytes does, so a table the database holds beyond the
// definition is neither written nor counted.
qint64 recordCount(AppController& controller) {
    qint64 records = 0;
    for (const TableDefinition& table : controller.definition.tables)
        records += qint64(controller.database.table(table.key).size());
    return records;
}

// The values a restore of the backup builds: each record's values and its id.
qint64 valueCount(AppController& controller) {
    // Matches how the reader counts, where the values object itself is one value:
    // {"a":1,"b":[2,3]} gives 1 for the object, 1 for a, 1 for the array and 2 for its elements, 5
    // in all.
    qint64 values = 0;
    for (const TableDefinition& table : controller.definition.tables)
        controller.database.table(table.key).forEach(
            [&](const Record& record) { values += backupValueCount(record.values); });
    return values;
}

} // namespace

QString backupFileName(AppController& controller) {
    return controller.definition.slug + QStringLiteral("-backup-") + isoDateText(today()) + QStringLiteral(".json");
}

QByteArray backupBytes(AppController& controller) {
    // Written row by row, as the documents are, rather than as a second tree of every record.
    RecordDatabase& database = controller.database;
    Json head = Json::object();
    head["format"] = toUtf8(backupFormat(controller.definition));
    head["version"] = 1;
    head["settings"] = database.settings.is_object() ? database.settings : Json::object();
    Json counters = Json::object();
    for (const auto& [key, value] : database.counters)
        counters[toUtf8(key)] = value;
    head["counters"] = std::move(counters);
    std::string text = compactJson(head);
    // Drops the closing brace of head so that tables can follow as one more member. Head is never
    // empty, so the comma added next is valid JSON; the two braces at the end close tables and
    // then the whole object.
    text.pop_back();
    text += ",\"tables\":{";
    bool firstTable = true;
    for (const TableDefinition& table : controller.definition.tables) {
        if (!firstTable) text += ',';
        firstTable = false;
        text += compactJson(Json(toUtf8(table.key)));
        text += ":[";
        bool firstRow = true;
        database.table(table.key).forEach([&](const Record& record) {
            if (!firstRow) text += ',';
            firstRow = false;
            text += rowText(record);
        });
        text += ']';
    }
    text += "}}";
    return QByteArray::fromStdString(text);
}

QString buildBackupDocument(AppController& controller) { return QString::fromUtf8(backupBytes(controller)); }

QCoro::Task<bool> saveBackupBytes(QString suggestedName, QByteArray bytes) {
    const std::optional<QString> place = co_await platform().fileDialogs->saveFile(suggestedName, bytes);
    co_return place.has_value();
}

QCoro::Task<void> runBackupAction(AppController& controller) {
    // Name and bytes are complete before the dialog opens, so the controller is not used again
    // once the coroutine has suspended.
    const QString name = backupFileName(controller);
    QByteArray bytes = backupBytes(controller);
    // A backup that no restore could take back would only look like one.
    if (!backupFitsRestore(bytes.size(), recordCount(controller), valueCount(controller)))
        throw UserError(backupTooLargeMessage(true));
    co_await saveBackupBytes(name, std::move(bytes));
}

QCoro::Task<void> restoreBackupBytes(AppController& controller, QByteArray bytes) {
    const std::int64_t now = platform().clock ? platform().clock() : systemClockMicros();
    const AppDefinition* definition = &controller.definition;
    // Reading and parsing on a worker thread; the window goes on meanwhile.
    auto read = [bytes = std::move(bytes), definition, now]() mutable {
        return readBackup(std::move(bytes), *definition, now);
    };
    QCoro::Task<ReadBackup> reading = onWorkerThread(std::move(read));
    // Turns null if the controller is destroyed while the worker reads; the check after the await
    // then ends the restore before replaceDatabase is called on a dangling reference.
    const QPointer<AppController> alive(&controller);
    std::optional<ReadBackup> backup;
    try {
        backup.emplace(co_await std::move(reading));
    } catch (const RefusedBackup& refused) {
        throw UserError(refused.message(*definition));
    }
    if (!alive) co_return;
    // All documents or none, and the database is replaced only once they are on disk.
    QCoro::Task<void> replacing = controller.replaceDatabase(std::move(backup->database), std::move(backup->texts));
    // What the moves left of the read result is released before the wait for the writes, not after
    // it.
    backup.reset();
    co_await std::move(replacing);
}

QCoro::Task<void> restoreBackup(AppController& controller, QString text) {
    QByteArray bytes = text.toUtf8();
    // Gives up this coroutine's hold on the UTF-16 text, so that it does not stay in memory beside
    // the bytes during the restore.
    text = QString();
    co_await restoreBackupBytes(controller, std::move(bytes));
}

QCoro::Task<std::optional<PickedFile>> pickBackupFile() {
    QStringList extensions;
    extensions << QStringLiteral("json");
    const std::function<void()> refuse = [] { throw UserError(backupTooLargeMessage(false)); };
    co_return co_await pickFile(std::move(extensions), maxBackupBytes, refuse);
}

QCoro::Task<void> runRestoreAction(AppController& controller, ShowMessage showMessage) {
    const ShowMessage show = std::move(showMessage);
    QString text;
    try {
        std::optional<PickedFile> picked = co_await pickBackupFile();
        if (!picked) co_return;
        // The bytes go on as they were read, not through a QString, whose decoding would replace
        // malformed sequences and so hide them from readBackup's UTF-8 check.
        QByteArray bytes = std::move(picked->bytes);
        picked.reset();
        co_await restoreBackupBytes(controller, std::move(bytes));
        text = translateText(QStringLiteral("Backup restored."));
    } catch (const std::exception& error) {
        text = translateText(failureText(error));
    }
    // Stands outside the try block, so an exception from show is not reported as a failed restore.
    // A cancelled file choice has returned earlier and shows nothing.
    if (show) show(text);
}

} // namespace morvane
