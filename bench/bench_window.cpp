// The window at 20,000 bookings and 60,000 receipts (window_business.h). A 1 ms timer probes the window while
// each case runs, events and paints included (bench/ui_probe.h); freezes are its longest gap, in milliseconds:
// - opening the bookings or receipts list, until its texts are gathered (goal: no frame over 50 ms);
// - the first keystroke in a list just opened, while its texts are still being gathered: the time until the
//   search is done and its results painted (goal: under 50 ms, and never slower than the plain filter) and its
//   longest freeze (under 30 ms); a keystroke once they are gathered (the same goals);
// - a save that added a receipt, with the list open and searched: the save's notification, the refresh and the
//   repaint, until the list is idle again (goal: no frame over 50 ms); then the first keystroke after it (under
//   30 ms); and the first keystroke straight after the notification, before any pause;
// against the plain filter that builds every display text at every keystroke. Also the dashboard's refresh after
// a save, and each of its figures and lists alone. Every figure is the median of its runs, the worst beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/window_business.h"
#include "morvane_records/record_values.h"
#include "morvane_records/ui/dashboard_screen.h"

using namespace bench;
using namespace morvane;

namespace {

struct ListCase {
    std::string name;
    int entry;
    QString table;
    QString shorter, longer; // typed by turns
};

const ListCase listCases[] = {
    {"bookings", bookingsEntry, t::bookings, QStringLiteral("bk-1"), QStringLiteral("bk-12")},
    {"receipts", receiptsEntry, t::payments, QStringLiteral("rv-1"), QStringLiteral("rv-12")},
};

bool listIdle(const Window& window) { return !window.list->isSearching() && !window.list->isGathering(); }

struct Keystroke {
    double paintedMs = 0; // from the key until the search is done and its results painted
    double gapMs = 0;     // the longest freeze meanwhile
};

// Types the next text and runs the events until the search is done and its results painted.
Keystroke typeAndWait(Window& window, const ListCase& c, bool& longer) {
    UiProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    window.search->setText(longer ? c.longer : c.shorter);
    longer = !longer;
    runEventsUntil([&] { return !window.list->isSearching(); });
    if (!runUntilPainted(window.list)) std::printf("MISMATCH: the results were never painted\n");
    const double painted = double(clock.nsecsElapsed()) / 1e6;
    return {painted, probe.stop().longestGapMs};
}

void noteKeystroke(benchmark::State& state, const std::string& name, const Keystroke& key) {
    state.SetIterationTime(key.paintedMs / 1000);
    note(name, "painted", key.paintedMs);
    note(name, "gap", key.gapMs);
}

void settle(Window& window) {
    runEventsUntil([&] { return listIdle(window); });
}

void BM_ListOpen(benchmark::State& state, const std::string& name, const ListCase& c) {
    for (auto _ : state) {
        Window window;
        QApplication::processEvents();
        UiProbe probe;
        probe.start();
        window.open(c.entry);
        runEventsUntil([&] { return listIdle(window); }, 100);
        const double gap = probe.stop().longestGapMs;
        state.SetIterationTime(gap / 1000);
        note(name, "gap", gap);
    }
}

void BM_ListFirstKeystroke(benchmark::State& state, const std::string& name, const ListCase& c) {
    for (auto _ : state) {
        Window window(c.entry);
        QApplication::processEvents();
        bool longer = true;
        noteKeystroke(state, name, typeAndWait(window, c, longer));
    }
}

void BM_ListKeystroke(benchmark::State& state, const std::string& name, const ListCase& c) {
    Window window(c.entry);
    settle(window);
    bool longer = false;
    for (auto _ : state)
        noteKeystroke(state, name, typeAndWait(window, c, longer));
}

// The save's notification with the list open and searched, and the refresh and repaint it causes.
double saveAndPause(Window& window) {
    UiProbe probe;
    probe.start();
    addReceipt();
    emit controller().changed();
    runEventsUntil([&] { return listIdle(window); }, 50);
    return probe.stop().longestGapMs;
}

void BM_ListAfterSave(benchmark::State& state, const std::string& name, const ListCase& c) {
    Window window(c.entry);
    bool longer = false;
    typeAndWait(window, c, longer);
    settle(window);
    for (auto _ : state) {
        const double gap = saveAndPause(window);
        state.SetIterationTime(gap / 1000);
        note(name, "gap", gap);
    }
}

void BM_ListFirstKeystrokeAfterSave(benchmark::State& state, const std::string& name, const ListCase& c) {
    Window window(c.entry);
    bool longer = false;
    typeAndWait(window, c, longer);
    settle(window);
    for (auto _ : state) {
        state.PauseTiming();
        saveAndPause(window);
        state.ResumeTiming();
        noteKeystroke(state, name, typeAndWait(window, c, longer));
    }
}

// Straight after the notification and its first paint (whose frame BM_ListAfterSave holds): the refresh's search
// may still be running when the key comes.
void BM_ListKeystrokeRightAfterSave(benchmark::State& state, const std::string& name, const ListCase& c) {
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
        noteKeystroke(state, name, typeAndWait(window, c, longer));
        state.PauseTiming();
        settle(window);
        state.ResumeTiming();
    }
}

