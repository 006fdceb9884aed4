// Import and export with the window open at 20,000 bookings and 60,000 receipts (window_business.h), a 1 ms timer
// probing the window throughout:
// - importing a 100,000-row workbook and a 200,000-row CSV of clients: the reading and parsing run on a worker
//   thread (goal: longest gap under 50 ms until the rows are read; the progress dialog shows when the reading lasts
//   past the dialog's delay); the records are then stored in one step on the window's thread, as before, and that
//   step's length is printed beside it (the documents are then written on the save thread);
// - exporting the 20,000 bookings and the 60,000 receipts: the cells in slices, the text on a worker thread (goal:
//   longest gap under 50 ms until the save dialog opens, the progress dialog shown); the bytes compared with
//   those of the export built in one go;
// - cancelling the CSV import while it reads: how long until it stopped, and that nothing was stored;
// each against the plain way: all of it on the window's thread, where the longest gap is the whole of the work.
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

// What each run saw, by benchmark name: medians are taken over the repetitions at the end.
std::map<std::string, std::vector<double>> seen;
void note(const std::string& name, const std::string& what, double value) { seen[name + " " + what].push_back(value); }

// Wraps the progress dialog: when the work ends (the handle goes) the probe's longest gap so far is taken and
// whether the dialog was up.
struct Watched {
    std::shared_ptr<void> dialog;
    UiProbe* probe;
    QWidget* window;
    double* gap;
    bool* shown;
    ~Watched() {
        *gap = probe->longestGapMs();
        const auto* shownDialog = window->findChild<QProgressDialog*>(QStringLiteral("workProgressDialog"));
        *shown = shownDialog && shownDialog->isVisible();
    }
};

ShowLongWork watched(Window& window, UiProbe& probe, double& gap, bool& shown) {
    const ShowLongWork real = progressDialogOn(window.list);
    return [=, &window, &probe, &gap, &shown](const QString& label, std::shared_ptr<WorkProgress> progress) {
        return std::shared_ptr<void>(
            std::make_shared<Watched>(Watched{real(label, std::move(progress)), &probe, &window.main, &gap, &shown}));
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
        double readGap = 0;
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
            readGap = probe.longestGapMs();
        } else {
            double readEnd = 0;
            const ShowLongWork shownOn = watched(window, probe, readGap, shown);
            const ShowLongWork timed = [&](const QString& label, std::shared_ptr<WorkProgress> progress) {
                struct End {
                    std::shared_ptr<void> inner;
                    QElapsedTimer* clock;
                    double* at;
                    ~End() { *at = double(clock->nsecsElapsed()) / 1e6; }
                };
                return std::shared_ptr<void>(
                    std::make_shared<End>(End{shownOn(label, std::move(progress)), &clock, &readEnd}));
            };
            morvane::testing::runTask(runImportAction(controller(), clients, show, timed));
            note(name, "store_ms", double(clock.nsecsElapsed()) / 1e6 - readEnd);
        }
        const double total = double(clock.nsecsElapsed()) / 1e6;
        probe.stop();
        state.SetIterationTime(readGap / 1000);
        note(name, "total_ms", total);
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
        state.SetIterationTime(clock.isValid() ? double(clock.nsecsElapsed()) / 1e9 : 0);
        note(name, "gap_ms", probe.stop());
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
        double gap = 0;
        bool shown = false;
        if (plain) {
            const QByteArray bytes = tableCsv(controller(), table).toUtf8();
            morvane::testing::runTask(platform().fileDialogs->saveFile(tableCsvFileName(table), bytes));
            gap = probe.longestGapMs();
        } else {
            morvane::testing::runTask(exportTableCsv(controller(), table, watched(window, probe, gap, shown)));
        }
        probe.stop();
        state.SetIterationTime(gap / 1000);
        note(name, "dialog", shown ? 1 : 0);
        note(name, "bytes", dialogs->savedBytes ? double(dialogs->savedBytes->size()) : -1);
        if (!plain && state.iterations() == 0)
            note(name, "equal", dialogs->savedBytes && *dialogs->savedBytes == tableCsv(controller(), table).toUtf8());
    }
}

