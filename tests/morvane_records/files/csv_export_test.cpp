/*
 * Checks the path from a table or a report to a CSV file, from the single cell up to the save
 * dialog. Cell and line encoding are tested as plain functions first; the table and report exports
 * are then compared with whole expected texts. The export actions are tasks, so they run through
 * runTask, and fake dialogs installed beforehand keep the file name and bytes they were handed.
 * The last test compares the sliced export with the direct one and cancels another through its
 * progress object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "morvane_records/csv_export.h"
#include "support/fake_file_dialogs.h"
#include "support/files_fixture.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

const QString bom = QString(QChar(0xFEFF));

} // namespace

TEST(CsvExport, EscapesCells) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        CsvValue value;
        QString text;
    };
    // Text that starts like a formula gets a leading apostrophe, except when it reads as a number:
    // -5 and +3.5 stay, while a lone - and +92 300 1234567 are marked. The mark goes in before the
    // quoting, so =A1,B1 becomes '=A1,B1 and is then wrapped for its comma. Doubles keep a decimal
    // point even when whole, and values that are not finite give an empty cell.
    const std::vector<Case> cases = {
        {nullptr, ""},
        {5, "5"},
        {-12, "-12"},
        {1500000.0, "1500000.0"},
        {0.0, "0.0"},
        {-12.0, "-12.0"},
        {0.5, "0.5"},
        {1250.75, "1250.75"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {123456789012345680000.0, "123456789012345680000.0"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {-2.5e-9, "-2.5e-9"},
        {nan, ""},
        {infinity, ""},
        {-infinity, ""},
        {true, "true"},
        {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-", "'-"},
        {"-5", "-5"},
        {"+3.5", "+3.5"},
        {"-Infinity", "-Infinity"},
        {"\t12", "\t12"},
        {"+92 300 1234567", "'+92 300 1234567"},
        {"\rx", "\"'\rx\""},
        {"Plot 12, Block A", "\"Plot 12, Block A\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=A1,B1", "\"'=A1,B1\""},
        {"a;b\tc", "a;b\tc"},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeCsvCell(c.value), c.text) << c.value.dump();
}

TEST(CsvExport, EncodesLinesWithTheByteOrderMarkAndRowsAsTheyAre) {
    // Rows are not fitted to the header: the empty row still gives its own line, and the fourth
    // cell of the last row is written although there are three headings.
    const QString text = encodeCsv({"A", "B", "C"}, {{1, "x"}, {}, {1.5, nullptr, "z", "extra"}});
    EXPECT_EQ(text, bom + "A,B,C\n1,x\n\n1.5,,z,extra\n");
    EXPECT_EQ(encodeCsv({"Only"}, {}), bom + "Only\n");
}

TEST(CsvExport, ExportsATableInInsertionOrderWithDisplayTexts) {
    morvane::testing::FilesApp app;
    app.put("projects", "p1", {{"name", "Acme Tower"}, {"city", "=cmd"}});
    app.put("bookings", "b1",
            {{"number", "BK-0001"},
             {"project", "p1"},
             {"client", "Ann, Lee"},
             {"price", 1500000},
             {"booked", "2024-03-05"},
             {"status", "Active"},
             {"paid", true},
             {"count", 2}});
    // The price is not a number and the count is missing, and both come out as 0.0, while the
    // missing status and toggle give empty cells.
    app.put("bookings", "b2", {{"number", "BK-0002"}, {"price", "abc"}});

    const QString bookings = tableCsv(*app.controller, app.table("bookings"));
    EXPECT_EQ(bookings,
              bom + "Number,Project,Client Name,Price,Booking Date,Status,Fully paid,Unit No,Count,Balance,Due\n"
                    "BK-0001,Acme Tower,\"Ann, Lee\",1500000.0,05 Mar 2024,Active,Yes,,2.0,750000.0,2024-04-05\n"
                    "BK-0002,,,0.0,,,,,0.0,0.0,\n");

    EXPECT_EQ(tableCsv(*app.controller, app.table("projects")), bom + "Name,City\nAcme Tower,'=cmd\n");
    EXPECT_EQ(tableCsv(*app.controller, app.table("clients")), bom + "Name,Phone,E-mail\n");
}

TEST(CsvExport, NamesFiles) {
    ReportDefinition report;
    // A run of characters outside a-z and 0-9 becomes one hyphen after lowercasing, at the ends
    // too: the two leading spaces give one hyphen, and so do the accented letter and the space
    // after it.
    const std::vector<std::pair<QString, QString>> titles = {
        {"Overdue by age", "overdue-by-age.csv"},
        {"Inventory by project", "inventory-by-project.csv"},
        {"Receipts (monthly)", "receipts-monthly-.csv"},
        {"  Caf\u00e9 2024", "-caf-2024.csv"},
    };
    for (const auto& [title, name] : titles) {
        report.title = title;
        EXPECT_EQ(reportCsvFileName(report), name);
    }
    morvane::testing::FilesApp app;
    EXPECT_EQ(tableCsvFileName(app.table("bookings")), "bookings.csv");
}

TEST(CsvExport, ExportActionsHandTheBytesToTheSaveDialog) {
    auto dialogs = morvane::testing::installFakeFileDialogs();
    morvane::testing::FilesApp app;
    app.put("projects", "p1", {{"name", "\u00c9toile"}});
    runTask(exportTableCsv(*app.controller, app.table("projects")));
    EXPECT_EQ(*dialogs->savedName, "projects.csv");
    EXPECT_EQ(*dialogs->savedBytes, QByteArray("\xEF\xBB\xBFName,City\n\xC3\x89toile,\n"));

    ReportDefinition report;
    report.title = "Overdue by age";
    ReportTable table;
    table.header = {"Month", "Count", "Amount"};
    // The totals follow the body rows, so with no rows set yet they come right after the header.
    table.totals = std::vector<Cell>{QString("Total"), 3.0, 2500.5};
    runTask(exportReportCsv(report, table));
    EXPECT_EQ(*dialogs->savedName, "overdue-by-age.csv");
    EXPECT_EQ(*dialogs->savedBytes, (bom + "Month,Count,Amount\nTotal,3.0,2500.5\n").toUtf8());

    // A count computed as a whole number is written without a decimal point; an amount always has one.
    table.rows = {{QDate(2024, 3, 5), 1.0, std::monostate{}}, {QString("2024-04"), 5LL, 1500000.0}};
    runTask(exportReportCsv(report, table));
    EXPECT_EQ(*dialogs->savedBytes,
              (bom + "Month,Count,Amount\n2024-03-05,1.0,\n2024-04,5,1500000.0\nTotal,3.0,2500.5\n").toUtf8());

    dialogs->cancelSave = true;
    // Without the reset the bytes of the export above would still be there and hide whether the
    // cancelled save wrote anything.
    dialogs->savedBytes.reset();
    EXPECT_FALSE(runTask(saveTextFile("x.csv", "a")));
    EXPECT_FALSE(dialogs->savedBytes.has_value());
    dialogs->cancelSave = false;
    EXPECT_TRUE(runTask(saveTextFile("x.csv", "a")));
}

TEST(CsvExport, TableExportInSlicesGivesTheSameBytesAndCancelledOffersNoFile) {
    auto dialogs = morvane::testing::installFakeFileDialogs();
    morvane::testing::FilesApp app;
    // Enough rows for several slices even on a fast machine.
    for (int i = 0; i < 20000; ++i)
        app.put("projects", QString::number(i),
                {{"name", "Project, \"" + std::to_string(i) + "\""}, {"city", "=Lahore"}});
    std::shared_ptr<WorkProgress> seen;
    const ShowLongWork watch = [&](const QString&, std::shared_ptr<WorkProgress> progress) {
        // Held past the end of the export so that its final progress can be read below.
        seen = progress;
        return std::shared_ptr<void>();
    };
    runTask(exportTableCsv(*app.controller, app.table("projects"), watch));
    ASSERT_TRUE(dialogs->savedBytes);
    EXPECT_EQ(*dialogs->savedBytes, tableCsv(*app.controller, app.table("projects")).toUtf8());
    ASSERT_TRUE(seen);
    EXPECT_GE(seen->permille(), 500);

    dialogs->savedBytes.reset();
    // The cancel comes from within the callback that announces the work, as soon as the caller
    // holds the progress object.
    const ShowLongWork cancelAtOnce = [](const QString&, std::shared_ptr<WorkProgress> progress) {
        progress->cancel();
        return std::shared_ptr<void>();
    };
    runTask(exportTableCsv(*app.controller, app.table("projects"), cancelAtOnce));
    EXPECT_FALSE(dialogs->savedBytes);
}
