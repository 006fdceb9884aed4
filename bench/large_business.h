/*
 * Builds each table in memory as a JSON array and then writes it as one document per table. Tables
 * are filled in order of dependence: projects before units, and units, clients and dealers before
 * the bookings that draw on them, then receipts and transfers, which point at bookings. Ids and
 * prices are kept in side vectors, so later rows refer to earlier ones by index. A single random
 * generator runs through the whole build, so adding, removing or reordering a draw changes the
 * rows after it.
 */
#pragma once
// A data folder of a firm with ten years of business, in the stored shape (the documents the application writes):
// 50,000 bookings and 500,000 receipts, and the other tables in proportion: 100 projects, 55,000 units, 40,000
// clients, 400 dealers, 2,500 transfers, with the settings and counters.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <random>
#include <string>
#include <vector>

#include "morvane_core/json.h"
#include "morvane_core/record_database.h"

namespace bench {

// Bookings, receipts and transfers draw rows by a remainder of these counts, and units do so for
// projects, so a table that others refer to needs at least one row.
struct LargeBusinessSize {
    int projects = 100;
    int units = 55000;
    int clients = 40000;
    int dealers = 400;
    int bookings = 50000;
    int receipts = 500000;
    int transfers = 2500;
};

// Writes the documents into `folder` (created if needed); the day the receipts end is `today`.
inline void writeLargeBusiness(const QString& folder, const QDate& today, LargeBusinessSize size = {}) {
    using morvane::Json;
    QDir().mkpath(folder);
    // The seed is fixed, so equal sizes give the same draws on each run; only the dates move with
    // `today`.
    std::mt19937 random(20260615);
    // Gives 0 to n - 1. The remainder is taken unsigned, so it can't be negative and is fit for an
    // index; n must be above 0.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    morvane::RecordDatabase ids; // only for its record ids
    std::int64_t micros = QDateTime(today.addYears(-10), QTime(9, 0)).toMSecsSinceEpoch() * 1000;
    // Steps the clock by 1,000 microseconds before each id, so no two ids share a time. The
    // default 648,000 rows span under eleven minutes from the start, so an id's time says nothing
    // about the row's own date.
    const auto newId = [&] { return morvane::toUtf8(ids.newRecordIdAt(micros += 1000)); };
    const auto date = [](const QDate& d) { return morvane::toUtf8(morvane::isoDateText(d)); };
    const auto number = [](const char* prefix, int n) {
        std::string digits = std::to_string(n);
        // Pads to four digits: 7 gives BK-0007, while 12345 stays whole. The check also keeps the
        // unsigned subtraction from wrapping on longer numbers.
        if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
        return prefix + digits;
    };
    // Opening write-only empties an existing file, so a second run into the same folder replaces
    // the documents.
    const auto write = [&](const QString& name, const Json& document) {
        QFile file(folder + "/" + name + ".json");
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(document.dump()));
    };
    // The id is set first, so `values` must not hold an "id" of its own, which would replace it.
    const auto withId = [](std::string id, Json values) {
        Json row = Json::object();
        row["id"] = std::move(id);
        for (auto& [key, value] : values.items())
            row[key] = value;
        return row;
    };

