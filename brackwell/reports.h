#pragma once

#include <QString>

#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"

namespace brackwell {

morvane::ReportTable buildInventoryReport(morvane::RecordDatabase& database);
morvane::ReportTable buildOverdueByAgeReport(morvane::RecordDatabase& database);
morvane::ReportTable buildDealerCommissionsReport(morvane::RecordDatabase& database);
morvane::ReportTable buildMonthlyReceiptsReport(morvane::RecordDatabase& database);

// "1-30 days", "31-60 days", "61-90 days" or "90+ days"; each bound belongs to the lower bucket.
QString ageBucket(long long daysLate);

} // namespace brackwell
