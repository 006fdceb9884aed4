// The dashboard's figures and lists and the four reports on a decade of records (bench/large_business.h), each
// builder timed on its own: the first build after the load, then after one new receipt, one changed receipt, one
// removed receipt and one changed booking. After every step each output is compared with that of a database
// loaded afresh from the same records, built the plain way in a thread of its own (nothing kept from before, no work
// split over threads).
// Figures are medians. Run: bench_sales_index [--quick] (a tenth of the sizes).
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "bench/run_folder.h"
#include "bench/ui_probe.h"
#include "brackwell/definition.h"
#include "brackwell/sales_fields.h"
#include "dashboard_outputs.h"
#include "large_business.h"
#include "morvane_core/database_loader.h"
#include "morvane_core/formatting.h"
#include "morvane_core/platform.h"

using namespace morvane;
using bench::DashboardOutputs;
using bench::median;

namespace {

const QDate benchToday(2026, 6, 15);

// Figures, then lists, then reports. The times from buildDashboardOutputs are matched to these
// names by position, so both must follow the same order.
QStringList builderNames() {
    const AppDefinition& d = brackwell::appDefinition();
    QStringList names;
    for (const auto& figure : d.dashboardFigures)
        names << figure.label;
    for (const auto& list : d.dashboardLists)
        names << list.title;
    for (const auto& report : d.reports)
        names << report.title;
    return names;
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is made, which picks its platform then; offscreen lets
    // the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Line buffering makes each finished step appear at once even when the output goes to a file
    // or pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";
    const int runs = quick ? 3 : 5;

    const std::int64_t noon = QDateTime(benchToday, QTime(12, 0)).toMSecsSinceEpoch() * 1000;
    platform().clock = [noon] { return noon; };
    bench::LargeBusinessSize size;
    if (quick) size = {10, 5500, 4000, 40, 5000, 50000, 250};
    const QString folder = bench::runSubfolder(QStringLiteral("sales-index")) + "/larkmoor";
    bench::writeLargeBusiness(folder, benchToday, size);
    DatabaseFiles files;
    files.settings = folder + "/settings.json.json";
    files.counters = folder + "/counters.json.json";
    // The table's key serves as both its name in the database and its file name.
    for (const TableDefinition& table : brackwell::appDefinition().tables)
        files.tables.emplace_back(table.key, folder + "/" + table.key + ".json.json");
    RecordDatabase db = loadDatabase(files).database;
    std::printf("data folder: %d bookings, %d receipts\n", size.bookings, size.receipts);

    const QStringList names = builderNames();
    bool allSame = true;
    // Compares one step's outputs with a fresh build of the same records. A mismatch clears
    // allSame for good, and a goal is met only if the time is below it and the outputs agree.
    const auto check = [&](const char* step, const DashboardOutputs& ours, double oursMs, double goalMs) {
        double plainMs = 0;
        const bool same = bench::sameOutputs(ours, bench::freshDashboardOutputs(db, &plainMs));
        std::printf("    plain (everything built from nothing, on one thread): %.1f ms; outputs %s\n", plainMs,
                    same ? "equal" : "DIFFER");
        if (!same) {
            allSame = false;
            std::printf("MISMATCH after %s\n", step);
        }
        if (goalMs <= 0) return; // the goals hold for the first build and a new receipt only
        char goal[16], plain[96];
        std::snprintf(goal, sizeof goal, "< %.0f", goalMs);
        std::snprintf(plain, sizeof plain, "%.1f ms (built from nothing, on one thread); outputs %s", plainMs,
                      same ? "equal" : "DIFFER");
        bench::printGoal((std::string("dashboard and four reports, ") + step).c_str(), oursMs, "ms", goal,
                         oursMs < goalMs && same, plain);
    };
    // Prints and returns the median of the runs' totals, not the sum of the builders' medians. For
    // two builders timed (1, 9), (2, 2) and (9, 1) the totals are 10, 4 and 10, so it gives 10,
    // although each builder's median is 2.
    const auto report = [&](const char* step, const std::vector<std::vector<double>>& laps) -> double {
        std::vector<double> totals;
        for (const auto& run : laps) {
            double sum = 0;
            for (double t : run)
                sum += t;
            totals.push_back(sum);
        }
        std::printf("%-28s %8.1f ms\n", step, median(totals));
        for (int i = 0; i < names.size(); ++i) {
            std::vector<double> each;
            for (const auto& run : laps)
                each.push_back(run[std::size_t(i)]);
            std::printf("    %-40s %8.1f ms\n", qPrintable(names[i]), median(each));
        }
        return median(totals);
    };

    {
        // Must come before any other build on db, since it measures the state just after loading.
        // There is only one run, so the medians are simply its times.
        std::vector<double> laps;
        const DashboardOutputs first = bench::buildDashboardOutputs(db, &laps);
        const double ms = report("first build", {laps});
        for (std::size_t i = 0; i < first.lists.size(); ++i)
            std::printf("    (list %zu: %zu records)\n", i, first.lists[i].size());
        for (std::size_t i = 0; i < first.reports.size(); ++i)
            std::printf("    (report %zu: %zu rows)\n", i, first.reports[i].rows.size());
        check("the first build", first, ms, 500);
    }

    auto& receipts = db.table(brackwell::tables::payments);
    auto& bookings = db.table(brackwell::tables::bookings);
    // Makes one change before each build, so no run repeats work on unchanged data. The changes
    // add up over the runs, so comparing only the last outputs covers them all.
    const auto step = [&](const char* name, double goalMs, const std::function<void(int)>& change) {
        std::vector<std::vector<double>> laps;
        DashboardOutputs last;
        for (int i = 0; i < runs; ++i) {
            change(i);
            laps.emplace_back();
            // The pointer to the newest entry is used only during this call; the next emplace_back
            // may move the entries.
            last = bench::buildDashboardOutputs(db, &laps.back());
        }
        check(name, last, report(name, laps), goalMs);
    };
    step("after a new receipt", 100, [&](int) { db.putRecord(bench::newBenchReceipt(db)); });
    step("after a changed receipt", 0, [&](int i) {
        // Works on a copy and saves it as a whole. Every run takes another slot, which must hold a
        // record; the removals come later and start at slot 2000.
        Record receipt = *receipts.atSlot(std::size_t(1000 + i));
        receipt.values["amount"] = 1234.5 + i;
        // Moving the receipt to another booking means that both the booking it leaves and the one
        // it joins need new sums.
        receipt.values["booking"] = toUtf8(bookings.atSlot(std::size_t(20 + i))->id);
        db.putRecord(receipt);
    });
    step("after a removed receipt", 0,
         [&](int i) { db.removeRecord(Record(*receipts.atSlot(std::size_t(2000 + i)))); });
    step("after a changed booking", 0, [&](int i) {
        Record booking = *bookings.atSlot(std::size_t(300 + i));
        // The price differs in each run, 9999999 and then 10000000, and each goes to another
        // booking.
        booking.values["price"] = 9999999.0 + i;
        db.putRecord(booking);
    });
    std::printf("%s\n", allSame ? "every output equals a fresh build's" : "OUTPUTS DIFFER");
    // The exit code reports only whether the outputs matched; a missed time goal doesn't change
    // it.
    return allSame ? 0 : 1;
}
