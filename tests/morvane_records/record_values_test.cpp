/*
 * Pins down how raw JSON values in records are read, looked up and turned into text. The first
 * tests call the readers for text, number and date directly; the later ones share a fixture whose
 * controller holds three linked tables, bookings to units to projects, so titles and references
 * can be followed across them. Most display checks go through a helper that compares the
 * single-field function with the DisplayTexts class, which must agree. Language state is global,
 * so tests that load German rely on the fixture to reset it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "morvane_core/app_controller.h"
#include "morvane_core/formatting.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_records/record_values.h"
#include "support/fake_platform.h"
#include "support/qt_printers.h"

using namespace morvane;

namespace {

// Without a referenceTable argument the optional stays empty, even for a ref field; the "broken"
// field below is made that way.
FieldDefinition field(QString key, QString label, FieldType type, std::optional<QString> referenceTable = {}) {
    FieldDefinition f;
    f.key = std::move(key);
    f.label = std::move(label);
    f.type = type;
    f.referenceTable = std::move(referenceTable);
    return f;
}

// Projects are titled by their first field, units by their project (a reference), bookings by their number.
AppDefinition fixtureDefinition() {
    AppDefinition definition;
    definition.slug = QStringLiteral("fixture");

    TableDefinition projects;
    projects.key = QStringLiteral("projects");
    projects.fields = {field("name", "Project name", FieldType::text), field("kind", "Type", FieldType::choice)};
    definition.tables.push_back(projects);

    TableDefinition units;
    units.key = QStringLiteral("units");
    // Names the second field, so a unit's title is not its label "A-1" but the title of the
    // project it refers to.
    units.titleField = QStringLiteral("project");
    units.fields = {field("label", "Label", FieldType::text), field("project", "Project", FieldType::ref, "projects")};
    definition.tables.push_back(units);

    TableDefinition bookings;
    bookings.key = QStringLiteral("bookings");
    // The prefix is what sets this table apart from projects: a booking is titled by its "number"
    // value and not by its first field.
    bookings.numberPrefix = QStringLiteral("BK-");
    // Several entries exist for one rule each. "Year built" holds the word that turns on the year
    // format, while "Number of installments" is the same type without it. "number" is declared as
    // money, yet its value must be shown raw. "broken" is a reference that names no table.
    bookings.fields = {
        field("unit", "Unit", FieldType::ref, "units"),
        field("status", "Status", FieldType::choice),
        field("price", "Sale price", FieldType::money),
        field("built", "Year built", FieldType::number),
        field("count", "Number of installments", FieldType::number),
        field("rate", "Rate", FieldType::percent),
        field("date", "Booking date", FieldType::date),
        field("paid", "Paid", FieldType::toggle),
        field("notes", "Notes", FieldType::multiline),
        field("phone", "Phone", FieldType::phone),
        field("number", "Shadowed number", FieldType::money),
        field("broken", "Broken", FieldType::ref),
    };
    definition.tables.push_back(bookings);
    return definition;
}

// Values are given as JSON source so that a test can choose the stored kind exactly: 5, 5.0 and
// "5" parse to an integer, a floating-point number and a string.
Record record(QString table, QString id, const char* values) {
    return Record{std::move(table), std::move(id), Json::parse(values)};
}

class RecordValues : public ::testing::Test {
protected:
    void SetUp() override {
        resetLanguageStateForTesting();
        // Points the language loader at the test data, so the German texts expected below don't
        // depend on the application's own resources; TearDown puts the resource path back.
        platform().translationFolder = QStringLiteral(LARKMOOR_TEST_DATA_DIR "/l10n");
    }
    void TearDown() override {
        resetLanguageStateForTesting();
        platform().translationFolder = QStringLiteral(":/assets/l10n");
    }

    // The field's display text; for a field the table defines, also checks that the texts made for many records
    // at once, appended after other text, are the same.
    QString display(const char* values, const QString& key) {
        const Record r = record("bookings", "b", values);
        const QString text = fieldDisplayText(controller, r, key);
        const TableDefinition& bookings = tableByKey(definition, "bookings");
        // appendField takes the field's position and not its key, hence the search. A key the
        // table doesn't define, such as "extra", matches nothing and gets only the first check.
        for (std::size_t i = 0; i < bookings.fields.size(); ++i) {
            if (bookings.fields[i].key != key) continue;
            // Text already in the string shows that appendField adds to it and doesn't overwrite
            // it.
            QString appended = QStringLiteral("before|");
            DisplayTexts(controller, bookings).appendField(appended, r, i);
            EXPECT_EQ(appended, "before|" + text) << values;
        }
        return text;
    }
    // The record pointer must not be null, since it is dereferenced at once; the null case is
    // tested on recordTitle alone.
    QString titleOf(const Record* r) {
        QString appended = QStringLiteral("before|");
        DisplayTexts(controller, tableByKey(definition, r->tableKey)).appendTitle(appended, *r);
        // "before|" is 7 characters long. Had appendTitle replaced the prefix, this would cut into
        // the title itself and the comparison would fail.
        return appended.mid(7);
    }

    AppDefinition definition = fixtureDefinition();
    AppController controller{definition};
};

TEST(RecordValueReaders, readTextNumbersAndDatesOutOfAnyValue) {
    // In the raw string \t is a JSON escape, so "padded" ends in a real tab once parsed.
    const Record r = record("t", "1", R"({"s": "12.5", "padded": "  12.5\t", "i": 7, "f": 2.5, "whole": 1500.0,
        "t": true, "abc": "abc", "n": null, "exp": "1e3", "plus": "+4", "nan": "NaN", "inf": "Infinity",
        "huge": "1e400", "hex": "0x10"})");
    struct Case {
        const char* key;
        const char* text;
        double number;
    };
    // Text comes back as stored, padding included, with a whole 1500.0 shortened to "1500" and
    // null or absent giving "". Numbers are read from text after trimming, so "1e3" gives 1000.
    // Whatever has no finite decimal reading gives 0: true, "NaN", "Infinity", "0x10", and
    // "1e400", which is too large for a double.
    const Case cases[] = {
        {"s", "12.5", 12.5},     {"padded", "  12.5\t", 12.5},
        {"i", "7", 7},           {"f", "2.5", 2.5},
        {"whole", "1500", 1500}, {"t", "true", 0},
        {"abc", "abc", 0},       {"n", "", 0},
        {"absent", "", 0},       {"exp", "1e3", 1000},
        {"plus", "+4", 4},       {"nan", "NaN", 0},
        {"inf", "Infinity", 0},  {"huge", "1e400", 0},
        {"hex", "0x10", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recordText(r, c.key).toStdString(), c.text) << c.key;
        EXPECT_EQ(recordNumber(r, c.key), c.number) << c.key;
    }
}

TEST(RecordValueReaders, takeTheDateOfTheFirstTenCharacters) {
    struct Case {
        Json value;
        std::optional<QDate> expected;
    };
    // Only the first ten characters count, so a time, a word or a newline after them is ignored.
    // Those ten must have the exact form: "2024-3-5" lacks the leading zeros and "2024-03-0" is
    // one character short. The number 20240305 is not read as a date, although its digits would
    // spell one.
    const Case cases[] = {
        {"2024-03-05", QDate(2024, 3, 5)},
        {"2024-03-05T10:30:00", QDate(2024, 3, 5)},
        {"2024-03-05 garbage", QDate(2024, 3, 5)},
        {"2024-3-5", std::nullopt},
        {"05/03/2024", std::nullopt},
        {"2024-02-30", std::nullopt}, // no such day: not moved on to 1 March
        {"2024-02-29", QDate(2024, 2, 29)},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {20240305, std::nullopt},
        {"abcdefghijkl", std::nullopt},
        {"2024-03-05\n", QDate(2024, 3, 5)},
        {"0000-03-05", std::nullopt},                     // there is no year 0
        {"\u0662\u0660\u0662\u0664-03-05", std::nullopt}, // digits, but not ASCII ones
        {"2024\u201103-05", std::nullopt},
        {"2024-03-0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toDateOnly(c.value), c.expected) << c.value.dump();
        // The inner braces form a key and value pair, so the JSON is an object with the one key
        // "d", and the same value is read through a record.
        EXPECT_EQ(recordDate(Record{"t", "1", Json{{"d", c.value}}}, "d"), c.expected) << c.value.dump();
    }
    EXPECT_EQ(toDateOnly(QDate(2025, 1, 1)), QDate(2025, 1, 1));
    // A default QDate is invalid and must come back as no date, not as an invalid one wrapped in
    // an optional.
    EXPECT_EQ(toDateOnly(QDate()), std::nullopt);
    EXPECT_EQ(recordDate(Record{"t", "1", Json::object()}, "d"), std::nullopt);
}

TEST_F(RecordValues, findAndFilterRecordsThroughTheDatabaseWithoutMarkingChanges) {
    RecordDatabase& db = controller.database;
    db.putRecord(record("units", "u1", R"({"project": "p1", "price": 5})"));
    db.putRecord(record("units", "u2", R"({"project": "p2", "price": 5.0})"));
    db.putRecord(record("units", "u3", R"({"project": "p1", "price": "5"})"));
    db.changed.take();

    ASSERT_NE(findRecord(db, "units", "u2"), nullptr);
    EXPECT_EQ(findRecord(db, "units", "u2")->values["project"], "p2");
    EXPECT_EQ(findRecord(db, "units", "missing"), nullptr);

    // Reduces the records to their ids in the order returned, so the comparisons below check order
    // as well as content.
    auto ids = [](const std::vector<Record>& records) {
        QStringList list;
        for (const Record& r : records)
            list << r.id;
        return list;
    };
    EXPECT_EQ(ids(recordsWhere(db, "units", "project", "p1")), QStringList({"u1", "u3"}));
    // A text equals only an equal text and a number only an equal number.
    EXPECT_EQ(ids(recordsWhere(db, "units", "price", 5)), QStringList({"u1", "u2"}));
    EXPECT_EQ(ids(recordsWhere(db, "units", "price", "5")), QStringList({"u3"}));
    EXPECT_TRUE(recordsWhere(db, "units", "absent", "p1").empty());

    // A change after the first look-up is seen by the next one.
    db.putRecord(record("units", "u2", R"({"project": "p1"})"));
    db.removeRecord(*findRecord(db, "units", "u1"));
    // u1 is gone and u2 now matches; u2 still comes before u3, although it was stored again later.
    EXPECT_EQ(ids(recordsWhere(db, "units", "project", "p1")), QStringList({"u2", "u3"}));
    // Clears the marks left by the put and the removal above; otherwise the final check for no
    // changes would say nothing about the look-ups.
    db.changed.take();

    // A table the database has not seen is left behind empty, and nothing is marked changed.
    EXPECT_EQ(findRecord(db, "ghosts", "x"), nullptr);
    EXPECT_TRUE(recordsWhere(db, "phantoms", "f", "v").empty());
    // Searches the table list directly, because a look-up through findRecord would itself add the
    // table.
    const auto seen = [&](const QString& key) {
        return std::any_of(db.tables.begin(), db.tables.end(), [&](const auto& t) { return t.first == key; });
    };
    EXPECT_TRUE(seen("ghosts"));
    EXPECT_TRUE(seen("phantoms"));
    EXPECT_TRUE(db.changed.empty());
}

TEST_F(RecordValues, looksDefinitionsUpByKey) {
    EXPECT_EQ(tableByKey(definition, "units").key, "units");
    // An unknown table throws, while an unknown field below gives a null pointer, so callers of
    // fieldByKey have to test the result.
    EXPECT_THROW(tableByKey(definition, "nope"), std::out_of_range);
    const TableDefinition& bookings = tableByKey(definition, "bookings");
    ASSERT_NE(fieldByKey(bookings, "price"), nullptr);
    EXPECT_EQ(fieldByKey(bookings, "price")->label, "Sale price");
    EXPECT_EQ(fieldByKey(bookings, "nope"), nullptr);
}

TEST_F(RecordValues, titlesComeFromTheTitleFieldTheNumberOrTheFirstField) {
    RecordDatabase& db = controller.database;
    db.putRecord(record("projects", "p1", R"({"name": "Green Acres"})"));
    db.putRecord(record("units", "u1", R"({"label": "A-1", "project": "p1"})"));
    // No project "deleted" is ever stored, which makes this a dangling reference.
    db.putRecord(record("units", "u2", R"({"label": "A-2", "project": "deleted"})"));

    const Record numbered = record("bookings", "b1", R"({"number": "BK-0001", "unit": "u1"})");
    const Record unnumbered = record("bookings", "b2", R"({"unit": "u1"})");
    EXPECT_EQ(recordTitle(controller, &numbered), "BK-0001");
    // The missing number is not replaced by the first field, though "unit" would lead to "Green
    // Acres".
    EXPECT_EQ(recordTitle(controller, &unnumbered), "(untitled)");
    EXPECT_EQ(recordTitle(controller, findRecord(db, "projects", "p1")), "Green Acres");
    EXPECT_EQ(recordTitle(controller, findRecord(db, "units", "u1")), "Green Acres");
    // A reference whose target is gone shows nothing, and so does the title made of it.
    EXPECT_EQ(fieldDisplayText(controller, *findRecord(db, "units", "u2"), "project"), "");
    EXPECT_EQ(recordTitle(controller, findRecord(db, "units", "u2")), "(untitled)");
    // No record at all gives an empty title; "(untitled)" is kept for a record that exists but has
    // nothing to show.
    EXPECT_EQ(recordTitle(controller, nullptr), "");
    // References show the referred record's own title, through as many tables as it takes.
    EXPECT_EQ(fieldDisplayText(controller, numbered, "unit"), "Green Acres");
    EXPECT_EQ(display(R"({"unit": "u1"})", "unit"), "Green Acres");
    // u2 exists, so its own "(untitled)" is shown; in the next line the unit itself is missing and
    // the text is empty.
    EXPECT_EQ(display(R"({"unit": "u2"})", "unit"), "(untitled)");
    EXPECT_EQ(display(R"({"unit": "gone"})", "unit"), "");
    for (const Record* r : {&numbered, &unnumbered, findRecord(db, "units", "u1"), findRecord(db, "units", "u2"),
                            findRecord(db, "projects", "p1")})
        EXPECT_EQ(titleOf(r), recordTitle(controller, r)) << r->id.toStdString();

    // Loading is a coroutine, so the test waits for it to finish before it expects German texts.
    QCoro::waitFor(loadLanguage("de"));
    EXPECT_EQ(recordTitle(controller, &unnumbered), "(ohne Titel)");
    EXPECT_EQ(titleOf(&unnumbered), "(ohne Titel)");
}

TEST_F(RecordValues, showsEachFieldByItsType) {
    struct Case {
        const char* values;
        const char* key;
        const char* expected;
    };
    // Money has no decimals here, so 1500.6 rounds to "Rs 1,501". Other numbers get two decimals
    // unless whole: 12.345 gives "12.35" and 36 stays "36". The year rule drops the thousands
    // separator and tests the value before rounding: 2199.5 is in range and shows "2200", while
    // 1899.5 is below 1900 and shows "1,899.50". A toggle is "Yes" only for a JSON true, not for
    // the text "true".
    const Case cases[] = {
        {R"({"notes": "two\nlines"})", "notes", "two\nlines"},
        {R"({"phone": "0300 1234567"})", "phone", "0300 1234567"},
        {R"({"notes": "Çelik İnşaat — خان"})", "notes", "Çelik İnşaat — خان"},
        {R"({"status": "Active"})", "status", "Active"},
        {R"({"price": 1500})", "price", "Rs 1,500"},
        {R"({"price": "1500.6"})", "price", "Rs 1,501"},
        {R"({"rate": 2.5})", "rate", "2.50%"},
        {R"({"rate": 3})", "rate", "3%"},
        {R"({"date": "2025-01-01"})", "date", "01 Jan 2025"},
        {R"({"date": "not a date"})", "date", ""},
        {R"({"paid": true})", "paid", "Yes"},
        {R"({"paid": false})", "paid", "No"},
        {R"({"paid": "true"})", "paid", "No"},
        {R"({"count": 36})", "count", "36"},
        {R"({"count": 1995.0})", "count", "1,995"},
        {R"({"count": 12.345})", "count", "12.35"},
        {R"({"count": "abc"})", "count", "0"},
        // The year rule: a label holding "year" and a value from 1900 to 2200.
        {R"({"built": 1995.0})", "built", "1995"},
        {R"({"built": 1900})", "built", "1900"},
        {R"({"built": 2200})", "built", "2200"},
        {R"({"built": 2199.5})", "built", "2200"},
        {R"({"built": 1899.5})", "built", "1,899.50"},
        {R"({"built": 2250})", "built", "2,250"},
        // Absent, empty and unknown fields show the raw text.
        {R"({})", "price", ""},
        {R"({"price": ""})", "price", ""},
        {R"({"extra": 1234.5})", "extra", "1234.5"},
        {R"({"price": null})", "price", ""},
        // "number" is shown raw even though the table has a money field of that key.
        {R"({"number": 1234})", "number", "1234"},
        {R"({"number": "BK-0007"})", "number", "BK-0007"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display(c.values, c.key).toStdString(), c.expected) << c.values;

    // EXPECT_THROW also accepts types derived from std::logic_error, such as std::out_of_range.
    EXPECT_THROW(display(R"({"broken": "x"})", "broken"), std::logic_error);
}

TEST_F(RecordValues, followsTheSettingsAndTheCurrentLanguage) {
    controller.database.settings = Json::parse(R"({"currency": "USD", "decimals": 2})");
    EXPECT_EQ(display(R"({"price": 1500})", "price"), "USD 1,500.00");
    // Whole numbers stay whole even with two decimals on.
    EXPECT_EQ(display(R"({"count": 36})", "count"), "36");

    QCoro::waitFor(loadLanguage("de"));
    EXPECT_EQ(display(R"({"paid": true})", "paid"), "Ja");
    // Choice texts are translated as well: the stored value stays "Yes" and only its display
    // changes.
    EXPECT_EQ(display(R"({"status": "Yes"})", "status"), "Ja");
    // The year rule reads the English label, whatever the language.
    EXPECT_EQ(display(R"({"built": 1995})", "built"), "1995");
}

TEST_F(RecordValues, formatValueShowsCellsAndValuesByKind) {
    // JSON source has no way to write NaN, so the value is built from a double.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(formatValue(controller, Json(3), false), "3");
    EXPECT_EQ(formatValue(controller, Json(2.5), false), "2.50");
    EXPECT_EQ(formatValue(controller, Json(nan), false), "NaN");
    // The last argument selects the money format; without it 1500 would get no currency.
    EXPECT_EQ(formatValue(controller, Json(1500), true), "Rs 1,500");
    EXPECT_EQ(formatValue(controller, Json(), false), "");
    // With no field type to go by, a boolean shows as "true" and not as the "Yes" of a toggle
    // field.
    EXPECT_EQ(formatValue(controller, Json(true), false), "true");
    EXPECT_EQ(formatValue(controller, Cell{}, false), "");
    // 2.5 becomes 3, so a half is not rounded to the even neighbour, which would give 2.
    EXPECT_EQ(formatValue(controller, Cell{2.5}, true), "Rs 3");
    EXPECT_EQ(formatValue(controller, Cell{QDate(2024, 3, 5)}, false), "05 Mar 2024");
    EXPECT_EQ(formatValue(controller, std::optional<QDate>()), "");

    QCoro::waitFor(loadLanguage("de"));
    // Text is translated on both routes, whether it arrives as JSON or as a report cell.
    EXPECT_EQ(formatValue(controller, Json("Yes"), false), "Ja");
    EXPECT_EQ(formatValue(controller, Cell{QStringLiteral("Yes")}, false), "Ja");
}

} // namespace
