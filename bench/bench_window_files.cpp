// Import and export with the window open at 20,000 bookings and 60,000 receipts (window_business.h), a 1 ms timer
// probing the window throughout (bench/ui_probe.h):
// - importing a 100,000-row workbook and a 200,000-row CSV of clients, from the pick of the file until the rows
//   are stored and the window is idle again: the reading and parsing on a worker thread, then the storing (goal:
//   no freeze over 50 ms in all, the storing included; each step's freeze, and the time until stored, beside it);
// - exporting the 20,000 bookings and the 60,000 receipts: the cells in slices, the text on a worker thread (goal:
//   longest gap under 50 ms until the save dialog opens, the progress dialog shown); the bytes compared with
//   those of the export built in one go;
// - cancelling the CSV import while it reads: how long until it stopped, and that nothing was stored;
// each against the plain way: all of it on the window's thread, where the longest gap is the whole of the work.
// Medians of 5 runs.
#include <benchmark/benchmark.h>

#include <QProgressDialog>
#include <cstdio>
#include <map>

#include "bench/window_business.h"
#include "morvane_core/ui/work_progress_dialog.h"
#include "morvane_records/csv_export.h"
#include "morvane_records/import/import_file.h"
#include "morvane_records/import/import_rows.h"
#include "morvane_records/record_values.h"
#include "support/fake_file_dialogs.h"
#include "support/zip_builder.h"

using namespace bench;
using namespace morvane;

