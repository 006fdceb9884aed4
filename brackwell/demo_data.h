#pragma once

#include <QString>
#include <optional>

#include "morvane_core/json.h"
#include "morvane_core/record_database.h"

namespace brackwell {

// Puts a new record into the table and marks it changed. With a prefix, a record without a number gets the
// table's next one. Applies no defaults, checks nothing, saves nothing: the caller saves afterwards.
morvane::Record insertRecord(morvane::RecordDatabase& database, const QString& tableKey, const morvane::Json& values,
                             const std::optional<QString>& numberPrefix = std::nullopt);

// Adds a small sample business dated relative to today: 2 projects, 14 units, 1 dealer, 4 clients with a booking
// each, and 24 receipts.
void seedDemoData(morvane::RecordDatabase& database);

} // namespace brackwell
