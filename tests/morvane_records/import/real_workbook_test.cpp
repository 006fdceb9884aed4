/*
 * Reads finished workbook files from the test data folder and compares each resulting cell with
 * known text. Two tests stop at the rows of the sheet, while the last takes a file on through the
 * table reader and importRows into the app's database. The expected rows also pin how dates,
 * booleans, numbers and gaps between cells turn into text.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "morvane_records/import/import_file.h"
#include "morvane_records/import/import_rows.h"
#include "morvane_records/record_values.h"
#include "support/fake_platform.h"
#include "support/files_fixture.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

using namespace morvane;

// Workbooks written by LibreOffice Calc and by openpyxl (see tests/data/import/README.md).
namespace {

// A file that cannot be opened gives empty bytes, so a wrong name shows up as a failure in the
// test that reads it.
QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(LARKMOOR_TEST_DATA_DIR "/import/") + name);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// Rows may differ in length: dense() fills the gaps before the last cell with empty strings but
// does not pad the row to the header's width.
std::vector<QStringList> sheetRows(const QString& name) {
    std::vector<QStringList> rows;
    for (const SheetRow& row : XlsxWorkbookReader(fixture(name)))
        rows.push_back(row.dense());
    return rows;
}

} // namespace

TEST(RealWorkbooks, ReadsWhatLibreOfficeCalcWrites) {
    const std::vector<QStringList> units = {
        {"Unit No.", "Project", "Price", "Booked", "Note"},
        {"A-1", "Acme Tower", "1500000", "2024-03-05", "Corner, park facing"},
        {"A-2", "Acme Tower", "1250000.75", "2024-12-31"},
        // Calc read 05/03/2024 month first, as its English locale does, and wrote a date format of its own.
        {"B-7", "Bay View", "-300", "2024-05-03", "Say \"hi\""},
    };
    EXPECT_EQ(sheetRows("calc-units.xlsx"), units);

    const std::vector<QStringList> rich = {
        {"Name", "Booked", "Remark"},
        {"Acme Tower", "2024-03-05", "plain"},
        {"Bay View", "1999-12-31", "", "", "", "7"},
    };
    // The 7 stands in column F, so three empty strings must come between it and the date in column
    // B.
    EXPECT_EQ(sheetRows("calc-rich.xlsx"), rich);
}

TEST(RealWorkbooks, ReadsWhatOpenpyxlWrites) {
    const std::vector<QStringList> clients = {
        {"Name", "Phone", "Joined", "Due", "Amount", "Paid"},
        {"Ann Lee", "+92 300 1234567", "2024-03-05", "2024-12-31", "1250.5", "TRUE"},
        {"Bob", "", "2023-01-02", "", "300", "FALSE", "", "", "", "", "far right"},
        {"Cem", "0300", "2024-03-05", "5th March, 2024", "-12"},
    };
    EXPECT_EQ(sheetRows("openpyxl-clients.xlsx"), clients);
    // This workbook counts days from 1904, where 43894 is the same day that 45356 is when counting
    // from 1900. The second column holds the number without a date style and stays a number.
    EXPECT_EQ(sheetRows("openpyxl-1904.xlsx"), (std::vector<QStringList>{{"Date", "Serial"}, {"2024-03-05", "43894"}}));
}

TEST(RealWorkbooks, ImportsAWorkbookIntoATable) {
    // Comes before the app is built, since the check at the end expects exactly three records and
    // leftovers would upset it.
    morvane::testing::resetFakeSupportFolder();
    morvane::testing::FilesApp app;
    const ImportTable table = ImportFileReader(fixture("openpyxl-clients.xlsx"), "clients.xlsx");
    EXPECT_EQ(table.headerKeys, (QStringList{"name", "phone", "joined", "due", "amount", "paid"}));
    const ImportOutcome outcome = morvane::testing::runTask(importRows(*app.controller, app.table("clients"), table));
    // Four rows minus the header; Bob counts although he has no phone.
    EXPECT_EQ(outcome.stored, 3);
    QStringList phones;
    for (const Record& record : app.controller->database.recordsOf("clients"))
        phones << recordText(record, "name") + "/" + recordText(record, "phone");
    EXPECT_EQ(phones, (QStringList{"Ann Lee/+92 300 1234567", "Bob/", "Cem/0300"}));
}
