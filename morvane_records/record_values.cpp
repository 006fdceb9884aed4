/*
 * Reads the loosely typed values of records as texts, numbers and dates, finds tables, fields and
 * records by key, and builds the texts shown to users. Display texts go through one template,
 * which is given the money format and the title look-up as callables. recordTitle and
 * fieldDisplayText pass callables that look things up at each call, while DisplayTexts passes ones
 * that use plans made once in its constructor. A record's title may be a reference to another
 * record, so the title and field functions call each other along that chain.
 */
#include "morvane_records/record_values.h"

#include <QRegularExpression>
#include <algorithm>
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

// A null value that outlives its callers, so that valueOf can return a reference even when there
// is nothing to refer to. It reads as the empty text, the number 0 and no date.
const Json absentValue;

// The result refers into the record, or to absentValue, so it must not be kept beyond the record
// or a change of its values.
const Json& valueOf(const Record& record, const QString& fieldKey) {
    if (!record.values.is_object()) return absentValue;
    // Field keys are short ASCII names, whose UTF-8 is their characters: looked up without converting them.
    std::array<char, 32> ascii;
    // A key longer than the buffer, or one with a character outside ASCII, falls through to the
    // converting look-up at the end.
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
    // "12", "12.", ".5" and "-1e3" pass; "1,5", "1e" and the empty text do not.
    if (!decimal.match(trimmed).hasMatch()) return std::nullopt;
    std::string digits = toUtf8(trimmed);
    // from_chars takes no leading "+".
    if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
    double value = 0;
    // from_chars ignores the locale, so the point is the decimal sign on every machine. A number
    // too large for a double, such as "1e999", is reported as an error and gives no value.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Holds for negative numbers too, as fmod(-3.0, 1.0) is -0.0, which equals 0. NaN and the
// infinities are not whole.
bool isWhole(double number) { return std::fmod(number, 1.0) == 0; }

// Number fields whose label speaks of a year show a plausible year without a thousands separator.
bool showsAsYear(const FieldDefinition& field, double number) {
    // Both bounds count as years: under the label "Year built", 1998 shows as "1998", while 1850
    // is formatted like any other number.
    return field.label.toLower().contains(QStringLiteral("year")) && number >= 1900 && number <= 2200;
}

} // namespace

QString valueText(const Json& value) { return textForm(value); }

QString recordText(const Record& record, const QString& fieldKey) { return textForm(valueOf(record, fieldKey)); }

namespace {

// Never fails: null, a boolean or a text that is no number gives 0, so callers cannot tell a
// missing number from a zero. The text "12.5" gives 12.5.
double numberOf(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_null()) return 0;
    return parseDecimal(textForm(value)).value_or(0);
}

} // namespace

double recordNumber(const Record& record, const QString& fieldKey) { return numberOf(valueOf(record, fieldKey)); }

std::optional<QDate> recordDate(const Record& record, const QString& fieldKey) {
    return toDateOnly(valueOf(record, fieldKey));
}

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The caller has checked that these characters are ASCII digits. With at most four of them the
// value cannot overflow; in "2024-03-09", from 5 with count 2 gives 3.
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
        // Positions 4 and 7 must be hyphens and the other eight digits. Whatever follows is
        // ignored, so "2024-03-09T10:00" gives 9 March 2024.
        for (std::size_t i = 0; i < 10; ++i)
            if ((i == 4 || i == 7) ? bytes[i] != '-' : !isAsciiDigit(bytes[i])) return std::nullopt;
        const QDate date(asciiDigitsValue(bytes, 0, 4), asciiDigitsValue(bytes, 5, 2), asciiDigitsValue(bytes, 8, 2));
        // The digits may still name no real day: "2023-02-30", a month 13 or the year 0000 ends
        // here.
        if (!date.isValid()) return std::nullopt;
        return date;
    }
    // Values that are not strings are judged by their text form, under the same rules; null has an
    // empty one and gives no date.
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

