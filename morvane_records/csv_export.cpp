/*
 * Turns tables and reports into CSV text and hands it to the file dialog. Both kinds of export
 * first become rows of JSON scalars, which encodeCsv joins into lines and escapeCsvCell renders
 * one by one. A table export gathers its rows in short slices on the database's thread, then
 * builds the text on a worker thread that sees only the gathered cells; each phase fills half of
 * the progress. A report arrives already computed and is encoded in one go on the calling thread.
 */
#include "morvane_records/csv_export.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <chrono>
#include <cmath>
#include <optional>

#include <qcoro/qcorotimer.h>

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_core/worker_thread.h"
#include "morvane_records/record_values.h"

namespace morvane {

namespace {

// Whether the text, with white space at both ends left out, reads as a floating-point number.
bool readsAsNumber(const QString& text) {
    // Compiled once and kept, as the test can run for many cells. It accepts "-3.5", "+.5", "12."
    // and "1e5", but not "-", "1,5" or "+49 30".
    static const QRegularExpression number(
        QStringLiteral(R"(^[+\-]?((\d+\.?\d*|\.\d+)([eE][+\-]?\d+)?|NaN|Infinity)$)"));
    return number.match(text.trimmed()).hasMatch();
}

// Spreadsheet programs may take a cell that begins with one of these characters as a formula
// instead of text.
bool startsLikeAFormula(const QString& text) {
    if (text.isEmpty()) return false;
    const char16_t first = text.front().unicode();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

// Numbers stay numbers, so escapeCsvCell writes them without the formula check or quotes. A cell
// holding none of the listed types becomes null and ends up as an empty cell.
CsvValue cellValue(const Cell& cell) {
    if (const auto* number = std::get_if<double>(&cell)) return *number;
    if (const auto* count = std::get_if<long long>(&cell)) return *count;
    if (const auto* text = std::get_if<QString>(&cell)) return toUtf8(*text);
    if (const auto* date = std::get_if<QDate>(&cell)) return toUtf8(isoDateText(*date));
    return nullptr;
}

bool isNumberLike(FieldType type) {
    return type == FieldType::number || type == FieldType::money || type == FieldType::percent;
}

void appendLine(QString& out, const CsvRow& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += u',';
        out += escapeCsvCell(cells[i]);
    }
    out += u'\n';
}

} // namespace

QString shortestDoubleText(double number) {
    // The usual shortest text of a number, marked as floating-point where it would read as a whole number.
    QString text = textForm(Json(number));
    // Negative zero compares equal to 0, so only signbit tells it apart; the next step makes it
    // "-0.0".
    if (std::signbit(number) && number == 0) text = QStringLiteral("-0");
    // A text of "5" becomes "5.0", while one with a point or an exponent already reads as
    // floating-point and stays as it is.
    if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

QString escapeCsvCell(const CsvValue& value) {
    if (value.is_null()) return QString();
    // Tested before the floating-point case and true for unsigned values too, so whole numbers
    // keep all their digits instead of passing through a double.
    if (value.is_number_integer()) return QString::fromStdString(value.dump());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? shortestDoubleText(number) : QString();
    }
    QString text = value.is_string() ? fromUtf8(value.get_ref<const std::string&>()) : valueText(value);
    // The apostrophe makes the cell plain text: "=A1" becomes "'=A1", while "-5" is a real number
    // and stays. It has to come before the quoting, or it would land outside the quotes and break
    // the cell.
    if (startsLikeAFormula(text) && !readsAsNumber(text)) text.prepend(u'\'');
    if (text.contains(u'"') || text.contains(u',') || text.contains(u'\r') || text.contains(u'\n')) {
        // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would
        // be doubled as well: a"b becomes "a""b".
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = u'"' + text + u'"';
    }
    return text;
}

QString encodeCsv(const CsvRow& header, const std::vector<CsvRow>& rows) {
    QString out;
    // The byte order mark, by which spreadsheet programs recognise the file as UTF-8 once the text
    // is encoded.
    out += QChar(0xFEFF);
    appendLine(out, header);
    // Progress goes on from the half where gathering stopped: 3000 rows report 3000, 4024 and 5048
    // of 6000.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        appendLine(out, rows[i]);
        // On a worker thread the second half of the export's progress.
        if ((i & 1023) == 0) workCheckpoint(qint64(rows.size() + i), 2 * qint64(rows.size()));
    }
    return out;
}

