#pragma once
// The business the in-memory benchmarks run on, put straight into a database: projects, units, clients, dealers,
// bookings and receipts in the sizes a benchmark states. A plain business has every booking active and monthly
// and its receipts dealt to the bookings in turn; a varied one draws dates, statuses, plans, prices and the
// booking of each receipt at random (with a fixed seed), so that some bookings are late, completed or cancelled.
#include <QDate>
#include <QString>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "brackwell/payment_plan.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/formatting.h"
#include "morvane_core/record_database.h"

namespace bench {

// Puts a record straight into the database, numbered with `prefix` when one is given; gives its id.
inline QString putBenchRecord(morvane::RecordDatabase& db, const QString& table, morvane::Json values,
                              const QString& prefix = {}) {
    if (!prefix.isEmpty())
        values[morvane::toUtf8(brackwell::fields::number)] = morvane::toUtf8(db.nextNumber(table, prefix));
    morvane::Record record{table, db.newRecordId(), std::move(values)};
    db.putRecord(record);
    return record.id;
}

struct SalesBusinessShape {
    int projects = 40;
    int units = 20000;
    int clients = 5000;
    int dealers = 50;
    int bookings = 20000;
    int receipts = 60000;
    bool varied = false;
    // Client names of both cases and out of order, so that a sorted list is not the insertion order.
    bool mixedCaseClients = false;
    // When above 0: the booking in the middle has this many receipts and one installment fewer, spread among the
    // others' receipts.
    int bigBookingReceipts = 0;
    // The day the varied business's dates count back from.
    QDate today{2026, 6, 15};
};

struct SalesBusiness {
    std::vector<QString> projects, units, clients, dealers, bookings;
    QString bigBooking;
};

inline SalesBusiness putSalesBusiness(morvane::RecordDatabase& db, const SalesBusinessShape& shape) {
    namespace t = brackwell::tables;
    using morvane::Json;
    using morvane::toUtf8;
    SalesBusiness made;
    std::mt19937 random(20260615);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto id = [](const std::vector<QString>& ids, int i) { return toUtf8(ids[std::size_t(i)]); };
    const auto date = [](const QDate& d) { return toUtf8(morvane::isoDateText(d)); };
    const QDate start(2024, 1, 1);

    for (int i = 0; i < shape.projects; ++i)
        made.projects.push_back(putBenchRecord(
            db, t::projects,
            {{"name", "Project " + std::to_string(i)}, {"location", "Ring Road"}, {"type", "Housing society"}}));
    std::vector<double> unitPrices;
    for (int i = 0; i < shape.units; ++i) {
        unitPrices.push_back(shape.varied ? 1000000 + (i % 7) * 250000 : 2500000 + i * 10);
        made.units.push_back(putBenchRecord(db, t::units,
                                            {{"project", id(made.projects, i % shape.projects)},
                                             {"number", std::to_string(100 + i)},
                                             {"type", shape.varied && i % 3 == 0 ? "Flat" : "Plot"},
                                             {"block", "Block " + std::to_string(i % 12)},
                                             {"size", "5 marla"},
                                             {"price", unitPrices.back()},
                                             {"hold", shape.varied && i % 40 == 0 ? "On hold" : "Open for sale"}}));
    }
    for (int i = 0; i < shape.clients; ++i) {
        const std::string name = shape.mixedCaseClients
                                     ? (i % 2 ? "client " : "Client ") + std::to_string((i * 7919) % shape.clients)
                                     : "Client " + std::to_string(i);
        made.clients.push_back(
            putBenchRecord(db, t::clients, {{"name", name}, {"phone", "0300" + std::to_string(1000000 + i)}}));
    }
    for (int i = 0; i < shape.dealers; ++i)
        made.dealers.push_back(putBenchRecord(db, t::dealers,
                                              {{"name", "Dealer " + std::to_string(i)},
                                               {"agency", "Agency"},
                                               {"commission", shape.varied ? 1 + (i % 5) * 0.5 : 2}}));

    const char* statuses[] = {"Active", "Active", "Active", "Active",    "Active",
                              "Active", "Active", "Active", "Completed", "Cancelled"};
    const char* frequencies[] = {"Monthly", "Monthly", "Monthly", "Quarterly", "Weekly"};
    const int counts[] = {12, 24, 36};
    // In the varied business nine in ten units are booked once; the other bookings, cancelled, land on units
    // booked already.
    const int onceBooked = shape.bookings * 9 / 10;
    const int big = shape.bigBookingReceipts > 0 ? shape.bookings / 2 : -1;
    std::vector<double> bookingPrices;
    for (int i = 0; i < shape.bookings; ++i) {
        Json values;
        if (shape.varied) {
            const int unit = i < onceBooked ? i % shape.units : pick(std::min(onceBooked, shape.units));
            const double price = unitPrices[std::size_t(unit)];
            values = {{"unit", id(made.units, unit)},
                      {"client", id(made.clients, pick(shape.clients))},
                      {"dealer", i % 3 ? Json(id(made.dealers, pick(shape.dealers))) : Json(nullptr)},
                      {"date", date(brackwell::addMonths(shape.today, -1 - pick(36)))},
                      {"price", price},
                      {"down", price / 5},
                      {"count", counts[pick(3)]},
                      {"frequency", frequencies[pick(5)]},
                      {"status", i >= onceBooked ? "Cancelled" : statuses[pick(10)]}};
        } else {
            values = {{"unit", id(made.units, i % shape.units)},
                      {"client", id(made.clients, i % shape.clients)},
                      {"dealer", id(made.dealers, i % shape.dealers)},
                      {"date", date(start.addDays(i % 365))},
                      {"price", i == big ? 40000000 : 3000000},
                      {"down", 500000},
                      {"count", i == big ? shape.bigBookingReceipts - 1 : 36},
                      {"frequency", "Monthly"},
                      {"status", "Active"}};
        }
        bookingPrices.push_back(values["price"].get<double>());
        made.bookings.push_back(putBenchRecord(db, t::bookings, std::move(values), QStringLiteral("BK-")));
    }
    if (big >= 0) made.bigBooking = made.bookings[std::size_t(big)];

    int bigLeft = shape.bigBookingReceipts;
    const int bigEvery = shape.bigBookingReceipts > 0 ? std::max(1, shape.receipts / shape.bigBookingReceipts) : 0;
    for (int k = 0; k < shape.receipts; ++k) {
        Json values;
        if (shape.varied) {
            const int booking = pick(shape.bookings);
            const double price = bookingPrices[std::size_t(booking)];
            values = {{"booking", id(made.bookings, booking)},
                      {"amount", k % 12 == 0 ? price / 5 : std::floor(price / 40)},
                      {"date", date(shape.today.addDays(-pick(1100)))},
                      {"method", "Bank transfer"}};
        } else {
            // Dealt in turn: the first round is the down payments, each later round a month on.
            const bool toBig = bigLeft > 0 && k % bigEvery == 0;
            int booking = toBig ? big : k % shape.bookings;
            if (!toBig && booking == big) booking = (booking + 1) % shape.bookings;
            bigLeft -= toBig;
            const int round = k / shape.bookings;
            values = {{"booking", id(made.bookings, booking)},
                      {"amount", toBig        ? 99000
                                 : round == 0 ? 500000
                                              : 69444},
                      {"date", date(start.addDays(booking % 365 + 30 * round))},
                      {"method", "Bank transfer"},
                      {"ref", "TX" + std::to_string(k)}};
        }
        putBenchRecord(db, t::payments, std::move(values), QStringLiteral("RV-"));
    }
    return made;
}

} // namespace bench