// What a keystroke would cost if it built every title and display text afresh: the plain filter.
void BM_ListSearchPlain(benchmark::State& state, const std::string& name, const ListCase& c) {
    AppController& app = controller();
    const TableDefinition& listed = tableByKey(app.definition, c.table);
    const QString needle = c.longer;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::size_t hits = 0;
        app.database.table(c.table).forEach([&](const Record& record) {
            bool hit = recordTitle(app, &record).toLower().contains(needle);
            for (std::size_t i = 0; !hit && i < listed.fields.size(); ++i)
                hit = fieldDisplayText(app, record, listed.fields[i].key).toLower().contains(needle);
            hits += hit;
        });
        benchmark::DoNotOptimize(hits);
        note(name, "filter", double(clock.nsecsElapsed()) / 1e6);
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

void registerBenchmarks() {
    for (const ListCase& c : listCases) {
        const auto add = [&](const std::string& kind, auto run, int iterations) {
            const std::string name = kind + "/" + c.name;
            benchmark::RegisterBenchmark(name.c_str(), run, name, c)
                ->UseManualTime()
                ->Iterations(iterations)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
        };
        add("BM_ListOpen", BM_ListOpen, 1);
        add("BM_ListFirstKeystroke", BM_ListFirstKeystroke, 1);
        add("BM_ListKeystroke", BM_ListKeystroke, 10);
        add("BM_ListAfterSave", BM_ListAfterSave, 2);
        add("BM_ListFirstKeystrokeAfterSave", BM_ListFirstKeystrokeAfterSave, 2);
        add("BM_ListKeystrokeRightAfterSave", BM_ListKeystrokeRightAfterSave, 2);
        const std::string plain = "BM_ListSearchPlain/" + c.name;
        benchmark::RegisterBenchmark(plain.c_str(), BM_ListSearchPlain, plain, c)
            ->Iterations(1)
            ->Repetitions(5)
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

void printGoals() {
    for (const ListCase& c : listCases) {
        const double plain = noted("BM_ListSearchPlain/" + c.name, "filter");
        char plainText[96];
        if (plain < 0)
            std::snprintf(plainText, sizeof plainText, "the plain filter did not run");
        else
            std::snprintf(plainText, sizeof plainText, "the plain filter %.0f ms per keystroke", plain);
        const auto freeze = [&](const std::string& kind, const std::string& what, double limit) {
            printNotedGoal(c.name + " " + what + ": longest freeze", kind + "/" + c.name, "gap", limit, plainText);
        };
        // The results painted: within 50 ms, and never later than the plain filter would have them.
        const auto painted = [&](const std::string& kind, const std::string& what) {
            const std::string name = kind + "/" + c.name;
            const double value = noted(name, "painted");
            if (value < 0) {
                std::printf("%-56s did not run\n", (c.name + " " + what + ": results painted").c_str());
                return;
            }
            char figure[160];
            std::snprintf(figure, sizeof figure, "%s; ours: worst of %d %.1f ms", plainText, notedRuns(name, "painted"),
                          notedWorst(name, "painted"));
            printGoal((c.name + " " + what + ": results painted").c_str(), value, "ms", "< 50, <= plain",
                      value < 50 && (plain < 0 || value <= plain), figure);
        };
        freeze("BM_ListOpen", "opening the list", 50);
        painted("BM_ListFirstKeystroke", "first keystroke after opening");
        freeze("BM_ListFirstKeystroke", "first keystroke after opening", 30);
        painted("BM_ListKeystroke", "keystroke, texts gathered");
        freeze("BM_ListKeystroke", "keystroke, texts gathered", 30);
        freeze("BM_ListAfterSave", "after a save (refresh, repaint)", 50);
        freeze("BM_ListFirstKeystrokeAfterSave", "first keystroke after a save", 30);
        freeze("BM_ListKeystrokeRightAfterSave", "keystroke right after a save", 30);
    }
}

} // namespace

int main(int argc, char** argv) { return bench::runWindowBenchmarks(argc, argv, registerBenchmarks, printGoals); }