namespace {

// The header and rows of a table's export. The rows read the database, so they are gathered on its thread, in
// slices when the caller wants the event loop to run between them; a change to any table or to the settings
// between two slices starts the gathering again, so that the rows always show one state.
class TableCsvCells {
public:
    // The header's order, number, fields, list columns, has to match rowOf, since cells belong to
    // their headings by position alone. Controller and table are kept as references and must
    // outlive this object.
    TableCsvCells(AppController& appController, const TableDefinition& exported)
        : controller(appController), table(exported) {
        if (table.numberPrefix) header.push_back("Number");
        for (const FieldDefinition& field : table.fields)
            header.push_back(toUtf8(field.label));
        for (const ListColumn& column : table.listColumns)
            header.push_back(toUtf8(column.label));
    }

    // Gathers rows for about `budget` (none: to the end); true once every record's row is in hand.
    bool gather(std::optional<std::chrono::milliseconds> budget) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::uint64_t> now = stateSignature();
        // Also true on the first call, because the signature starts empty and stateSignature
        // returns at least two entries. Checking once per call is enough: gather does not suspend,
        // so the event loop cannot change the data within a slice.
        if (now != signature) {
            signature = std::move(now);
            rows.clear();
            cursor = 0;
        }
        RecordDatabase& database = controller.database;
        const TableMap& map = database.table(table.key);
        rows.reserve(map.size());
        for (; cursor < map.slotCount(); ++cursor) {
            // The clock is read only at every 64th slot, and before the slot is taken, so the
            // cursor stays on the first slot still to do and the next call resumes there.
            if (budget && (cursor & 63) == 0 && clock.elapsed() >= budget->count()) return false;
            // The cursor runs over slots, not records; a slot without a record adds no row, so
            // there may be fewer rows than slots.
            if (const Record* record = map.atSlot(cursor)) rows.push_back(rowOf(*record));
        }
        return true;
    }
    qint64 done() const { return qint64(cursor); }
    qint64 total() { return qint64(controller.database.table(table.key).slotCount()); }

    CsvRow header;
    std::vector<CsvRow> rows;

private:
    CsvRow rowOf(const Record& record) {
        RecordDatabase& database = controller.database;
        CsvRow row;
        row.reserve(header.size());
        if (table.numberPrefix) row.push_back(toUtf8(recordText(record, QStringLiteral("number"))));
        for (const FieldDefinition& field : table.fields) {
            if (isNumberLike(field.type))
                row.push_back(recordNumber(record, field.key));
            else
                row.push_back(toUtf8(fieldDisplayText(controller, record, field.key)));
        }
        // A column without a value function still gets a null cell, which keeps the later columns
        // under their headings.
        for (const ListColumn& column : table.listColumns)
            row.push_back(column.value ? cellValue(column.value(record, database)) : CsvValue());
        return row;
    }
    // Covers all tables, the settings and the language, not just the exported table, because
    // display texts and list columns are computed from the controller and the whole database.
    std::vector<std::uint64_t> stateSignature() {
        std::vector<std::uint64_t> state;
        for (const auto& [key, map] : controller.database.tables)
            state.push_back(map.mutationCount());
        state.push_back(qHash(fromUtf8(controller.database.settings.dump())));
        state.push_back(qHash(CurrentLanguage::instance().code()));
        return state;
    }