// Lets callers treat a date they already hold like a stored value: Qt's invalid date becomes no
// date.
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

// Null means that the table does not define the key. appendDisplayText accepts that and shows the
// value's plain text form. The pointer goes into the definition.
const FieldDefinition* fieldByKey(const TableDefinition& table, const QString& fieldKey) {
    for (const FieldDefinition& field : table.fields)
        if (field.key == fieldKey) return &field;
    return nullptr;
}

// The reference goes into the definition, which must outlive its use.
const TableDefinition& tableByKey(const AppDefinition& definition, const QString& tableKey) {
    for (const TableDefinition& table : definition.tables)
        if (table.key == tableKey) return table;
    throw std::out_of_range("no table with the key " + toUtf8(tableKey));
}

namespace {

// The record number is kept under this key and shown as it is stored, whatever field type the
// table gives it.
const QString numberKey = QStringLiteral("number");

// The key whose display text is a record's title, if any.
const QString* titleKeyOf(const TableDefinition& table) {
    // The title field comes first, then the number of a numbered table, then the first field. The
    // pointer goes into the definition or to numberKey, so it stays valid as long as the
    // definition does.
    if (table.titleField) return &*table.titleField;
    if (table.numberPrefix) return &numberKey;
    if (!table.fields.empty()) return &table.fields.front().key;
    return nullptr;
}

// Whether a value's text form is empty, without making it.
bool showsNoText(const Json& value) {
    return value.is_null() || value.is_discarded() ||
           (value.is_string() && value.get_ref<const std::string&>().empty());
}

// Appends the value's text form, as textForm gives it; an ASCII text goes in without a text of its own.
void appendTextForm(QString& out, const Json& value) {
    if (value.is_string()) {
        const auto& bytes = value.get_ref<const std::string&>();
        // One byte from 0x80 up sends the text through textForm. Read as Latin-1, the two UTF-8
        // bytes of "é" would come out as "Ã©".
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            out += QLatin1StringView(bytes.data(), qsizetype(bytes.size()));
            return;
        }
    }
    out += textForm(value);
}

// `out` may already hold other text, so the length from before the title was appended shows
// whether the title added anything.
void appendUntitledIfNothingSince(QString& out, qsizetype from) {
    if (out.size() == from) out += translateText(QStringLiteral("(untitled)"));
}

// Appends the display text of a field's value (`field` null: a key the table does not define). `money` gives the
// money format and `appendReferredTitle(out, table key, id)` the title of a referred record, so that callers
// showing many records look each up once.
template <typename Money, typename ReferredTitle>
void appendDisplayText(QString& out, const FieldDefinition* field, const QString& fieldKey, const Json& value,
                       const Money& money, const ReferredTitle& appendReferredTitle) {
    // Empty values leave before the switch, so an unset toggle shows nothing instead of "No", and
    // an unset money field nothing instead of a zero amount.
    if (!field || showsNoText(value)) return appendTextForm(out, value);

    switch (field->type) {
    case FieldType::text:
    case FieldType::multiline:
    case FieldType::phone:
    case FieldType::email:
        return appendTextForm(out, value);
    case FieldType::choice:
        // The stored text of the choice is itself the text looked up for translation.
        out += translateText(textForm(value));
        return;
    case FieldType::ref:
        // A fault in the definition, not in the record's data, hence a logic_error rather than a
        // message for the user.
        if (!field->referenceTable)
            throw std::logic_error("the reference field " + toUtf8(fieldKey) + " names no table");
        return appendReferredTitle(out, *field->referenceTable, value);
    case FieldType::toggle:
        // Only the boolean true gives "Yes"; any other value that is not empty gives "No".
        out += translateText(value.is_boolean() && value.get<bool>() ? QStringLiteral("Yes") : QStringLiteral("No"));
        return;
    case FieldType::percent: {
        const double number = numberOf(value);
        // The value is already in percent and is not scaled. A whole number such as 12 asks for no
        // decimals, 12.5 for two.
        appendNumber(out, money(), number, isWhole(number) ? 0 : 2);
        out += u'%';
        return;
    }
    case FieldType::date:
        return appendDate(out, toDateOnly(value));
    case FieldType::money:
        return appendMoney(out, money(), numberOf(value));
    case FieldType::number: {
        const double number = numberOf(value);
        // Tested before the general format, which would group the digits; the year is written as a
        // plain whole number.
        if (showsAsYear(*field, number)) {
            out += QString::number(std::llround(number));
            return;
        }
        return appendNumber(out, money(), number, isWhole(number) ? 0 : 2);
    }
    }
    // Each case above returns, so this line serves only a type the switch does not name.
    appendTextForm(out, value);
}

