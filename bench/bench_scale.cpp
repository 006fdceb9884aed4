// A decade of records: a data folder of 50,000 bookings and 500,000 receipts (bench/large_business.h), each goal
// measured beside the plain way, today's code path before the fast reader and the save thread. What a user feels:
// - start, each in a fresh process, from exec to the painted dashboard, the longest freeze of the window until it
//   is idle (a 1 ms timer on the UI thread, bench/ui_probe.h) and the UI thread's CPU time, the peak memory
//   (VmHWM) with the dashboard shown; then one new receipt saved with the dashboard open: the longest freeze until
//   the window is idle again (the refresh of the open pages included) and the time until it is on disk;
// - sync, each in a fresh process with the dashboard shown, against the fake sync service of the tests run by
//   this process: the sync state loaded, the first pass after the start, quiet passes and a pass pushing one new
//   receipt, each as its longest freeze and its UI CPU time;
// - in this process: reading the documents, and the dashboard and the four reports, cold (each on a database
//   loaded afresh) and after one new receipt, compared with a build from nothing.
// Figures are medians of fresh runs. Run: bench_scale [--quick] (a tenth of the sizes, three runs).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include <qcoro/qcorotask.h>

#include "bench/run_folder.h"
#include "bench/ui_probe.h"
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
#include "morvane_core/worker_thread.h"
#include "morvane_records/ui/dashboard_screen.h"
#include "morvane_records/ui/record_screens.h"
#include "support/fake_platform.h"
#include "support/fake_sync_service.h"

using namespace morvane;
using bench::median;
using bench::printGoal;
using bench::UiFigures;

namespace {

const QDate benchToday(2026, 6, 15);

double millis(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The monotonic clock in nanoseconds, the same in every process: a child's start is timed from its parent's
// reading just before the exec.
qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string text(const QString& value) { return value.toStdString(); }

void useFolder(const QString& folder) {
    platform().applicationSupportFolder = [folder]() -> std::optional<QString> { return folder; };
    const std::int64_t noon = QDateTime(benchToday, QTime(12, 0)).toMSecsSinceEpoch() * 1000;
    platform().clock = [noon] { return noon; };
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

// Today's detection: every record's text and digest compared with the shadow.
QStringList plainChangedKeys(AppController& device, const ShadowMap& shadow) {
    SyncDataSource source(device);
    return changedSyncKeys(source.currentEntries(), shadow);
}

// ---- The children: each runs in a process of its own, from a fresh copy of the documents where it changes them,
// and prints its figures on one line.

// The window on the dashboard, as the application opens it.
struct MainWindow {
    QMainWindow main;
    RootView* root;
    explicit MainWindow(AppController& controller) {
        root = new RootView(controller, &main);
        main.setCentralWidget(root);
        main.resize(1280, 800);
    }
};

// Notes the first paint of the dashboard once the documents are loaded.
struct DashboardPaintWatch : QObject {
    AppController* controller = nullptr;
    bool painted = false;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && controller->isLoaded())
            for (QObject* o = object; o; o = o->parent())
                if (qobject_cast<DashboardScreen*>(o)) painted = true;
        return false;
    }
};

int startChild(QApplication& app, const QString& folder, qint64 execNs) {
    useFolder(folder);
    platform().secureStore = std::make_shared<testing::FakeSecureStore>();
    installRecordScreens();
    AppController controller(brackwell::appDefinition());
    MainWindow window(controller);
    DashboardPaintWatch watch;
    watch.controller = &controller;
    app.installEventFilter(&watch);
    bench::UiProbe probe;
    probe.start();
    window.main.show();
    QCoro::Task<void> start = controller.startAppController();
    bench::runEventsUntil([&] { return watch.painted; });
    const double startMs = double(monotonicNs() - execNs) / 1e6;
    app.removeEventFilter(&watch);
    const UiFigures untilPaint = probe.mark();
    bench::runEventsUntil([&] { return start.isReady(); });
    bench::runUntilIdle();
    const UiFigures afterPaint = probe.mark();
    const double peak = bench::peakMiB();

    // One new receipt saved with the dashboard shown, as the receipt form saves it.
    controller.database.putRecord(bench::newBenchReceipt(controller.database));
    probe.mark();
    QElapsedTimer clock;
    clock.start();
    QCoro::Task<void> save = controller.saveChangedDocuments();
    bench::runEventsUntil([&] { return save.isReady(); });
    const double onDisk = double(clock.nsecsElapsed()) / 1e6;
    bench::runUntilIdle();
    const UiFigures receipt = probe.mark();
    probe.stop();
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", startMs, untilPaint.longestGapMs,
                afterPaint.longestGapMs, untilPaint.cpuMs + afterPaint.cpuMs, peak, receipt.longestGapMs, receipt.cpuMs,
                onDisk, bench::statusMiB("VmRSS"));
    return 0;
}

