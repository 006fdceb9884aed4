#include "brackwell/sales_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "brackwell/dashboard_figures.h"
#include "brackwell/definition.h"
#include "brackwell/reports.h"
#include "brackwell/rules.h"
#include "morvane_core/worker_thread.h"
#include "sales_fixture.h"

namespace brackwell {
namespace {

using morvane::Cell;
using morvane::Json;
using morvane::RecordDatabase;
using testing::text;

// Everything the dashboard, the reports and the bookings list show that rests on the receipts and bookings.
struct Shown {
    QStringList figures;
    QStringList overdueList;
    std::vector<std::vector<Cell>> reportRows;
    std::vector<Cell> balances;
    bool operator==(const Shown&) const = default;
};

Shown shown(RecordDatabase& db) {
    Shown result;
    for (const auto& figure : appDefinition().dashboardFigures)
        result.figures.append(figure.value(db, {}));
    for (const auto& booking : overdueBookingsList(db))
        result.overdueList.append(morvane::recordText(*booking, fields::number));
    for (const auto& report : appDefinition().reports) {
        const auto table = report.builder(db);
        result.reportRows.insert(result.reportRows.end(), table.rows.begin(), table.rows.end());
        if (table.totals) result.reportRows.push_back(*table.totals);
    }
    db.table(tables::bookings).forEach([&](const Record& booking) {
        result.balances.push_back(bookingBalanceValue(booking, db));
    });
    return result;
}

// The same records in a database of its own, whose tables have never been seen: everything is gathered afresh.
Shown shownAfresh(RecordDatabase& db) {
    RecordDatabase fresh;
    for (const auto& [key, map] : db.tables)
        map.forEach([&](const Record& record) { fresh.putRecord(record); });
    return shown(fresh);
}

class SalesIndexTest : public testing::SalesTest {
protected:
    void SetUp() override {
        SalesTest::SetUp();
        populate();
    }

    void populate() {
        site = project();
        buyer = client();
        first = lateBooking(unit(site, "1"), buyer, 1000, 10);
        second = lateBooking(unit(site, "2"), buyer, 500, 40);
        spare = unit(site, "3");
        paid = receipt(first, 250, daysAgo(3));
        receipt(second, 100, now.addDays(1 - now.day()));
    }

    void edit(const Record& record, const char* key, Json value) {
        Record changed = stored(record);
        changed.values[key] = std::move(value);
        db.putRecord(changed);
    }