// Declared ahead because titles and field texts call each other: a title is a field's text, and a
// reference field's text is a title.
void appendFieldDisplayText(QString& out, AppController& controller, const Record& record, const QString& fieldKey);

void appendRecordTitle(QString& out, AppController& controller, const Record* record) {
    // No record adds nothing at all, so a reference to a record that is gone shows as empty.
    // "(untitled)" is kept for a record that exists but whose title has no text.
    if (!record) return;
    const TableDefinition& table = tableByKey(controller.definition, record->tableKey);
    const qsizetype from = out.size();
    if (const QString* titleKey = titleKeyOf(table)) appendFieldDisplayText(out, controller, *record, *titleKey);
    appendUntitledIfNothingSince(out, from);
}

void appendFieldDisplayText(QString& out, AppController& controller, const Record& record, const QString& fieldKey) {
    if (fieldKey == numberKey) return appendTextForm(out, valueOf(record, fieldKey));
    const TableDefinition& table = tableByKey(controller.definition, record.tableKey);
    // A callable, so that the formatter is made only when the field's type needs it.
    const auto money = [&] { return moneyFormatter(controller); };
    const auto appendReferredTitle = [&](QString& to, const QString& tableKey, const Json& id) {
        appendRecordTitle(to, controller, findRecord(controller.database, tableKey, textForm(id)));
    };
    appendDisplayText(out, fieldByKey(table, fieldKey), fieldKey, valueOf(record, fieldKey), money,
                      appendReferredTitle);
}

} // namespace

QString recordTitle(AppController& controller, const Record* record) {
    QString title;
    appendRecordTitle(title, controller, record);
    return title;
}

QString fieldDisplayText(AppController& controller, const Record& record, const QString& fieldKey) {
    QString text;
    appendFieldDisplayText(text, controller, record, fieldKey);
    return text;
}

// Walks a stack of table keys. It starts from all reference fields of `table`, but from each table
// reached it follows only the title field. If orders refer to customers and the title of a
// customer is a reference to regions, the result is customers, then regions.
std::vector<QString> referredTitleTables(const AppDefinition& definition, const TableDefinition& table) {
    std::vector<QString> reached;
    std::vector<QString> pending;
    for (const FieldDefinition& field : table.fields)
        if (field.type == FieldType::ref && field.referenceTable) pending.push_back(*field.referenceTable);
    while (!pending.empty()) {
        // A copy, as pop_back destroys the element.
        const QString key = pending.back();
        pending.pop_back();
        // Ends the walk when tables refer to each other in a circle, and keeps the keys in the
        // result unique.
        if (std::find(reached.begin(), reached.end(), key) != reached.end()) continue;
        reached.push_back(key);
        const auto it = std::find_if(definition.tables.begin(), definition.tables.end(),
                                     [&](const TableDefinition& t) { return t.key == key; });
        if (it == definition.tables.end()) continue;
        const QString* titleKey = titleKeyOf(*it);
        const FieldDefinition* titleField = titleKey ? fieldByKey(*it, *titleKey) : nullptr;
        if (titleField && titleField->type == FieldType::ref && titleField->referenceTable)
            pending.push_back(*titleField->referenceTable);
    }
    return reached;
}