// Today's start: the documents read and the dashboard and reports built on the UI thread, one thread only.
int plainStartChild(const QString& folder, qint64 execNs) {
    useFolder(folder);
    AppController controller(brackwell::appDefinition());
    setSliceThreadLimit(1);
    RecordDatabase db = plainLoad(controller.store, controller.definition);
    const bench::DashboardOutputs outputs = bench::buildDashboardOutputs(db);
    const double startMs = double(monotonicNs() - execNs) / 1e6;
    std::printf("%.1f %.1f %zu\n", startMs, bench::peakMiB(), outputs.reports.size());
    return 0;
}

// The secrets the sync set-up put in the secure store, handed to the children in a file.
void writeSecrets(const QString& path, const testing::FakeSecureStore& store) {
    Json values = Json::object();
    for (auto it = store.values.begin(); it != store.values.end(); ++it)
        values[toUtf8(it.key())] = toUtf8(it.value());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(values.dump()));
}

std::shared_ptr<testing::FakeSecureStore> readSecrets(const QString& path) {
    auto store = std::make_shared<testing::FakeSecureStore>();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const Json values = Json::parse(file.readAll().toStdString());
    for (const auto& [key, value] : values.items())
        store->values[fromUtf8(key)] = fromUtf8(value.get<std::string>());
    return store;
}

constexpr int quietPassesPerChild = 3;

int syncChild(const QString& folder, const QString& address, const QString& secrets) {
    useFolder(folder);
    platform().addresses.syncService = address;
    platform().secureStore = readSecrets(secrets);
    installRecordScreens();
    AppController device(brackwell::appDefinition());
    MainWindow window(device);
    bench::UiProbe probe;
    probe.start();
    window.main.show();
    QCoro::waitFor(device.loadDocuments());
    bench::runUntilIdle();
    probe.mark();
    QCoro::waitFor(device.syncEngine().loadSyncState());
    bench::runUntilIdle(100);
    const UiFigures state = probe.mark();
    const auto pass = [&] {
        QCoro::waitFor(device.runSyncNow());
        bench::runUntilIdle(200);
        return probe.mark();
    };
    const UiFigures first = pass();
    std::vector<double> quietGaps, quietCpu;
    for (int i = 0; i < quietPassesPerChild; ++i) {
        const UiFigures quiet = pass();
        quietGaps.push_back(quiet.longestGapMs);
        quietCpu.push_back(quiet.cpuMs);
    }
    device.database.putRecord(bench::newBenchReceipt(device.database));
    const UiFigures push = pass();
    probe.stop();
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", state.longestGapMs, state.cpuMs, first.longestGapMs,
                first.cpuMs, median(quietGaps), median(quietCpu), push.longestGapMs, push.cpuMs);
    return 0;
}

// Runs this program as a child while this process's event loop serves the fake sync service; gives the numbers
// of the child's last line, or nothing when it failed.
std::vector<double> childFigures(QStringList arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    arguments << QString::number(monotonicNs());
    child.start(QCoreApplication::applicationFilePath(), arguments);
    loop.exec();
    child.waitForFinished(-1);
    std::vector<double> figures;
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return figures;
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n');
    for (const QString& figure : lines.last().split(' ', Qt::SkipEmptyParts))
        figures.push_back(figure.toDouble());
    return figures;
}

// The documents of `from` copied into a fresh folder of the run, for a child that changes them.
QString freshCopy(const QString& from, const QString& name) {
    const QString root = bench::runSubfolder(name);
    QDir().mkpath(root + "/larkmoor");
    for (const QString& file : QDir(from + "/larkmoor").entryList(QDir::Files))
        QFile::copy(from + "/larkmoor/" + file, root + "/larkmoor/" + file);
    return root;
}

// The i-th figure of every run.
std::vector<double> column(const std::vector<std::vector<double>>& runs, std::size_t i) {
    std::vector<double> values;
    for (const auto& run : runs)
        values.push_back(run[i]);
    return values;
}
double medianOf(const std::vector<std::vector<double>>& runs, std::size_t i) { return median(column(runs, i)); }

QString listed(const std::vector<double>& values) {
    QStringList texts;
    for (double value : values)
        texts << QString::number(value, 'f', 0);
    return texts.join(QStringLiteral(", "));
}

