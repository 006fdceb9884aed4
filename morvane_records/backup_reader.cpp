#include "morvane_records/backup_reader.h"

#include <QLocale>
#include <cmath>
#include <simdjson.h>

#include "morvane_core/translation.h"

namespace morvane {

namespace {

// Measured on restores in a fresh process (bench/bench_restore.cpp), with a margin: what a record costs in memory
// however few its values, what each of its values costs (a member or an element of an array), and what each byte
// of the file costs beside them (longer texts, the document texts, the file itself while it is parsed); the
// process's own start on top.
// Measured: 276 bytes for an empty record (its values object counted as its one value), 49 for each further
// value, 3.0 for each byte of a long text.
constexpr qint64 restoreCostPerRecord = 240;
constexpr qint64 restoreCostPerValue = 52;
constexpr qint64 restoreCostPerTenByte = 32;
constexpr qint64 restoreBaseCost = qint64(48) << 20;

QString backupFormat(const AppDefinition& definition) {
    return QStringLiteral("morvane-") + definition.slug + QStringLiteral("-backup");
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

// The events of the JSON reader, turned into records as they come: only the settings, the counters and the
// values of each record are ever built as JSON values, and members the restore does not read are passed over.
class BackupEvents {
public:
    // Counting only: the records are counted and their values built one at a time and dropped.
    BackupEvents(const AppDefinition& appDefinition, qint64 fileBytes, bool countOnly)
        : definition(appDefinition), bytes(fileBytes), counting(countOnly), records(appDefinition.tables.size()) {}

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(std::int64_t value) { return scalar(Json(value)); }
    bool number_unsigned(std::uint64_t value) { return scalar(Json(value)); }
    bool number_float(double value, const std::string&) { return scalar(Json(value)); }
    bool string(std::string& value) { return scalar(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return scalar(Json()); } // never in JSON text
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name) {
        lastKey = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
        if (const auto* parseError = dynamic_cast<const Json::parse_error*>(&error)) throw *parseError;
        throw error;
    }

    const AppDefinition& definition;
    const qint64 bytes;
    const bool counting;
    qint64 count = 0;  // records
    qint64 values = 0; // values built into records: each values object and what it holds
    bool topIsObject = false;
    Json format;
    Json settings;
    Json counters;
    std::vector<std::vector<Record>> records; // by table of the definition

private:
    enum class Kind { top, tables, table, record, build, skip };
    struct Frame {
        Kind kind;
        Json* target = nullptr; // build: the container being filled
        int table = -1;         // table: its index in the definition
    };

    int tableIndex(const std::string& key) const {
        for (std::size_t t = 0; t < definition.tables.size(); ++t)
            if (toUtf8(definition.tables[t].key) == key) return int(t);
        return -1;
    }

    // Where the next value goes; null when it is passed over.
    Json* slot(bool container, bool object) {
        if (frames.empty()) {
            topIsObject = container && object;
            if (topIsObject) push(Kind::top);
            return nullptr;
        }
        Frame& frame = frames.back();
        switch (frame.kind) {
        case Kind::top:
            // A member given twice counts with its last value, as the JSON library reads it.
            if (lastKey == "format") return &(format = Json());
            if (lastKey == "settings") return &(settings = Json());
            if (lastKey == "counters") return &(counters = Json());
            if (lastKey == "tables") {
                for (auto& table : records)
                    table.clear();
                if (container && object) push(Kind::tables);
            }
            return nullptr;
        case Kind::tables: {
            const int t = tableIndex(lastKey);
            if (t < 0) return nullptr;
            records[std::size_t(t)].clear();
            if (container && !object) push(Kind::table, nullptr, t);
            return nullptr;
        }
        case Kind::table:
            if (container && object) {
                // Checked as the records come, so that a backup too large is refused before it fills memory.
                if (!backupFitsRestore(bytes, ++count, ++values)) throw RefusedBackup(RefusedBackup::Reason::tooLarge);
                if (counting) {
                    push(Kind::record, nullptr, frame.table);
                    return nullptr;
                }
                std::vector<Record>& table = records[std::size_t(frame.table)];
                table.push_back(Record{definition.tables[std::size_t(frame.table)].key, QString(), Json::object()});
                idValue = Json();
                push(Kind::record, &table.back().values, frame.table);
            }
            return nullptr;
        case Kind::record:
            if (lastKey == "id") return &(idValue = Json());
            if (!frame.target) return &(scratch = Json());
            return &(*frame.target)[lastKey];
        case Kind::build:
            if (frame.target->is_array()) {
                frame.target->push_back(Json());
                return &frame.target->back();
            }
            return &(*frame.target)[lastKey];
        case Kind::skip:
            return nullptr;
        }
        return nullptr;
    }

    void push(Kind kind, Json* target = nullptr, int table = -1) {
        frames.push_back(Frame{kind, target, table});
        if (kind == Kind::record) inRecord = true;
    }

    bool scalar(Json value) {
        if (Json* into = slot(false, false)) {
            if (inRecord && into != &idValue) ++values;
            *into = std::move(value);
        }
        return true;
    }

    bool open(bool object) {
        // The reader does not recurse, but copying and writing the values do.
        if (++depth > maxJsonDepth)
            throw Json::parse_error::create(101, 0,
                                            "syntax error while parsing value - nesting deeper than " +
                                                std::to_string(maxJsonDepth) + " levels",
                                            nullptr);
        const std::size_t before = frames.size();
        Json* into = slot(true, object);
        if (into) {
            if (inRecord && into != &idValue) ++values;
            *into = object ? Json::object() : Json::array();
            push(Kind::build, into);
        } else if (frames.size() == before) {
            push(Kind::skip);
        }
        return true;
    }

    bool close() {
        --depth;
        const Frame frame = frames.back();
        frames.pop_back();
        if (frame.kind == Kind::record) inRecord = false;
        if (frame.kind == Kind::record && frame.target) {
            Record& record = records[std::size_t(frame.table)].back();
            record.id = idText();
        }
        return true;
    }

    // The element's id as text; empty when it has none, for an id to be made in its place.
    QString idText() const {
        if (idValue.is_null()) return QString();
        if (idValue.is_string()) return fromUtf8(idValue.get_ref<const std::string&>());
        if (idValue.is_number() || idValue.is_boolean()) return textForm(idValue);
        return fromUtf8(compactJson(idValue));
    }

    std::vector<Frame> frames;
    std::string lastKey;
    Json idValue;
    Json scratch; // the value being counted
    bool inRecord = false;
    int depth = 0;
};

} // namespace

bool backupFitsRestore(qint64 bytes, qint64 records, qint64 values) {
    if (bytes > maxBackupBytes) return false;
    // Each term is far below the largest number for any file of at most maxBackupBytes.
    const qint64 needed = restoreBaseCost + bytes * restoreCostPerTenByte / 10 + records * restoreCostPerRecord +
                          values * restoreCostPerValue;
    return needed <= restoreMemoryBudget;
}

qint64 backupValueCount(const Json& value) {
    qint64 count = 1;
    if (value.is_structured())
        for (const Json& inner : value)
            count += backupValueCount(inner);
    return count;
}

QString RefusedBackup::message(const AppDefinition& definition) const {
    if (reason == Reason::tooLarge) return backupTooLargeMessage(false);
    return translateText(QStringLiteral("This is not a {name} backup file."),
                         {{QStringLiteral("name"), toUtf8(definition.displayName)}});
}

QString backupTooLargeMessage(bool saving) {
    const TranslationParams params = {
        {QStringLiteral("limit"), toUtf8(QString::number(maxBackupBytes / (1024 * 1024)) + QStringLiteral(" MB"))},
        {QStringLiteral("memory"), toUtf8(QString::number(restoreMemoryBudget >> 30) + QStringLiteral(" GB"))}};
    if (saving)
        return translateText(QStringLiteral("The backup would be too large to restore: a restore reads at most {limit} "
                                            "and takes at most {memory} of memory. Nothing was saved."),
                             params);
    return translateText(QStringLiteral("The backup is too large to restore: a restore reads at most {limit} and takes "
                                        "at most {memory} of memory. Nothing was changed."),
                         params);
}

ReadBackup readBackup(QByteArray bytes, const AppDefinition& definition, std::int64_t nowMicros) {
    if (!backupFitsRestore(bytes.size(), 0, 0)) throw RefusedBackup(RefusedBackup::Reason::tooLarge);
    if (!simdjson::validate_utf8(bytes.constData(), std::size_t(bytes.size())))
        throw UserError(QStringLiteral("The file is not valid UTF-8 text."));

    // Read twice: first only counted, so that a file that is no JSON, no backup or too large is refused before
    // any record is built, then into the records.
    const auto read = [&](BackupEvents& events) {
        Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &events);
        if (!events.topIsObject || !events.format.is_string() ||
            fromUtf8(events.format.get_ref<const std::string&>()) != backupFormat(definition))
            throw RefusedBackup(RefusedBackup::Reason::notABackup);
    };
    {
        BackupEvents counted(definition, bytes.size(), true);
        read(counted);
        if (!backupFitsRestore(bytes.size(), counted.count, counted.values))
            throw RefusedBackup(RefusedBackup::Reason::tooLarge);
    }
    BackupEvents events(definition, bytes.size(), false);
    read(events);
    bytes = QByteArray(); // the records hold what is needed from here on

    // Everything is built aside; the controller's database is only touched once the new one is complete.
    ReadBackup result;
    RecordDatabase& fresh = result.database;
    if (events.settings.is_object()) fresh.settings = std::move(events.settings);
    if (events.counters.is_object())
        for (const auto& [key, value] : events.counters.items())
            fresh.setCounter(fromUtf8(key), counterValue(value));
    for (std::size_t t = 0; t < definition.tables.size(); ++t) {
        const TableDefinition& table = definition.tables[t];
        std::vector<Record> rows = std::move(events.records[t]);
        // An element without an id is kept under a new one rather than merged with others, in table order.
        for (Record& record : rows)
            if (record.id.isEmpty()) record.id = fresh.newRecordIdAt(nowMicros);
        TableMap& map = fresh.table(table.key);
        map.putAll(std::move(rows));
        result.texts.prepare(table.key, map);
        fresh.changed.add(table.key);
    }
    fresh.changed.add(settingsDocumentName);
    fresh.changed.add(countersDocumentName);
    return result;
}

} // namespace morvane