// Makes one plan for each table whose titles can be needed. The plans point into the definition
// and the database, which is why neither may change while this object is in use.
DisplayTexts::DisplayTexts(AppController& appController, const TableDefinition& table)
    : controller(appController), listed(table), money(moneyFormatter(appController)) {
    // The listed table and every table a title may be looked up in. Their maps are made here, if missing, so that
    // nothing changes the database later.
    const auto plan = [&](const TableDefinition& each) {
        TitleOf made{&each, &controller.database.table(each.key), titleKeyOf(each), nullptr};
        // The field stays null for the number, which appendTitleOf writes without one, and for a
        // key the table does not define.
        if (made.key && *made.key != numberKey) made.field = fieldByKey(each, *made.key);
        titles.push_back(made);
    };
    plan(table);
    for (const QString& key : referredTitleTables(controller.definition, table)) {
        const auto defined = std::find_if(controller.definition.tables.begin(), controller.definition.tables.end(),
                                          [&](const TableDefinition& t) { return t.key == key; });
        // Passes over tables the definition lacks and those already planned, such as the listed
        // table when it refers to itself.
        if (defined != controller.definition.tables.end() && !titleOf(key)) plan(*defined);
    }
}

const DisplayTexts::TitleOf* DisplayTexts::titleOf(const QString& tableKey) const {
    for (const TitleOf& plan : titles)
        if (plan.table->key == tableKey) return &plan;
    return nullptr;
}

void DisplayTexts::appendTitleOf(QString& out, const TitleOf* plan, const Record& record) const {
    // `plan` is a hint from callers that have already found it; with null, or the plan of another
    // table, it is looked up by the record's table.
    if (!plan || plan->table->key != record.tableKey) plan = titleOf(record.tableKey);
    // A record of a table without a plan still gets its title, through the slower functions that
    // look everything up.
    if (!plan) return appendRecordTitle(out, controller, &record);
    const qsizetype from = out.size();
    if (plan->key && *plan->key == numberKey)
        appendTextForm(out, valueOf(record, numberKey));
    else if (plan->key)
        appendDisplayText(out, plan->field, *plan->key, record);
    appendUntitledIfNothingSince(out, from);
}

void DisplayTexts::appendDisplayText(QString& out, const FieldDefinition* field, const QString& fieldKey,
                                     const Record& record) const {
    // Returns a reference to the member, so no formatter is copied for each value.
    const auto formatter = [this]() -> const MoneyFormatter& { return money; };
    const auto appendReferredTitle = [this](QString& to, const QString& tableKey, const Json& id) {
        const TitleOf* plan = titleOf(tableKey);
        // Without a plan for the table no title is added.
        if (!plan) return;
        // The id's text in a buffer of each thread's own, kept for the next look-up.
        thread_local QString idText;
        // Truncating to zero keeps the capacity, so later look-ups on this thread seldom need to
        // allocate.
        idText.truncate(0);
        appendTextForm(idText, id);
        // The id is needed only until find returns. appendTitleOf may come back into this callable
        // for a title that is a reference, and then overwrites the same buffer.
        if (const Record* referred = plan->records->find(idText)) appendTitleOf(to, plan, *referred);
    };
    // Qualified, because inside the class the plain name finds the member function and hides the
    // template.
    morvane::appendDisplayText(out, field, fieldKey, valueOf(record, fieldKey), formatter, appendReferredTitle);
}

void DisplayTexts::appendTitle(QString& out, const Record& record) const { appendTitleOf(out, nullptr, record); }

void DisplayTexts::appendField(QString& out, const Record& record, std::size_t fieldIndex) const {
    // `fieldIndex` must be below the number of the listed table's fields, as it is not checked,
    // and the record should belong to that table.
    const FieldDefinition& field = listed.fields[fieldIndex];
    if (field.key == numberKey) return appendTextForm(out, valueOf(record, numberKey));
    appendDisplayText(out, &field, field.key, record);
}

} // namespace morvane