// ---- The parent's parts

void startGoals(const QString& support, int runs, double plainSaveMs) {
    std::vector<std::vector<double>> ours, plain;
    for (int i = 0; i < runs; ++i) {
        const std::vector<double> figures =
            childFigures({QStringLiteral("--start-child"), freshCopy(support, "start")});
        if (figures.size() == 9) ours.push_back(figures);
    }
    for (int i = 0; i < runs; ++i) {
        const std::vector<double> figures = childFigures({QStringLiteral("--plain-start-child"), support});
        if (figures.size() == 3) plain.push_back(figures);
    }
    if (ours.empty() || plain.empty()) {
        std::printf("MISMATCH: the start children failed (%zu of ours, %zu plain ran)\n", ours.size(), plain.size());
        return;
    }
    const double plainStart = medianOf(plain, 0);
    std::vector<double> freezes;
    for (const auto& run : ours)
        freezes.push_back(std::max(run[1], run[2]));
    printGoal("start to painted dashboard (fresh process)", medianOf(ours, 0), "ms", "< 800", medianOf(ours, 0) < 800,
              text(QStringLiteral("%1 ms (read and built on the UI thread); ours by run: %2")
                       .arg(plainStart, 0, 'f', 0)
                       .arg(listed(column(ours, 0)))));
    printGoal("start: longest freeze until idle", median(freezes), "ms", "< 50", median(freezes) < 50,
              text(QStringLiteral("%1 ms (the whole start blocks the window); ours: until the paint %2 ms, after it "
                                  "%3 ms; UI CPU %4 ms; by run %5")
                       .arg(plainStart, 0, 'f', 0)
                       .arg(medianOf(ours, 1), 0, 'f', 1)
                       .arg(medianOf(ours, 2), 0, 'f', 1)
                       .arg(medianOf(ours, 3), 0, 'f', 0)
                       .arg(listed(freezes))));
    printGoal("peak memory (VmHWM), dashboard shown", medianOf(ours, 4), "MiB", "< 600", medianOf(ours, 4) < 600,
              text(QStringLiteral("%1 MiB for the plain load and build, without a window; ours resident at the end "
                                  "%2 MiB")
                       .arg(medianOf(plain, 1), 0, 'f', 0)
                       .arg(medianOf(ours, 8), 0, 'f', 0)));
    printGoal("one new receipt: longest freeze, page refresh", medianOf(ours, 5), "ms", "< 16", medianOf(ours, 5) < 16,
              text(QStringLiteral("%1 ms, all on the UI thread; ours: UI CPU %2 ms")
                       .arg(plainSaveMs, 0, 'f', 0)
                       .arg(medianOf(ours, 6), 0, 'f', 1)));
    printGoal("one new receipt: on disk", medianOf(ours, 7), "ms", "< 300", medianOf(ours, 7) < 300,
              text(QStringLiteral("%1 ms").arg(plainSaveMs, 0, 'f', 0)));
}

