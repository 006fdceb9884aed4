#pragma once
// The window with about the most the documents hold: 20,000 bookings and 60,000 receipts (with 20,000 units,
// 5,000 clients, 50 dealers and 40 projects), shared by the window's benchmarks, with their one entry and the
// figures they note for the goals.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/run_folder.h"
#include "bench/sales_business.h"
#include "bench/ui_probe.h"
#include "brackwell/definition.h"
#include "brackwell/sales_fields.h"
#include "dashboard_outputs.h"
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

// Navigation entries of the window.
inline constexpr int dashboardEntry = 0;
inline constexpr int bookingsEntry = 3;
inline constexpr int receiptsEntry = 4;
inline constexpr int clientsEntry = 5;

inline AppController& controller() {
    static AppController* c = [] {
        static const QString folder = runSubfolder(QStringLiteral("window"));
        morvane::platform().applicationSupportFolder = []() -> std::optional<QString> { return folder; };
        morvane::installRecordScreens();
        auto* app = new AppController(brackwell::appDefinition());
        // Loaded from the empty folder, so the window shows the shell; the records are then put in memory.
        morvane::testing::runTask(app->loadDocuments());
        putSalesBusiness(app->database, SalesBusinessShape{});
        return app;
    }();
    return *c;
}

// Runs the events until `widget` or a widget inside it that is shown has been painted once more; gives false when
// no paint came within a second.
inline bool runUntilPainted(QWidget* widget) {
    struct Watch : QObject {
        QWidget* inside = nullptr;
        bool painted = false;
        bool eventFilter(QObject* object, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                for (QObject* o = object; o && !painted; o = o->parent())
                    painted = o == inside;
            return false;
        }
    } watch;
    watch.inside = widget;
    QApplication::instance()->installEventFilter(&watch);
    for (QWidget* shown : widget->findChildren<QWidget*>())
        if (shown->isVisible()) shown->update();
    runEventsUntil([&] { return watch.painted; }, 0, 1000);
    QApplication::instance()->removeEventFilter(&watch);
    return watch.painted;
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
    putBenchRecord(db, t::payments, {{"booking", toUtf8(booking->id)}, {"amount", 1000}, {"date", "2024-06-01"}},
                   "RV-");
}

// What each run saw, by benchmark name and figure; medians are taken over the repetitions at the end.
inline std::map<std::string, std::vector<double>>& seenFigures() {
    static std::map<std::string, std::vector<double>> seen;
    return seen;
}
inline void note(const std::string& name, const std::string& what, double value) {
    seenFigures()[name + " " + what].push_back(value);
}
// The median of a noted figure, or -1 when it was never noted.
inline double noted(const std::string& name, const std::string& what) {
    const auto found = seenFigures().find(name + " " + what);
    return found == seenFigures().end() || found->second.empty() ? -1 : median(found->second);
}
inline double notedWorst(const std::string& name, const std::string& what) {
    const auto found = seenFigures().find(name + " " + what);
    return found == seenFigures().end() || found->second.empty()
               ? -1
               : *std::max_element(found->second.begin(), found->second.end());
}
inline int notedRuns(const std::string& name, const std::string& what) {
    const auto found = seenFigures().find(name + " " + what);
    return found == seenFigures().end() ? 0 : int(found->second.size());
}

// A goal on a noted figure that must stay under `limit`: the median beside the worst run and the plain way's.
inline void printNotedGoal(const std::string& what, const std::string& name, const std::string& figure, double limit,
                           const std::string& plain) {
    const double value = noted(name, figure);
    char goal[32], plainText[512];
    std::snprintf(goal, sizeof goal, "< %.0f", limit);
    if (value < 0) {
        std::printf("%-56s did not run\n", what.c_str());
        return;
    }
    std::snprintf(plainText, sizeof plainText, "%s; ours: worst of %d %.1f ms", plain.c_str(), notedRuns(name, figure),
                  notedWorst(name, figure));
    printGoal(what.c_str(), value, "ms", goal, value < limit, plainText);
}

// The entry of a window benchmark: the probe checked on a known block, the business loaded, the benchmarks
// registered and run, then every goal printed beside its figure.
inline int runWindowBenchmarks(int argc, char** argv, void (*registerBenchmarks)(), void (*printGoals)()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    checkUiProbe();
    controller();
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n20,000 bookings, 60,000 receipts; medians of the runs (freezes: the longest gap of a 1 ms timer on "
                "the UI thread)\n");
    printGoals();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
