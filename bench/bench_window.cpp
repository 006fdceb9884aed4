// The window with about the most the documents hold: 20,000 bookings and 60,000 receipts (with 20,000 units,
// 5,000 clients, 50 dealers and 40 projects). Measured: one keystroke in the receipts list's search box (texts
// already gathered; the first keystroke after a save that added a receipt, when every record's values are
// compared and the new one gathered; the same after a pause), against the plain search that builds every display
// text at every keystroke; the refresh of the dashboard after a save, and each of its figures and lists alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>

#include "bench/bench_records.h"
#include "brackwell/definition.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/formatting.h"
#include "morvane_core/platform.h"
#include "morvane_core/ui/navigation_shell.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_records/record_values.h"
#include "morvane_records/ui/dashboard_screen.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/record_screens.h"
#include "support/run_task.h"

using namespace morvane;
namespace f = brackwell::fields;
namespace t = brackwell::tables;

namespace {

constexpr int projectCount = 40;
constexpr int unitCount = 20000;
constexpr int clientCount = 5000;
constexpr int dealerCount = 50;
constexpr int bookingCount = 20000;
constexpr int receiptsPerBooking = 3;

AppController& controller() {
    static AppController* c = [] {
        static QTemporaryDir folder;
        platform().applicationSupportFolder = []() -> std::optional<QString> { return folder.path(); };
        installRecordScreens();
        auto* app = new AppController(brackwell::appDefinition());
        // Loaded from the empty folder, so the window shows the shell; the records are then put in memory.
        morvane::testing::runTask(app->loadDocuments());
        RecordDatabase& db = app->database;
        std::vector<QString> projects, units, clients, dealers;
        for (int i = 0; i < projectCount; ++i)
            projects.push_back(
                putBenchRecord(db, t::projects, {{"name", "Project " + std::to_string(i)}, {"location", "Lahore"}}));
        for (int i = 0; i < unitCount; ++i)
            units.push_back(putBenchRecord(db, t::units,
                                           {{"project", toUtf8(projects[static_cast<std::size_t>(i % projectCount)])},
                                            {"number", std::to_string(100 + i)},
                                            {"type", "Plot"},
                                            {"block", "Block " + std::to_string(i % 12)},
                                            {"size", "5 marla"},
                                            {"price", 2500000 + i * 10},
                                            {"hold", "Open for sale"}}));
        for (int i = 0; i < clientCount; ++i)
            clients.push_back(putBenchRecord(
                db, t::clients,
                {{"name", "Client " + std::to_string(i)}, {"phone", "0300" + std::to_string(1000000 + i)}}));
        for (int i = 0; i < dealerCount; ++i)
            dealers.push_back(
                putBenchRecord(db, t::dealers, {{"name", "Dealer " + std::to_string(i)}, {"commission", 2}}));
        const QDate start(2024, 1, 1);
        for (int i = 0; i < bookingCount; ++i) {
            const QString booking =
                putBenchRecord(db, t::bookings,
                               {{"unit", toUtf8(units[static_cast<std::size_t>(i)])},
                                {"client", toUtf8(clients[static_cast<std::size_t>(i % clientCount)])},
                                {"dealer", toUtf8(dealers[static_cast<std::size_t>(i % dealerCount)])},
                                {"date", toUtf8(isoDateText(start.addDays(i % 365)))},
                                {"price", 3000000},
                                {"down", 500000},
                                {"count", 36},
                                {"frequency", "Monthly"},
                                {"status", "Active"}},
                               QStringLiteral("BK-"));
            for (int k = 0; k < receiptsPerBooking; ++k)
                putBenchRecord(db, t::payments,
                               {{"booking", toUtf8(booking)},
                                {"amount", k == 0 ? 500000 : 69444},
                                {"date", toUtf8(isoDateText(start.addDays(i % 365 + 30 * k)))},
                                {"method", "Bank transfer"},
                                {"ref", "TX" + std::to_string(i * 3 + k)}},
                               QStringLiteral("RV-"));
        }
        return app;
    }();
    return *c;
}

// The window on the receipts list (navigation entry 4).
struct Window {
    QMainWindow main;
    RootView* root;
    RecordListScreen* list = nullptr;
    QLineEdit* search = nullptr;

    explicit Window(int entry) {
        root = new RootView(controller(), &main);
        main.setCentralWidget(root);
        main.resize(1280, 720);
        main.show();
        root->shell()->selectDestination(entry);
        QApplication::processEvents();
        list = qobject_cast<RecordListScreen*>(root->shell()->currentScreen());
        if (list) search = list->findChild<QLineEdit*>(QStringLiteral("searchBox"));
    }
};

// A change as a save makes it: one more receipt.
void addReceipt() {
    RecordDatabase& db = controller().database;
    const Record* booking = nullptr;
    db.table(t::bookings).forEach([&](const Record& r) {
        if (!booking) booking = &r;
    });
    putBenchRecord(db, t::payments, {{"booking", toUtf8(booking->id)}, {"amount", 1000}, {"date", "2024-06-01"}},
                   "RV-");
}

// Types one character more or one less: "rv-1" and "rv-12" by turns.
void keystroke(Window& window, bool& longer) {
    window.search->setText(longer ? QStringLiteral("rv-12") : QStringLiteral("rv-1"));
    longer = !longer;
    benchmark::DoNotOptimize(window.list->shownIds().size());
}

void BM_ListSearchKeystroke(benchmark::State& state) {
    Window window(4);
    window.search->setText(QStringLiteral("rv-1"));
    bool longer = false;
    for (auto _ : state) {
        keystroke(window, longer);
    }
    state.counters["rows"] = static_cast<double>(controller().database.table(t::payments).size());
}

void BM_ListSearchFirstKeystrokeAfterSave(benchmark::State& state) {
    Window window(4);
    bool longer = false;
    for (auto _ : state) {
        state.PauseTiming();
        addReceipt();
        state.ResumeTiming();
        keystroke(window, longer);
    }
}

// The same when the save's notification came first (a search being shown gathers the texts again then) and the
// user paused before typing.
void BM_ListSearchKeystrokeAfterSaveAndPause(benchmark::State& state) {
    Window window(4);
    bool longer = false;
    for (auto _ : state) {
        state.PauseTiming();
        addReceipt();
        emit controller().changed();
        for (int i = 0; i < 200; ++i)
            QApplication::processEvents();
        state.ResumeTiming();
        keystroke(window, longer);
    }
}

// What the search would cost if every keystroke built every title and display text afresh.
void BM_ListSearchPlain(benchmark::State& state) {
    AppController& c = controller();
    const TableDefinition& receipts = tableByKey(c.definition, t::payments);
    for (auto _ : state) {
        std::size_t hits = 0;
        const QString needle = QStringLiteral("rv-12");
        c.database.table(t::payments).forEach([&](const Record& record) {
            bool hit = recordTitle(c, &record).toLower().contains(needle);
            for (std::size_t i = 0; !hit && i < receipts.fields.size(); ++i)
                hit = fieldDisplayText(c, record, receipts.fields[i].key).toLower().contains(needle);
            hits += hit;
        });
        benchmark::DoNotOptimize(hits);
    }
}

void BM_DashboardRefreshAfterSave(benchmark::State& state) {
    Window window(0);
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

} // namespace

BENCHMARK(BM_DashboardPart)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSearchFirstKeystrokeAfterSave)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListSearchKeystrokeAfterSaveAndPause)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListSearchPlain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DashboardRefreshAfterSave)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    controller();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
