#include "morvane_records/backup.h"

#include <QStringDecoder>
#include <cmath>

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_records/import/import_error.h"

namespace morvane {

namespace {

QString backupFormat(const AppDefinition& definition) {
    return QStringLiteral("morvane-") + definition.slug + QStringLiteral("-backup");
}

// The same compact form the documents are written in.
std::string compactText(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

UserError notABackup(const AppDefinition& definition) {
    return UserError(translateText(QStringLiteral("This is not a {name} backup file."),
                                   {{QStringLiteral("name"), toUtf8(definition.displayName)}}));
}

// A counter's number with any fraction dropped. A value that is no number, or none that a counter can hold,
// fails the whole restore.
std::int64_t counterValue(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(INT64_MAX)) return std::int64_t(number);
    } else if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (std::isfinite(number) && number < 9223372036854775808.0 && number >= -9223372036854775808.0)
            return std::int64_t(number);
    }
    throw UserError(QStringLiteral("The backup file holds a counter that is not a number."));
}

// The element's id as text. An element without one is kept under a new id rather than merged with others.
QString elementId(const Json& element, RecordDatabase& database) {
    const auto it = element.find("id");
    if (it == element.end() || it->is_null()) return database.newRecordId();
    if (it->is_string()) return fromUtf8(it->get_ref<const std::string&>());
    if (it->is_number() || it->is_boolean()) return textForm(*it);
    return fromUtf8(compactText(*it));
}

} // namespace

QString backupFileName(AppController& controller) {
    return controller.definition.slug + QStringLiteral("-backup-") + isoDateText(today()) + QStringLiteral(".json");
}

QString buildBackupDocument(AppController& controller) {
    RecordDatabase& database = controller.database;
    Json document = Json::object();
    document["format"] = toUtf8(backupFormat(controller.definition));
    document["version"] = 1;
    document["settings"] = database.settings.is_object() ? database.settings : Json::object();
    Json counters = Json::object();
    for (const auto& [key, value] : database.counters)
        counters[toUtf8(key)] = value;
    document["counters"] = std::move(counters);
    Json tables = Json::object();
    for (const TableDefinition& table : controller.definition.tables) {
        Json records = Json::array();
        database.table(table.key).forEach([&](const Record& record) { records.push_back(toJson(record)); });
        tables[toUtf8(table.key)] = std::move(records);
    }
    document["tables"] = std::move(tables);
    return fromUtf8(compactText(document));
}

QCoro::Task<bool> saveBackupBytes(QString suggestedName, QByteArray bytes) {
    const std::optional<QString> place = co_await platform().fileDialogs->saveFile(suggestedName, bytes);
    co_return place.has_value();
}

QCoro::Task<void> runBackupAction(AppController& controller) {
    const QString name = backupFileName(controller);
    const QByteArray bytes = buildBackupDocument(controller).toUtf8();
    co_await saveBackupBytes(name, bytes);
}

QCoro::Task<void> restoreBackup(AppController& controller, QString text) {
    const AppDefinition& definition = controller.definition;
    // Bounded in depth: a member nested tens of thousands deep, even one the restore ignores, would overflow the
    // stack when copied.
    Json document = parseJson(toUtf8(text));
    const auto format = document.is_object() ? document.find("format") : document.end();
    if (!document.is_object() || format == document.end() || !format->is_string() ||
        fromUtf8(format->get_ref<const std::string&>()) != backupFormat(definition))
        throw notABackup(definition);

    // Everything is built aside; the controller's database is only touched once the new one is complete.
    RecordDatabase fresh;
    if (const auto settings = document.find("settings"); settings != document.end() && settings->is_object())
        fresh.settings = std::move(*settings);
    if (const auto counters = document.find("counters"); counters != document.end() && counters->is_object())
        for (const auto& [key, value] : counters->items())
            fresh.setCounter(fromUtf8(key), counterValue(value));

    const auto tablesMember = document.find("tables");
    const Json* tables = tablesMember != document.end() && tablesMember->is_object() ? &*tablesMember : nullptr;
    for (const TableDefinition& table : definition.tables) {
        TableMap& map = fresh.table(table.key);
        if (tables) {
            const auto member = tables->find(toUtf8(table.key));
            if (member != tables->end() && member->is_array()) {
                for (const Json& element : *member) {
                    if (!element.is_object()) continue;
                    Record record{table.key, elementId(element, fresh), Json::object()};
                    for (const auto& [key, value] : element.items())
                        if (key != "id") record.values[key] = value;
                    map.put(std::move(record));
                }
            }
        }
        fresh.changed.add(table.key);
    }
    fresh.changed.add(settingsDocumentName);
    fresh.changed.add(countersDocumentName);

    // All documents or none, and the database is replaced only once they are on disk.
    co_await controller.replaceDatabase(std::move(fresh));
}

QCoro::Task<void> runRestoreAction(AppController& controller, ShowMessage showMessage) {
    const ShowMessage show = std::move(showMessage);
    QString text;
    try {
        QStringList extensions;
        extensions << QStringLiteral("json");
        std::optional<PickedFile> picked = co_await pickFile(std::move(extensions));
        if (!picked) co_return;
        QStringDecoder strict(QStringDecoder::Utf8,
                              QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString decoded = strict(picked->bytes);
        if (strict.hasError()) throw UserError(QStringLiteral("The file is not valid UTF-8 text."));
        picked.reset();
        co_await restoreBackup(controller, std::move(decoded));
        text = translateText(QStringLiteral("Backup restored."));
    } catch (const std::exception& error) {
        text = translateText(failureText(error));
    }
    if (show) show(text);
}

} // namespace morvane
