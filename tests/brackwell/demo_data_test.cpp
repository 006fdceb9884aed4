/*
 * Runs seedDemoData on the fixture's database and checks what lands there: record counts, running
 * numbers, dates, amounts and references. The stored bookings are then passed through the payment
 * plan, unit status and dashboard code, so a change to those rules shows up here too. The
 * expectations rest on insertion order, because records are picked out by index, and on the
 * fixture's day of 15 June 2024 unless a test sets another. The last test leaves the sample data
 * aside and checks how insertRecord stores values and hands out numbers.
 */
#include "brackwell/demo_data.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "brackwell/dashboard_figures.h"
#include "brackwell/payment_plan.h"
#include "brackwell/reminders.h"
#include "brackwell/rules.h"
#include "morvane_records/record_changes.h"
#include "sales_fixture.h"

namespace brackwell {
namespace {

using morvane::recordNumber;
using morvane::recordText;

class DemoDataTest : public testing::SalesTest {
protected:
    std::size_t count(const QString& table) { return db.table(table).size(); }
    QStringList numbers(const QString& table) {
        QStringList result;
        for (const auto& record : db.recordsOf(table))
            result.append(recordText(record, fields::number));
        return result;
    }
    // The receipt numbers of a booking, in table order.
    QStringList receiptNumbers(const Record& booking) {
        // Receipts are matched by the booking's id, not by its BK number, so the id is wrapped as
        // a JSON text to compare with the stored field.
        QStringList result;
        for (const auto& receipt :
             morvane::recordsWhere(db, tables::payments, fields::booking, testing::text(booking.id)))
            result.append(recordText(receipt, fields::number));
        return result;
    }
};

// Builds the expected receipt numbers, both ends included and padded to four digits: range(22, 24)
// gives "RV-0022 RV-0023 RV-0024". Joined into one string, a whole run is compared at once.
QString range(int first, int last) {
    QStringList result;
    for (int n = first; n <= last; ++n)
        result.append(QStringLiteral("RV-%1").arg(n, 4, 10, QLatin1Char('0')));
    return result.join(QLatin1Char(' '));
}

TEST_F(DemoDataTest, FillsAnEmptyDatabaseWithNumberedRecords) {
    seedDemoData(db);
    EXPECT_EQ(count(tables::projects), 2u);
    EXPECT_EQ(count(tables::units), 14u);
    EXPECT_EQ(count(tables::dealers), 1u);
    EXPECT_EQ(count(tables::clients), 4u);
    EXPECT_EQ(count(tables::bookings), 4u);
    EXPECT_EQ(count(tables::payments), 24u);
    EXPECT_EQ(count(tables::transfers), 0u);
    EXPECT_EQ(numbers(tables::bookings), (QStringList{"BK-0001", "BK-0002", "BK-0003", "BK-0004"}));

    const auto bookings = db.recordsOf(tables::bookings);
    // Each booking has one down payment receipt plus its paid installments: 1+8, 1+6, 1+4 and 1+2
    // make runs of 9, 7, 5 and 3, which add up to the 24 payments above. The runs do not
    // interleave, so a booking's receipts must be inserted before the next booking's.
    const QString expectedReceipts[] = {range(1, 9), range(10, 16), range(17, 21), range(22, 24)};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(receiptNumbers(bookings[j]).join(QLatin1Char(' ')), expectedReceipts[j]) << j;

    // Down payment first, then the installments on their due dates.
    const auto first = db.recordsOf(tables::payments);
    EXPECT_EQ(recordText(first[0], fields::method), QStringLiteral("Pay order"));
    EXPECT_EQ(recordNumber(first[0], fields::amount), 1050000);
    EXPECT_EQ(recordText(first[1], fields::method), QStringLiteral("Bank transfer"));
    EXPECT_EQ(recordNumber(first[1], fields::amount), 131250);
    EXPECT_EQ(recordText(first[1], fields::date), QStringLiteral("2023-09-15"));
}

TEST_F(DemoDataTest, TheFourBookings) {
    seedDemoData(db);
    struct Expected {
        const char* unit;
        double price, installment;
        int paid;
        bool dealer;
        const char* date;
    };
    // A quarter of the price is paid down and the rest is split over 24 months: 4,200,000 leaves
    // 3,150,000, or 131,250 a month. The dates lie 10, 8, 6 and 4 months before the fixture's day,
    // and the paid count is two less than those months.
    const Expected expected[] = {
        {"Plot 101, Green Valley Housing", 4200000, 131250, 8, true, "2023-08-15"},
        {"Plot 104, Green Valley Housing", 7500000, 234375, 6, false, "2023-10-15"},
        {"Plot 107, Green Valley Housing", 4200000, 131250, 4, true, "2023-12-15"},
        {"Flat 202, Skyline Residency", 10000000, 312500, 2, false, "2024-02-15"},
    };
    const auto bookings = db.recordsOf(tables::bookings);
    const auto dealer = db.recordsOf(tables::dealers).at(0);
    for (int j = 0; j < 4; ++j) {
        const auto& b = bookings[j];
        const auto& e = expected[j];
        EXPECT_EQ(unitLabel(bookingUnit(b, db), db), QString::fromUtf8(e.unit)) << j;
        EXPECT_EQ(recordNumber(b, fields::price), e.price) << j;
        EXPECT_EQ(recordNumber(b, fields::down), e.price / 4) << j;
        EXPECT_EQ(recordText(b, fields::date), QString::fromUtf8(e.date)) << j;
        EXPECT_EQ(recordText(b, fields::status), QStringLiteral("Active")) << j;
        EXPECT_EQ(recordText(b, fields::frequency), QStringLiteral("Monthly")) << j;
        EXPECT_EQ(recordNumber(b, fields::count), 24) << j;
        // A booking without a dealer must still hold the key, with null in it. Presence is
        // asserted first so that the lookup below never runs on a missing key.
        ASSERT_TRUE(b.values.contains("dealer")) << j;
        EXPECT_EQ(b.values["dealer"], e.dealer ? testing::text(dealer.id) : testing::Json(nullptr)) << j;

        const auto plan = planForBooking(b, db);
        // Item 0 is the down payment, so the first installment is item 1.
        EXPECT_EQ(plan.items[1].amount, e.installment) << j;
        // For the first booking this is 3,150,000 - 8 * 131,250 = 2,100,000. The sample amounts
        // are whole numbers, so exact comparison of doubles holds.
        EXPECT_EQ(planBalance(plan), e.price * 3 / 4 - e.paid * e.installment) << j;
        // One installment behind: the one due a month ago is open; the next falls due today.
        EXPECT_EQ(daysLate(plan, now), 31) << j;
        EXPECT_EQ(overdueAmount(plan, now), e.installment) << j;
        EXPECT_EQ(unitStatus(*bookingUnit(b, db), db), QStringLiteral("Booked")) << j;
    }
    // Four of the 14 units are booked, which leaves 10; the figure comes back as display text.
    EXPECT_EQ(unitsAvailableValue(db, {}), QStringLiteral("10"));
    EXPECT_EQ(overdueBookingsList(db).size(), 4u);
}

TEST_F(DemoDataTest, MadeUpPeopleAndUnits) {
    seedDemoData(db);
    QSet<QString> phones, idnos;
    // A plus sign and digits, then at least one more group of digits after a space.
    const QRegularExpression phone(QStringLiteral("^\\+\\d+( \\d+)+$"));
    const QRegularExpression idno(QStringLiteral("^\\d{5}-\\d{7}-\\d$"));
    for (const auto& c : db.recordsOf(tables::clients)) {
        EXPECT_EQ(recordText(c, fields::name).split(QLatin1Char(' ')).size(), 2);
        EXPECT_TRUE(phone.match(recordText(c, fields::phone)).hasMatch()) << recordText(c, fields::phone).toStdString();
        EXPECT_TRUE(idno.match(recordText(c, fields::idno)).hasMatch()) << recordText(c, fields::idno).toStdString();
        // Numbers kept for fiction, so a reminder from the sample data reaches nobody.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\\d{3}55501\\d\\d$"))
                        .match(phoneDigits(recordText(c, fields::phone)))
                        .hasMatch());
        // The sets drop duplicates, so a size of 4 after the loop proves that no two clients share
        // a phone or an id number.
        phones.insert(recordText(c, fields::phone));
        idnos.insert(recordText(c, fields::idno));
    }
    EXPECT_EQ(phones.size(), 4);
    EXPECT_EQ(idnos.size(), 4);

