#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "morvane_core/formatting.h"
#include "morvane_core/record_database.h"

namespace brackwell {

QString unitsAvailableValue(morvane::RecordDatabase& database, const morvane::MoneyFormatter& formatter);
QString unitsSoldOrBookedValue(morvane::RecordDatabase& database, const morvane::MoneyFormatter& formatter);
QString receivableValue(morvane::RecordDatabase& database, const morvane::MoneyFormatter& formatter);
QString overdueNowValue(morvane::RecordDatabase& database, const morvane::MoneyFormatter& formatter);
QString receivedThisMonthValue(morvane::RecordDatabase& database, const morvane::MoneyFormatter& formatter);

// Active bookings at least a day late, largest overdue amount first.
std::vector<const morvane::Record*> overdueBookingsList(morvane::RecordDatabase& database);

// Builds the dashboard's figures and list on this thread and takes what they keep here: the function given puts
// it on the thread that calls it, whose first dashboard then gathers nothing again (the loaded database's
// tables keep their mutation counts as they move).
std::function<void()> prepareDashboard(morvane::RecordDatabase& database);

bool isSameMonth(const std::optional<QDate>& date, const QDate& other);

} // namespace brackwell