void registerBenchmarks() {
    const auto common = [](benchmark::internal::Benchmark* b) {
        b->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    };
    const auto add = [&](const std::string& name, auto run, auto... arguments) {
        common(benchmark::RegisterBenchmark(name.c_str(), run, name, arguments...));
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

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Keeps the medians and prints every goal beside its figure after the usual report.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median") gaps[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-48s %-44s %s\n", "goal (medians of 3)", "figure", "plain: all on the window's thread");
        for (const FileCase& c : importCases) {
            const std::string ours = std::string("BM_Import/") + c.name + "/ours";
            const std::string plain = std::string("BM_Import/") + c.name + "/plain";
            char goal[96], figure[128], reference[128];
            std::snprintf(goal, sizeof goal, "import %s: reading, gap < 50 ms", c.name);
            std::snprintf(figure, sizeof figure, "gap %.1f ms %s, dialog %s", gap(ours),
                          met(gap(ours) >= 0 && gap(ours) < 50), value(ours, "dialog") > 0 ? "shown" : "NOT shown");
            std::snprintf(reference, sizeof reference, "gap %.0f ms", value(plain, "total_ms"));
            std::printf("%-48s %-44s %s\n", goal, figure, reference);
            std::snprintf(goal, sizeof goal, "import %s: storing and saving, one step", c.name);
            std::snprintf(figure, sizeof figure, "%.0f ms (no goal); %.0f rows stored, all %.0f ms",
                          value(ours, "store_ms"), value(ours, "stored"), value(ours, "total_ms"));
            std::snprintf(reference, sizeof reference, "%.0f rows stored", value(plain, "stored"));
            std::printf("%-48s %-44s %s\n", goal, figure, reference);
        }
        const std::string cancelled = "BM_ImportCancelled/csv_200000_rows";
        char figure[128];
        std::snprintf(figure, sizeof figure, "stopped %.0f ms after Cancel, %.0f stored %s", gap(cancelled),
                      value(cancelled, "stored"),
                      value(cancelled, "stored") == 0 && value(cancelled, "cancelled") > 0 ? "(met)" : "(NOT met)");
        std::printf("%-48s %-44s gap %.1f ms\n", "import cancelled: nothing stored", figure,
                    value(cancelled, "gap_ms"));
        for (const QString& table : exportTables) {
            const std::string ours = "BM_Export/" + table.toStdString() + "/ours";
            const std::string plain = "BM_Export/" + table.toStdString() + "/plain";
            char goal[96], reference[128];
            std::snprintf(goal, sizeof goal, "export %s: gap < 50 ms", table.toStdString().c_str());
            std::snprintf(figure, sizeof figure, "gap %.1f ms %s, dialog %s, bytes %s", gap(ours),
                          met(gap(ours) >= 0 && gap(ours) < 50), value(ours, "dialog") > 0 ? "shown" : "NOT shown",
                          value(ours, "equal") > 0 ? "equal" : "DIFFER");
            std::snprintf(reference, sizeof reference, "gap %.0f ms", gap(plain));
            std::printf("%-48s %-44s %s\n", goal, figure, reference);
        }
    }

private:
    static const char* met(bool yes) { return yes ? "(met)" : "(NOT met)"; }
    double gap(const std::string& name) {
        const auto found = gaps.find(name);
        return found == gaps.end() ? -1 : found->second;
    }
    static double value(const std::string& name, const std::string& what) { return median(seen[name + " " + what]); }
    std::map<std::string, double> gaps;
};

} // namespace

int main(int argc, char** argv) { return bench::runWindowBenchmarks<GoalReporter>(argc, argv, registerBenchmarks); }