    Json projects = Json::array(), units = Json::array(), clients = Json::array(), dealers = Json::array(),
         bookings = Json::array(), receipts = Json::array(), transfers = Json::array();
    // Entry i belongs to row i of its table, so each loop must push exactly once per row.
    std::vector<std::string> projectIds, unitIds, clientIds, dealerIds, bookingIds;
    std::vector<double> unitPrices, bookingPrices;
    const char* places[] = {"Ring Road", "Canal Bank", "Airport Road", "GT Road", "Lake City"};
    for (int i = 0; i < size.projects; ++i) {
        projectIds.push_back(newId());
        projects.push_back(withId(projectIds.back(), {{"name", "Project " + std::to_string(i + 1)},
                                                      {"location", places[i % 5]},
                                                      {"type", i % 4 ? "Housing society" : "Apartments"}}));
    }
    const char* types[] = {"Plot", "Plot", "Flat", "Shop", "House"};
    for (int i = 0; i < size.units; ++i) {
        unitIds.push_back(newId());
        // Nine prices from 1,500,000 to 3,500,000: unit 10 gives 10 % 9 = 1, so 1,750,000.
        unitPrices.push_back(1500000 + (i % 9) * 250000);
        // Units go to the projects in turn: with 100 projects, unit 205 belongs to project index
        // 5, has number 305 and lies in Block B (205 % 12 = 1).
        units.push_back(withId(unitIds.back(), {{"project", projectIds[std::size_t(i % size.projects)]},
                                                {"number", std::to_string(100 + i)},
                                                {"type", types[i % 5]},
                                                {"block", "Block " + std::string(1, char('A' + i % 12))},
                                                {"size", i % 3 ? "5 marla" : "10 marla"},
                                                {"price", unitPrices.back()},
                                                {"hold", i % 40 == 0 ? "On hold" : "Open for sale"}}));
    }
    for (int i = 0; i < size.clients; ++i) {
        clientIds.push_back(newId());
        clients.push_back(withId(clientIds.back(), {{"name", "Client " + std::to_string(i + 1)},
                                                    {"father", "Father of client " + std::to_string(i + 1)},
                                                    {"idno", "35202-" + std::to_string(1000000 + i) + "-1"},
                                                    {"phone", "+92 300 " + std::to_string(1000000 + i)}}));
    }
    for (int i = 0; i < size.dealers; ++i) {
        dealerIds.push_back(newId());
        dealers.push_back(withId(dealerIds.back(), {{"name", "Dealer " + std::to_string(i + 1)},
                                                    {"agency", "Agency " + std::to_string(i % 40)},
                                                    {"phone", "+92 321 " + std::to_string(2000000 + i)},
                                                    {"commission", 1 + (i % 5) * 0.5}}));
    }
    // Repeated entries set the odds of an even draw: seven in ten active, two completed, one
    // cancelled.
    const char* statuses[] = {"Active", "Active", "Active",    "Active",    "Active",
                              "Active", "Active", "Completed", "Completed", "Cancelled"};
    const char* frequencies[] = {"Monthly", "Monthly", "Monthly", "Quarterly"};
    const int counts[] = {24, 36, 48, 60};
    for (int i = 0; i < size.bookings; ++i) {
        bookingIds.push_back(newId());
        // Each booking takes a unit of its own while units last, and only later ones draw a unit
        // already booked. By default the last 5,000 units stay unbooked.
        const std::size_t unit = std::size_t(i < size.units ? i : pick(size.units));
        const double price = unitPrices[unit];
        bookingPrices.push_back(price);
        bookings.push_back(withId(bookingIds.back(),
                                  {{"unit", unitIds[unit]},
                                   {"client", clientIds[std::size_t(pick(size.clients))]},
                                   {"dealer", i % 3 ? Json(dealerIds[std::size_t(pick(size.dealers))]) : Json(nullptr)},
                                   {"date", date(today.addDays(-pick(3650)))},
                                   {"price", price},
                                   {"down", price / 5},
                                   {"count", counts[pick(4)]},
                                   {"frequency", frequencies[pick(4)]},
                                   {"status", statuses[pick(10)]},
                                   {"number", number("BK-", i + 1)}}));
    }
    const char* methods[] = {"Cash", "Bank transfer", "Cheque", "Bank transfer"};
    for (int i = 0; i < size.receipts; ++i) {
        const std::size_t booking = std::size_t(pick(size.bookings));
        const double price = bookingPrices[booking];
        // Every twelfth receipt is a fifth of the price, the same as the down payment, and the
        // others a fortieth: 350,000 or 43,750 for a price of 1,750,000.
        Json values = {{"booking", bookingIds[booking]},
                       {"amount", i % 12 == 0 ? price / 5 : std::floor(price / 40)},
                       {"date", date(today.addDays(-pick(3650)))},
                       {"method", methods[i % 4]},
                       {"number", number("RV-", i + 1)}};
        // Index 2 of `methods` is the cheque, so this test must follow that array's order; other
        // receipts have no "ref" key at all.
        if (i % 4 == 2) values["ref"] = "CHQ-" + std::to_string(700000 + i);
        receipts.push_back(withId(newId(), std::move(values)));
    }
    for (int i = 0; i < size.transfers; ++i) {
        transfers.push_back(withId(newId(), {{"booking", bookingIds[std::size_t(pick(size.bookings))]},
                                             {"from", clientIds[std::size_t(pick(size.clients))]},
                                             {"to", clientIds[std::size_t(pick(size.clients))]},
                                             {"date", date(today.addDays(-pick(3650)))},
                                             {"fee", 25000}}));
    }
    write("projects.json", projects);
    write("units.json", units);
    write("bookings.json", bookings);
    write("payments.json", receipts);
    write("clients.json", clients);
    write("dealers.json", dealers);
    write("transfers.json", transfers);
    write("settings.json", Json{{"business", "Larkmoor Estates"},
                                {"address", "12 Mall Road, Lahore"},
                                {"phone", "+92 42 1234567"},
                                {"currency", "Rs"},
                                {"footer", "Thank you"},
                                {"decimals", 0}});
    // Numbering above starts at 1 without gaps, so each count is also the last number given out,
    // BK-50000 and RV-500000 by default.
    write("counters.json", Json{{"bookings", size.bookings}, {"payments", size.receipts}});
}

} // namespace bench
