/*
 * Fills a database with a small sample business: two projects, fourteen units, a dealer, and four
 * clients with a booking and receipts each. Records are inserted in the order of their references,
 * because each later one needs the id that insertRecord gave an earlier one. Dates are counted
 * back from today, so the bookings have the same age whenever the data is made.
 */
#include "brackwell/demo_data.h"

#include <cmath>

#include "brackwell/payment_plan.h"
#include "brackwell/sales_fields.h"
#include "morvane_records/record_changes.h"
#include "morvane_records/record_values.h"
#include "morvane_core/platform.h"

namespace brackwell {

using morvane::Json;
using morvane::Record;
using morvane::RecordDatabase;
using morvane::toUtf8;

namespace {

// Whole amounts are stored as JSON integers, so the documents read 4200000 rather than 4200000.0.
Json amountValue(double amount) {
    // Below 9e15 a double still holds every whole number exactly and the cast cannot overflow. NaN
    // fails the first test and infinity the second, so both stay doubles.
    if (std::floor(amount) == amount && std::fabs(amount) < 9e15) return Json(static_cast<long long>(amount));
    return Json(amount);
}

Json text(const QString& value) { return Json(toUtf8(value)); }

Json dateValue(const QDate& date) { return text(morvane::isoDateText(date)); }

struct DemoClient {
    const char* name;
    const char* phone;
    const char* idno;
};

// Made up for the sample business; they belong to nobody. The phone numbers lie in a range kept for fiction
// (555-0100 to 555-0199), so a reminder sent from the sample data cannot reach a real person.
constexpr DemoClient demoClients[] = {
    {"Ayesha Malik", "+1 202 555 0142", "35201-4829170-2"},
    {"Bilal Qureshi", "+1 202 555 0177", "35202-7361045-9"},
    {"Sana Rafiq", "+1 202 555 0118", "61101-2594738-4"},
    {"Usman Tariq", "+1 202 555 0193", "37405-9817263-1"},
};

} // namespace

// Does not look for existing records, so a second call on the same database adds a second set.
// Nothing is saved here; that is left to the caller.
void seedDemoData(RecordDatabase& database) {
    // Read once, so that every date is counted from the same day even if midnight passes
    // meanwhile.
    const QDate now = morvane::today();

    const Record projectOne =
        insertRecord(database, tables::projects,
                     {{"name", "Green Valley Housing"}, {"location", "Ring Road"}, {"type", "Housing society"}});
    const Record projectTwo =
        insertRecord(database, tables::projects,
                     {{"name", "Skyline Residency"}, {"location", "Main Boulevard"}, {"type", "Apartment building"}});

    std::vector<Record> units;
    // Plots 101 to 108 take places 0 to 7 of the list, which the booking loop relies on when it
    // picks units by position. Odd numbers are the smaller, cheaper size.
    for (int j = 1; j <= 8; ++j) {
        const bool odd = j % 2 == 1;
        units.push_back(insertRecord(database, tables::units,
                                     {{"project", text(projectOne.id)},
                                      {"number", text(QString::number(100 + j))},
                                      {"type", "Plot"},
                                      {"block", j <= 4 ? "A" : "B"},
                                      {"size", odd ? "5 marla" : "10 marla"},
                                      {"features", j == 1 ? "Corner" : ""},
                                      {"price", odd ? 4200000 : 7500000},
                                      {"hold", text(unitHolds::openForSale)}}));
    }
    // The number is the floor, a zero and the floor again: 101, 202, up to 606. Prices run from
    // 9,500,000 to 12,000,000. These units take places 8 to 13.
    for (int j = 1; j <= 6; ++j)
        units.push_back(insertRecord(database, tables::units,
                                     {{"project", text(projectTwo.id)},
                                      {"number", text(QString::number(j) + QLatin1Char('0') + QString::number(j))},
                                      {"type", j == 6 ? "Shop" : "Flat"},
                                      {"block", text(QStringLiteral("Floor ") + QString::number(j))},
                                      {"size", text(QString::number(900 + 100 * j) + QStringLiteral(" sq ft"))},
                                      {"price", 9000000 + 500000 * j},
                                      {"hold", text(unitHolds::openForSale)}}));

    const Record dealer = insertRecord(database, tables::dealers,
                                       {{"name", "Imran Qadir"}, {"agency", "Crescent Estates"}, {"commission", 2}});

    for (int j = 0; j <= 3; ++j) {
        const auto& made = demoClients[j];
        const Record client =
            insertRecord(database, tables::clients, {{"name", made.name}, {"phone", made.phone}, {"idno", made.idno}});
        // Picks places 0, 3, 6 and 9: plots 101, 104 and 107, then flat 202, priced 4,200,000,
        // 7,500,000, 4,200,000 and 10,000,000. No unit is booked twice.
        const Record& unit = units[std::size_t(3 * j)];
        const double price = morvane::recordNumber(unit, fields::price);
        // Gives bookings made 10, 8, 6 and 4 months ago.
        const QDate bookingDate = addMonths(now, 2 * j - 10);
        const Record booking = insertRecord(database, tables::bookings,
                                            {{"unit", text(unit.id)},
                                             {"client", text(client.id)},
                                             {"dealer", j % 2 == 0 ? text(dealer.id) : Json(nullptr)},
                                             {"date", dateValue(bookingDate)},
                                             {"price", amountValue(price)},
                                             {"down", amountValue(price / 4)},
                                             {"count", 24},
                                             {"frequency", text(frequencies::monthly)},
                                             {"status", text(bookingStatuses::active)}},
                                            QStringLiteral("BK-"));
        insertRecord(database, tables::payments,
                     {{"booking", text(booking.id)},
                      {"amount", amountValue(price / 4)},
                      {"date", dateValue(bookingDate)},
                      {"method", text(paymentMethods::payOrder)}},
                     QStringLiteral("RV-"));
        // Three quarters of the price over 24 months, matching the quarter paid down and the count
        // stored in the booking; change the three together. For 4,200,000 that is 3,150,000 / 24 =
        // 131,250. Rounding down keeps the amount whole for prices that do not divide evenly.
        const double installment = std::floor(price * 3 / 4 / 24);
        // Pays 8, 6, 4 and 2 installments, so in each booking the last receipt is dated about two
        // months ago and nothing follows it. The first booking has then received 1,050,000 down
        // plus 8 times 131,250, half its price.
        for (int k = 1; k <= 8 - 2 * j; ++k)
            insertRecord(database, tables::payments,
                         {{"booking", text(booking.id)},
                          {"amount", amountValue(installment)},
                          {"date", dateValue(addMonths(bookingDate, k))},
                          {"method", text(paymentMethods::bankTransfer)}},
                         QStringLiteral("RV-"));
    }
}

} // namespace brackwell
