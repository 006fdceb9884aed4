/*
 * Declares builders that turn a receipt or booking into a printable document, with plan figures
 * worked out from the database on each call.
 */
#pragma once

#include "morvane_core/record_database.h"
#include "morvane_records/print/print_document.h"

namespace brackwell {

morvane::PrintDocument buildReceiptVoucher(const morvane::Record& receipt, morvane::RecordDatabase& database);
morvane::PrintDocument buildAllotmentLetter(const morvane::Record& booking, morvane::RecordDatabase& database);
morvane::PrintDocument buildStatementOfAccount(const morvane::Record& booking, morvane::RecordDatabase& database);

} // namespace brackwell
