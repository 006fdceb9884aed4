// A decade of records: a data folder of 50,000 bookings and 500,000 receipts (bench/large_business.h), each goal
// measured beside the plain way, today's code path before the fast reader and the save thread, in the same run:
// reading the documents, start to the painted dashboard with the loading indicator's longest stall, memory with
// the dashboard shown, one new receipt saved (user-interface time and time to disk), the dashboard and the four
// reports (first build and after one new receipt) and a sync pass with nothing changed, against the fake sync service.
// Figures are medians. Run: bench_scale [--quick] (a tenth of the sizes).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <functional>
#include <thread>

#include <qcoro/qcorotask.h>

#include "brackwell/definition.h"
#include "brackwell/sales_fields.h"
#include "dashboard_outputs.h"
#include "large_business.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/database_loader.h"
#include "morvane_core/document_reader.h"
#include "morvane_core/formatting.h"
#include "morvane_core/platform.h"
#include "morvane_core/sync_engine.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_records/ui/dashboard_screen.h"
#include "morvane_records/ui/record_screens.h"
#include "support/fake_platform.h"
#include "support/fake_sync_service.h"

using namespace morvane;
using bench::median;

namespace {

const QDate benchToday(2026, 6, 15);

double millis(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double residentMiB() {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

void row(const char* what, double figure, const char* unit, const char* goal, bool met, const QString& plain) {
    std::printf("%-44s %10.1f %-5s goal %-10s %-8s plain: %s\n", what, figure, unit, goal, met ? "met" : "NOT MET",
                plain.toUtf8().constData());
}

// ---- Today's code path: the document as one QString, parsed by the JSON library, rows put one by one.

RecordDatabase plainLoad(DocumentStore& store, const AppDefinition& definition) {
    RecordDatabase loading;
    const auto read = [&](const QString& name) -> std::optional<Json> {
        const std::optional<QString> text = QCoro::waitFor(store.readDocument(name));
        if (!text || text->isEmpty()) return std::nullopt;
        Json value = Json::parse(toUtf8(*text), nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    };
    if (auto settings = read("settings.json"); settings && settings->is_object()) loading.settings = *settings;
    if (auto counters = read("counters.json"); counters && counters->is_object())
        for (const auto& [key, value] : counters->items())
            if (const auto n = wholeCounter(value)) loading.setCounter(fromUtf8(key), *n);
    for (const TableDefinition& table : definition.tables) {
        auto rows = read(table.key + ".json");
        if (!rows || !rows->is_array()) continue;
        for (Json& r : *rows) {
            if (!r.is_object()) continue;
            const QString id = fromUtf8(r["id"].get<std::string>());
            r.erase("id");
            loading.table(table.key).put(Record{table.key, id, std::move(r)});
        }
    }
    return loading;
}

// Today's save: the whole table's text built from its records, then written, all on the calling thread.
void plainSave(AppController& controller, const QStringList& names) {
    for (const QString& name : names) {
        Json document = Json::object();
        QString file;
        if (name == countersDocumentName) {
            for (const auto& [key, value] : controller.database.counters)
                document[toUtf8(key)] = value;
            file = "counters.json";
        } else {
            document = Json::array();
            controller.database.table(name).forEach([&](const Record& r) { document.push_back(toJson(r)); });
            file = name + ".json";
        }
        QCoro::waitFor(controller.store.writeDocument(
            file, fromUtf8(document.dump(-1, ' ', false, Json::error_handler_t::replace))));
    }
}

DatabaseFiles filesOf(AppController& controller) {
    DatabaseFiles files;
    files.settings = controller.store.documentPath("settings.json");
    files.counters = controller.store.documentPath("counters.json");
    for (const TableDefinition& table : controller.definition.tables)
        files.tables.emplace_back(table.key, controller.store.documentPath(table.key + ".json"));
    return files;
}

qint64 folderBytes(const DatabaseFiles& files) {
    qint64 total = QFile(*files.settings).size() + QFile(*files.counters).size();
    for (const auto& [key, path] : files.tables)
        total += QFile(*path).size();
    return total;
}

// Our start in a process of its own, so that nothing else measured here is counted: resident memory once the
// dashboard is painted.
double startOnce(QApplication& app, double* longestStall, double* rss);

int oursMemoryChild(QApplication& app, const QString& folder) {
    platform().applicationSupportFolder = [folder]() -> std::optional<QString> { return folder; };
    installRecordScreens();
    double stall = 0, rss = 0;
    startOnce(app, &stall, &rss);
    std::printf("%.1f\n", rss);
    return 0;
}

int plainMemoryChild(const QString& folder) {
    platform().applicationSupportFolder = [folder]() -> std::optional<QString> { return folder; };
    AppController controller(brackwell::appDefinition());
    RecordDatabase db = plainLoad(controller.store, controller.definition);
    std::printf("%.1f\n", residentMiB());
    return db.tables.empty() ? 1 : 0;
}

double startOnce(QApplication& app, double* longestStall, double* rss) {
    double startMs = 0;
    AppController* controller = nullptr;
    {
        QMainWindow window;
        window.resize(1280, 800);
        QElapsedTimer clock;
        clock.start();
        controller = new AppController(brackwell::appDefinition());
        auto* root = new RootView(*controller, &window);
        window.setCentralWidget(root);
        window.show();
        // The indicator turns on a timer; the longest wait between two ticks is how long it stood still.
        qint64 lastTick = clock.elapsed();
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            if (root->showsLoadingPage()) *longestStall = std::max(*longestStall, double(clock.elapsed() - lastTick));
            lastTick = clock.elapsed();
        });
        ticks.start();
        bool painted = false;
        struct PaintWatch : QObject {
            bool* painted;
            AppController* c;
            bool eventFilter(QObject* object, QEvent* event) override {
                if (event->type() == QEvent::Paint && c->isLoaded())
                    for (QObject* o = object; o; o = o->parent())
                        if (qobject_cast<DashboardScreen*>(o)) *painted = true;
                return false;
            }
        } watch;
        watch.painted = &painted;
        watch.c = controller;
        app.installEventFilter(&watch);
        QCoro::Task<void> start = controller->startAppController();
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        startMs = double(clock.elapsed());
        app.removeEventFilter(&watch);
        *rss = residentMiB();
        QCoro::waitFor(std::move(start));
        window.takeCentralWidget();
        root->deleteLater();
    }
    delete controller;
    return startMs;
}

// The time the event loop's thread spends outside its waits while `work` runs on it, and its longest stretch.
struct BusyTime {
    double total = 0, longest = 0;
};
BusyTime busyWhile(const std::function<void()>& work) {
    BusyTime busy;
    QElapsedTimer clock;
    clock.start();
    double awake = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto stretchEnds = [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        busy.total += now - awake;
        busy.longest = std::max(busy.longest, now - awake);
        awake = -1;
    };
    const QMetaObject::Connection blocks = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (awake >= 0) stretchEnds();
    });
    const QMetaObject::Connection wakes = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
        if (awake < 0) awake = double(clock.nsecsElapsed()) / 1e6;
    });
    work();
    if (awake >= 0) stretchEnds();
    QObject::disconnect(blocks);
    QObject::disconnect(wakes);
    return busy;
}

