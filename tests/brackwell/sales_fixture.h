/*
 * Builds linked sales records for tests in an empty in-memory database, with the clock held on one
 * day. Records refer to each other by id, so a test adds a project, then a unit in it, then a
 * client and a booking of that unit, then receipts against the booking. The builders all go
 * through one insert step and return the record by value, which does not follow later edits, so
 * the current state has to be read back from the database.
 */
#pragma once

#include <QDate>
#include <QString>
#include <gtest/gtest.h>
#include <optional>

#include "brackwell/demo_data.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/json.h"
#include "morvane_core/record_database.h"
#include "morvane_records/record_changes.h"
#include "morvane_records/record_values.h"
#include "morvane_records/schema.h"
#include "support/fake_platform.h"
#include "support/qt_printers.h"

namespace brackwell::testing {

using morvane::Json;
using morvane::Record;

inline Json text(const QString& value) { return Json(morvane::toUtf8(value)); }
inline Json iso(const QDate& date) { return text(morvane::isoDateText(date)); }

// A database and a fixed today (a Saturday in June of a leap year), so every date in a test is stated relative
// to a day that never moves.
class SalesTest : public ::testing::Test {
protected:
    // A derived fixture that overrides this must call it before adding records, or dates would be
    // read against the real day.
    void SetUp() override { morvane::testing::setTestToday(now); }
    // The clock belongs to the process-wide platform, so it is put back for the tests that run
    // afterwards.
    void TearDown() override { morvane::platform().clock = morvane::systemClockMicros; }

    QDate daysAgo(int days) const { return now.addDays(-days); }

    Record add(const QString& table, Json values, const std::optional<QString>& prefix = std::nullopt) {
        return insertRecord(db, table, values, prefix);
    }

    Record project(const QString& name = QStringLiteral("Green Valley Housing"), const QString& location = {}) {
        return add(tables::projects, {{"name", text(name)}, {"location", text(location)}});
    }

    // The defaults give a unit that is open for sale at 1000. Two units in one test need different
    // numbers passed in if they are to be told apart.
    Record unit(const Record& project, const QString& number = QStringLiteral("101"), double price = 1000,
                const QString& hold = QStringLiteral("Open for sale"), const QString& type = QStringLiteral("Plot")) {
        return add(tables::units, {{"project", text(project.id)},
                                   {"number", text(number)},
                                   {"type", text(type)},
                                   {"price", price},
                                   {"hold", text(hold)}});
    }

    Record client(const QString& name = QStringLiteral("Ayesha Malik"), const QString& phone = {}) {
        return add(tables::clients, {{"name", text(name)}, {"phone", text(phone)}});
    }

    Record dealer(const QString& name, Json commission) {
        return add(tables::dealers, {{"name", text(name)}, {"agency", "Crescent"}, {"commission", commission}});
    }

    // A booking of the unit by the client; `extra` adds or replaces fields.
    Record booking(const Record& unit, const Record& client, double price, double down, double count, const QDate& date,
                   const QString& status = QStringLiteral("Active"), Json extra = Json::object()) {
        Json values = {{"unit", text(unit.id)},  {"client", text(client.id)},
                       {"date", iso(date)},      {"price", price},
                       {"down", down},           {"count", count},
                       {"frequency", "Monthly"}, {"status", text(status)}};
        // Applied last, so a field in `extra` wins over the argument for it: {"count", 6} replaces
        // the count passed in, and a key not yet present is added.
        for (const auto& [key, value] : extra.items())
            values[key] = value;
        return add(tables::bookings, values, QStringLiteral("BK-"));
    }

    Record receipt(const Record& booking, double amount, const QDate& date, Json extra = Json::object()) {
        Json values = {{"booking", text(booking.id)}, {"amount", amount}, {"date", iso(date)}};
        for (const auto& [key, value] : extra.items())
            values[key] = value;
        return add(tables::payments, values, QStringLiteral("RV-"));
    }

    // A booking of one unpaid item of `amount` due `days` days ago (a single "Balance" item on the booking date).
    Record lateBooking(const Record& unit, const Record& client, double amount, int days,
                       const QString& status = QStringLiteral("Active")) {
        // With nothing down and a count of 0 the whole amount falls due on the booking date: 1000
        // due 10 days ago is booked on 2024-06-05.
        return booking(unit, client, amount, 0, 0, daysAgo(days), status);
    }

    // Looks the record up again by table and id, so it shows edits made since. The record must
    // still be stored, as the lookup's result is dereferenced unchecked.
    const Record& stored(const Record& record) { return *db.table(record.tableKey).find(record.id); }

    QDate now{2024, 6, 15};
    morvane::RecordDatabase db;
};

} // namespace brackwell::testing

namespace brackwell {
using morvane::Record;
} // namespace brackwell
