#pragma once
// The window with about the most the documents hold: 20,000 bookings and 60,000 receipts (with 20,000 units,
// 5,000 clients, 50 dealers and 40 projects), shared by the window's benchmarks; and the probe that tells how long
// the window could not answer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "bench/bench_records.h"
#include "brackwell/definition.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/formatting.h"
#include "morvane_core/platform.h"
#include "morvane_core/ui/navigation_shell.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/record_screens.h"
#include "support/run_task.h"

namespace bench {

namespace f = brackwell::fields;
namespace t = brackwell::tables;
using morvane::AppController;
using morvane::Json;
using morvane::Record;
using morvane::RecordDatabase;
using morvane::toUtf8;

inline constexpr int projectCount = 40;
inline constexpr int unitCount = 20000;
inline constexpr int clientCount = 5000;
inline constexpr int dealerCount = 50;
inline constexpr int bookingCount = 20000;
inline constexpr int receiptsPerBooking = 3;

// Navigation entries of the window.
inline constexpr int dashboardEntry = 0;
inline constexpr int bookingsEntry = 3;
inline constexpr int receiptsEntry = 4;
inline constexpr int clientsEntry = 5;

inline QString put(RecordDatabase& db, const QString& table, Json values, const QString& prefix = {}) {
    return putBenchRecord(db, table, std::move(values), prefix);
}

inline QTemporaryDir& dataFolder() {
    static QTemporaryDir folder;
    return folder;
}

inline AppController& controller() {
    static AppController* c = [] {
        morvane::platform().applicationSupportFolder = []() -> std::optional<QString> { return dataFolder().path(); };
        morvane::installRecordScreens();
        auto* app = new AppController(brackwell::appDefinition());
        // Loaded from the empty folder, so the window shows the shell; the records are then put in memory.
        morvane::testing::runTask(app->loadDocuments());
        RecordDatabase& db = app->database;
        std::vector<QString> projects, units, clients, dealers;
        for (int i = 0; i < projectCount; ++i)
            projects.push_back(
                put(db, t::projects, {{"name", "Project " + std::to_string(i)}, {"location", "Lahore"}}));
        for (int i = 0; i < unitCount; ++i)
            units.push_back(put(db, t::units,
                                {{"project", toUtf8(projects[static_cast<std::size_t>(i % projectCount)])},
                                 {"number", std::to_string(100 + i)},
                                 {"type", "Plot"},
                                 {"block", "Block " + std::to_string(i % 12)},
                                 {"size", "5 marla"},
                                 {"price", 2500000 + i * 10},
                                 {"hold", "Open for sale"}}));
        for (int i = 0; i < clientCount; ++i)
            clients.push_back(
                put(db, t::clients,
                    {{"name", "Client " + std::to_string(i)}, {"phone", "0300" + std::to_string(1000000 + i)}}));
        for (int i = 0; i < dealerCount; ++i)
            dealers.push_back(put(db, t::dealers, {{"name", "Dealer " + std::to_string(i)}, {"commission", 2}}));
        const QDate start(2024, 1, 1);
        for (int i = 0; i < bookingCount; ++i) {
            const QString booking = put(db, t::bookings,
                                        {{"unit", toUtf8(units[static_cast<std::size_t>(i)])},
                                         {"client", toUtf8(clients[static_cast<std::size_t>(i % clientCount)])},
                                         {"dealer", toUtf8(dealers[static_cast<std::size_t>(i % dealerCount)])},
                                         {"date", toUtf8(morvane::isoDateText(start.addDays(i % 365)))},
                                         {"price", 3000000},
                                         {"down", 500000},
                                         {"count", 36},
                                         {"frequency", "Monthly"},
                                         {"status", "Active"}},
                                        QStringLiteral("BK-"));
            for (int k = 0; k < receiptsPerBooking; ++k)
                put(db, t::payments,
                    {{"booking", toUtf8(booking)},
                     {"amount", k == 0 ? 500000 : 69444},
                     {"date", toUtf8(morvane::isoDateText(start.addDays(i % 365 + 30 * k)))},
                     {"method", "Bank transfer"},
                     {"ref", "TX" + std::to_string(i * 3 + k)}},
                    QStringLiteral("RV-"));
        }
        return app;
    }();
    return *c;
}

// A 1 ms timer on the window's thread: the longest gap between its ticks is the longest the window could not
// paint or take input.
class UiProbe {
public:
    UiProbe() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        longest = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    void tick() {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    // The longest gap so far, in milliseconds, counting the one up to now.
    double longestGapMs() {
        tick();
        return double(longest) / 1e6;
    }
    double stop() {
        const double gap = longestGapMs();
        timer.stop();
        return gap;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

// Runs the event loop (paints included) until `done` holds, or for `atLeastMs` when that is longer.
inline void runEventsUntil(const std::function<bool()>& done, int atLeastMs = 0, int atMostMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < atMostMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() >= atLeastMs && (!done || done())) break;
    }
}

// The main window, opened on one of its navigation entries.
struct Window {
    QMainWindow main;
    morvane::RootView* root;
    morvane::RecordListScreen* list = nullptr;
    QLineEdit* search = nullptr;

    explicit Window(int entry = dashboardEntry) {
        root = new morvane::RootView(controller(), &main);
        main.setCentralWidget(root);
        main.resize(1280, 720);
        main.show();
        open(entry);
    }
    void open(int entry) {
        root->shell()->selectDestination(entry);
        list = qobject_cast<morvane::RecordListScreen*>(root->shell()->currentScreen());
        search = list ? list->findChild<QLineEdit*>(QStringLiteral("searchBox")) : nullptr;
    }
};

// A change as a save makes it: one more receipt of the first booking.
inline void addReceipt() {
    RecordDatabase& db = controller().database;
    const Record* booking = nullptr;
    db.table(t::bookings).forEach([&](const Record& r) {
        if (!booking) booking = &r;
    });
    put(db, t::payments, {{"booking", toUtf8(booking->id)}, {"amount", 1000}, {"date", "2024-06-01"}}, "RV-");
}

// The entry of a window benchmark: the business loaded, the benchmarks registered, run and told to the reporter.
template <typename Reporter> int runWindowBenchmarks(int argc, char** argv, void (*registerBenchmarks)()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    controller();
    registerBenchmarks();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