    const auto units = db.recordsOf(tables::units);
    QStringList two;
    // Indexes 8 to 13 are the second project's units, after the eight plots of the first. The
    // price is formatted with 'f' and no decimals because the default format would turn 9500000
    // into 9.5e+06.
    for (int j = 8; j < 14; ++j)
        two.append(recordText(units[j], fields::type) + QLatin1Char(' ') + recordText(units[j], fields::number) +
                   QLatin1Char('/') + recordText(units[j], fields::block) + QLatin1Char('/') +
                   recordText(units[j], fields::size) + QLatin1Char('/') +
                   QString::number(recordNumber(units[j], fields::price), 'f', 0));
    EXPECT_EQ(two, (QStringList{"Flat 101/Floor 1/1000 sq ft/9500000", "Flat 202/Floor 2/1100 sq ft/10000000",
                                "Flat 303/Floor 3/1200 sq ft/10500000", "Flat 404/Floor 4/1300 sq ft/11000000",
                                "Flat 505/Floor 5/1400 sq ft/11500000", "Shop 606/Floor 6/1500 sq ft/12000000"}));
    EXPECT_EQ(recordText(units[0], fields::features), QStringLiteral("Corner"));
    EXPECT_EQ(recordText(units[4], fields::block), QStringLiteral("B"));
    EXPECT_EQ(recordText(units[5], fields::size), QStringLiteral("10 marla"));
    // A unit without features lacks the key altogether, unlike the dealer of a booking, which is
    // stored as null.
    EXPECT_FALSE(units[9].values.contains("features"));
}

TEST_F(DemoDataTest, RunInJanuaryTheBookingsFallInThePreviousYear) {
    // Today has to be set before seeding, since the booking dates are counted back from it. Going
    // back 10, 8, 6 and 4 months from 31 January crosses the year, and the last one is clamped to
    // 30 September.
    morvane::testing::setTestToday(QDate(2025, 1, 31));
    seedDemoData(db);
    QStringList dates;
    for (const auto& b : db.recordsOf(tables::bookings))
        dates.append(recordText(b, fields::date));
    EXPECT_EQ(dates, (QStringList{"2024-03-31", "2024-05-31", "2024-07-31", "2024-09-30"}));
}

TEST_F(DemoDataTest, SeedingTwiceAddsASecondCopyWithTheNextNumbers) {
    seedDemoData(db);
    // Seeding does not look for earlier sample data; it carries on from the stored counters. The
    // fifth booking, at index 4, therefore starts at RV-0025, right after the 24 receipts of the
    // first copy.
    seedDemoData(db);
    EXPECT_EQ(count(tables::bookings), 8u);
    EXPECT_EQ(count(tables::payments), 48u);
    EXPECT_EQ(numbers(tables::bookings).last(), QStringLiteral("BK-0008"));
    EXPECT_EQ(numbers(tables::payments).last(), QStringLiteral("RV-0048"));
    EXPECT_EQ(receiptNumbers(db.recordsOf(tables::bookings)[4]).first(), QStringLiteral("RV-0025"));
}

TEST_F(DemoDataTest, InsertRecordCopiesValuesAndAllotsMissingNumbers) {
    testing::Json values = {{"amount", 5}};
    const auto numbered = insertRecord(db, tables::payments, values, QStringLiteral("RV-"));
    // Changing the caller's object after the insert must not reach the stored record, which still
    // has amount 5 below.
    values["amount"] = 6;
    EXPECT_EQ(stored(numbered).values, (testing::Json{{"amount", 5}, {"number", "RV-0001"}}));
    EXPECT_EQ(numbered, stored(numbered));
    // An empty number counts as missing and gets the next one, while a number that is already
    // filled in is kept.
    EXPECT_EQ(insertRecord(db, tables::payments, {{"number", ""}}, QStringLiteral("RV-")).values["number"], "RV-0002");
    EXPECT_EQ(insertRecord(db, tables::payments, {{"number", "RV-0100"}}, QStringLiteral("RV-")).values["number"],
              "RV-0100");
    // Only the two allotted numbers moved the counter; the given RV-0100 neither advanced it nor
    // made it jump.
    EXPECT_EQ(db.counter(tables::payments), 2);
    // Without a prefix no number is allotted and the key is not added.
    const auto plain = insertRecord(db, tables::transfers, {{"fee", 1}});
    EXPECT_FALSE(plain.values.contains("number"));
    EXPECT_NE(plain.id, numbered.id);
    // Payments took three inserts but is listed once. The counters document is listed too, because
    // the allotted numbers changed it.
    EXPECT_EQ(db.changed.list(), (QStringList{morvane::countersDocumentName, tables::payments, tables::transfers}));
}

} // namespace
} // namespace brackwell