void syncGoals(const QString& support, int runs) {
    testing::FakeSyncService service;
    platform().addresses.syncService = service.address();
    auto secrets = std::make_shared<testing::FakeSecureStore>();
    platform().secureStore = secrets;
    useFolder(support);
    {
        // Set up, then the state a pass that pushed every entry leaves behind.
        AppController first(brackwell::appDefinition());
        QCoro::waitFor(first.loadDocuments());
        QCoro::waitFor(first.syncEngine().setUpSync(QStringLiteral("bench password"), false));
        Json state = Json::parse(toUtf8(*QCoro::waitFor(first.store.readDocument(syncStateDocument))));
        ShadowMap shadow;
        SyncDataSource source(first);
        const SyncEntries entries = source.currentEntries();
        for (const auto& [key, entry] : entries.items())
            shadow.set(key, toUtf8(SyncEngine::contentDigest(entry)));
        state["shadow"] = shadow.toJson();
        state["adopt"] = Json::array();
        state["joined"] = true;
        QCoro::waitFor(first.store.writeDocument(syncStateDocument, fromUtf8(state.dump())));
    }
    const QString secretsPath = bench::runFolder() + "/sync-secrets.json";
    writeSecrets(secretsPath, *secrets);
    // Every child meets the service as the set-up left it.
    const QMap<QString, testing::FakeSyncService::Copy> copies = service.copies;
    service.takeOperations();
    QStringList expected{QStringLiteral("pull")};
    for (int i = 0; i < quietPassesPerChild; ++i)
        expected << QStringLiteral("pull");
    expected << QStringLiteral("pull") << QStringLiteral("push");
    std::vector<std::vector<double>> ours;
    QStringList wrong;
    for (int i = 0; i < runs; ++i) {
        service.copies = copies;
        const std::vector<double> figures =
            childFigures({QStringLiteral("--sync-child"), freshCopy(support, "sync"), service.address(), secretsPath});
        const QStringList operations = service.takeOperations();
        if (operations != expected) wrong << operations.join(u'+');
        if (figures.size() == 8) ours.push_back(figures);
    }
    if (!wrong.isEmpty())
        std::printf("MISMATCH: a child's passes sent %s, not %s\n", qPrintable(wrong.join(u' ')),
                    qPrintable(expected.join(u'+')));
    if (ours.empty()) {
        std::printf("MISMATCH: the sync children failed\n");
        return;
    }

    // Today's way, in this process: the state read and parsed, every record's text and digest compared with the
    // shadow, the state built and written, all on the UI thread.
    AppController device(brackwell::appDefinition());
    QCoro::waitFor(device.loadDocuments());
    QCoro::waitFor(device.syncEngine().loadSyncState());
    const ShadowMap shadow = *device.syncEngine().syncState().shadow;
    std::vector<double> plainState, plainDetect, plainWrite;
    for (int i = 0; i < runs; ++i) {
        SyncState loaded;
        plainState.push_back(millis([&] {
            const std::optional<QString> stored = QCoro::waitFor(device.store.readDocument(syncStateDocument));
            loaded = SyncState::fromJson(parseDocumentText(toUtf8(*stored)).value_or(Json()));
        }));
        if (loaded.toJson() != device.syncEngine().syncState().toJson())
            std::printf("MISMATCH: the state loaded on a worker differs\n");
        std::size_t changed = 0;
        plainDetect.push_back(millis([&] { changed = plainChangedKeys(device, shadow).size(); }));
        if (changed != 0) std::printf("MISMATCH: today's detection finds %zu changed keys\n", changed);
        const SyncState& kept = device.syncEngine().syncState();
        plainWrite.push_back(millis([&] {
            QCoro::waitFor(device.store.writeDocument(
                QStringLiteral("bench-plain-state.json"),
                fromUtf8(kept.toJson().dump(-1, ' ', false, Json::error_handler_t::replace))));
        }));
    }
    const double plainPass = median(plainDetect) + median(plainWrite);
    const QString plainPassText = QStringLiteral("%1 ms (detection %2 ms + state written %3 ms)")
                                      .arg(plainPass, 0, 'f', 0)
                                      .arg(median(plainDetect), 0, 'f', 0)
                                      .arg(median(plainWrite), 0, 'f', 0);
    const auto cpu = [&](std::size_t i) {
        return text(QStringLiteral("%1; ours: UI CPU %2 ms").arg(plainPassText).arg(medianOf(ours, i), 0, 'f', 0));
    };
    printGoal("sync state loaded: longest freeze", medianOf(ours, 0), "ms", "< 50", medianOf(ours, 0) < 50,
              text(QStringLiteral("%1 ms on the UI thread; ours: UI CPU %2 ms")
                       .arg(median(plainState), 0, 'f', 0)
                       .arg(medianOf(ours, 1), 0, 'f', 0)));
    printGoal("first sync pass after the start: longest freeze", medianOf(ours, 2), "ms", "< 50",
              medianOf(ours, 2) < 50, cpu(3));
    printGoal(
        "quiet sync pass: UI CPU", medianOf(ours, 5), "ms", "< 100", medianOf(ours, 5) < 100,
        text(QStringLiteral("%1; ours: longest freeze %2 ms").arg(plainPassText).arg(medianOf(ours, 4), 0, 'f', 1)));
    printGoal("sync pass pushing one new receipt: freeze", medianOf(ours, 6), "ms", "< 50", medianOf(ours, 6) < 50,
              cpu(7));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && QByteArray(argv[1]) == "--start-child") {
        QApplication app(argc, argv);
        return startChild(app, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    }
    if (argc == 4 && QByteArray(argv[1]) == "--plain-start-child") {
        QCoreApplication app(argc, argv);
        return plainStartChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    }
    if (argc == 6 && QByteArray(argv[1]) == "--sync-child") {
        QApplication app(argc, argv);
        return syncChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         QString::fromLocal8Bit(argv[4]));
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";
    const int runs = quick ? 3 : 5;
    bench::checkUiProbe();

    const QString support = bench::runSubfolder(QStringLiteral("decade"));
    useFolder(support);
    bench::LargeBusinessSize size;
    if (quick) size = {10, 5500, 4000, 40, 5000, 50000, 250};
    bench::writeLargeBusiness(support + "/larkmoor", benchToday, size);
    installRecordScreens();
    std::printf("data folder: %d bookings, %d receipts, %d units, %d clients; medians of %d runs\n", size.bookings,
                size.receipts, size.units, size.clients, runs);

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
    printGoal("reading documents", fastRate, "MB/s", ">= 500", fastRate >= 500,
              text(QStringLiteral("%1 MB/s (%2 ms vs %3 ms)")
                       .arg(plainRate, 0, 'f', 1)
                       .arg(median(plain), 0, 'f', 0)
                       .arg(median(fast), 0, 'f', 0)));

    // ---- Today's save of one new receipt, beside ours: every changed table's text built from its records and
    // written, all of it on the UI thread.
    double plainSaveMs = 0;
    {
        useFolder(freshCopy(support, "plain-save"));
        AppController controller(brackwell::appDefinition());
        QCoro::waitFor(controller.loadDocuments());
        std::vector<double> plainSaved;
        for (int i = 0; i < runs; ++i) {
            controller.database.putRecord(bench::newBenchReceipt(controller.database));
            const QStringList names = controller.database.changed.take();
            plainSaved.push_back(millis([&] { plainSave(controller, names); }));
        }
        plainSaveMs = median(plainSaved);
        useFolder(support);
    }

    // ---- Start, memory and one new receipt saved, in fresh processes
    startGoals(support, runs, plainSaveMs);

    // ---- Dashboard and reports: cold on a database loaded afresh each time; after each new receipt, everything
    // shown must equal a build from nothing. A build is timed with dropping what it gave, as a screen drops the
    // last one; the copies of the listed records kept for comparing are not timed.
    const auto timedBuild = [](RecordDatabase& db, bench::DashboardOutputs* shown) {
        std::vector<double> laps;
        *shown = bench::buildDashboardOutputs(db, &laps);
        double ms = 0;
        for (double lap : laps)
            ms += lap;
        return ms + millis([&] {
                   shown->figures.clear();
                   shown->reports.clear();
               });
    };
    std::vector<double> cold, coldPlain;
    for (int i = 0; i < runs; ++i) {
        RecordDatabase loaded = loadDatabase(files).database;
        bench::DashboardOutputs shown;
        cold.push_back(timedBuild(loaded, &shown));
        double plainMs = 0;
        bench::freshDashboardOutputs(loaded, &plainMs);
        coldPlain.push_back(plainMs);
    }
    RecordDatabase fresh = loadDatabase(files).database;
    {
        bench::DashboardOutputs first;
        timedBuild(fresh, &first);
    }
    std::vector<double> afterReceipt, afresh;
    bool allEqual = true;
    for (int i = 0; i < runs; ++i) {
        fresh.putRecord(bench::newBenchReceipt(fresh));
        bench::DashboardOutputs shown;
        std::vector<double> laps;
        shown = bench::buildDashboardOutputs(fresh, &laps);
        double ms = 0;
        for (double lap : laps)
            ms += lap;
        double plainMs = 0;
        allEqual = bench::sameOutputs(bench::freshDashboardOutputs(fresh, &plainMs), shown) && allEqual;
        ms += millis([&] {
            shown.figures.clear();
            shown.reports.clear();
        });
        afterReceipt.push_back(ms);
        afresh.push_back(plainMs);
    }
    fresh = RecordDatabase();
    if (!allEqual) std::printf("MISMATCH: the dashboard and reports after a receipt differ from a fresh build\n");
    printGoal("dashboard and four reports, cold", median(cold), "ms", "< 500", median(cold) < 500,
              text(QStringLiteral("%1 ms (the same build on a fresh copy, on one thread, nothing kept); ours by run: "
                                  "%2")
                       .arg(median(coldPlain), 0, 'f', 0)
                       .arg(listed(cold))));
    printGoal("dashboard and four reports, after a receipt", median(afterReceipt), "ms", "< 100",
              median(afterReceipt) < 100,
              text(QStringLiteral("%1 ms (a build from nothing on one thread after each receipt; results %2)")
                       .arg(median(afresh), 0, 'f', 0)
                       .arg(allEqual ? QStringLiteral("equal") : QStringLiteral("DIFFER"))));

    // ---- Sync, in fresh processes, against the fake sync service served by this process
    syncGoals(support, runs);

    return 0;
}