    Record site, buyer, first, second, spare, paid;
};

TEST_F(SalesIndexTest, AChangeAfterABuildShowsInTheNextBuild) {
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a new receipt", [&] { receipt(first, 300, now); }},
        {"a receipt's amount", [&] { edit(paid, "amount", 900); }},
        {"a receipt moved to another booking", [&] { edit(paid, "booking", text(second.id)); }},
        {"a receipt removed", [&] { db.removeRecord(paid); }},
        {"a booking cancelled", [&] { edit(second, "status", "Cancelled"); }},
        {"a booking's price", [&] { edit(first, "price", 5000); }},
        {"a booking removed", [&] { db.removeRecord(second); }},
        {"a new booking", [&] { lateBooking(spare, buyer, 700, 95); }},
        {"a later day", [&] { morvane::testing::setTestToday(now.addDays(60)); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        db = RecordDatabase();
        morvane::testing::setTestToday(now);
        populate();
        const Shown before = shown(db);
        ASSERT_EQ(shown(db), before); // built twice from what the first build gathered
        change();
        const Shown after = shown(db);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, shownAfresh(db));
    }
}

// A copied table keeps its mutation count, so a copy shares what was gathered for the original; what is kept
// must hold for the copy's own records, and a change to either must not reach the other.
TEST_F(SalesIndexTest, ACopiedDatabaseAndItsOriginalStaySeparate) {
    const Shown original = shown(db);
    auto copy = std::make_unique<RecordDatabase>();
    copy->tables = db.tables;
    EXPECT_EQ(shown(*copy), original);

    Record more = *copy->table(tables::payments).find(paid.id);
    more.values["amount"] = 1000;
    copy->putRecord(more);
    const Shown changed = shown(*copy);
    EXPECT_NE(changed, original);
    EXPECT_EQ(shown(db), original);

    // The original gone, the copy's figures still come from its own records.
    db = RecordDatabase();
    EXPECT_EQ(shown(*copy), changed);
    EXPECT_EQ(shown(*copy), shownAfresh(*copy));
}

// The dashboard prepared on another thread (as the loader does) and taken over here: what shows here then, and
// after each change, is what a build from nothing gives; what this thread kept before is replaced.
TEST_F(SalesIndexTest, ADashboardPreparedOnAnotherThreadIsTakenOverExactly) {
    std::vector<Record> bulk;
    for (int i = 0; i < 1200; ++i)
        bulk.push_back(Record{tables::payments, db.newRecordId(),
                              Json{{"booking", text((i % 2 ? first : second).id)},
                                   {"amount", 0.1 * (i % 7) + 1e-7 * i},
                                   {"date", testing::iso(now.addDays(-(i % 45)))}}});
    db.table(tables::payments).putAll(bulk);
    const auto afresh = [](RecordDatabase& database) {
        Shown result;
        std::thread([&] { result = shownAfresh(database); }).join();
        return result;
    };
    EXPECT_EQ(shown(db), afresh(db)); // this thread keeps parts of its own
    receipt(first, 0.3, now);
    std::function<void()> takeOver;
    std::thread([&] { takeOver = appDefinition().prepareLoaded(db); }).join();
    ASSERT_TRUE(takeOver);
    takeOver();
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"as prepared", [] {}},
        {"a receipt added", [&] { receipt(second, 0.7, now); }},
        {"a receipt's amount",
         [&] {
             Record changed = *db.table(tables::payments).atSlot(3);
             changed.values["amount"] = 42.125;
             db.putRecord(changed);
         }},
        {"a booking's price", [&] { edit(first, "price", 5000); }},
        {"a unit put on hold", [&] { edit(spare, "hold", "On hold"); }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        EXPECT_EQ(shown(db), afresh(db));
    }
}

// What each receipt adds is kept between builds and read again only for the receipts put since; the sums are
// added again in table order. Each step changes the tables further and the next build must equal one made on
// another thread (where nothing is kept) from the same records. The receipts span several blocks of slots, are
// loaded in one go (so they share one stamp) and have fractions whose sums depend on the order of adding.
TEST_F(SalesIndexTest, KeptReceiptsFollowEveryKindOfChange) {
    const Record third = lateBooking(unit(site, "4"), buyer, 90000, 200);
    const std::vector<Record> sold = {first, second, third};
    const auto bulkReceipt = [&](int i) {
        const QDate date = now.addDays(-(i % 97));
        Json values = {{"booking", text(sold[std::size_t(i) % 3].id)},
                       {"amount", 0.1 * (i % 13) + 1e-7 * i},
                       {"date", testing::iso(date)}};
        if (i % 50 == 0) values["date"] = "2024-06-31"; // a month key, but no readable date
        if (i % 71 == 0) values["booking"] = "gone";    // names no stored booking
        return Record{tables::payments, db.newRecordId(), std::move(values)};
    };
    std::vector<Record> bulk;
    for (int i = 0; i < 1300; ++i)
        bulk.push_back(bulkReceipt(i));
    db.table(tables::payments).putAll(bulk);

    const auto afresh = [](RecordDatabase& database) {
        Shown result;
        std::thread([&] { result = shownAfresh(database); }).join();
        return result;
    };
    const auto editReceipt = [&](std::size_t slot, const char* key, Json value) {
        Record changed = *db.table(tables::payments).atSlot(slot);
        changed.values[key] = std::move(value);
        db.putRecord(changed);
    };
    auto& receipts = db.table(tables::payments);
    morvane::TableMap beforeCompaction;
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"nothing changed", [] {}},
        {"a receipt added", [&] { receipt(second, 0.3, now); }},
        {"two more added",
         [&] {
             receipt(first, 0.7, now);
             receipt(third, 1e-9, daysAgo(40));
         }},
        {"an amount in the first block", [&] { editReceipt(5, "amount", 123.456); }},
        {"an amount in a later block", [&] { editReceipt(1100, "amount", 0.01); }},
        {"a receipt moved to another booking", [&] { editReceipt(700, "booking", text(third.id)); }},
        {"a receipt's date", [&] { editReceipt(800, "date", "2024-05-01"); }},
        {"a receipt removed", [&] { db.removeRecord(Record(*receipts.atSlot(600))); }},
        {"a receipt naming no booking",
         [&] {
             add(tables::payments, {{"booking", "nowhere"}, {"amount", 5.5}});
         }},
        {"a booking added", [&] { lateBooking(spare, buyer, 700, 95); }},
        {"a booking's price", [&] { edit(first, "price", 5000); }},
        {"the booking named by stray receipts added",
         [&] {
             Record gone = lateBooking(unit(site, "5"), buyer, 10, 3);
             db.removeRecord(gone);
             gone.id = QStringLiteral("gone");
             db.putRecord(gone);
         }},
        {"a booking removed", [&] { db.removeRecord(stored(second)); }},
        {"most receipts removed, the table compacted",
         [&] {
             beforeCompaction = receipts;
             const std::uint64_t movedAt = receipts.slotsMovedAt();
             for (std::size_t slot = 0; slot < receipts.slotCount() && receipts.size() > 400; ++slot)
                 if (const Record* gone = receipts.atSlot(slot); gone && slot % 5 != 0) db.removeRecord(Record(*gone));
             ASSERT_NE(receipts.slotsMovedAt(), movedAt);
         }},
        {"a receipt added after compaction", [&] { receipt(first, 2.5, now); }},
        {"the table restored from before compaction", [&] { receipts = beforeCompaction; }},
        {"the table loaded afresh",
         [&] {
             morvane::TableMap loaded;
             std::vector<Record> records = receipts.records();
             records.resize(records.size() / 2);
             loaded.putAll(std::move(records));
             receipts = std::move(loaded);
         }},
        {"a later day", [&] { morvane::testing::setTestToday(now.addDays(20)); }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        EXPECT_EQ(shown(db), afresh(db));
    }
}

