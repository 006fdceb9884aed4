#pragma once

#include <qcoro/qcorotask.h>

#include "morvane_records/print/print_document.h"
#include "morvane_records/schema.h"

namespace morvane {

class AppController;

// The report's table as formatted texts, the same texts the screen shows; headings stay as the definition has them.
PrintTable reportToPrintTable(AppController& controller, const ReportTable& table);

// The report as a document: its own (English) title, dated today, with no number, totals box, note or signatures.
PrintDocument reportDocument(AppController& controller, const ReportDefinition& report, const ReportTable& table);

// Prints reportDocument through the print service.
QCoro::Task<void> printReport(AppController& controller, const ReportDefinition& report, const ReportTable& table);

} // namespace morvane
