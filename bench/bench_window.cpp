// The window at 20,000 bookings and 60,000 receipts (window_business.h). A 1 ms timer probes the window while
// each case runs, events and paints included; every list figure is the probe's longest gap, in milliseconds:
// - opening the bookings or receipts list, until its texts are gathered (goal: no frame over 50 ms);
// - the first keystroke in a list just opened, while its texts are still being gathered, until the search is done
//   and painted (goal: under 30 ms); a keystroke once they are gathered (the same goal);
// - a save that added a receipt, with the list open and searched: the save's notification, the refresh and the
//   repaint, until the list is idle again (goal: no frame over 50 ms); then the first keystroke after it (under
//   30 ms); and the first keystroke straight after the notification, before any pause;
// against the plain search that builds every display text at every keystroke. Also the dashboard's refresh after
// a save, and each of its figures and lists alone. Goals are printed beside the medians (and the worst run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "bench/window_business.h"
#include "morvane_records/record_values.h"
#include "morvane_records/ui/dashboard_screen.h"

using namespace bench;
using namespace morvane;

namespace {

struct ListCase {
    const char* name;
    int entry;
    QString table;
    QString shorter, longer; // typed by turns
};

const ListCase listCases[] = {
    {"bookings", bookingsEntry, t::bookings, QStringLiteral("bk-1"), QStringLiteral("bk-12")},
    {"receipts", receiptsEntry, t::payments, QStringLiteral("rv-1"), QStringLiteral("rv-12")},
};

bool listIdle(const Window& window) { return !window.list->isSearching() && !window.list->isGathering(); }

// Types the next text and runs the events until the search is done and painted; gives the probe's longest gap.
double typeAndWait(Window& window, const ListCase& c, bool& longer) {
    UiProbe probe;
    probe.start();
    window.search->setText(longer ? c.longer : c.shorter);
    longer = !longer;
    runEventsUntil([&] { return !window.list->isSearching(); });
    QApplication::processEvents();
    return probe.stop();
}

void settle(Window& window) {
    runEventsUntil([&] { return listIdle(window); });
}

void BM_ListOpen(benchmark::State& state, const ListCase& c) {
    for (auto _ : state) {
        Window window;
        QApplication::processEvents();
        UiProbe probe;
        probe.start();
        window.open(c.entry);
        runEventsUntil([&] { return listIdle(window); }, 100);
        state.SetIterationTime(probe.stop() / 1000);
    }
}

void BM_ListFirstKeystroke(benchmark::State& state, const ListCase& c) {
    for (auto _ : state) {
        Window window(c.entry);
        QApplication::processEvents();
        bool longer = true;
        state.SetIterationTime(typeAndWait(window, c, longer) / 1000);
    }
}

void BM_ListKeystroke(benchmark::State& state, const ListCase& c) {
    Window window(c.entry);
    settle(window);
    bool longer = false;
    for (auto _ : state)
        state.SetIterationTime(typeAndWait(window, c, longer) / 1000);
}

// The save's notification with the list open and searched, and the refresh and repaint it causes.
double saveAndPause(Window& window) {
    UiProbe probe;
    probe.start();
    addReceipt();
    emit controller().changed();
    runEventsUntil([&] { return listIdle(window); }, 50);
    return probe.stop();
}

void BM_ListAfterSave(benchmark::State& state, const ListCase& c) {
    Window window(c.entry);
    bool longer = false;
    typeAndWait(window, c, longer);
    settle(window);
    for (auto _ : state) {
        state.SetIterationTime(saveAndPause(window) / 1000);
    }
}

void BM_ListFirstKeystrokeAfterSave(benchmark::State& state, const ListCase& c) {
    Window window(c.entry);
    bool longer = false;
    typeAndWait(window, c, longer);
    settle(window);
    for (auto _ : state) {
        state.PauseTiming();
        saveAndPause(window);
        state.ResumeTiming();
        state.SetIterationTime(typeAndWait(window, c, longer) / 1000);
    }
}

// Straight after the notification and its first paint (whose frame BM_ListAfterSave holds): the refresh's search
// may still be running when the key comes.
void BM_ListKeystrokeRightAfterSave(benchmark::State& state, const ListCase& c) {
    Window window(c.entry);
    bool longer = false;
    typeAndWait(window, c, longer);
    settle(window);
    for (auto _ : state) {
        state.PauseTiming();
        addReceipt();
        emit controller().changed();
        QApplication::processEvents();
        state.ResumeTiming();
        state.SetIterationTime(typeAndWait(window, c, longer) / 1000);
        state.PauseTiming();
        settle(window);
        state.ResumeTiming();
    }
}

// What a keystroke would cost if it built every title and display text afresh.
void BM_ListSearchPlain(benchmark::State& state, const ListCase& c) {
    AppController& app = controller();
    const TableDefinition& listed = tableByKey(app.definition, c.table);
    const QString needle = c.longer;
    for (auto _ : state) {
        std::size_t hits = 0;
        app.database.table(c.table).forEach([&](const Record& record) {
            bool hit = recordTitle(app, &record).toLower().contains(needle);
            for (std::size_t i = 0; !hit && i < listed.fields.size(); ++i)
                hit = fieldDisplayText(app, record, listed.fields[i].key).toLower().contains(needle);
            hits += hit;
        });
        benchmark::DoNotOptimize(hits);
    }
}

void BM_DashboardRefreshAfterSave(benchmark::State& state) {
    Window window(dashboardEntry);
    for (auto _ : state) {
        state.PauseTiming();
        addReceipt();
        state.ResumeTiming();
        // The notification that ends every save: the root view refreshes every open page.
        emit controller().changed();
    }
}

// Each figure and list of the dashboard on its own, to show where a refresh spends its time.
void BM_DashboardPart(benchmark::State& state) {
    AppController& c = controller();
    const AppDefinition& d = c.definition;
    const auto part = static_cast<std::size_t>(state.range(0));
    const MoneyFormatter money = moneyFormatter(c);
    for (auto _ : state) {
        state.PauseTiming();
        addReceipt();
        state.ResumeTiming();
        if (part < d.dashboardFigures.size()) {
            benchmark::DoNotOptimize(d.dashboardFigures[part].value(c.database, money));
        } else {
            benchmark::DoNotOptimize(d.dashboardLists[part - d.dashboardFigures.size()].builder(c.database).size());
        }
    }
    state.SetLabel(part < d.dashboardFigures.size()
                       ? d.dashboardFigures[part].label.toStdString()
                       : d.dashboardLists[part - d.dashboardFigures.size()].title.toStdString());
}

struct Goal {
    std::string kind;
    const char* what;
    double limitMs;
};
const Goal goals[] = {
    {"BM_ListOpen", "opening the list: longest frame", 50},
    {"BM_ListFirstKeystroke", "first keystroke after opening", 30},
    {"BM_ListKeystroke", "keystroke, texts gathered", 30},
    {"BM_ListAfterSave", "after a save (notification, refresh, repaint)", 50},
    {"BM_ListFirstKeystrokeAfterSave", "first keystroke after a save and a pause", 30},
    {"BM_ListKeystrokeRightAfterSave", "first keystroke right after a save", 30},
};

void registerBenchmarks() {
    for (const ListCase& c : listCases) {
        const auto add = [&](const std::string& kind, void (*run)(benchmark::State&, const ListCase&), int iterations) {
            benchmark::RegisterBenchmark((kind + "/" + c.name).c_str(), run, c)
                ->UseManualTime()
                ->Iterations(iterations)
                ->Repetitions(5)
                ->ComputeStatistics("max",
                                    [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
        };
        add("BM_ListOpen", BM_ListOpen, 1);
        add("BM_ListFirstKeystroke", BM_ListFirstKeystroke, 1);
        add("BM_ListKeystroke", BM_ListKeystroke, 10);
        add("BM_ListAfterSave", BM_ListAfterSave, 2);
        add("BM_ListFirstKeystrokeAfterSave", BM_ListFirstKeystrokeAfterSave, 2);
        add("BM_ListKeystrokeRightAfterSave", BM_ListKeystrokeRightAfterSave, 2);
        benchmark::RegisterBenchmark((std::string("BM_ListSearchPlain/") + c.name).c_str(), BM_ListSearchPlain, c)
            ->Iterations(3)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_DashboardPart", BM_DashboardPart)
        ->DenseRange(0, 5)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_DashboardRefreshAfterSave", BM_DashboardRefreshAfterSave)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
}

// Keeps the medians and the worst runs and prints every goal beside its figure.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.aggregate_name.empty())
                times[run.run_name.function_name][run.aggregate_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-62s %-30s %s\n", "goal (longest gap of the 1 ms probe)", "median, worst of 5",
                    "plain search per keystroke (median)");
        for (const ListCase& c : listCases) {
            const double plain = value(std::string("BM_ListSearchPlain/") + c.name, "median");
            for (const Goal& goal : goals) {
                const std::string name = goal.kind + "/" + c.name;
                const double median = value(name, "median"), worst = value(name, "max");
                char label[96], figure[64], reference[48];
                std::snprintf(label, sizeof label, "%s %s: < %.0f ms", c.name, goal.what, goal.limitMs);
                if (median < 0) {
                    std::printf("%-62s did not run\n", label);
                    continue;
                }
                std::snprintf(figure, sizeof figure, "%.1f ms, %.1f ms %s", median, worst,
                              worst < goal.limitMs ? "(met)"
                                                   : (median < goal.limitMs ? "(met by the median)" : "(NOT met)"));
                std::snprintf(reference, sizeof reference, "%.0f ms", plain);
                std::printf("%-62s %-30s %s\n", label, figure, reference);
            }
        }
    }

private:
    double value(const std::string& name, const std::string& aggregate) {
        const auto found = times.find(name);
        if (found == times.end()) return -1;
        const auto at = found->second.find(aggregate);
        return at == found->second.end() ? -1 : at->second;
    }
    std::map<std::string, std::map<std::string, double>> times;
};

} // namespace

int main(int argc, char** argv) { return bench::runWindowBenchmarks<GoalReporter>(argc, argv, registerBenchmarks); }