// Enough bookings and receipts that reading the receipts, summarising the plans and describing the late bookings
// are each split over threads; what shows must be what one thread gives, to the bit. Some receipts name no stored
// booking, have their amount as text or a date that is not plain ASCII, and take the long ways on those threads.
TEST_F(SalesIndexTest, WorkSplitOverThreadsGivesWhatOneThreadGives) {
    std::vector<Record> units, bookings, receipts;
    for (int i = 0; i < 40; ++i)
        units.push_back(unit(site, QString::number(200 + i)));
    for (int i = 0; i < 9000; ++i) {
        Json values = {{"unit", text(units[std::size_t(i) % units.size()].id)},
                       {"client", text(buyer.id)},
                       {"date", testing::iso(daysAgo(30 + i % 400))},
                       {"price", 12000},
                       {"down", 0},
                       {"count", 12},
                       {"frequency", "Monthly"},
                       {"status", i % 50 == 0 ? "Cancelled" : "Active"},
                       {"number", "BK-" + std::to_string(1000 + i)}};
        bookings.push_back(Record{tables::bookings, db.newRecordId(), std::move(values)});
    }
    db.table(tables::bookings).putAll(bookings);
    for (int i = 0; i < 67000; ++i) {
        Json values = {{"booking", text(bookings[std::size_t(i * 7) % bookings.size()].id)},
                       {"amount", 100 + 0.01 * (i % 7)},
                       {"date", testing::iso(daysAgo(i % 500))}};
        if (i % 997 == 0) values["booking"] = "gone";
        if (i % 1000 == 3) values["amount"] = "250.5";
        if (i % 1500 == 7) values["date"] = "2024-\u0665-01";
        receipts.push_back(Record{tables::payments, db.newRecordId(), std::move(values)});
    }
    db.table(tables::payments).putAll(receipts);

    morvane::setSliceThreadLimit(1);
    const Shown alone = shownAfresh(db);
    morvane::setSliceThreadLimit(4);
    const Shown split = shownAfresh(db);
    morvane::setSliceThreadLimit(0);
    EXPECT_EQ(split, alone);
    EXPECT_GT(alone.overdueList.size(), 8000);
}

TEST_F(SalesIndexTest, ABookingBeingEditedIsSummarisedAsItStands) {
    const SalesIndex index(db);
    const PlanSummary kept = index.summary(stored(first), now);
    EXPECT_EQ(kept.overdue, 750);
    Record editing = stored(first);
    editing.values["price"] = 3000;
    const PlanSummary edited = index.summary(editing, now);
    EXPECT_EQ(edited.overdue, 2750);
    EXPECT_EQ(edited.received, 250);
    EXPECT_EQ(index.summary(stored(first), now).overdue, 750);
}

TEST_F(SalesIndexTest, ReceiptsNamingNoStoredBookingStillSum) {
    add(tables::payments, {{"booking", "gone"}, {"amount", 40}});
    add(tables::payments, {{"booking", "gone"}, {"amount", 2.5}});
    EXPECT_EQ(SalesIndex(db).received(QStringLiteral("gone")), 42.5);
    EXPECT_EQ(SalesIndex(db).received(QStringLiteral("never")), 0);
    EXPECT_EQ(SalesIndex(db).received(first.id), 250);
}

} // namespace
} // namespace brackwell