namespace {

const QByteArray& clientsCsv() {
    static const QByteArray csv = [] {
        QByteArray text = "Name,Phone,Notes\n";
        for (int i = 0; i < 200000; ++i)
            text += "Imported client " + QByteArray::number(i) + ",0321" + QByteArray::number(1000000 + i) +
                    ",\"Walk-in, Block " + QByteArray::number(i % 12) + "\"\n";
        return text;
    }();
    return csv;
}

const QByteArray& clientsWorkbook() {
    static const QByteArray workbook = [] {
        QByteArray rows = "<row><c t=\"inlineStr\"><is><t>Name</t></is></c><c t=\"inlineStr\"><is><t>Phone</t></is>"
                          "</c></row>";
        for (int i = 0; i < 100000; ++i)
            rows += "<row><c t=\"inlineStr\"><is><t>Imported client " + QByteArray::number(i) +
                    "</t></is></c><c t=\"inlineStr\"><is><t>0321" + QByteArray::number(1000000 + i) +
                    "</t></is></c></row>";
        return morvane::testing::simpleXlsx(rows);
    }();
    return workbook;
}

struct FileCase {
    const char* name;
    QString fileName;
    const QByteArray& (*bytes)();
    int rows;
};
const FileCase importCases[] = {{"xlsx_100000_rows", QStringLiteral("clients.xlsx"), clientsWorkbook, 100000},
                                {"csv_200000_rows", QStringLiteral("clients.csv"), clientsCsv, 200000}};
const QString exportTables[] = {t::bookings, t::payments};

// Wraps the progress dialog: when the work ends (the handle goes) the probe marks the stretch so far, and notes
// whether the dialog was up.
struct Watched {
    std::shared_ptr<void> dialog;
    UiProbe* probe;
    QWidget* window;
    UiFigures* stretch;
    bool* shown;
    ~Watched() {
        *stretch = probe->mark();
        const auto* shownDialog = window->findChild<QProgressDialog*>(QStringLiteral("workProgressDialog"));
        *shown = shownDialog && shownDialog->isVisible();
    }
};

ShowLongWork watched(Window& window, UiProbe& probe, UiFigures& stretch, bool& shown) {
    const ShowLongWork real = progressDialogOn(window.list);
    return [=, &window, &probe, &stretch, &shown](const QString& label, std::shared_ptr<WorkProgress> progress) {
        return std::shared_ptr<void>(std::make_shared<Watched>(
            Watched{real(label, std::move(progress)), &probe, &window.main, &stretch, &shown}));
    };
}

// Puts the clients table back as it was before an import.
struct ClientsKept {
    TableMap clients = controller().database.table(t::clients);
    std::vector<std::pair<QString, std::int64_t>> counters = controller().database.counters;
    ~ClientsKept() {
        RecordDatabase& db = controller().database;
        db.table(t::clients) = clients;
        db.counters = counters;
        db.changed.take();
    }
};

void BM_Import(benchmark::State& state, const std::string& name, const FileCase& c, bool plain) {
    auto dialogs = morvane::testing::installFakeFileDialogs();
    const TableDefinition& clients = tableByKey(controller().definition, t::clients);
    Window window(clientsEntry);
    for (auto _ : state) {
        state.PauseTiming();
        const ClientsKept kept;
        dialogs->pick(c.fileName, c.bytes());
        QApplication::processEvents();
        state.ResumeTiming();
        UiProbe probe;
        QElapsedTimer clock;
        probe.start();
        clock.start();
        UiFigures read;
        bool shown = false;
        QString message;
        const ShowMessage show = [&](const QString& text) { message = text; };
        if (plain) {
            try {
                std::optional<PickedFile> picked = morvane::testing::runTask(pickImportFile());
                morvane::testing::runTask(
                    importRows(controller(), clients, ImportFileReader(picked->bytes, picked->name)));
            } catch (const std::exception&) {
            }
        } else {
            morvane::testing::runTask(
                runImportAction(controller(), clients, show, watched(window, probe, read, shown)));
        }
        const double stored = double(clock.nsecsElapsed()) / 1e6;
        // The refresh of the open list after the save is part of what the import freezes.
        runUntilIdle(200);
        const UiFigures storing = probe.mark();
        const UiFigures all = probe.stop();
        state.SetIterationTime(all.longestGapMs / 1000);
        note(name, "gap", all.longestGapMs);
        note(name, "cpu", all.cpuMs);
        note(name, "read_gap", read.longestGapMs);
        note(name, "store_gap", storing.longestGapMs);
        note(name, "store_ms", stored - read.wallMs);
        note(name, "total_ms", stored);
        note(name, "dialog", shown ? 1 : 0);
        note(name, "stored", double(controller().database.table(t::clients).size() - kept.clients.size()));
    }
}

// Cancelled 100 ms into the reading, as the dialog's Cancel does it (the readings here end before the dialog would
// appear on a fast machine).
void BM_ImportCancelled(benchmark::State& state, const std::string& name, const FileCase& c) {
    auto dialogs = morvane::testing::installFakeFileDialogs();
    const TableDefinition& clients = tableByKey(controller().definition, t::clients);
    Window window(clientsEntry);
    for (auto _ : state) {
        const ClientsKept kept;
        dialogs->pick(c.fileName, c.bytes());
        QElapsedTimer clock;
        std::shared_ptr<WorkProgress> work;
        const ShowLongWork real = progressDialogOn(window.list);
        const ShowLongWork keep = [&](const QString& label, std::shared_ptr<WorkProgress> progress) {
            work = progress;
            return real(label, std::move(progress));
        };
        QTimer press;
        press.setSingleShot(true);
        press.setInterval(100);
        QObject::connect(&press, &QTimer::timeout, [&] {
            clock.start();
            if (work) work->cancel();
        });
        press.start();
        UiProbe probe;
        probe.start();
        QString message;
        morvane::testing::runTask(runImportAction(
            controller(), clients, [&](const QString& text) { message = text; }, keep));
        const double stopped = clock.isValid() ? double(clock.nsecsElapsed()) / 1e6 : 0;
        state.SetIterationTime(stopped / 1000);
        note(name, "stopped_ms", stopped);
        note(name, "gap", probe.stop().longestGapMs);
        note(name, "stored", double(controller().database.table(t::clients).size() - kept.clients.size()));
        note(name, "cancelled", clock.isValid() && message.isEmpty() ? 1 : 0);
    }
}

void BM_Export(benchmark::State& state, const std::string& name, const QString& tableKey, bool plain) {
    auto dialogs = morvane::testing::installFakeFileDialogs();
    const TableDefinition& table = tableByKey(controller().definition, tableKey);
    Window window(tableKey == t::bookings ? bookingsEntry : receiptsEntry);
    QApplication::processEvents();
    for (auto _ : state) {
        dialogs->savedBytes.reset();
        UiProbe probe;
        probe.start();
        UiFigures untilDialog;
        bool shown = false;
        if (plain) {
            const QByteArray bytes = tableCsv(controller(), table).toUtf8();
            morvane::testing::runTask(platform().fileDialogs->saveFile(tableCsvFileName(table), bytes));
            untilDialog = probe.mark();
        } else {
            morvane::testing::runTask(exportTableCsv(controller(), table, watched(window, probe, untilDialog, shown)));
        }
        probe.stop();
        const double gap = untilDialog.longestGapMs;
        state.SetIterationTime(gap / 1000);
        note(name, "gap", gap);
        note(name, "dialog", shown ? 1 : 0);
        note(name, "bytes", dialogs->savedBytes ? double(dialogs->savedBytes->size()) : -1);
        if (!plain && state.iterations() == 0)
            note(name, "equal", dialogs->savedBytes && *dialogs->savedBytes == tableCsv(controller(), table).toUtf8());
    }
}

void registerBenchmarks() {
    const auto add = [&](const std::string& name, auto run, auto... arguments) {
        benchmark::RegisterBenchmark(name.c_str(), run, name, arguments...)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    };
    for (const FileCase& c : importCases) {
        add(std::string("BM_Import/") + c.name + "/ours", BM_Import, c, false);
        add(std::string("BM_Import/") + c.name + "/plain", BM_Import, c, true);
    }
    add("BM_ImportCancelled/csv_200000_rows", BM_ImportCancelled, importCases[1]);
    for (const QString& table : exportTables) {
        add("BM_Export/" + table.toStdString() + "/ours", BM_Export, table, false);
        add("BM_Export/" + table.toStdString() + "/plain", BM_Export, table, true);
    }
}

std::string format(const char* pattern, double a, double b = 0, double c = 0, double d = 0) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

void printGoals() {
    for (const FileCase& c : importCases) {
        const std::string ours = std::string("BM_Import/") + c.name + "/ours";
        const std::string plain = std::string("BM_Import/") + c.name + "/plain";
        const bool allStored = noted(ours, "stored") == c.rows && noted(plain, "stored") == c.rows;
        printNotedGoal(std::string("import ") + c.name + ", storing too: freeze", ours, "gap", 50,
                       format("%.0f ms (stored in %.0f ms)", noted(plain, "gap"), noted(plain, "total_ms")) +
                           format("; ours: reading %.1f ms, storing %.1f ms; stored in %.0f ms (the storing %.0f ms)",
                                  noted(ours, "read_gap"), noted(ours, "store_gap"), noted(ours, "total_ms"),
                                  noted(ours, "store_ms")) +
                           format("; UI CPU %.0f ms; dialog ", noted(ours, "cpu")) +
                           (noted(ours, "dialog") > 0 ? "shown" : "not shown") +
                           (allStored ? "; every row stored" : "; MISMATCH: rows missing"));
    }
    const std::string cancelled = "BM_ImportCancelled/csv_200000_rows";
    const bool nothingStored = noted(cancelled, "stored") == 0 && noted(cancelled, "cancelled") > 0;
    std::printf("%-56s stopped %.0f ms after Cancel, %.0f stored, longest freeze %.1f ms: %s\n",
                "import cancelled: nothing stored", noted(cancelled, "stopped_ms"), noted(cancelled, "stored"),
                noted(cancelled, "gap"), nothingStored ? "goal met" : "goal missed");
    for (const QString& table : exportTables) {
        const std::string ours = "BM_Export/" + table.toStdString() + "/ours";
        const std::string plain = "BM_Export/" + table.toStdString() + "/plain";
        printNotedGoal("export " + table.toStdString() + ": freeze until the save dialog", ours, "gap", 50,
                       format("%.0f ms", noted(plain, "gap")) +
                           (noted(ours, "dialog") > 0 ? "; dialog shown" : "; dialog NOT shown") +
                           (noted(ours, "equal") > 0 ? "; bytes equal" : "; MISMATCH: bytes differ"));
    }
}

} // namespace

int main(int argc, char** argv) { return bench::runWindowBenchmarks(argc, argv, registerBenchmarks, printGoals); }
