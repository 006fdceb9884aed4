#pragma once

#include "morvane_core/record_database.h"

namespace brackwell {

// Adds a small sample business dated relative to today: 2 projects, 14 units, 1 dealer, 4 clients with a booking
// each, and 24 receipts.
void seedDemoData(morvane::RecordDatabase& database);

} // namespace brackwell