    AppController& controller;
    const TableDefinition& table;
    std::vector<std::uint64_t> signature;
    std::size_t cursor = 0;
};

} // namespace

QString tableCsv(AppController& controller, const TableDefinition& table) {
    TableCsvCells cells(controller, table);
    cells.gather(std::nullopt);
    return encodeCsv(cells.header, cells.rows);
}

CsvRow isoDateCells(const std::vector<Cell>& row) {
    CsvRow cells;
    cells.reserve(row.size());
    for (const Cell& cell : row)
        cells.push_back(cellValue(cell));
    return cells;
}

QString tableCsvFileName(const TableDefinition& table) { return table.key + QStringLiteral(".csv"); }

// Each run of characters other than a-z and 0-9 becomes one dash: "Sales & Tax 2024" gives
// "sales-tax-2024.csv" and "Größe" gives "gr-e.csv". A run at the end is kept, so "Profit (%)"
// gives "profit-.csv".
QString reportCsvFileName(const ReportDefinition& report) {
    const QString lower = report.title.toLower();
    QString name;
    bool inRun = false;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            name += c;
            inRun = false;
        } else if (!inRun) {
            name += u'-';
            inRun = true;
        }
    }
    return name + QStringLiteral(".csv");
}

QCoro::Task<bool> saveTextFile(QString fileName, QString text) {
    const std::optional<QString> place = co_await platform().fileDialogs->saveFile(fileName, text.toUtf8());
    co_return place.has_value();
}

// Controller and table are references used across suspensions, so the caller must keep both alive
// until the task ends.
QCoro::Task<void> exportTableCsv(AppController& controller, const TableDefinition& table, ShowLongWork showLongWork) {
    auto progress = std::make_shared<WorkProgress>();
    std::shared_ptr<void> shown =
        showLongWork ? showLongWork(translateText(QStringLiteral("Preparing the export…")), progress) : nullptr;
    // The cells on this thread in slices short enough for the window to keep answering between them.
    TableCsvCells cells(controller, table);
    while (!cells.gather(std::chrono::milliseconds(8))) {
        progress->report(cells.done(), 2 * cells.total());
        // Even a zero wait returns to the event loop, which is where a cancel or a change to the
        // data can come in; the first is checked right after, the second by the next gather.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (progress->cancelled()) co_return;
    }
    // Sets the bar to exactly half, also for a small table that was gathered in a single slice and
    // reported nothing before.
    progress->report(1, 2);
    // The text and its encoding on a worker thread; the cells are the worker's alone until it ends.
    QByteArray bytes;
    // The worker writes to bytes and reads cells by reference, both living in this coroutine's
    // frame, so the task must be awaited before either is used or goes away.
    std::function<void()> build = [&bytes, &cells] { bytes = encodeCsv(cells.header, cells.rows).toUtf8(); };
    try {
        QCoro::Task<void> building = runOnWorkerThread(std::move(build), progress);
        co_await std::move(building);
    } catch (const WorkCancelled&) {
    }
    shown.reset();
    // The flag decides, not the exception, so a cancel that comes after the text is finished still
    // ends the export without a file dialog.
    if (progress->cancelled()) co_return;
    co_await platform().fileDialogs->saveFile(tableCsvFileName(table), bytes);
}

QCoro::Task<void> exportReportCsv(const ReportDefinition& report, const ReportTable& table) {
    const QString fileName = reportCsvFileName(report);
    CsvRow header;
    for (const QString& text : table.header)
        header.push_back(toUtf8(text));
    std::vector<CsvRow> rows;
    rows.reserve(table.rows.size() + 1);
    for (const auto& row : table.rows)
        rows.push_back(isoDateCells(row));
    // The totals, when the report has them, go last as an ordinary row; the reserve above leaves
    // room for it.
    if (table.totals) rows.push_back(isoDateCells(*table.totals));
    co_await saveTextFile(fileName, encodeCsv(header, rows));
}

} // namespace morvane
