#include "brackwell/sales_index.h"

#include <gtest/gtest.h>

#include <functional>

#include "brackwell/dashboard_figures.h"
#include "brackwell/definition.h"
#include "brackwell/reports.h"
#include "brackwell/rules.h"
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
        result.overdueList.append(morvane::recordText(booking, fields::number));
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
