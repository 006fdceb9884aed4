#pragma once

#include <QString>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"
#include "morvane_core/worker_thread.h"
#include "morvane_records/schema.h"

// Comma-separated exports of tables and reports, as spreadsheet programs open them.
namespace morvane {

class AppController;

// One cell value: nothing (null), an integer, a floating-point number, a text or a boolean.
using CsvValue = Json;
using CsvRow = std::vector<CsvValue>;

// Byte-order mark, the header line, then one line per row; every line ends in "\n".
QString encodeCsv(const CsvRow& header, const std::vector<CsvRow>& rows);
// Numbers as they are; other texts with the formula guard and the quoting.
QString escapeCsvCell(const CsvValue& value);
// A double as its shortest text that reads back the same, always with a point or an exponent.
QString shortestDoubleText(double number);

QString tableCsv(AppController& controller, const TableDefinition& table);
// The row with every date replaced by its yyyy-MM-dd text.
CsvRow isoDateCells(const std::vector<Cell>& row);

QString tableCsvFileName(const TableDefinition& table);
// The title lower-cased, each run of characters other than a-z and 0-9 made one "-", then ".csv".
QString reportCsvFileName(const ReportDefinition& report);

// Neither export shows anything afterwards, whether the file was saved or the dialog cancelled. The table's export
// gathers its cells in slices between which the event loop runs and builds its text on a worker thread, shown by
// `showLongWork`; cancelled, it offers no file.
QCoro::Task<void> exportTableCsv(AppController& controller, const TableDefinition& table,
                                 ShowLongWork showLongWork = {});
QCoro::Task<void> exportReportCsv(const ReportDefinition& report, const ReportTable& table);
// True when the user saved the file, false when the dialog was cancelled.
QCoro::Task<bool> saveTextFile(QString fileName, QString text);

} // namespace morvane
