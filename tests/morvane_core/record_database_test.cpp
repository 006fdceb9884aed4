/*
 * Checks the record store in memory: how ids and record numbers are formed, how a table keeps its
 * order and slots, which names count as changed, and how look-ups by field value stay current.
 * Records built by rec go in through putRecord, which stores them in the TableMap of their table
 * and marks that table's name in the ChangedSet; take returns the marked names and clears them, so
 * several tests call it to start a fresh observation. The tests on stores build their own objects
 * and share no data. The date test is different: it replaces the clock held by the platform and
 * has to put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "morvane_core/platform.h"
#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"
#include "support/fake_platform.h"

using namespace morvane;

namespace {

// 1704067200 is midnight UTC on 1 January 2024 in Unix seconds. The LL suffix keeps the product,
// about 1.7e15, in 64 bits.
constexpr std::int64_t newYear2024Micros = 1704067200LL * 1000000;

Record rec(const QString& table, const QString& id, Json values = Json::object()) {
    return Record{table, id, std::move(values)};
}

// Keeps the order of the records, so comparing the result checks order as well as membership.
QStringList idsOf(const std::vector<Record>& records) {
    QStringList ids;
    for (const Record& record : records)
        ids << record.id;
    return ids;
}

} // namespace

TEST(RecordIds, timeInMicrosecondsThenSequenceInBase36) {
    RecordDatabase db;
    EXPECT_EQ(db.newRecordIdAt(newYear2024Micros), "gs1hnx62o00");
    // Same microsecond: the sequence keeps ids apart.
    EXPECT_EQ(db.newRecordIdAt(newYear2024Micros), "gs1hnx62o01");
    // Uses up sequences 2 to 35, so the next id carries 36, which is "10" in base 36 and makes the
    // id one character longer.
    for (int i = 2; i < 36; ++i)
        db.newRecordIdAt(newYear2024Micros);
    EXPECT_EQ(db.newRecordIdAt(newYear2024Micros), "gs1hnx62o010");
    // The sequence counts ids handed out: 0 to 36 makes 37. It does not restart when the time
    // changes, so the live id below ends in 37, written "11" (36 + 1).
    EXPECT_EQ(db.idSequence, 37);

    const QString live = db.newRecordId();
    EXPECT_EQ(live.size(), 12); // ten time characters until 2085, then "11"
    EXPECT_TRUE(live.endsWith("11"));
    // Ids with time parts of equal length sort by time as plain text, because digits come before
    // lower-case letters.
    EXPECT_GT(live.left(10), QString("gs1hnx62o0"));
}

TEST(RecordIds, base36Digits) {
    // Covers both sides of the step from digits to letters (9, 10) and from one place to two (35,
    // 36). The largest 64-bit value needs 13 places, the longest text possible.
    const std::pair<std::uint64_t, const char*> cases[] = {{0, "0"},  {9, "9"},   {10, "a"},
                                                           {35, "z"}, {36, "10"}, {UINT64_MAX, "3w5e11264sgsf"}};
    for (const auto& [number, text] : cases)
        EXPECT_EQ(toBase36(number), text) << number;
}

TEST(RecordNumbers, prefixAndCounterZeroFilledToFourDigits) {
    struct Case {
        std::optional<std::int64_t> counter;
        const char* expected;
        std::int64_t stored;
    };
    // With no counter the numbering starts at 1. Four digits is a minimum width, not a limit: 9999
    // is followed by the five-digit 10000.
    const Case cases[] = {{std::nullopt, "BK-0001", 1}, {41, "BK-0042", 42}, {9999, "BK-10000", 10000}};
    for (const Case& c : cases) {
        RecordDatabase db;
        if (c.counter) db.setCounter("bookings", *c.counter);
        EXPECT_EQ(db.nextNumber("bookings", "BK-"), c.expected);
        EXPECT_EQ(db.counter("bookings"), c.stored);
        // Giving a number marks the counters document once and leaves the bookings table unmarked,
        // since no record has been stored yet.
        EXPECT_EQ(db.changed.list(), QStringList{countersDocumentName});
    }
}

TEST(RecordNumbers, aCounterAtTheLargestNumberIsRefusedNotWrappedAround) {
    // A counters document may hold any whole number; the largest one has no successor.
    RecordDatabase db;
    db.setCounter("bookings", INT64_MAX - 1);
    EXPECT_EQ(db.nextNumber("bookings", "BK-"), "BK-9223372036854775807");
    // Clears the marks left by the successful number, so the last check on this database sees only
    // what the refused calls do.
    db.changed.take();
    // The second attempt shows that a refusal leaves the counter where it was, so the next call is
    // refused in the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db.nextNumber("bookings", "BK-");
            ADD_FAILURE() << "a number past the largest was given";
        } catch (const UserError& error) {
            EXPECT_EQ(error.message,
                      "No record number can follow BK-9223372036854775807: the numbering is at its highest.");
        }
        EXPECT_THROW(db.peekNextNumber("bookings", "BK-"), UserError);
    }
    EXPECT_EQ(db.counter("bookings"), INT64_MAX);
    EXPECT_TRUE(db.changed.empty());
    // The highest stored number, not only the counter, is followed; an 18-digit one still has room.
    RecordDatabase stored;
    // Eighteen nines plus one is 10^18, which has 19 digits but is still below the 64-bit limit of
    // about 9.22 * 10^18.
    stored.putRecord(rec("bookings", "a", {{"number", "BK-999999999999999999"}}));
    EXPECT_EQ(stored.nextNumber("bookings", "BK-"), "BK-1000000000000000000");
}

TEST(RecordNumbers, neverOneAlreadyInTheTable) {
    // A counter lost with a damaged document, or behind the table: the next number follows the highest stored.
    struct Case {
        std::optional<std::int64_t> counter;
        std::vector<const char*> stored;
        const char* expected;
    };
    // The next number is one more than the larger of the counter and the highest stored number:
    // counter 2 with BK-0005 gives 6, counter 20 with BK-0005 gives 21.
    const Case cases[] = {
        {std::nullopt, {"BK-0001", "BK-0007", "BK-0003"}, "BK-0008"},
        {2, {"BK-0005"}, "BK-0006"},
        {20, {"BK-0005"}, "BK-0021"},
        {std::nullopt, {"BK-12345"}, "BK-12346"},
        // Numbers of another prefix, with other characters or without digits do not count.
        {std::nullopt, {"CL-0009", "BK-00x9", "BK-", "BK-0009 ", "bk-0009"}, "BK-0001"},
    };
    for (const Case& c : cases) {
        RecordDatabase db;
        if (c.counter) db.setCounter("bookings", *c.counter);
        // Gives each record its own id; with a shared id the later puts would replace the earlier
        // ones and leave a single number in the table.
        int n = 0;
        for (const char* number : c.stored)
            db.putRecord(rec("bookings", QString::number(n++), {{"number", number}}));
        EXPECT_EQ(db.nextNumber("bookings", "BK-"), c.expected) << c.stored[0];
    }
    // The highest is followed as records come and go.
    RecordDatabase db;
    db.putRecord(rec("bookings", "a", {{"number", "BK-0001"}}));
    // Peeking returns the bare integer. Doing it between the two puts means a highest number
    // remembered here would be out of date after BK-0040 arrives.
    EXPECT_EQ(db.peekNextNumber("bookings", "BK-"), 2);
    db.putRecord(rec("bookings", "b", {{"number", "BK-0040"}}));
    EXPECT_EQ(db.peekNextNumber("bookings", "BK-"), 41);
}

TEST(RecordDatabase, putReplacesInPlaceAndRemoveKeepsTheRestInOrder) {
    RecordDatabase db;
    for (const char* id : {"a", "b", "c"})
        db.putRecord(rec("units", id, {{"n", id}}));
    db.putRecord(rec("units", "b", {{"n", "B"}}));
    EXPECT_EQ(idsOf(db.recordsOf("units")), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(db.table("units").find("b")->values["n"], "B");

    // A table name and an id are enough to remove a record; the values are not compared.
    db.removeRecord(rec("units", "a"));
    db.putRecord(rec("units", "a"));
    EXPECT_EQ(idsOf(db.recordsOf("units")), (QStringList{"b", "c", "a"})); // a removed record comes back last
    EXPECT_EQ(db.table("units").size(), 3u);

    // The record given may be the stored one itself, also in the removal that compacts the table.
    for (int i = 0; i < 70; ++i)
        db.putRecord(rec("plots", QString::number(i)));
    db.changed.take();
    // find yields the stored record itself, so the removal is handed a record living in the very
    // slot it clears, and one of these removals also moves the remaining records.
    for (int i = 0; i < 40; ++i)
        db.removeRecord(*db.table("plots").find(QString::number(i)));
    EXPECT_EQ(db.table("plots").size(), 30u);
    EXPECT_EQ(db.changed.list(), QStringList{"plots"});
}

// What is kept by slot relies on this: a record leaves its slot only in a compaction, which is marked.
TEST(RecordDatabase, onlyCompactionMovesRecordsBetweenSlots) {
    // Replacing "7" reuses its slot and "new" takes one more, giving 101 slots. The first 50
    // removals leave 51 records and only empty slots behind, so record 60 is still at slot 60.
    TableMap table;
    std::vector<Record> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(rec("units", QString::number(i)));
    table.putAll(records);
    EXPECT_EQ(table.slotsMovedAt(), 0u);
    table.put(rec("units", "7", {{"n", 1}}));
    table.put(rec("units", "new"));
    for (int i = 0; i < 50; ++i)
        table.remove(QString::number(i));
    EXPECT_EQ(table.slotsMovedAt(), 0u);
    EXPECT_EQ(table.slotCount(), 101u);
    EXPECT_EQ(table.atSlot(60)->id, "60");

    table.remove("50"); // past half empty: compacted
    // The mark is the mutation count at the moment of compaction, so a reader that noted an
    // earlier count can tell that its slot numbers no longer hold.
    EXPECT_EQ(table.slotsMovedAt(), table.mutationCount());
    // The records 51 to 99 and "new" make 50, now packed from slot 0 in their old order.
    EXPECT_EQ(table.slotCount(), 50u);
    EXPECT_EQ(table.atSlot(0)->id, "51");
    const TableMap copy = table;
    EXPECT_EQ(copy.slotsMovedAt(), table.slotsMovedAt());
}

// The id index against a plain model through growth, removals (which shift later entries of a probe run back),
// compaction, loads in parts with repeated ids, and a load over a table that has records already.
TEST(RecordDatabase, idIndexFollowsPutsRemovalsAndLoads) {
    TableMap table;
    std::vector<std::pair<QString, int>> model; // id and value, in table order
    // Mirrors the table's rule for order: a known id keeps its position and takes the new value,
    // an unknown one goes last.
    const auto put = [&](const QString& id, int value) {
        const auto it = std::find_if(model.begin(), model.end(), [&](const auto& entry) { return entry.first == id; });
        if (it == model.end())
            model.emplace_back(id, value);
        else
            it->second = value;
    };
    // A failed ASSERT leaves only this lambda, not the test, so later steps still run; the text in
    // when tells which step failed.
    const auto check = [&](const char* when) {
        ASSERT_EQ(table.size(), model.size()) << when;
        QStringList ids, expected;
        table.forEach([&](const Record& record) { ids << record.id; });
        for (const auto& [id, value] : model) {
            expected << id;
            const Record* found = table.find(id);
            ASSERT_TRUE(found) << when << " " << id.toStdString();
            EXPECT_EQ(found->values["v"], value) << when;
        }
        EXPECT_EQ(ids, expected) << when;
        // Samples every seventh id of the range next() draws from and expects those the model
        // lacks to be absent, which catches index entries left behind by a removal.
        for (int i = 0; i < 3000; i += 7)
            if (std::none_of(model.begin(), model.end(),
                             [&](const auto& e) { return e.first == QString::number(i); })) {
                EXPECT_FALSE(table.contains(QString::number(i))) << when << " " << i;
            }
    };
    // The fixed seed gives the same sequence on every run, so a failure can be repeated. Unsigned
    // arithmetic wraps around without undefined behaviour.
    std::uint32_t random = 17;
    // Dropping the low eight bits avoids the weakest ones, since the low bits of such a generator
    // repeat after short periods.
    const auto next = [&] { return random = random * 1103515245u + 12345u, (random >> 8) % 3000; };
    // 4000 draws from 3000 possible ids must repeat some, so both insertion and replacement are
    // exercised.
    for (int i = 0; i < 4000; ++i) {
        const QString id = QString::number(next());
        table.put(rec("t", id, {{"v", i}}));
        put(id, i);
    }
    check("after puts");
    for (int i = 0; i < 5000; ++i) {
        const QString id = QString::number(next());
        const bool there = table.remove(id);
        const auto it = std::find_if(model.begin(), model.end(), [&](const auto& entry) { return entry.first == id; });
        EXPECT_EQ(there, it != model.end());
        if (it != model.end()) model.erase(it);
    }
    check("after removals and compaction");

    // The model receives the same records one by one in load order, so a repeated id must end with
    // its last value, even when the repeats fall in different parts.
    std::vector<std::vector<Record>> parts(3);
    for (int i = 0; i < 3000; ++i) {
        const QString id = QString::number(next());
        parts[std::size_t(i) / 1000].push_back(rec("t", id, {{"v", -i}}));
        put(id, -i);
    }
    table.putAll(std::move(parts));
    check("after a load in parts");
}

TEST(RecordDatabase, markingChangedAndLookingUp) {
    RecordDatabase db;
    db.table("clients");
    // Looking up a table that does not exist creates it empty, so two tables exist afterwards, in
    // the order they were first asked for.
    db.recordsWhere("units", "project", "p1");
    EXPECT_TRUE(db.changed.empty()) << "reading a table marks nothing";
    ASSERT_EQ(db.tables.size(), 2u);
    EXPECT_EQ(db.tables[1].first, "units");

    db.removeRecord(rec("payments", "missing"));
    EXPECT_TRUE(db.table("payments").empty());
    db.putRecord(rec("clients", "c1"));
    db.nextNumber("bookings", "BK-");
    db.putRecord(rec("payments", "p1"));
    // "payments" comes first because removing a missing record already marked it; the later put of
    // p1 does not move it.
    EXPECT_EQ(db.changed.list(), (QStringList{"payments", "clients", countersDocumentName}));
}

TEST(ChangedSet, keepsFirstMarkingOrderAndRestoresUnwrittenNamesFirst) {
    ChangedSet set;
    for (const char* name : {"b", "a", "b"})
        set.add(name);
    EXPECT_EQ(set.take(), (QStringList{"b", "a"}));
    EXPECT_TRUE(set.empty());
    set.add("c");
    set.add("a");
    // "a" was marked again after the take, yet it appears once and at the restored position: {"a",
    // "b"} go in front and only "c" follows.
    set.restore({"a", "b"});
    EXPECT_EQ(set.list(), (QStringList{"a", "b", "c"}));
}

TEST(RecordsWhere, plainEqualityOfValues) {
    RecordDatabase db;
    const std::pair<const char*, Json> stored[] = {
        {"text1", "1"},           {"int1", 1}, {"float1", 1.0},    {"true", true}, {"null", nullptr},
        {"absent", Json()},       {"int2", 2}, {"big", 1LL << 60}, {"neg0", -0.0}, {"zero", 0},
        {"arr", Json::array({1})}};
    for (const auto& [id, value] : stored) {
        Json values = Json::object();
        // A default Json is null, so storing it would make this record the same as "null"; leaving
        // the key out tests a field that is truly missing.
        if (std::string(id) != "absent") values["v"] = value;
        db.putRecord(rec("t", id, values));
    }
    struct Case {
        Json query;
        QStringList expected;
    };
    // Integers and floats compare by numeric value, so 1 finds 1 and 1.0, but neither the text "1"
    // nor true. A null query also finds records without the field.
    const Case cases[] = {
        {"1", {"text1"}},
        {1, {"int1", "float1"}},
        {1.0, {"int1", "float1"}},
        {true, {"true"}},
        {nullptr, {"null", "absent"}},
        {(1LL << 60) + 1, {}}, // shares a double with 2^60 but is not equal to it
        {0, {"neg0", "zero"}},
        {Json::array({1}), {"arr"}},
        {"x", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(db.recordsWhere("t", "v", c.query)), c.expected) << c.query.dump();
}

TEST(RecordsWhere, indexFollowsEveryChangeOfTheTable) {
    RecordDatabase db;
    for (int i = 0; i < 200; ++i)
        db.putRecord(rec("pay", QString::number(i), {{"booking", i % 2 ? "odd" : "even"}}));
    EXPECT_EQ(db.recordsWhere("pay", "booking", "odd").size(), 100u);

    // This look-up comes after one on the same field, so the index already exists and has to move
    // record 1 from "odd" to "even" while keeping its place, second after record 0.
    db.putRecord(rec("pay", "1", {{"booking", "even"}})); // replaced in place
    auto even = db.recordsWhere("pay", "booking", "even");
    ASSERT_EQ(even.size(), 101u);
    EXPECT_EQ(even[1].id, "1");

    for (int i = 0; i < 190; ++i)
        db.removeRecord(rec("pay", QString::number(i))); // compacts the table
    // Records 190 to 199 remain, now in other slots; an index still using the old slot numbers
    // would return wrong records or none.
    EXPECT_EQ(idsOf(db.recordsWhere("pay", "booking", "odd")), (QStringList{"191", "193", "195", "197", "199"}));

    // Writes to the table directly, not through putRecord, so the index has to notice changes from
    // the table itself.
    db.table("pay").put(rec("pay", "new", {{"booking", "odd"}}));
    EXPECT_EQ(db.recordsWhere("pay", "booking", "odd").back().id, "new");

    // A whole map assigned over the table must not be read through the old index.
    TableMap other;
    other.put(rec("pay", "x", {{"booking", "odd"}}));
    db.table("pay") = other;
    EXPECT_EQ(idsOf(db.recordsWhere("pay", "booking", "odd")), QStringList{"x"});

    // The look-up must work from the new object; anything still referring to the database moved
    // from would show here.
    RecordDatabase moved = std::move(db);
    EXPECT_EQ(idsOf(moved.recordsWhere("pay", "booking", "odd")), QStringList{"x"});
}

TEST(RecordJson, idFirstThenValuesInOrder) {
    // The values hold an "id" of their own; the record's id wins and the stray one is left out.
    // The other keys keep their insertion order, b before a.
    const Record record = rec("t", "r1", Json::parse(R"({"b":1,"id":"stray","a":"x"})"));
    EXPECT_EQ(toJson(record).dump(), R"({"id":"r1","b":1,"a":"x"})");
}

TEST(Dates, isoDateTextAndToday) {
    // Years are filled to four digits and longer ones are written in full; an invalid date gives
    // empty text.
    const std::pair<QDate, const char*> cases[] = {{QDate(2024, 3, 5), "2024-03-05"},
                                                   {QDate(900, 1, 2), "0900-01-02"},
                                                   {QDate(12345, 12, 31), "12345-12-31"},
                                                   {QDate(), ""}};
    for (const auto& [date, text] : cases)
        EXPECT_EQ(isoDateText(date), text);

    morvane::testing::setTestToday(QDate(2024, 2, 29));
    EXPECT_EQ(today(), QDate(2024, 2, 29));
    // The clock belongs to the platform and outlives this test, so without this line later tests
    // in the same process would still see 29 February 2024.
    morvane::platform().clock = morvane::systemClockMicros;
    EXPECT_EQ(today(), QDate::currentDate());
}
