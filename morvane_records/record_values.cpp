#include "morvane_records/record_values.h"

#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "morvane_core/app_controller.h"
#include "morvane_core/formatting.h"
#include "morvane_core/translation.h"

namespace morvane {

namespace {

const Json absentValue;

const Json& valueOf(const Record& record, const QString& fieldKey) {
    if (!record.values.is_object()) return absentValue;
    // Field keys are short ASCII names, whose UTF-8 is their characters: looked up without converting them.
    std::array<char, 32> ascii;
    if (fieldKey.size() <= qsizetype(ascii.size())) {
        bool isAscii = true;
        for (qsizetype i = 0; i < fieldKey.size() && isAscii; ++i) {
            const char16_t c = fieldKey[i].unicode();
            isAscii = c < 0x80;
            ascii[std::size_t(i)] = char(c);
        }
        if (isAscii) {
            const auto it = record.values.find(std::string_view(ascii.data(), std::size_t(fieldKey.size())));
            return it == record.values.end() ? absentValue : *it;
        }
    }
    const auto it = record.values.find(toUtf8(fieldKey));
    return it == record.values.end() ? absentValue : *it;
}

// Plain decimal notation with an optional exponent; "NaN", "Infinity" and hexadecimal forms are not numbers here.
std::optional<double> parseDecimal(const QString& text) {
    // One per thread, as records are read on several threads side by side.
    thread_local const QRegularExpression decimal(QStringLiteral(R"(^[+\-]?(\d+\.?\d*|\.\d+)([eE][+\-]?\d+)?$)"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch()) return std::nullopt;
    std::string digits = toUtf8(trimmed);
    // from_chars takes no leading "+".
    if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool isWhole(double number) { return std::fmod(number, 1.0) == 0; }

QString plainNumberText(AppController& controller, double number) {
    return formatNumber(moneyFormatter(controller), number, isWhole(number) ? 0 : 2);
}

// Number fields whose label speaks of a year show a plausible year without a thousands separator.
bool showsAsYear(const FieldDefinition& field, double number) {
    return field.label.toLower().contains(QStringLiteral("year")) && number >= 1900 && number <= 2200;
}

} // namespace

QString valueText(const Json& value) { return textForm(value); }

QString recordText(const Record& record, const QString& fieldKey) { return textForm(valueOf(record, fieldKey)); }

double recordNumber(const Record& record, const QString& fieldKey) {
    const Json& value = valueOf(record, fieldKey);
    if (value.is_number()) return value.get<double>();
    if (value.is_null()) return 0;
    return parseDecimal(textForm(value)).value_or(0);
}

std::optional<QDate> recordDate(const Record& record, const QString& fieldKey) {
    return toDateOnly(valueOf(record, fieldKey));
}

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

int asciiDigitsValue(const std::string& text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

} // namespace

std::optional<QDate> toDateOnly(const Json& value) {
    // A text is read from its bytes: its first ten characters are in the stored form exactly when its first ten
    // bytes are, as any other byte stands for a character that is no ASCII digit or hyphen.
    if (value.is_string()) {
        const auto& bytes = value.get_ref<const std::string&>();
        if (bytes.size() < 10) return std::nullopt;
        for (std::size_t i = 0; i < 10; ++i)
            if ((i == 4 || i == 7) ? bytes[i] != '-' : !isAsciiDigit(bytes[i])) return std::nullopt;
        const QDate date(asciiDigitsValue(bytes, 0, 4), asciiDigitsValue(bytes, 5, 2), asciiDigitsValue(bytes, 8, 2));
        if (!date.isValid()) return std::nullopt;
        return date;
    }
    const QString text = textForm(value);
    if (text.size() < 10) return std::nullopt;
    // Only the stored form: a date that does not exist (30 February) is no date rather than a shifted one.
    thread_local const QRegularExpression storedForm(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    const QString head = text.left(10);
    if (!storedForm.match(head).hasMatch()) return std::nullopt;
    const QDate date(head.left(4).toInt(), head.mid(5, 2).toInt(), head.mid(8, 2).toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<QDate> toDateOnly(const QDate& value) {
    if (!value.isValid()) return std::nullopt;
    return value;
}

const Record* findRecord(RecordDatabase& database, const QString& tableKey, const QString& id) {
    return database.table(tableKey).find(id);
}

std::vector<Record> recordsWhere(RecordDatabase& database, const QString& tableKey, const QString& fieldKey,
                                 const Value& value) {
    return database.recordsWhere(tableKey, fieldKey, value);
}

const FieldDefinition* fieldByKey(const TableDefinition& table, const QString& fieldKey) {
    for (const FieldDefinition& field : table.fields)
        if (field.key == fieldKey) return &field;
    return nullptr;
}

const TableDefinition& tableByKey(const AppDefinition& definition, const QString& tableKey) {
    for (const TableDefinition& table : definition.tables)
        if (table.key == tableKey) return table;
    throw std::out_of_range("no table with the key " + toUtf8(tableKey));
}

QString recordTitle(AppController& controller, const Record* record) {
    if (!record) return {};
    const TableDefinition& table = tableByKey(controller.definition, record->tableKey);
    QString titleKey;
    if (table.titleField)
        titleKey = *table.titleField;
    else if (table.numberPrefix)
        titleKey = QStringLiteral("number");
    else if (!table.fields.empty())
        titleKey = table.fields.front().key;
    const QString title = titleKey.isEmpty() ? QString() : fieldDisplayText(controller, *record, titleKey);
    return title.isEmpty() ? translateText(QStringLiteral("(untitled)")) : title;
}

QString fieldDisplayText(AppController& controller, const Record& record, const QString& fieldKey) {
    if (fieldKey == QStringLiteral("number")) return recordText(record, fieldKey);

    const TableDefinition& table = tableByKey(controller.definition, record.tableKey);
    const FieldDefinition* field = fieldByKey(table, fieldKey);
    const Json& value = valueOf(record, fieldKey);
    const QString text = textForm(value);
    if (!field || value.is_null() || text.isEmpty()) return text;

    switch (field->type) {
    case FieldType::text:
    case FieldType::multiline:
    case FieldType::phone:
    case FieldType::email:
        return text;
    case FieldType::choice:
        return translateText(text);
    case FieldType::ref: {
        if (!field->referenceTable)
            throw std::logic_error("the reference field " + toUtf8(fieldKey) + " names no table");
        return recordTitle(controller, findRecord(controller.database, *field->referenceTable, text));
    }
    case FieldType::toggle:
        return translateText(value.is_boolean() && value.get<bool>() ? QStringLiteral("Yes") : QStringLiteral("No"));
    case FieldType::percent:
        return plainNumberText(controller, recordNumber(record, fieldKey)) + u'%';
    case FieldType::date:
        return formatDate(recordDate(record, fieldKey));
    case FieldType::money:
        return formatMoney(moneyFormatter(controller), recordNumber(record, fieldKey));
    case FieldType::number: {
        const double number = recordNumber(record, fieldKey);
        if (showsAsYear(*field, number)) return QString::number(std::llround(number));
        return plainNumberText(controller, number);
    }
    }
    return text;
}

} // namespace morvane
