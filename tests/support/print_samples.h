/*
 * Fills a fresh database with the settings and records that a printed booking draws on. The
 * records are inserted in the order of their references: project, unit, client, booking, then
 * receipts, because each later one stores the id of an earlier one. Dates are counted from
 * `today()`, so the sample follows the platform clock.
 */
#pragma once

#include <QDate>
#include <cmath>

#include "brackwell/sales_fields.h"
#include "morvane_core/record_database.h"
#include "morvane_core/platform.h"
#include "morvane_records/record_changes.h"

// A small business with one booking of an Urdu-named client, for the printed documents: the tests, the benchmark
// and the sample renderer share it.
namespace morvane::testing {

// Owns the database together with copies of two of its records. `lastReceipt` stays a default
// record when no receipts are asked for.
struct PrintSample {
    RecordDatabase database;
    Record booking;
    Record lastReceipt;
};

inline Json sampleDate(const QDate& date) { return toUtf8(isoDateText(date)); }

// `receipts` counts the down payment; the rest pay one installment each, month by month.
inline PrintSample makePrintSample(int installments, int receipts) {
    using namespace brackwell;
    PrintSample sample;
    RecordDatabase& db = sample.database;
    db.settings = Json{{"business", "Harrow & Sons Developers"},
                       {"address", "Plot 14, Civic Centre, Johar Town, Lahore"},
                       {"phone", "+92 42 3578 1100"},
                       {"footer", "Meezan Bank, account 0101-4455-6677. Cheques payable to Harrow & Sons Developers."},
                       {"currency", "Rs"}};
    // The booking lies 14 months back, so the receipt with k = 14 is the first that can fall on
    // today.
    const QDate start = today().addMonths(-14);
    const Record project =
        insertRecord(db, tables::projects,
                     {{"name", "Green Valley Housing"}, {"location", "Ring Road"}, {"type", "Housing society"}});
    const Record unit = insertRecord(db, tables::units,
                                     {{"project", toUtf8(project.id)},
                                      {"number", "104"},
                                      {"type", "Plot"},
                                      {"block", "A"},
                                      {"size", "10 marla"},
                                      {"features", "Corner, park facing"},
                                      {"price", 7500000},
                                      {"hold", "Open for sale"}});
    // Right-to-left text, with non-Latin digits in the address, next to Latin text in the other
    // fields.
    const Record client = insertRecord(db, tables::clients,
                                       {{"name", "محمد عارف قریشی"},
                                        {"father", "عبدالرشید قریشی"},
                                        {"idno", "35202-1234567-1"},
                                        {"phone", "0300 1234567"},
                                        {"address", "مکان نمبر ۱۲، گلبرگ تھری، لاہور"}});
    // The same amount as the unit's price above; change both together.
    const double price = 7500000;
    const double down = 1875000;
    sample.booking = insertRecord(db, tables::bookings,
                                  {{"unit", toUtf8(unit.id)},
                                   {"client", toUtf8(client.id)},
                                   {"dealer", nullptr},
                                   {"date", sampleDate(start)},
                                   {"price", price},
                                   {"down", down},
                                   {"count", installments},
                                   {"frequency", "Monthly"},
                                   {"status", "Active"}},
                                  QStringLiteral("BK-"));
    // Rounded down to a whole amount: 36 installments give 156250 each, while 7 give 803571 and
    // leave 3 of the 5625000 over. The lower bound of 1 avoids dividing by zero when no
    // installments are asked for.
    const double installment = std::floor((price - down) / std::max(installments, 1));
    // Each pass overwrites `lastReceipt`, so the last one remains. Three receipts are the down
    // payment on the start date and installments one and two months later. Months are added to the
    // start, not to the previous receipt, so a start on 31 January gives the end of February and
    // then 31 March again.
    for (int k = 0; k < receipts; ++k)
        sample.lastReceipt = insertRecord(db, tables::payments,
                                          {{"booking", toUtf8(sample.booking.id)},
                                           {"amount", k == 0 ? down : installment},
                                           {"date", sampleDate(start.addMonths(k))},
                                           {"method", k == 0 ? "Pay order" : "Bank transfer"},
                                           {"ref", k == 0 ? "PO-88213" : ""}},
                                          QStringLiteral("RV-"));
    return sample;
}

} // namespace morvane::testing