// Today's detection: every record's text and digest compared with the shadow.
QStringList plainChangedKeys(AppController& device, const ShadowMap& shadow) {
    SyncDataSource source(device);
    return changedSyncKeys(source.currentEntries(), shadow);
}

void quietSyncPass(int runs) {
    testing::FakeSyncService service;
    platform().addresses.syncService = service.address();
    platform().secureStore = std::make_shared<testing::FakeSecureStore>();
    {
        // Set up, then the state a pass that pushed every entry leaves behind.
        AppController first(brackwell::appDefinition());
        QCoro::waitFor(first.loadDocuments());
        QCoro::waitFor(first.syncEngine().setUpSync(QStringLiteral("bench password"), false));
        Json state = Json::parse(toUtf8(*QCoro::waitFor(first.store.readDocument(syncStateDocument))));
        ShadowMap shadow;
        SyncDataSource source(first);
        const SyncEntries entries = source.currentEntries();
        for (const auto& [key, text] : entries.items())
            shadow.set(key, toUtf8(SyncEngine::contentDigest(text)));
        state["shadow"] = shadow.toJson();
        state["adopt"] = Json::array();
        state["joined"] = true;
        QCoro::waitFor(first.store.writeDocument(syncStateDocument, fromUtf8(state.dump())));
    }
    AppController device(brackwell::appDefinition());
    QCoro::waitFor(device.loadDocuments());
    const BusyTime load = busyWhile([&] { QCoro::waitFor(device.syncEngine().loadSyncState()); });
    const ShadowMap shadow = *device.syncEngine().syncState().shadow;
    service.takeOperations();
    // Today's load of the state, all on the UI thread; it must give the same shadow.
    SyncState plainState;
    const double plainLoadMs = millis([&] {
        const std::optional<QString> text = QCoro::waitFor(device.store.readDocument(syncStateDocument));
        plainState = SyncState::fromJson(parseDocumentText(toUtf8(*text)).value_or(Json()));
    });
    if (plainState.toJson() != device.syncEngine().syncState().toJson())
        std::printf("MISMATCH: the state loaded on a worker differs\n");

    // The first pass after the start looks at every record once.
    const BusyTime first = busyWhile([&] { QCoro::waitFor(device.runSyncNow()); });
    service.takeOperations();
    std::vector<double> quiet, whole, longest, plainDetect, plainWrite;
    QStringList pushed;
    for (int i = 0; i < runs; ++i) {
        BusyTime pass;
        whole.push_back(millis([&] { pass = busyWhile([&] { QCoro::waitFor(device.runSyncNow()); }); }));
        quiet.push_back(pass.total);
        longest.push_back(pass.longest);
        const QStringList operations = service.takeOperations();
        if (operations != QStringList{QStringLiteral("pull")}) pushed.push_back(operations.join(u'+'));
        std::size_t plainKeys = 0;
        plainDetect.push_back(millis([&] { plainKeys = plainChangedKeys(device, shadow).size(); }));
        if (plainKeys != 0)
            std::printf("MISMATCH: today's detection finds %zu changed keys (%s)\n", plainKeys,
                        qPrintable(plainChangedKeys(device, shadow).mid(0, 3).join(u' ')));
        const SyncState& kept = device.syncEngine().syncState();
        plainWrite.push_back(millis([&] {
            QCoro::waitFor(device.store.writeDocument(
                syncStateDocument, fromUtf8(kept.toJson().dump(-1, ' ', false, Json::error_handler_t::replace))));
        }));
    }
    // A pass that pushes one new receipt, for comparison: its blocks are encoded again and the shadow is copied
    // once as it changes.
    std::vector<double> oneChange;
    for (int i = 0; i < runs; ++i) {
        device.database.putRecord(bench::newBenchReceipt(device.database));
        oneChange.push_back(busyWhile([&] { QCoro::waitFor(device.runSyncNow()); }).total);
        const QStringList operations = service.takeOperations();
        if (operations != QStringList{QStringLiteral("pull"), QStringLiteral("push")})
            pushed.push_back(operations.join(u'+'));
        else if (service.requests.back()["items"].size() != 2) // the receipt and the counters its number moved
            pushed.push_back(QStringLiteral("a push of %1 items").arg(service.requests.back()["items"].size()));
    }
    // The same passes with the window open on the dashboard: every open page is refreshed at the start and the
    // end of a pass.
    std::vector<double> withWindow;
    {
        QMainWindow window;
        window.resize(1280, 800);
        auto* root = new RootView(device, &window);
        window.setCentralWidget(root);
        window.show();
        QCoreApplication::processEvents();
        for (int i = 0; i < runs; ++i)
            withWindow.push_back(busyWhile([&] { QCoro::waitFor(device.runSyncNow()); }).total);
        service.takeOperations();
    }
    // A quiet pass sends one pull and nothing else, as today's pass does; a pass with one new receipt adds one push.
    if (!pushed.isEmpty()) std::printf("MISMATCH: passes sent %s\n", qPrintable(pushed.join(u' ')));
    row("quiet sync pass, UI time", median(quiet), "ms", "< 100", median(quiet) < 100,
        QStringLiteral("%1 ms (detection %2 ms + state written %3 ms); ours: longest stretch %4 ms, the pass %5 ms "
                       "in all; state loaded with %6 ms of UI time (today %7 ms)")
            .arg(median(plainDetect) + median(plainWrite), 0, 'f', 0)
            .arg(median(plainDetect), 0, 'f', 0)
            .arg(median(plainWrite), 0, 'f', 0)
            .arg(median(longest), 0, 'f', 1)
            .arg(median(whole), 0, 'f', 0)
            .arg(load.total, 0, 'f', 1)
            .arg(plainLoadMs, 0, 'f', 0));
    std::printf("%-44s %10.1f ms    (no goal)   longest stretch %.1f ms\n", "first quiet sync pass after the start",
                first.total, first.longest);
    std::printf("%-44s %10.1f ms    (no goal)\n", "sync pass pushing one new receipt, UI time", median(oneChange));
    row("quiet sync pass with the dashboard shown", median(withWindow), "ms", "< 100", median(withWindow) < 100,
        QStringLiteral("the pass as above and two refreshes of the dashboard"));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && QByteArray(argv[1]) == "--plain-memory") {
        QCoreApplication app(argc, argv);
        return plainMemoryChild(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--ours-memory") {
        QApplication app(argc, argv);
        return oursMemoryChild(app, QString::fromLocal8Bit(argv[2]));
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";
    const int runs = quick ? 3 : 5;

    QTemporaryDir support;
    platform().applicationSupportFolder = [&]() -> std::optional<QString> { return support.path(); };
    const std::int64_t noon = QDateTime(benchToday, QTime(12, 0)).toMSecsSinceEpoch() * 1000;
    platform().clock = [noon] { return noon; };
    bench::LargeBusinessSize size;
    if (quick) size = {10, 5500, 4000, 40, 5000, 50000, 250};
    bench::writeLargeBusiness(support.path() + "/larkmoor", benchToday, size);
    installRecordScreens();
    std::printf("data folder: %d bookings, %d receipts, %d units, %d clients\n", size.bookings, size.receipts,
                size.units, size.clients);

    // ---- Reading the documents
    AppController probe(brackwell::appDefinition());
    const DatabaseFiles files = filesOf(probe);
    const double megabytes = double(folderBytes(files)) / 1e6;
    std::vector<double> fast, plain;
    for (int i = 0; i < runs; ++i) {
        RecordDatabase ours, theirs;
        fast.push_back(millis([&] { ours = loadDatabase(files).database; }));
        plain.push_back(millis([&] { theirs = plainLoad(probe.store, probe.definition); }));
        if (i == 0)
            for (const TableDefinition& table : probe.definition.tables)
                if (ours.table(table.key).records() != theirs.table(table.key).records())
                    std::printf("MISMATCH in %s\n", qPrintable(table.key));
    }
    std::printf("documents: %.1f MB\n", megabytes);
    if (qEnvironmentVariableIsSet("BENCH_SCALE_READ_ONLY")) return 0;
    const double fastRate = megabytes / (median(fast) / 1000), plainRate = megabytes / (median(plain) / 1000);
    row("reading documents", fastRate, "MB/s", ">= 500", fastRate >= 500,
        QStringLiteral("%1 MB/s (%2 ms vs %3 ms)")
            .arg(plainRate, 0, 'f', 1)
            .arg(median(plain), 0, 'f', 0)
            .arg(median(fast), 0, 'f', 0));

    // ---- Start to the painted dashboard
    // The reading runs above left this process's heaps full of freed records, which a program starting afresh
    // does not have: they are handed back first, so that the start's own release of memory is measured.
    releaseFreedMemory();
    double longestStall = 0, unused = 0;
    std::vector<double> starts;
    QStringList stallsPerRun;
    for (int i = 0; i < runs; ++i) {
        double stall = 0;
        starts.push_back(startOnce(app, &stall, &unused));
        longestStall = std::max(longestStall, stall);
        stallsPerRun << QString::number(stall, 'f', 0);
    }
    const double startMs = median(starts);
    AppController* controller = new AppController(brackwell::appDefinition());
    QCoro::waitFor(controller->loadDocuments());
    RecordDatabase plainDb;
    const double plainRead = millis([&] { plainDb = plainLoad(probe.store, probe.definition); });
    const double plainFirstBuild = millis([&] { bench::buildDashboardOutputs(plainDb); });
    row("start to painted dashboard", startMs, "ms", "< 1500", startMs < 1500,
        QStringLiteral("%1 ms (load on the UI thread %2 ms + dashboard and reports %3 ms)")
            .arg(plainRead + plainFirstBuild, 0, 'f', 0)
            .arg(plainRead, 0, 'f', 0)
            .arg(plainFirstBuild, 0, 'f', 0));
    row("loading indicator's longest stall", longestStall, "ms", "< 100", longestStall < 100,
        QStringLiteral("%1 ms (the whole load blocks the loop); ours by start: %2 ms")
            .arg(plainRead, 0, 'f', 0)
            .arg(stallsPerRun.join(QStringLiteral(", "))));
    plainDb = RecordDatabase();

    const auto childFigure = [&](const char* mode) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {mode, support.path()});
        child.waitForFinished(-1);
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n').last().toDouble();
    };
    const double rss = childFigure("--ours-memory");
    row("memory with the dashboard shown", rss, "MiB", "< 600", rss < 600,
        QStringLiteral("%1 MiB resident for the plain load alone, without a window")
            .arg(childFigure("--plain-memory"), 0, 'f', 1));

    // ---- Dashboard and reports: after each new receipt, everything shown must equal a build from nothing.
    RecordDatabase fresh = loadDatabase(files).database;
    // A build is timed with dropping what it gave, as a screen drops the last one; the copies of the listed
    // records kept for comparing are not timed.
    const auto timedBuild = [&](bench::DashboardOutputs* shown) {
        std::vector<double> laps;
        *shown = bench::buildDashboardOutputs(fresh, &laps);
        double ms = 0;
        for (double lap : laps)
            ms += lap;
        return ms;
    };
    const auto timedDrop = [](bench::DashboardOutputs& shown) {
        return millis([&] {
            shown.figures.clear();
            shown.reports.clear();
        });
    };
    double firstBuild = 0;
    {
        bench::DashboardOutputs shown;
        firstBuild = timedBuild(&shown);
        firstBuild += timedDrop(shown);
    }
    std::vector<double> afterReceipt, afresh;
    bool allEqual = true;
    for (int i = 0; i < runs; ++i) {
        fresh.putRecord(bench::newBenchReceipt(fresh));
        bench::DashboardOutputs shown;
        double ms = timedBuild(&shown);
        double plainMs = 0;
        allEqual = bench::sameOutputs(bench::freshDashboardOutputs(fresh, &plainMs), shown) && allEqual;
        ms += timedDrop(shown);
        afterReceipt.push_back(ms);
        afresh.push_back(plainMs);
    }
    fresh = RecordDatabase();
    if (!allEqual) std::printf("MISMATCH: the dashboard and reports after a receipt differ from a fresh build\n");
    row("dashboard and four reports, first build", firstBuild, "ms", "< 500", firstBuild < 500,
        QStringLiteral("%1 ms (the same build on a fresh copy, on one thread, nothing kept)").arg(median(afresh), 0, 'f', 0));
    row("dashboard and four reports, after a receipt", median(afterReceipt), "ms", "< 100", median(afterReceipt) < 100,
        QStringLiteral("%1 ms (a build from nothing on one thread after each receipt; results %2)")
            .arg(median(afresh), 0, 'f', 0)
            .arg(allEqual ? QStringLiteral("equal") : QStringLiteral("DIFFER")));

    // ---- One new receipt saved
    std::vector<double> blocked, onDisk, plainSaved;
    RecordDatabase& db = controller->database;
    for (int i = 0; i < runs; ++i) {
        db.putRecord(bench::newBenchReceipt(db));
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<void> save = controller->saveChangedDocuments();
        blocked.push_back(double(clock.nsecsElapsed()) / 1e6);
        QCoro::waitFor(std::move(save));
        onDisk.push_back(double(clock.nsecsElapsed()) / 1e6);

        db.putRecord(bench::newBenchReceipt(db));
        const QStringList names = db.changed.take();
        plainSaved.push_back(millis([&] { plainSave(*controller, names); }));
    }
    row("one new receipt: UI thread blocked", median(blocked), "ms", "< 16", median(blocked) < 16,
        QStringLiteral("%1 ms, all of it on the UI thread").arg(median(plainSaved), 0, 'f', 1));
    row("one new receipt: on disk", median(onDisk), "ms", "< 300", median(onDisk) < 300,
        QStringLiteral("%1 ms").arg(median(plainSaved), 0, 'f', 1));

    // ---- A sync pass with nothing changed, against the fake sync service of the tests: the time the UI thread
    // is busy while the pass runs (the network exchange and the state's write wait without blocking it), beside
    // today's way (every record's text and digest, then the state document built and written on the UI thread).
    delete controller;
    quietSyncPass(runs);
    return 0;
}
